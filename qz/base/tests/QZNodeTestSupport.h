// Helpers of the resource-node tests: capturing what the code logs, a compact text picture of a tree
// (names, value types and values) to compare whole trees in one assertion, and reading through any stream.
#pragma once

#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeParser.h"
#include "qz/base/QZNodeParserTarget.h"
#include "qz/base/Value.h"

#include "jx/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qz::test {

// Makes a recording logger the thread's current logger for its lifetime.
class LogCapture {
public:
    LogCapture() : logger_(jx::ImmutableString::fromLiteral("test"), LogLevel::Trace) {
        logger_.addSink(&sink_, false);
        setCurrentLogger(&logger_);
    }
    ~LogCapture() {
        setCurrentLogger(nullptr);
        logger_.removeSink(&sink_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    Logger* logger() { return &logger_; }
    const std::vector<LogRecord>& records() const { return sink_.records; }
    // The messages that contain `part`.
    std::vector<LogRecord> matching(std::string_view part) const {
        std::vector<LogRecord> found;
        for (const LogRecord& record : sink_.records)
            if (record.message.view().find(part) != std::string_view::npos) found.push_back(record);
        return found;
    }
    void clear() { sink_.records.clear(); }

private:
    struct Sink : LogSink {
        void write(const LogRecord& record) override { records.push_back(record); }
        std::vector<LogRecord> records;
    };
    Logger logger_;
    Sink sink_;
};

// "-" null, "s:text", "d:1.5", "b:true", "i:42", "I:42" (64-bit), "c:#AABBCC", "u:7", "a[i:1 i:2]".
inline std::string describe(const Value& value) {
    switch (value.type()) {
    case Value::kNull:
        return "-";
    case Value::kString:
        return "s:" + std::string(value.toString().view());
    case Value::kDouble:
        return "d:" + std::string(value.toString().view());
    case Value::kBool:
        return value.getBool() ? "b:true" : "b:false";
    case Value::kInt:
        return "i:" + std::string(value.toString().view());
    case Value::kInt64:
        return "I:" + std::string(value.toString().view());
    case Value::kColor:
        return "c:" + std::string(value.toString().view());
    case Value::kUnsigned:
        return "u:" + std::string(value.toString().view());
    case Value::kArray:
    case Value::kArrayRef: {
        std::string text = "a[";
        const ValueArray* array = value.getArray();
        for (int32_t i = 0; array && i < array->count(); ++i)
            text += (i ? " " : "") + describe(*array->get(i));
        return text + "]";
    }
    default:
        return "o";
    }
}

// "name=value" for every node, children in braces: "window{title=s:Settings width=i:320}".
inline std::string describeChildren(const QZNode& node) {
    std::string text;
    for (const QZNode* child = node.firstChild(); child; child = child->nextSibling()) {
        if (!text.empty()) text += ' ';
        text += std::string(child->name()) + "=" + describe(child->value());
        if (child->firstChild()) text += "{" + describeChildren(*child) + "}";
    }
    return text;
}

// "line:lineStart:tokenOffset+tokenLength,valueOffset+valueLength".
inline std::string describePosition(const TokenPosition& at) {
    return std::to_string(at.line) + ":" + std::to_string(at.lineStart) + ":" +
           std::to_string(at.tokenOffset) + "+" + std::to_string(at.tokenLength) + "," +
           std::to_string(at.valueOffset) + "+" + std::to_string(at.valueLength);
}

// "name=value@position" (describePosition) for every node, children in braces: two reads of one text compare
// with their positions.
inline std::string describeWithPositions(const QZNode& node) {
    std::string text;
    for (const QZNode* child = node.firstChild(); child; child = child->nextSibling()) {
        text += std::string(child->name()) + "=" + describe(child->value()) + "@" +
                describePosition(child->position()) + " ";
        if (child->firstChild()) text += "{" + describeWithPositions(*child) + "} ";
    }
    return text;
}

// A stream that only copies, and hands out at most `piece` bytes per read, as a pipe may: the parser cannot
// read its bytes where they lie.
class CopyingStream : public ParserStream {
public:
    CopyingStream(std::string_view text, int32_t piece) : text_(text), piece_(piece) {}
    int32_t read(void* destination, int32_t maxBytes) override {
        const size_t n = std::min({text_.size(), static_cast<size_t>(maxBytes), static_cast<size_t>(piece_)});
        if (n > 0) std::memcpy(destination, text_.data(), n);
        text_.remove_prefix(n);
        return static_cast<int32_t>(n);
    }

private:
    std::string_view text_;
    int32_t piece_;
};

// describeWithPositions of what the parser reads from `stream` into a new root.
inline std::string parseThrough(ParserStream& stream) {
    QZNode root;
    QZNodeParserTarget target(nullptr, &root, QZNodeParserTarget::kDataFileName);
    QZNodeParser parser;
    EXPECT_EQ(parser.parse(stream, target), 0);
    return describeWithPositions(root);
}

} // namespace qz::test
