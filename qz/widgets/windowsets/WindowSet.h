// qz::WindowSet: a saved arrangement of tool windows as a tree of nodes (root, dock container, its central
// area, split layouts, tab stacks, container windows and windows), with the tree edits that reading,
// capture and switching use, its validation, its layout-file form and the capture of the live widgets.
#pragma once

#include "jx/DataTree.h"
#include "jx/Hash.h"
#include "jx/ImmutableString.h"
#include "qz/core/WidgetSafePtr.h"

#include <cstdint>
#include <string_view>

namespace qz {

class Logger;
class QZNode;
class WindowManager;
class WindowRegistry;

// One node of a WindowSet; a freed or new record holds these defaults.
struct WindowSetNode {
    WindowSetNode() = default;
    // Copies every field; the widget reference registers on the same widget.
    WindowSetNode(const WindowSetNode& other) { *this = other; }
    WindowSetNode& operator=(const WindowSetNode& other);
    // Copies what a switch's animations resume from: the extents, weight, progress and animation state.
    void takeMotion(const WindowSetNode& from) noexcept {
        extentX = from.extentX;
        extentY = from.extentY;
        weight = from.weight;
        progress = from.progress;
        elapsedRatio = from.elapsedRatio;
        parentAxis = from.parentAxis;
        animating = from.animating;
        animMode = from.animMode;
    }

    int32_t x = 0, y = 0, w = 0, h = 0; // in root coordinates; a window of its own: its screen position
    uint32_t id = 0;
    uint8_t kind = 6; // WindowSet::Window
    int32_t gravity = 15;
    uint32_t axis = 0;
    int32_t tabIndex = 0;
    double dragScale = 1.0;
    uint8_t viewport = 0;
    int32_t autoDelete = 0;
    WidgetSafePtrT<QZWidget> widget;
    double extentX = -99999.0;
    double extentY = -99999.0;
    double weight = 1.0;
    double progress = 1.0;
    double elapsedRatio = 0.0;
    uint32_t parentAxis = 0;
    uint8_t animating = 0;
    uint8_t animMode = 0;
    int32_t planIndex = -1;
    uint8_t flags = 0;
    jx::ImmutableString uiState;
};

// Application thread only.
class WindowSet : public jx::DataTreeOf<WindowSetNode> {
public:
    using Ref = jx::DataTreeNodeDefault;
    using Node = WindowSetNode;

    enum Kind : uint8_t {
        Root = 0,
        DockContainer = 1,
        DockContainerMain = 2, // the dock container's central split layout
        Tabs = 3,
        ContainerWindow = 4,
        Layout = 5,
        Window = 6,
        Invalid = 7,
    };
    // Merge flags of a node.
    static constexpr uint8_t kInserted = 0x1;
    static constexpr uint8_t kRemoved = 0x2;
    static constexpr uint8_t kPlaced = 0x4;
    static constexpr uint8_t kKeepsContent = 0x8;  // has a child that is not purely inserted
    static constexpr uint8_t kShowsContent = 0x10; // has a child that is not purely removed
    static constexpr uint8_t kAllLeaves = 0x20;    // all its content leaves
    static constexpr double kUnsetExtent = -99999.0;
    // Marks the split layouts added around the central area; they stand for no window.
    static constexpr uint32_t kOuterId = jx::hashId("Outer");

    WindowSet();
    WindowSet(const WindowSet& other);
    WindowSet& operator=(const WindowSet& other);

    // Every handle freed, a new Root, the name emptied and both special handles none; the root's record.
    Node& clear();
    // The name of a kind, empty for Invalid and above; Invalid for a text that names none.
    static std::string_view kindName(uint8_t kind) noexcept;
    static Kind kindFromName(std::string_view name) noexcept;

    Ref rootRef() noexcept { return node(root()); }
    // Pre-order from `from` (itself first) to the end of the whole tree; the empty reference when none.
    Ref findFirstOfKind(Ref from, uint8_t kind);
    void setDockContainer(Ref ref) noexcept { dockContainer = ref.handle; }
    void setDockContainerMain(Ref ref) noexcept { dockContainerMain = ref.handle; }
    // Sets the mode of every Layout child, recursing only through Layouts.
    void setAutoDeleteBelow(Ref ref, int32_t mode);
    // Frees the node with its subtree, unlinking it first; the special handles it freed become none.
    void removeNode(Ref ref);
    // The bound widget dies, then the node goes.
    void deleteNodeAndWidget(Ref ref);
    // A new unlinked default node; the empty reference (the set unchanged) when the handles ran out.
    Ref newNode();
    // A new Layout takes the node's place and holds it; the empty reference when no node is left.
    Ref wrapInLayout(Ref ref, uint32_t axis, int32_t autoDelete);
    // A new Layout becomes the node's only child and holds its former children in order.
    Ref wrapChildrenInLayout(Ref ref, uint32_t axis, int32_t autoDelete);
    // Before the sibling; appended when the sibling is not a live handle of this set.
    void insertBefore(Ref parent, Ref nodeRef, Ref sibling);
    // Before the first child with a greater planIndex, else appended.
    void insertByPlanIndex(Ref parent, Ref nodeRef);
    int32_t depth(uint16_t handle) const noexcept;
    bool isValidHandle(uint16_t handle) const noexcept {
        return handle != jx::kNoNode && allocator().isValidHandle(handle);
    }
    bool isAncestorOrSelf(Ref ancestor, Ref ref) const noexcept;
    Ref commonAncestor(Ref a, Ref b);
    // Copies the children of `from` (recursively) under `to`, which may lie in another set; each copy gets
    // planIndex -1 and exactly `flag` as its flags. False when a node could not be allocated (what was
    // copied stays).
    bool copySubtreeMarked(Ref from, WindowSet& toSet, Ref to, uint8_t flag);

    // --- Shaping for a switch (WindowSetNormalize.cpp).
    // Removes auto-delete layouts and tab stacks with too few children and merges a removed and an inserted
    // window node of one id side by side (recursive). Nodes only: the widgets they name may sit elsewhere
    // in the live tree by now, so deleting them is left to the end of the switch.
    void cleanup(Ref ref);
    // Gives the set the shape the merge compares: the central area wrapped in "Outer" layouts, containers
    // holding one layout, a dock container and a central area always present.
    void normalize();
    // The node's children move to the end of `to`'s children, in order.
    void moveChildren(uint16_t from, uint16_t to);

    // --- Validation (WindowSetValidate.cpp): the first violation is logged at Error level.
    bool validate(Logger* logger);
    bool validateContent(Ref ref, Logger* logger);

    // --- Layout file form (WindowSetFile.cpp).
    // A new "window_layout" node; null when a node cannot be allocated.
    static QZNode* writeNode(WindowSet& set, WindowRegistry& registry);
    // Replaces the content with the set the node describes; true when it reads and validates.
    static bool readNode(WindowSet& set, QZNode& node, WindowRegistry& registry);

    // --- Capture (WindowSetCapture.cpp): the live arrangement of the manager's windows.
    static void capture(WindowManager& manager, WindowSet& set, bool skipLeaving);

    jx::ImmutableString name;
    uint32_t nameHash = 0;
    uint16_t dockContainer = jx::kNoNode;
    uint16_t dockContainerMain = jx::kNoNode;

private:
    // The next node in pre-order over the whole tree.
    uint16_t nextInPreOrder(uint16_t h) const noexcept;
    void copyFrom(const WindowSet& other);
};

} // namespace qz
