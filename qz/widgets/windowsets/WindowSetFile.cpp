// The layout file: window sets as "window_layout" nodes of ".qzr" text, the manager's saved list with the
// last chosen set and the current arrangement, an atomic save and a load that refuses a broken file.
#include "qz/widgets/windowsets/WindowManager.h"

#include "jx/Hash.h"
#include "qz/base/FilePath.h"
#include "qz/base/FileSystem.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeParserTarget.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/EnumInfo.h"
#include "qz/widgets/docking/QZDockContainer.h"

#include <cmath>
#include <memory>
#include <string>

namespace qz {

namespace {

// Name given to the current arrangement on saving and required on loading before it is applied.
// With a different text here, the arrangement in files already saved would no longer be
// recognised.
constexpr std::string_view kActiveLayout = "active_layout";
// Deeper item nesting than any dock tree has is refused rather than recursed into.
constexpr int32_t kMaxItemDepth = 64;
constexpr double kDragScaleEpsilon = 1e-6;

// Tells which kinds are able to float, not whether a node does: a window docked in a tab container
// passes as well. That is why the rect below also needs a root parent or a viewport.
bool isFloatingKind(uint8_t kind) {
    return kind == WindowSet::Window || kind == WindowSet::ContainerWindow;
}

// Adds a named child whose value the callback fills in. False means the node could not be created,
// and then the callback has not run.
bool appendValueNode(QZNode& parent, std::string_view name, auto&& setValue) {
    QZNode* child = QZNode::createNamed(name);
    if (!child) return false;
    setValue(child->value());
    parent.appendChild(child);
    return true;
}

// Writes the children of parent as nested "item" nodes, in sibling order, which for floating
// windows is their stacking order. On failure the items written so far stay attached to out, and
// writeNode deletes the whole tree.
bool writeItems(WindowSet& set, uint16_t parent, QZNode& out, WindowRegistry& registry) {
    const bool parentIsRoot = set.data(parent).kind == WindowSet::Root;
    for (uint16_t c = set.links(parent).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        const WindowSet::Node& n = set.data(c);
        const std::string_view kind = WindowSet::kindName(n.kind);
        // A kind without a file name is passed over together with everything below it.
        if (kind.empty()) continue;
        QZNode* item = QZNode::createNamed("item");
        if (!item) return false;
        // Attached before it is filled, so that a failure further down leaves no loose node
        // behind.
        out.appendChild(item);
        item->value().setStringCopy(kind);
        bool ok = true;
        // The id is written as its text, not as a number; the reader hashes that text to get the
        // id back.
        if (n.kind == WindowSet::Window)
            ok &= appendValueNode(*item, "id", [&](Value& v) { v.setString(registry.idText(n.id)); });
        const bool hasAxis = n.kind == WindowSet::DockContainerMain || n.kind == WindowSet::ContainerWindow ||
                             n.kind == WindowSet::Layout;
        // Only the y axis is written. An item without an "axis" keeps the value its new node
        // starts with.
        if (hasAxis && n.axis != 0)
            ok &= appendValueNode(*item, "axis", [](Value& v) { v.setStringCopy("y"); });
        if (n.kind == WindowSet::Tabs)
            ok &= appendValueNode(*item, "tab-index", [&](Value& v) { v.setInt(n.tabIndex); });
        if (std::fabs(n.dragScale - 1.0) > kDragScaleEpsilon)
            ok &= appendValueNode(*item, "drag-scale", [&](Value& v) { v.setDouble(n.dragScale); });
        if (isFloatingKind(n.kind) && n.viewport)
            ok &= appendValueNode(*item, "viewport", [](Value& v) { v.setInt(1); });
        // A docked window's place follows from the tree, so it gets no rect. One directly under
        // the root, or in a native window, has nothing else to place it by.
        if (isFloatingKind(n.kind) && (parentIsRoot || n.viewport)) {
            ok &= appendValueNode(*item, "rect", [&](Value& v) {
                ValueArray* a = ValueArray::createWithCapacity(4);
                if (!a) return;
                // The reader takes the parts by position, so this order must match its x, y,
                // width, height.
                for (int32_t part : {n.x, n.y, n.w, n.h})
                    if (Value* e = a->addNew()) e->setInt(part);
                v.setArray(a, 1);
            });
        }
        if (isFloatingKind(n.kind) && !n.uiState.empty())
            ok &= appendValueNode(*item, "ui-state", [&](Value& v) { v.setString(n.uiState); });
        if (!ok || !writeItems(set, c, *item, registry)) return false;
    }
    return true;
}

// Reads one set's items; every failure is logged under the set's name.
class SetReader {
public:
    SetReader(WindowSet& set, WindowRegistry& registry) : set_(set), registry_(registry) {}

