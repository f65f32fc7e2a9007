// qz::QZNode: structure, path lookup, typed getters, reference resolution and deep copies.
#include "qz/base/QZNode.h"

#include "qz/base/Language.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNodeRefTree.h"
#include "qz/base/QZNodeText.h"

#include "jx/Hash.h"

#include <cstring>
#include <new>

namespace qz {

namespace {

using qzr_text::printLength;

Logger* orCurrent(Logger* logger) {
    return logger ? logger : currentLogger();
}

} // namespace

// --- structure ---

QZNode::~QZNode() {
    clear();
}

QZNode* QZNode::createNamed(std::string_view name, QZNodeArena* arena) {
    void* block = allocateNamed(name, arena);
    if (!block) return nullptr;
    auto* node = ::new (block) QZNode; // default-initialised: each field has its initialiser
    node->nameLength_ = nameLengthField(name.size());
    return node;
}

void QZNode::clear() {
    nameLength_ = 0;
    removeAllChildren();
}

void QZNode::removeAllChildren() {
    if (children_.empty()) return;
    // The blocks of a tree that was read together lie together in a few chunks: the walk counts the nodes'
    // releases itself, the batch those of the strings and arrays their values free.
    QZNodeArena::ReleaseBatch batch;
    destroyDescendants();
}

namespace {

// How far ahead of the node being freed a teardown reads, and how many cache lines: a read's node with its
// name and value blocks spans about three.
constexpr size_t kTeardownPrefetchDistance = 8192;
constexpr size_t kTeardownPrefetchLines = 3;

} // namespace

void QZNode::destroyDescendants() noexcept {
    // Every node below goes, so none is unlinked from a list that goes with it: the lists are dropped as a
    // whole and the blocks freed without the full destructor, of which only two parts have an effect here.
    // One loop over the parent links instead of a recursion, so that a tree of any depth goes without
    // deepening the stack: the walk goes down first children to a leaf, frees it, and climbs while the
    // freed node was the last of its siblings, freeing each parent it reaches, whose children are all gone
    // by then. First children first: the nodes go in about the order a read made them, the order of their
    // blocks in memory.
    QZNodeArena::ReleaseRun run;
    QZNode* node = children_.first();
    children_.forgetAll();
    while (node) {
        while (QZNode* down = node->children_.first())
            node = down;
        while (true) {
            // Each node is reached through a link read from the one before, so each miss would be waited
            // for in turn; the nodes lie in about the order of their memory, which is read well ahead.
            const char* const ahead = reinterpret_cast<const char*>(node) + kTeardownPrefetchDistance;
            for (size_t line = 0; line < kTeardownPrefetchLines; ++line)
                __builtin_prefetch(ahead + 64 * line);
            jx::Link* const next =
                node->linkNext(); // tested before it becomes a node, which then needs no test
            QZNode* const up = node->parent_;
            node->children_.abandon(); // its elements are gone already; walks still registered on it end
            if (void* block = node->value_.endTakingBlock()) run.release(block);
            run.release(node);
            if (next) {
                node = fromLink(next);
                break;
            }
            if (up == this) {
                node = nullptr;
                break;
            }
            node = up;
        }
    }
    run.flush();
}

void QZNode::insertChildBefore(QZNode* child, QZNode* existing) {
    if (children_.addBefore(child, existing)) child->parent_ = this;
}

void QZNode::removeChild(QZNode* child) {
    if (children_.remove(child)) child->parent_ = nullptr;
}

QZNode* QZNode::root() noexcept {
    QZNode* node = this;
    while (node->parent_)
        node = node->parent_;
    return node;
}

bool QZNode::isSelfOrAncestorOf(const QZNode* node) const noexcept {
    for (; node; node = node->parent_)
        if (node == this) return true;
    return false;
}

QZNode* QZNode::findChild(std::string_view name) const noexcept {
    for (QZNode* child = children_.first(); child; child = child->nextInList())
        if (child->name() == name) return child;
    return nullptr;
}

// --- lookup ---

QZNode* QZNode::getNode(std::string_view path, bool create) {
    QZNode* current = this;
    while (!path.empty() && current) {
        const size_t cut = path.find('>');
        const std::string_view segment = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        if (segment == ".") continue;
        if (segment == "..") {
            current = current->parent_;
            continue;
        }
        QZNode* child = current->findChild(segment);
        if (!child && create) {
            child = createNamed(segment);
            if (child) current->appendChild(child);
        }
        current = child;
    }
    return current;
}

QZNode* QZNode::getNodeFollowRefs(std::string_view path, Logger* logger, bool create) {
    return QZNodeRefTree::ResolveNode(getNode(path, create), orCurrent(logger));
}

QZNode* QZNode::getResolvedNode(std::string_view path, bool create) {
    return getNodeFollowRefs(path, currentLogger(), create);
}

bool QZNode::getValueBool(std::string_view path, bool defaultValue, Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    return node ? node->value_.getBool() : defaultValue;
}

int32_t QZNode::getValueInt(std::string_view path, int32_t defaultValue, Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    return node ? node->value_.getInt() : defaultValue;
}

double QZNode::getValueDouble(std::string_view path, double defaultValue, Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    return node ? node->value_.getDouble() : defaultValue;
}

float QZNode::getValueFloat(std::string_view path, float defaultValue, Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    return node ? node->value_.getFloat() : defaultValue;
}

std::optional<double> QZNode::getValueOptionalDouble(std::string_view path,
                                                     std::optional<double> defaultValue, Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    if (!node || node->value_.isNull()) return defaultValue;
    return node->value_.getDouble();
}

std::optional<int32_t> QZNode::getValueOptionalInt(std::string_view path, std::optional<int32_t> defaultValue,
                                                   Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    if (!node || node->value_.isNull()) return defaultValue;
    return node->value_.getInt();
}

jx::ImmutableString QZNode::getValueString(std::string_view path, const jx::ImmutableString& defaultValue,
                                           Logger* logger) {
    QZNode* node = getNodeFollowRefs(path, logger);
    if (!node) return defaultValue;
    if (node->value_.type() != Value::kString) return node->value_.getString();
    jx::ImmutableString text = node->value_.toString();
    if (text.empty() || text[0] != '@' || text.find(">") != jx::ImmutableString::npos) return text;
    return translations().getString(jx::hashId(text.view().substr(1)));
}

jx::ImmutableString QZNode::getValueStringOrEmpty(std::string_view path, Logger* logger) {
    return getValueString(path, jx::ImmutableString(), logger);
}

Value& QZNode::getResolvedValue(Logger* logger) {
    return QZNodeRefTree::ResolveNode(this, orCurrent(logger))->value_;
}

// --- copies ---

bool QZNode::cloneChildren(QZNode* source, Logger* logger, bool followReferences) {
    logger = orCurrent(logger);
    // A source that is being copied already, or that holds this node, would end up inside its own copy.
    if (source->cloning_ || source->isSelfOrAncestorOf(this)) {
        if (logger->isEnabled(LogLevel::Error)) {
            const std::string_view name = source->name();
            const jx::ImmutableString valueText = source->value_.toString();
            logAtToken(logger, LogLevel::Error,
                       jx::ImmutableString::format(
                           "QZNode::cloneChildren: Reference loop detected. Node: '%.*s' - '%.*s'",
                           printLength(name), name.data(), printLength(valueText.view()), valueText.data()));
        }
        return false;
    }
    source->cloning_ = 1;
    bool copied = true;
    for (QZNode* child = source->children_.first(); child; child = child->nextInList()) {
        QZNode* resolved = QZNodeRefTree::ResolveNode(child, logger);
        if (resolved->cloning_) {
            copied = false;
            break;
        }
        QZNode* from = followReferences ? resolved : child;
        QZNode* copy = createNamed(child->name());
        if (!copy) {
            copied = false;
            break;
        }
        if (!copy->cloneChildren(from, logger, followReferences)) {
            delete copy;
            copied = false;
            break;
        }
        appendChild(copy);
        copy->value_.copyFrom(from->value_);
        copy->position_ = child->position_;
    }
    source->cloning_ = 0;
    return copied;
}

// --- messages ---

void QZNode::logAt(Logger* logger, int32_t level, int32_t offset, jx::ImmutableString message) const {
    LogPosition where;
    where.line = position_.line;
    where.column = offset - position_.lineStart;
    where.offset = offset;
    orCurrent(logger)->logAt(level, where, std::move(message));
}

void QZNode::logAtToken(Logger* logger, int32_t level, jx::ImmutableString message) const {
    logAt(logger, level, position_.tokenOffset, std::move(message));
}

void QZNode::logAtValue(Logger* logger, int32_t level, jx::ImmutableString message) const {
    logAt(logger, level, position_.valueOffset, std::move(message));
}

// --- references ---

QZNode* QZNodeRefTree::ResolveNode(QZNode* node, Logger* logger) {
    if (!node) return nullptr;
    logger = orCurrent(logger);
    // Mark 0 belongs to nodes no resolution has reached, so the counter skips it when it wraps.
    uint32_t& counter = nodeRefRegistry().resolutionCounter;
    if (++counter == 0) counter = 1;
    const uint32_t number = counter;

    QZNode* current = node;
    while (true) {
        if (current->value_.type() != Value::kString) return current;
        const jx::ImmutableString text = current->value_.toString();
        if (text.empty() || text[0] != '@') return current;
        const std::string_view reference = text.view().substr(1);
        if (reference.find('>') == std::string_view::npos) return current;

        QZNode* target = nullptr;
        if (reference.starts_with(".>")) {
            target = current->getNode(reference.substr(2));
        } else if (reference.starts_with("..>")) {
            target = current->parent_ ? current->parent_->getNode(reference.substr(3)) : nullptr;
        } else if (reference.starts_with(">")) {
            target = current->root()->getNode(reference.substr(1));
        } else {
            if (logger->isEnabled(LogLevel::Error)) {
                const int n = printLength(text.view());
                current->logAtValue(
                    logger, LogLevel::Error,
                    jx::ImmutableString::format(
                        "QZNodeRefTree::ResolveNode - No tree found for request '%.*s' from node '%.*s'", n,
                        text.data(), n, text.data()));
            }
            return current;
        }
        if (!target) {
            if (logger->isEnabled(LogLevel::Error))
                current->logAtValue(logger, LogLevel::Error,
                                    jx::ImmutableString::format(
                                        "QZNodeRefTree::ResolveNode - Node not found on request '%.*s'",
                                        printLength(text.view()), text.data()));
            return current;
        }
        if (target->resolutionMark_ == number) {
            if (logger->isEnabled(LogLevel::Error)) {
                const jx::ImmutableString targetText = target->value_.toString();
                target->logAtValue(logger, LogLevel::Error,
                                   jx::ImmutableString::format("QZNodeRefTree::ResolveNode - Reference loop "
                                                               "detected on request '%.*s' from node '%.*s'",
                                                               printLength(text.view()), text.data(),
                                                               printLength(targetText.view()),
                                                               targetText.data()));
            }
            return node;
        }
        target->resolutionMark_ = number;
        current = target;
    }
}

} // namespace qz
