// Reading ".qzr" text into a node: from a file or from memory, then applying the conditionals.
#include "qz/base/QZNode.h"

#include "qz/base/FilePath.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNodeParser.h"
#include "qz/base/QZNodeParserTarget.h"
#include "qz/base/QZNodeRefTree.h"

namespace qz {

namespace {

bool parseInto(QZNode& node, ParserStream& stream, std::string_view fileName, uint32_t flags) {
    Logger* logger = currentLogger();
    QZNodeParserTarget target(logger, &node, fileName);
    QZNodeParser parser;
    if (parser.parse(stream, target) != 0) return false;
    // Without a conditional among the new nodes the walk would change nothing; children kept by an
    // append may hold some, though.
    if (target.sawConditional() || (flags & QZNode::kAppend)) node.applyConditionals(logger);
    return true;
}

} // namespace

bool QZNode::readFile(std::string_view path, uint32_t flags) {
    if (!(flags & kAppend)) removeAllChildren();
    const FilePath filePath(path);
    FileParserStream stream;
    if (!stream.open(filePath)) return false;
    return parseInto(*this, stream, path, flags);
}

bool QZNode::readData(std::string_view text, uint32_t flags) {
    if (!(flags & kAppend)) removeAllChildren();
    if (text.size() > 0x7FFFFFFF) return false;
    DataParserStream stream(text.data(), static_cast<int32_t>(text.size()));
    return parseInto(*this, stream, QZNodeParserTarget::kDataFileName, flags);
}

void QZNode::applyConditionals(Logger* logger) {
    logger = logger ? logger : currentLogger();
    bool lastCondition = false;
    QZNode* child = children_.first();
    while (child) {
        // Children a taken branch moves in stand before `next` and are not walked again here.
        QZNode* next = child->nextInList();
        const std::string_view name = child->name();
        const bool isIf = name == "@if";
        if (!isIf && name != "@else") {
            child->applyConditionals(logger);
            child = next;
            continue;
        }
        const bool taken =
            isIf ? QZNodeRefTree::ResolveNode(child, logger)->value_.getInt() != 0 : !lastCondition;
        lastCondition = taken;
        if (taken) {
            child->applyConditionals(logger);
            while (QZNode* moved = child->children_.first()) {
                child->removeChild(moved);
                insertChildBefore(moved, child);
            }
        }
        removeChild(child);
        delete child;
        child = next;
    }
}

} // namespace qz
