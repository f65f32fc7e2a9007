// qz::QZNodeParserTarget: node building, "@file" with its safety checks, and "@include".
#include "qz/base/QZNodeParserTarget.h"

#include "qz/base/ByteBuffer.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeRefTree.h"
#include "qz/base/QZNodeText.h"

namespace qz {

namespace {

using qzr_text::printLength;

// Both slashes separate on every platform, so a path is judged the same way wherever the text is
// read.
bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether walking the path's segments from its root ever steps above that root.
bool climbsAboveRoot(std::string_view path) {
    // A leading separator or a drive prefix such as "c:/" is skipped, so depth 0 means the root.
    // For a relative path it is the directory the path starts from.
    size_t i = 0;
    if (!path.empty() && isSeparator(path[0])) {
        i = 1;
    } else if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) {
        i = 3;
    }
    int32_t depth = 0;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::string_view segment = path.substr(i, end - i);
        // The check comes after every step, not just at the end: "a/../../b" goes 1, 0, -1 and is
        // caught, although it would finish at 0. Empty and "." segments leave the depth alone.
        if (segment == "..") {
            if (--depth < 0) return true;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        i = end + 1;
    }
    return false;
}

// The nodes below `node`, counted up to just past `limit`.
int64_t countDescendants(const QZNode& node, int64_t limit) {
    // Each child's subtree gets only what is left of the limit, which bounds the walk however
    // large the tree is. With limit 2 and five leaf children it stops at 3, enough to show that
    // they do not fit.
    int64_t count = 0;
    for (const QZNode* child = node.firstChild(); child && count <= limit; child = child->nextSibling())
        count += 1 + countDescendants(*child, limit - count - 1);
    return count;
}

} // namespace

// A nested target shares the outermost target's budget and arena through its includer, leaving its
// own pair unused.
QZNodeParserTarget::QZNodeParserTarget(Logger* logger, QZNode* root, std::string_view fileName,
                                       const QZNodeParserTarget* includer)
    : logger_(logger ? logger : currentLogger()), root_(root), current_(root),
      fromMemory_(fileName == kDataFileName), includer_(includer),
      fileDepth_(includer ? includer->fileDepth_ + 1 : 0),
      budget_(includer ? includer->budget_ : &ownBudget_), arena_(includer ? includer->arena_ : &ownArena_) {
    // fileName_ is declared before fromMemory_, so an initialiser testing the flag would read it
    // unset; the body may.
    if (!fromMemory_) fileName_ = FilePath(fileName);
}

// `format` needs a "%.*s" for the text, which need not end in a NUL, and a further "%s" exactly
// when `detail` is given.
void QZNodeParserTarget::logAtLine(const TokenPosition& position, const char* format, std::string_view text,
                                   const char* detail) const {
    LogPosition where;
    where.line = position.line;
    where.column = position.tokenOffset - position.lineStart;
    where.offset = position.tokenOffset;
    if (!logger_->isEnabled(LogLevel::Error)) return;
    logger_->logAt(LogLevel::Error, where,
                   detail ? jx::ImmutableString::format(format, printLength(text), text.data(), detail)
                          : jx::ImmutableString::format(format, printLength(text), text.data()));
}

void QZNodeParserTarget::onError(const TokenPosition& position, std::string_view message) {
    LogPosition where;
    where.line = position.line;
    logger_->logFormat(LogLevel::Error, where, "Parse Error: %.*s", printLength(message), message.data());
}

void QZNodeParserTarget::onComment(const TokenPosition&, std::string_view) {}

void QZNodeParserTarget::onToken(const TokenPosition& position, std::string_view token, Value& value) {
    // Most lines make a plain node with a short name in the current chunk. That path calls nothing, so it
    // needs no stack frame; directives, "@file" texts, long names and a new chunk take the full path.
    // Directive and conditional names all begin with '@'.
    if (current_ && !includer_ && !token.empty() && token[0] != '@') {
        if (QZNode* node = QZNode::createReadInChunk(*arena_, position, token, value)) {
            current_->appendChild(node);
            return;
        }
    }
    addNode(position, token, value);
}

void QZNodeParserTarget::addNode(const TokenPosition& position, std::string_view token, Value& value) {
    if (!current_) return;
    const bool directiveLike = !token.empty() && token[0] == '@';
    // Directives come before the charge: their own line makes no node, and what they add is
    // charged separately.
    if (directiveLike && takeDirective(position, token, value)) return;
    if (includer_ && !spendBudget(position, 1)) return;
    void* block = QZNode::allocateNamed(token, arena_);
    if (!block) return;
    current_->appendChild(QZNode::buildRead(block, position, token.size(), value));
    // Conditionals are only noted here; they are applied once the whole text is read.
    if (directiveLike && (token == "@if" || token == "@else")) sawConditional_ = true;
}

bool QZNodeParserTarget::takeDirective(const TokenPosition& position, std::string_view token, Value& value) {
    if (token == "@file") {
        const jx::ImmutableString name = value.toString();
        readFileDirective(position, name.view());
        return true;
    }
    if (token == "@include") {
        const jx::ImmutableString what = value.toString();
        includeDirective(position, what.view());
        return true;
    }
    return false;
}

