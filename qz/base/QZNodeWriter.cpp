// Writing a node's children as ".qzr" text that reads back to the same tree. A value is written plainly
// ("name text") when the reader gets the same text back, or the typed reading of that text; other
// strings are quoted and escaped in the key form ("name: \"...\""). What the format cannot carry is
// refused before anything is written.
#include "qz/base/QZNode.h"

#include "qz/base/ByteBuffer.h"
#include "qz/base/FileSystemHandle.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNodeText.h"

#include "jx/Color.h"
#include "jx/Format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qz {

namespace {

using qzr_text::isBlank;
using qzr_text::printLength;

// Why the line reader could not give this name back, or null.
const char* nameRefusal(std::string_view name, bool hasValue) {
    if (name.empty()) return hasValue ? nullptr : "an unnamed node without a value reads back as nothing";
    if (name.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos)
        return "the name holds a blank, a line break or a NUL";
    if (name[0] == '#') return "the name starts with '#'";
    // On the first line the reader would take these bytes for a byte-order mark.
    if (name.starts_with("\xEF\xBB\xBF")) return "the name starts with a byte-order mark";
    if (name.back() == ':') return "the name ends with ':'";
    if (name == "@file" || name == "@include" || name == "@if" || name == "@else")
        return "the name is a directive";
    return nullptr;
}

// A string the text form hands back unchanged (or typed by Value::setFromText): one line, no escapes,
// no blanks at its edges.
bool isPlain(std::string_view text) {
    if (text.empty() || isBlank(text.front()) || isBlank(text.back())) return false;
    return text.find_first_of(std::string_view("\r\n\\\0", 4)) == std::string_view::npos;
}

class Writer {
public:
    explicit Writer(Logger* logger) : logger_(logger) {}

    bool writeChildren(const QZNode& node, int32_t depth) {
        for (const QZNode* child = node.firstChild(); child; child = child->nextSibling())
            if (!writeNode(*child, depth)) return false;
        return true;
    }

    const ByteBuffer& text() const { return out_; }

private:
    bool writeNode(const QZNode& node, int32_t depth) {
        const Value& value = node.value();
        if (const char* reason = nameRefusal(node.name(), !value.isNull())) return refuse(node, reason);
        for (int32_t i = 0; i < depth; ++i)
            put("\t");
        put(node.name());
        if (!writeValue(node, value)) return false;
        put("\r\n");
        if (!ok_) return refuse(node, "out of memory");
        return writeChildren(node, depth + 1);
    }

    bool writeValue(const QZNode& node, const Value& value) {
        char number[jx::kNumberTextCapacity];
        switch (value.type()) {
        case Value::kNull:
            return true;
        case Value::kString: {
            const jx::ImmutableString text = value.toString();
            if (text.view().find('\0') != std::string_view::npos)
                return refuse(node, "the string holds a NUL");
            // A line whose text starts with '#' is a comment, so an unnamed node quotes such a value.
            if (isPlain(text.view()) && !(node.name().empty() && text[0] == '#')) {
                put(" ");
                put(text.view());
            } else {
                putQuoted(text.view());
            }
            return true;
        }
        case Value::kDouble:
            put(" ");
            putDouble(value.getDouble());
            return true;
        case Value::kBool:
            put(value.getBool() ? " true" : " false");
            return true;
        case Value::kInt:
            put(" ");
            put(std::string_view(number, jx::writeInt64(value.getInt(), number)));
            return true;
        case Value::kInt64:
        case Value::kUnsigned: {
            // The reader holds decimals up to the 32-bit limit as ints; larger ones stay digits in a string.
            const uint64_t whole = value.getInt64();
            const std::string_view digits(number, jx::writeUint64(whole, number));
            if (whole <= 0x7FFFFFFF) {
                put(" ");
                put(digits);
            } else {
                putQuoted(digits);
            }
            return true;
        }
        case Value::kColor: {
            const jx::Color c = value.getColor();
            static const char hex[] = "0123456789abcdef";
            const uint8_t channels[4] = {c.r, c.g, c.b, c.a};
            char text[9] = {'#'};
            for (int i = 0; i < 4; ++i) {
                text[1 + 2 * i] = hex[channels[i] >> 4];
                text[2 + 2 * i] = hex[channels[i] & 15];
            }
            const std::string_view colour(text, sizeof text);
            if (node.name().empty()) {
                putQuoted(colour);
            } else {
                put(" ");
                put(colour);
            }
            return true;
        }
        case Value::kArray:
        case Value::kArrayRef:
            return writeArray(node, value.getArray());
        default:
            return refuse(node, "objects have no text form");
        }
    }