    // Reads one node's values and nested items in a single pass, recursing through readItem. A
    // value with an unknown name is ignored; a failed item ends the reading of the whole set.
    // belowMain says that layouts found here are content of the central area or of a container
    // window.
    bool readChildren(QZNode& from, uint16_t into, bool belowMain, int32_t depth) {
        QZNode* idNode = nullptr;
        const bool isItem = into != set_.root();
        WindowSet::Node& n = set_.data(into);
        for (QZNode* child = from.firstChild(); child; child = child->nextSibling()) {
            const std::string_view key = child->name();
            Value& value = child->value();
            if (key == "item") {
                if (!readItem(*child, into, belowMain, depth)) return false;
            } else if (key == "id") {
                // Only noted here and evaluated after the loop; if there are several, the last one
                // counts.
                idNode = child;
            } else if (key == "axis") {
                const std::string text = textOf(value);
                // Any other text leaves the axis as it was.
                if (text == "x" || text == "y") n.axis = text == "y" ? 1 : 0;
            } else if (key == "tab-index") {
                n.tabIndex = value.getInt();
            } else if (key == "gravity") {
                bool recognised = false;
                const std::string text = textOf(value);
                n.gravity = int32_t(uint32_t(parseFlags(text, Gravity(uint32_t(n.gravity)), recognised)));
            } else if (key == "auto-delete") {
                const std::string text = textOf(value);
                if (text == "never") n.autoDelete = DockAutoDelete::Never;
                if (text == "zero") n.autoDelete = DockAutoDelete::Zero;
                if (text == "one") n.autoDelete = DockAutoDelete::One;
            } else if (key == "viewport") {
                if (value.type() == Value::kInt) n.viewport = value.getInt() != 0;
            } else if (key == "rect") {
                const ValueArray* a = (value.type() == Value::kArray || value.type() == Value::kArrayRef)
                                          ? value.getArray()
                                          : nullptr;
                // Only an array of exactly four parts is taken; with any other the node keeps the
                // rect it had.
                if (a && a->count() == 4) {
                    n.x = a->get(0)->getInt();
                    n.y = a->get(1)->getInt();
                    n.w = a->get(2)->getInt();
                    n.h = a->get(3)->getInt();
                }
            } else if (key == "ui-state") {
                n.uiState = value.getString();
            }
        }
        // The set's root already has the hash of the set's name as its id, given by readNode;
        // going on would reset it to 0.
        if (!isItem) return true;
        n.id = 0;
        // A missing id, or one that is not a string, leaves 0.
        if (idNode && idNode->value().type() == Value::kString) {
            const jx::ImmutableString text = idNode->value().getString();
            n.id = jx::hashId(text.view());
            // The node holds only the hash, so the text of a window the registry does not know is
            // handed over here; writeItems asks the registry for an id's text when the set is
            // saved again.
            if (n.id != 0 && n.kind == WindowSet::Window && registry_.find(n.id) == WindowRegistry::kNoEntry)
                registry_.rememberIdText(text, n.id);
        }
        // Placed after the loop so that it overrides any "auto-delete" the item itself carried.
        if (belowMain && n.kind == WindowSet::Layout) n.autoDelete = DockAutoDelete::One;
        return true;
    }