void QZNodeParserTarget::enter() {
    current_ = current_ ? current_->lastChild() : nullptr;
}

void QZNodeParserTarget::leave() {
    // Stopping at root_ keeps a text from adding nodes outside the tree it was given.
    if (current_ && current_ != root_) current_ = current_->parent();
}

const char* QZNodeParserTarget::refusalOf(std::string_view value, const FilePath& path,
                                          std::string_view joined) const {
    // Only a colon before the first separator counts, so "c:/x" and "c:x" are refused while
    // "a/b:c" passes.
    const size_t firstSeparator = value.find_first_of("/\\");
    if ((!value.empty() && isSeparator(value[0])) ||
        value.substr(0, firstSeparator).find(':') != std::string_view::npos)
        return "absolute paths are not followed";
    // The joined path is tested, not the bare value: "../x" is fine from "data/ui/" (depth 2, 1,
    // 2) but not from "./".
    if (climbsAboveRoot(joined)) return "the path leads above the folder tree the text was read from";
    // Only files still open up the includer chain are compared, which stops cycles yet lets one
    // file be read twice in succession.
    for (const QZNodeParserTarget* target = this; target; target = target->includer_)
        if (!target->fromMemory_ && target->fileName_ == path) return "the file is already being read";
    if (fileDepth_ >= kMaxFileDepth) return "files nest too deeply";
    if (budget_->nodes <= 0) return "the text adds too many nodes through directives";
    return nullptr;
}

void QZNodeParserTarget::readFileDirective(const TokenPosition& position, std::string_view name) {
    // The directory of the current file (or "./"), then the value text.
    ByteBuffer joined;
    if (!joined.appendDirectory(fromMemory_ ? std::string_view() : fileName_.view()) ||
        !joined.appendCString(name))
        return;
    const FilePath path(joined.view());
    // The path is judged before anything is opened.
    if (const char* reason = refusalOf(name, path, joined.view())) {
        logAtLine(position, "Referenced file '%.*s' refused: %s", joined.view(), reason);
        return;
    }
    // The file is read into a detached root, so a failed read drops its partial nodes without
    // touching the current tree. Budget they used stays spent.
    QZNode loaded;
    QZNodeParserTarget nested(logger_, &loaded, path.view(), this);
    FileParserStream stream;
    QZNodeParser parser;
    if (!stream.open(path) || parser.parse(stream, nested) != 0) {
        logAtLine(position, "Referenced file '%.*s' not found", path.view());
        return;
    }
    // Conditionals are settled before the nodes move, while they still stand among their own
    // file's nodes; this target's flag is not raised for them.
    if (nested.sawConditional()) loaded.applyConditionals(logger_);
    // Taking the first child each time keeps the file's order. The nodes were charged when the
    // nested target created them, so moving them costs nothing more.
    while (QZNode* child = loaded.firstChild()) {
        loaded.removeChild(child);
        current_->appendChild(child);
    }
}

void QZNodeParserTarget::includeDirective(const TokenPosition& position, std::string_view what) {
    QZNode* found = nullptr;
    if (!what.empty() && what[0] == '@') {
        // The reference is resolved from a stand-in hanging below the current node (not one of its
        // children), so "@..>" and "@>" paths work from where the directive stands.
        QZNode standIn;
        standIn.position() = position;
        standIn.value().setString(jx::ImmutableString::fromView(what));
        standIn.parent_ = current_;
        QZNode* resolved = QZNodeRefTree::ResolveNode(&standIn, logger_);
        standIn.parent_ = nullptr;
        if (resolved != &standIn) found = resolved;
    } else {
        // A plain path starts at this text's own root, so inside a "@file" text it reaches only
        // nodes that file has produced so far.
        found = root_->getNode(what);
    }
    // Copying the current node or an ancestor into it would copy the copy.
    if (found && found->isSelfOrAncestorOf(current_)) found = nullptr;
    if (!found) {
        logAtLine(position, "Include '%.*s' not found", what);
        return;
    }
    // The copy is charged whole before it starts, so it is made in full or not at all. With 10
    // nodes left, a subtree of 500 is counted to 11 and refused.
    if (!spendBudget(position, countDescendants(*found, budget_->nodes))) return;
    current_->cloneChildren(found, logger_, false);
}

bool QZNodeParserTarget::spendBudget(const TokenPosition& position, int64_t nodes) {
    if (nodes <= budget_->nodes) {
        budget_->nodes -= nodes;
        return true;
    }
    // One refusal empties the budget, so smaller requests fail too: with 5 left, asking for 8
    // fails, and so does asking for 1 afterwards. refusalOf then turns away further files as well.
    budget_->nodes = 0;
    if (!budget_->reported) {
        budget_->reported = true;
        LogPosition where;
        where.line = position.line;
        logger_->logFormat(LogLevel::Error, where,
                           "Directives add more than %lld nodes; the rest they add is dropped",
                           static_cast<long long>(kMaxDirectiveNodes));
    }
    return false;
}

} // namespace qz
