// qz::QZNode: the toolkit's tree of named values. Window descriptions, saved layouts and language files
// are read into such trees from ".qzr" text and written back; code reads them through path getters that
// follow "@" references and translate "@key" language strings.
#pragma once

#include "qz/base/QZNodeArena.h"
#include "qz/base/TypedObject.h"
#include "qz/base/Value.h"

#include "jx/ImmutableString.h"
#include "jx/LinkList.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace qz {

class Logger;

// Where a node's line stood in the text it was read from. Offsets are bytes from the start of the data,
// a byte-order mark included; all zero for nodes built by code.
struct TokenPosition {
    int32_t line = 0; // from 1
    int32_t lineStart = 0;
    int32_t tokenOffset = 0;
    int32_t tokenLength = 0;
    int32_t valueOffset = 0;
    int32_t valueLength = 0;
    uint8_t hasValue = 0; // 1 when the line carried a value
};

// A node owns its children and deletes them with itself. Nodes are made by createNamed, except temporary
// roots, which callers keep by value. Trees belong to one thread (the application thread,
// since reference resolution shares a process-wide counter).
class QZNode final : public TypedObject, public jx::LinkOf<QZNode> {
    QZOBJECT(QZNode, TypedObject)

public:
    // readFile/readData flags.
    enum ReadFlags : uint32_t {
        kReplace = 0,
        kAppend = 1, // keep the children already present and add the text's nodes after them
    };

    // An unnamed root without value or children.
    QZNode() noexcept = default;
    // clear(), then the value is released.
    ~QZNode() override;
    QZNode(const QZNode&) = delete;
    QZNode& operator=(const QZNode&) = delete;

    // A new node with a copy of the name, on the heap or, during a read, from the read's arena; null when
    // an allocation fails. Either way it is deleted with `delete`.
    static QZNode* createNamed(std::string_view name, QZNodeArena* arena = nullptr);
    // createNamed allocates the node and its name as one block; plain `new` has no such block.
    static void* operator new(size_t) = delete;
    static void operator delete(void* block) noexcept { QZNodeArena::release(block); }

    // Drops the name and deletes every child; the value stays.
    void clear();
    // Deletes every child; name and value stay.
    void removeAllChildren();

    // Appends a node (not in any list yet) as the last child and takes ownership of it. Inline: a read
    // appends every node it makes.
    void appendChild(QZNode* child) {
        if (children_.addLast(child)) child->parent_ = this;
    }
    // Links `child` right before `existing`, one of this node's children.
    void insertChildBefore(QZNode* child, QZNode* existing);
    // Unlinks a child of this node and hands it back to the caller, who then owns it.
    void removeChild(QZNode* child);

    // The name; the empty text when it was cleared.
    std::string_view name() const noexcept {
        const char* const bytes = reinterpret_cast<const char*>(this + 1);
        if (nameLength_ != kLongName) [[likely]]
            return std::string_view(bytes, nameLength_);
        uint32_t length;
        std::memcpy(&length, bytes, sizeof(length));
        return std::string_view(bytes + sizeof(length), length);
    }
    QZNode* parent() const noexcept { return parent_; }
    QZNode* firstChild() const noexcept { return children_.first(); }
    QZNode* lastChild() const noexcept { return children_.last(); }
    QZNode* nextSibling() const noexcept { return nextInList(); }
    int32_t childCount() const noexcept { return children_.count(); }
    // The topmost ancestor (this node for a root).
    QZNode* root() noexcept;
    // True when this node is `node` or one of its ancestors.
    bool isSelfOrAncestorOf(const QZNode* node) const noexcept;

    Value& value() noexcept { return value_; }
    const Value& value() const noexcept { return value_; }
    TokenPosition& position() noexcept { return position_; }
    const TokenPosition& position() const noexcept { return position_; }

    // Walks a path of names separated by '>' from this node: "." stays, ".." goes to the parent (null at
    // a root), any other segment (the empty one too) picks the first child of exactly that name. With
    // `create` a missing segment is appended as a new last child. The empty path answers this node.
    // Null when a segment is missing (or an allocation fails while creating).
    QZNode* getNode(std::string_view path, bool create = false);
    // getNode, then the node its reference chain ends at. Null stays null. A null logger means
    // currentLogger() here and in every getter below.
    QZNode* getNodeFollowRefs(std::string_view path, Logger* logger, bool create = false);
    QZNode* getResolvedNode(std::string_view path, bool create = false);

    // Typed getters: look the path up without creating, follow references and convert the value. The
    // default is answered only when the node is missing; a node without a value converts null (false, 0,
    // 0.0, ""), except in the optional forms, which answer the default for it too.
    bool getValueBool(std::string_view path, bool defaultValue, Logger* logger = nullptr);
    int32_t getValueInt(std::string_view path, int32_t defaultValue, Logger* logger = nullptr);
    double getValueDouble(std::string_view path, double defaultValue, Logger* logger = nullptr);
    float getValueFloat(std::string_view path, float defaultValue, Logger* logger = nullptr);
    std::optional<double> getValueOptionalDouble(std::string_view path, std::optional<double> defaultValue,
                                                 Logger* logger = nullptr);
    std::optional<int32_t> getValueOptionalInt(std::string_view path, std::optional<int32_t> defaultValue,
                                               Logger* logger = nullptr);
    // The text: "@key" (no '>') answers the translation of key, or "" when the language table lacks it;
    // an unresolved "@...>..." reference answers itself; other strings themselves; other types their
    // text form, which the node then keeps as its string value.
    jx::ImmutableString getValueString(std::string_view path, const jx::ImmutableString& defaultValue,
                                       Logger* logger = nullptr);
    jx::ImmutableString getValueStringOrEmpty(std::string_view path, Logger* logger = nullptr);
    // The value of the node this node's own reference chain ends at.
    Value& getResolvedValue(Logger* logger = nullptr);