    // Blank-separated numbers; a single element gets a " ," so that it still reads as an array.
    bool writeArray(const QZNode& node, const ValueArray* array) {
        const int32_t count = array ? array->count() : 0;
        if (count == 0) return refuse(node, "an empty array has no text form");
        for (int32_t i = 0; i < count; ++i) {
            const Value& element = *array->get(i);
            const bool finite = element.type() == Value::kDouble && std::isfinite(element.getDouble());
            if (element.type() != Value::kInt && !finite)
                return refuse(node, "only arrays of finite numbers are written");
        }
        for (int32_t i = 0; i < count; ++i) {
            const Value& element = *array->get(i);
            put(" ");
            if (element.type() == Value::kInt) {
                char number[jx::kNumberTextCapacity];
                put(std::string_view(number, jx::writeInt64(element.getInt(), number)));
            } else {
                putDouble(element.getDouble());
            }
        }
        if (count == 1) put(" ,");
        return true;
    }

    // The shortest fixed-point digits that read back to the same double, always with a '.', so the reader
    // types them as a double again. Infinities and NaN read back as text whose number is the same.
    void putDouble(double value) {
        if (std::isnan(value)) {
            put("nan");
            return;
        }
        if (std::isinf(value)) {
            put(value < 0 ? "-inf" : "inf");
            return;
        }
        char digits[400];
        const std::to_chars_result result =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
        const std::string_view text(digits, static_cast<size_t>(result.ptr - digits));
        put(text);
        if (text.find('.') == std::string_view::npos) put(".0");
    }

    // The key form with a double-quoted, escaped string: ": \"...\"".
    void putQuoted(std::string_view text) {
        static const char hex[] = "0123456789abcdef";
        put(": \"");
        size_t plainStart = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            char escape[4] = {'\\', 0, 0, 0};
            size_t length = 2;
            switch (c) {
            case '"':
                escape[1] = '"';
                break;
            case '\\':
                escape[1] = '\\';
                break;
            case '\n':
                escape[1] = 'n';
                break;
            case '\r':
                escape[1] = 'r';
                break;
            case '\t':
                escape[1] = 't';
                break;
            default:
                if (c >= 0x20) continue;
                escape[1] = 'x';
                escape[2] = hex[c >> 4];
                escape[3] = hex[c & 15];
                length = 4;
            }
            put(text.substr(plainStart, i - plainStart));
            put(std::string_view(escape, length));
            plainStart = i + 1;
        }
        put(text.substr(plainStart));
        put("\"");
    }

    void put(std::string_view bytes) {
        if (bytes.size() > 0x7FFFFFFF) ok_ = false;
        if (ok_ && !bytes.empty() && !out_.append(bytes.data(), static_cast<int32_t>(bytes.size())))
            ok_ = false;
    }

    bool refuse(const QZNode& node, const char* reason) {
        if (logger_->isEnabled(LogLevel::Error)) {
            const std::string_view name = node.name();
            node.logAtToken(logger_, LogLevel::Error,
                            jx::ImmutableString::format("QZNode: cannot write node '%.*s': %s",
                                                        printLength(name), name.data(), reason));
        }
        return false;
    }

    Logger* logger_;
    ByteBuffer out_;
    bool ok_ = true;
};

} // namespace

bool QZNode::writeToString(jx::ImmutableString& out) const {
    Writer writer(currentLogger());
    if (!writer.writeChildren(*this, 0)) return false;
    out = jx::ImmutableString::fromView(writer.text().view());
    return true;
}

bool QZNode::writeFile(std::string_view path) const {
    Writer writer(currentLogger());
    if (!writer.writeChildren(*this, 0)) return false;
    FileHandle file;
    if (!file.openForWriting(FilePath(path))) return false;
    const std::string_view text = writer.text().view();
    return file.write(text) == text.size();
}

} // namespace qz
