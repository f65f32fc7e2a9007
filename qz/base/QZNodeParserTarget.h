// qz::QZNodeParserTarget: builds a node tree from parse events and carries out the directives "@file"
// (read another file in place) and "@include" (copy the children of a node read before).
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/QZNodeArena.h"
#include "qz/base/QZNodeParser.h"

#include <cstdint>
#include <string_view>

namespace qz {

class Logger;
class QZNode;

class QZNodeParserTarget : public ParserTarget {
public:
    // How many "@file" levels may nest below the text being read.
    static constexpr int32_t kMaxFileDepth = 16;
    // How many nodes the directives ("@include" copies and the lines of "@file" texts) may add to one
    // read, so that texts that copy each other over and over cannot exhaust memory.
    static constexpr int64_t kMaxDirectiveNodes = int64_t(1) << 20;
    // The file name of text read from memory.
    static constexpr std::string_view kDataFileName = "{data}";

    // Builds under `root`. `fileName` is the path the text was read from (kDataFileName for memory); it
    // anchors relative "@file" paths. `includer` is the target whose "@file" directive reads this text.
    QZNodeParserTarget(Logger* logger, QZNode* root, std::string_view fileName,
                       const QZNodeParserTarget* includer = nullptr);

    // Whether this text created an "@if" or "@else" node, so that its conditionals need applying.
    bool sawConditional() const noexcept { return sawConditional_; }

    void onError(const TokenPosition& position, std::string_view message) override;
    void onComment(const TokenPosition& position, std::string_view text) override;
    void onToken(const TokenPosition& position, std::string_view token, Value& value) override;
    void enter() override;
    void leave() override;
    QZNodeArena* valueArena() noexcept override { return arena_; }

private:
    // What the directives of one read (the outermost text and the files it names) may still add.
    struct DirectiveBudget {
        int64_t nodes = kMaxDirectiveNodes;
        bool reported = false;
    };

    // onToken for every token that does not make a plain node in the current chunk. Out of line, so that
    // onToken's own path keeps no stack frame.
    [[gnu::noinline]] void addNode(const TokenPosition& position, std::string_view token, Value& value);
    // Carries out "@file" and "@include"; false for any other name, which becomes a node.
    bool takeDirective(const TokenPosition& position, std::string_view token, Value& value);
    void readFileDirective(const TokenPosition& position, std::string_view name);
    void includeDirective(const TokenPosition& position, std::string_view what);
    // Why a "@file" path may not be read, or null when it may.
    const char* refusalOf(std::string_view value, const FilePath& path, std::string_view joined) const;
    // Takes `nodes` from the read's budget; false (logged once per read) when they do not fit.
    bool spendBudget(const TokenPosition& position, int64_t nodes);
    void logAtLine(const TokenPosition& position, const char* format, std::string_view text,
                   const char* detail = nullptr) const;

    Logger* logger_;
    QZNode* root_;
    QZNode* current_;
    FilePath fileName_; // normalised; empty for text from memory
    bool fromMemory_;
    const QZNodeParserTarget* includer_;
    int32_t fileDepth_; // "@file" levels above this text
    bool sawConditional_ = false;
    DirectiveBudget ownBudget_;
    DirectiveBudget* budget_; // the outermost target's
    QZNodeArena ownArena_;
    QZNodeArena* arena_; // the outermost target's: one arena per read
};

} // namespace qz