    // Deep-copies the children of `source` under this node, in order, each with its value and source
    // position; with `followReferences` a child that refers elsewhere is copied from where it points.
    // False, with what was copied so far kept, when a copy would contain itself (logged) or a node
    // cannot be allocated.
    bool cloneChildren(QZNode* source, Logger* logger, bool followReferences);

    // Logs at this node's token (or value) position: line, column within the line and byte offset.
    void logAtToken(Logger* logger, int32_t level, jx::ImmutableString message) const;
    void logAtValue(Logger* logger, int32_t level, jx::ImmutableString message) const;

    // Reading ".qzr" text into this node (QZNodeReader.cpp). Replace mode deletes the children first;
    // name and value stay. Problems in the text are logged on currentLogger() and skipped; false only
    // when the file does not open or memory runs out, and then the node holds what was read so far.
    bool readFile(std::string_view path, uint32_t flags = kReplace);
    bool readData(std::string_view text, uint32_t flags = kReplace);
    // Applies the "@if"/"@else" nodes below this node: a taken branch's children take its place, and
    // every conditional node is deleted.
    void applyConditionals(Logger* logger);

    // Writing this node's children as ".qzr" text with "\r\n" line ends (QZNodeWriter.cpp). The text
    // reads back to the same tree. A tree the format cannot carry (an object value, a name with a blank
    // or line break, a leading '#', a trailing ':', a directive's name, ...) is refused: false, the
    // reason is logged, and nothing is written (an existing file keeps its bytes).
    bool writeFile(std::string_view path) const;
    bool writeToString(jx::ImmutableString& out) const;

private:
    friend class QZNodeRefTree;
    friend class QZNodeParserTarget;

    // A node read from text, built with its position and value in one go (the name is set by the caller).
    QZNode(const TokenPosition& position, Value&& value) noexcept
        : value_(std::move(value)), position_(position) {}
    // A block for a node with a copy of `name` right after it; null when an allocation fails. Inline, as the
    // reader makes one per line.
    static void* allocateNamed(std::string_view name, QZNodeArena* arena) noexcept {
        static_assert(alignof(QZNode) <= QZNodeArena::kAlignment);
        const auto length = static_cast<uint32_t>(name.size());
        if (name.size() > 0xFFFFFFFFu - sizeof(QZNode) - sizeof(length)) return nullptr;
        // One block holds the node and, right after it, its name (no NUL: it is only read as a view), which
        // a long name's length precedes.
        const size_t prefix = length < kLongName ? 0 : sizeof(length);
        const size_t bytes = sizeof(QZNode) + prefix + name.size();
        void* block = arena ? arena->allocate(bytes) : QZNodeArena::allocateOnHeap(bytes);
        if (!block) return nullptr;
        char* const nameBytes = static_cast<char*>(block) + sizeof(QZNode);
        if (prefix) std::memcpy(nameBytes, &length, sizeof(length));
        QZNodeArena::copyShort(nameBytes + prefix, name.data(), name.size());
        return block;
    }
    // The name length field for a name of `length` bytes placed as allocateNamed places it.
    static uint16_t nameLengthField(size_t length) noexcept {
        return length < kLongName ? static_cast<uint16_t>(length) : kLongName;
    }
    // A node read from text with a name of up to QZNodeArena::kShortCopy bytes, in the current chunk of
    // `arena`: null, with nothing done, when the name is longer or the chunk is full. Calls nothing, so that
    // the reader's path for most lines needs no stack frame.
    static QZNode* createReadInChunk(QZNodeArena& arena, const TokenPosition& position, std::string_view name,
                                     Value& value) noexcept {
        if (name.size() > QZNodeArena::kShortCopy) return nullptr;
        void* block = arena.allocateInChunk(sizeof(QZNode) + name.size());
        if (!block) return nullptr;
        QZNodeArena::copyShort(static_cast<char*>(block) + sizeof(QZNode), name.data(), name.size());
        return buildRead(block, position, name.size(), value);
    }
    // The node of a read in a block from allocateNamed that holds its name already. Built with its position
    // and value at once, so that the new block is written once and never read first.
    static QZNode* buildRead(void* block, const TokenPosition& position, size_t nameLength,
                             Value& value) noexcept {
        auto* node = ::new (block) QZNode(position, std::move(value));
        node->nameLength_ = nameLengthField(nameLength);
        return node;
    }
    // Frees every node below this one, children before their parents (removeAllChildren's walk).
    void destroyDescendants() noexcept;
    QZNode* findChild(std::string_view name) const noexcept;
    void logAt(Logger* logger, int32_t level, int32_t offset, jx::ImmutableString message) const;

    // A name of this many bytes or more has its 32-bit length stored before it, as the field cannot hold it.
    static constexpr uint16_t kLongName = 0xFFFF;

    // A read makes tens of thousands of nodes, so they are packed: the small fields sit in the unused tail
    // bytes of the child list, of the value and of the position, which [[no_unique_address]] lends to the
    // next member.
    // What a teardown reads (the links, the child list, the value's type) comes first, next to the block's
    // chunk word, so that it lies in as few cache lines as possible; the position comes last.
    QZNode* parent_ = nullptr;
    [[no_unique_address]] jx::LinkListOf<QZNode> children_;
    uint32_t resolutionMark_ = 0; // number of the last reference resolution that reached this node
    [[no_unique_address]] Value value_;
    [[no_unique_address]] TokenPosition position_;
    uint8_t cloning_ = 0; // set while cloneChildren copies this node's children
    // The name's bytes follow the node in its block (createNamed); 0 after clear(), kLongName for a long
    // name.
    uint16_t nameLength_ = 0;
};

} // namespace qz