    // Logs the message and returns false, so that callers can return its result directly. A set
    // named Work gives "[WindowSet Work] ...", an unnamed one "[WindowSet] ...".
    bool fail(const char* message) const {
        const std::string name(set_.name.view());
        currentLogger()->logFormat(LogLevel::Error, {}, "[WindowSet%s%s] %s", name.empty() ? "" : " ",
                                   name.c_str(), message);
        return false;
    }

private:
    // A value that is not a string reads as empty text, which matches none of the keywords
    // compared above.
    static std::string textOf(Value& value) {
        return value.type() == Value::kString ? std::string(value.getString().view()) : std::string();
    }

    // Adds one item under parent and reads its content. The set may be left half filled on
    // failure, so a caller must not use it after a false result.
    bool readItem(QZNode& item, uint16_t parent, bool belowMain, int32_t depth) {
        const WindowSet::Kind kind = WindowSet::kindFromName(textOf(item.value()));
        if (kind == WindowSet::Invalid) return fail("Unknown item kind");
        // The set's direct items come in at depth 0, so 64 levels are accepted and the 65th is
        // refused.
        if (depth >= kMaxItemDepth) return fail("Items nested too deeply");
        const WindowSet::Ref ref = set_.newNode();
        if (ref.isEmpty()) return fail("Out of window set nodes");
        set_.appendChild(parent, ref.handle);
        // The kind has to be set before the recursion, because readChildren consults it for the id
        // and for the layout mode.
        set_.data(ref.handle).kind = kind;
        // Layouts in a container window are content just as those below the central area are, and must
        // dissolve with one child to validate; the file does not store the mode.
        const bool content =
            belowMain || kind == WindowSet::DockContainerMain || kind == WindowSet::ContainerWindow;
        if (!readChildren(item, ref.handle, content, depth + 1)) return false;
        if (kind == WindowSet::DockContainer) set_.setDockContainer(ref);
        if (kind == WindowSet::DockContainerMain) set_.setDockContainerMain(ref);
        return true;
    }

    WindowSet& set_;
    WindowRegistry& registry_;
};

// Gives the path from the central area up to the dock container its side layouts: one before and one
// after the path node at most, with the gravities and modes the dock tree needs.
void fixSideLayouts(WindowSet& set) {
    // Climbs from the central area one level at a time, treating the siblings at each level, and
    // stops at the dock container.
    for (uint16_t v = set.dockContainerMain; v != jx::kNoNode; v = set.links(v).parent) {
        const uint16_t parent = set.links(v).parent;
        if (set.data(v).kind == WindowSet::DockContainer || parent == jx::kNoNode) break;
        // The gravities below are this value with a single bit cleared: 7 and 11 where the
        // parent's axis is y, 13 and 14 where it is x, the first of each pair for the side before
        // the path.
        set.data(v).gravity = 15;
        // The central area must survive being empty, hence Never; the layouts around it dissolve
        // when one child is left.
        set.data(v).autoDelete = v == set.dockContainerMain ? DockAutoDelete::Never : DockAutoDelete::One;
        const bool alongY = set.data(parent).axis == 1;
        // The nearest sibling becomes the side layout and those beyond it are removed with their
        // content. With children A, B, path, C, the loop removes A and keeps B.
        if (const uint16_t s = set.links(v).prevSibling; s != jx::kNoNode) {
            set.data(s).autoDelete = DockAutoDelete::Zero;
            // The side is chosen by the parent's axis, since that is the direction in which the
            // siblings follow one another.
            set.data(s).gravity = alongY ? 7 : 13;
            set.setAutoDeleteBelow(set.node(s), DockAutoDelete::One);
            while (set.links(s).prevSibling != jx::kNoNode)
                set.removeNode(set.node(set.links(s).prevSibling));
        }
        if (const uint16_t s = set.links(v).nextSibling; s != jx::kNoNode) {
            set.data(s).autoDelete = DockAutoDelete::Zero;
            set.data(s).gravity = alongY ? 11 : 14;
            set.setAutoDeleteBelow(set.node(s), DockAutoDelete::One);
            while (set.links(s).nextSibling != jx::kNoNode)
                set.removeNode(set.node(set.links(s).nextSibling));
        }
    }
}

// Counts the text's parse errors while the usual target builds the tree.
class CountingParserTarget : public QZNodeParserTarget {
public:
    using QZNodeParserTarget::QZNodeParserTarget;
    // Counts the error and then passes it on, so the base class still handles it as usual.
    void onError(const TokenPosition& position, std::string_view message) override {
        ++errors;
        QZNodeParserTarget::onError(position, message);
    }
    int32_t errors = 0;
};

// The file's tree; false when it does not open, cannot be read whole or has parse errors.
bool readLayoutTree(std::string_view path, QZNode& root) {
    FileParserStream stream;
    if (!stream.open(FilePath(path))) return false;
    Logger* logger = currentLogger();
    CountingParserTarget target(logger, &root, path);
    QZNodeParser parser;
    // Both results are needed: the count catches errors that were reported to the target even
    // though parse returned 0.
    if (parser.parse(stream, target) != 0 || target.errors != 0) return false;
    // Conditionals are resolved only in a tree that parsed without errors, and before anyone looks
    // up nodes in it.
    if (target.sawConditional()) root.applyConditionals(logger);
    return true;
}

// Every byte of the text to a new file at path; false when it cannot be opened or a write falls short.
bool writeWholeFile(std::string_view path, std::string_view text) {
    std::unique_ptr<FileSystemFileI> file = fileSystem().openWrite(path);
    if (!file) return false;
    // With an element size of 1 the result counts bytes, so a short write shows as a smaller
    // number. The file object is destroyed on return, before saveLayoutsFile renames the file.
    return text.empty() || file->write(text.data(), 1, text.size()) == text.size();
}

} // namespace

// Returns a new tree that the caller must attach or delete, or null if any part could not be
// created.
QZNode* WindowSet::writeNode(WindowSet& set, WindowRegistry& registry) {
    QZNode* node = QZNode::createNamed("window_layout");
    if (!node) return nullptr;
    node->value().setString(set.name);
    if (!writeItems(set, set.root(), *node, registry)) {
        delete node;
        return nullptr;
    }
    return node;
}

// Replaces the set's content with what the node describes. True only if both the dock container
// and the central area were found and the repaired tree validates; after false the set is not fit
// for use.
bool WindowSet::readNode(WindowSet& set, QZNode& node, WindowRegistry& registry) {
    set.clear();
    set.name = node.value().type() == Value::kString ? node.value().getString() : jx::ImmutableString();
    // Saved sets are looked up by this hash, and the "last_layout" name is hashed the same way on
    // loading, so both must use the same function.
    set.nameHash = jx::hashId(set.name.view());
    set.data(set.root()).id = set.nameHash;
    SetReader reader(set, registry);
    if (!reader.readChildren(node, set.root(), false, 0)) return false;
    if (set.dockContainer == jx::kNoNode) return reader.fail("No DockContainer found");
    if (set.dockContainerMain == jx::kNoNode) return reader.fail("No DockContainerMain");
    // Must run before validate, which would otherwise see side layouts without the modes and
    // gravities assigned there.
    fixSideLayouts(set);
    return set.validate(currentLogger());
}

// Replaces all children of node with the last chosen set's name, the saved sets and the current
// arrangement. A set that cannot be written is left out and the rest are still saved.
void WindowManager::saveLayouts(QZNode& node) {
    node.removeAllChildren();
    // If no saved set has this hash, for instance after that set was deleted, no "last_layout" is
    // written.
    if (WindowSet* last = findSet(lastLayoutHash)) {
        if (QZNode* n = node.getNode("last_layout", true)) n->value().setString(last->name);
    }
    if (QZNode* layouts = node.getNode("layouts", true)) {
        layouts->removeAllChildren();
        for (int32_t i = 0; i < sets.count(); ++i)
            if (QZNode* written = writeSet(*sets.get(i))) layouts->appendChild(written);
    }
    // The capture reads widget rects, so the dock container is laid out first.
    layOutMainDockContainer();
    WindowSet active;
    // Leaving widgets are skipped, so that a window just being closed does not come back when the
    // file is loaded.
    WindowSet::capture(*this, active, true);
    // Name and ids are set after the capture because capture clears the set first.
    active.data(active.root()).id = jx::hashId(kActiveLayout);
    active.name = jx::ImmutableString(kActiveLayout.data(), kActiveLayout.size());
    active.nameHash = jx::hashId(kActiveLayout);
    if (QZNode* written = writeSet(active)) node.appendChild(written);
}

bool WindowManager::saveLayoutsFile(std::string_view path) {
    QZNode root;
    saveLayouts(root);
    jx::ImmutableString text;
    // The text is complete before the disk is touched, so a failure here leaves no temporary file.
    if (!root.writeToString(text)) return false;
    // Written beside the target and then moved over it: an interrupted or failed save leaves the old
    // file as it was.
    const std::string temporary = std::string(path) + ".tmp";
    // The rename is tried only after a complete write; if either step fails, the temporary file is
    // deleted below.
    if (writeWholeFile(temporary, text.view()) && fileSystem().rename(temporary, path, true)) return true;
    fileSystem().deleteFile(temporary);
    return false;
}

// Replaces the saved sets with those in node and, if asked, switches to the stored arrangement.
// Returns true once a "layouts" node was found, even if some or all of its sets were refused.
bool WindowManager::loadLayouts(QZNode& node, bool apply) {
    QZNode* layouts = node.getNode("layouts");
    // Checked before clearSets, so a node without layouts leaves the present sets alone.
    if (!layouts) return false;
    clearSets();
    for (QZNode* child = layouts->firstChild(); child; child = child->nextSibling()) {
        if (child->name() != "window_layout") continue;
        auto set = std::make_unique<WindowSet>();
        // A set that does not read or validate is left out; the reader has logged why.
        if (!WindowSet::readNode(*set, *child, registry)) continue;
        // Ownership passes to the list only when add succeeds; a set it refuses is deleted with
        // the unique_ptr.
        if (sets.add(set.get())) set.release();
    }
    if (apply) {
        QZNode* active = node.getNode("window_layout");
        // The name is compared so that only a node written as the current arrangement is applied,
        // not some other set placed at this level.
        if (active && active->value().type() == Value::kString &&
            active->value().getString().view() == kActiveLayout) {
            WindowSet target;
            // An arrangement that does not read or validate leaves the windows as they are, and
            // the load still succeeds.
            if (WindowSet::readNode(target, *active, registry)) applySet(target);
        }
        QZNode* last = node.getNode("last_layout");
        // Assigned after the switch, so the file's choice is the value that stands. It may name a
        // set that was left out above; saveLayouts copes with that, as findSet then yields
        // nothing.
        lastLayoutHash =
            last && last->value().type() == Value::kString ? jx::hashId(last->value().getString().view()) : 0;
    } else {
        lastLayoutHash = 0;
    }
    // Emitted last, when both the sets and the last chosen hash are in place for the listeners.
    setsChanged.emit();
    return true;
}

// The file is read into a tree of its own first, so one that fails to open or parse changes
// nothing in the manager.
bool WindowManager::loadLayoutsFile(std::string_view path, bool apply) {
    QZNode root;
    if (!readLayoutTree(path, root)) return false;
    return loadLayouts(root, apply);
}

} // namespace qz
