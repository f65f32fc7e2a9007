// QZTreeView's property list and resource keys.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/models/StringItemReader.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/listviews/QZTreeView.h"

namespace qz {

// Named, not anonymous: the sources compile in unity batches.
namespace tree_view_properties {

// The cast is unchecked, so the accessors built on it may only be run on a widget that really is a
// QZTreeView. Any other widget would be read and written as if it had the tree view's layout in
// memory.
QZTreeView* asTree(QZWidget* w) {
    return static_cast<QZTreeView*>(w);
}

// Setter and getter are plain function pointers, which a lambda can become only while it captures
// nothing. That is why an accessor reaches its tree through the widget argument, and why V travels
// by value in both directions.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;

// Declares one descriptor member together with its initializer. For example, QZ_TREE_ACCESS(bool,
// keyCycle, setKeyCycle, getKeyCycle) gives a Regular<bool> named keyCycle, built from
// key_keyCycle and two lambdas calling setKeyCycle and getKeyCycle. The member name is pasted onto
// key_, so a constant with exactly that suffix has to exist or the line does not compile. V must
// suit both the setter's parameter and the getter's result.
#define QZ_TREE_ACCESS(V, name, Set, Get)                                                                    \
    Regular<V> name {                                                                                        \
        key_##name, [](QZWidget* w, V v) { asTree(w)->Set(v); },                                             \
            [](QZWidget* w) -> V { return asTree(w)->Get(); }                                                \
    }

// The suffix after key_ has to match a member name in Descriptors, while the string is the
// resource key itself. onInflate repeats the strings it reads as literals instead of using these
// constants, so a key renamed here has to be renamed there too, or the property and the inflated
// attribute drift apart without a compile error.
constexpr const char* key_layoutFromBottom = "layout-from-bottom";
constexpr const char* key_stickToBottom = "stick-to-bottom";
constexpr const char* key_stickToTop = "stick-to-top";
constexpr const char* key_cacheExtent = "cache-extent";
constexpr const char* key_minCacheExtent = "min-cache-extent";
constexpr const char* key_maxCacheExtent = "max-cache-extent";
constexpr const char* key_stickyScroll = "sticky-scroll";
// The string is longer than the suffix suggests: the member is stickyMaxRows, the key is
// sticky-scroll-max-rows. The macro ties them together only through this constant.
constexpr const char* key_stickyMaxRows = "sticky-scroll-max-rows";
constexpr const char* key_selectMode = "select-mode";
constexpr const char* key_consumeArrows = "consume-arrows";
constexpr const char* key_keyCycle = "key-cycle";
constexpr const char* key_gamepadCycle = "gamepad-cycle";
constexpr const char* key_selectOnHover = "select-on-hover";
constexpr const char* key_selectOnPageNav = "select-on-pagenav";
constexpr const char* key_clickMode = "click-mode";
constexpr const char* key_ignoreHideFlag = "ignore-hide-flag";
constexpr const char* key_autoExpand = "auto-expand";
constexpr const char* key_tree = "tree";
constexpr const char* key_singleClickExpand = "single-click-expand";
constexpr const char* key_treeLines = "tree-lines";
constexpr const char* key_editing = "editing";
constexpr const char* key_expandAnim = "expand-anim";
constexpr const char* key_expandAnimDuration = "expand-anim-duration";
constexpr const char* key_expandAnimEasing = "expand-anim-easing";
constexpr const char* key_expandAnimMaxHeight = "expand-anim-max-height";
// Pairs with the member pendingWindow, whose name leaves out the expandAnim prefix that its key,
// setter and getter carry.
constexpr const char* key_pendingWindow = "expand-anim-pending-window";
constexpr const char* key_showExpanderWhenUnknown = "show-expander-when-unknown";
constexpr const char* key_expandRevealMode = "expand-reveal-mode";
constexpr const char* key_expanderIndent = "expander-indent";
constexpr const char* key_insertAnim = "insert-anim";
constexpr const char* key_removeAnim = "remove-anim";
constexpr const char* key_rowAnimDuration = "row-anim-duration";
constexpr const char* key_rowAnimEasing = "row-anim-easing";
constexpr const char* key_rowAnimEffect = "row-anim-effect";
constexpr const char* key_focusScrollPadding = "focus-scroll-padding";

// Holds one descriptor per tree view property next to the list that publishes them. The default
// initializers build the descriptors and the list first, in the order of declaration, and the
// constructor body then enters the descriptors into the list by address. An instance therefore has
// to stay where it was built: a copy's list could still refer to the members of the original.
struct Descriptors {
    QZ_TREE_ACCESS(bool, layoutFromBottom, setLayoutFromBottom, getLayoutFromBottom);
    QZ_TREE_ACCESS(bool, stickToBottom, setStickToBottom, getStickToBottom);
    QZ_TREE_ACCESS(bool, stickToTop, setStickToTop, getStickToTop);
    // The three extents are separate properties with their own setters. Writing one through its
    // descriptor runs just that setter, so any link between them has to be kept in the setters and
    // not here.
    QZ_TREE_ACCESS(int32_t, cacheExtent, setCacheExtent, getCacheExtent);
    QZ_TREE_ACCESS(int32_t, minCacheExtent, setMinCacheExtent, getMinCacheExtent);
    QZ_TREE_ACCESS(int32_t, maxCacheExtent, setMaxCacheExtent, getMaxCacheExtent);
    QZ_TREE_ACCESS(bool, stickyScroll, setStickyScroll, getStickyScroll);
    QZ_TREE_ACCESS(int32_t, stickyMaxRows, setStickyMaxRows, getStickyMaxRows);
    // For enum properties V is the enum type itself, so the accessors pass typed values and need
    // no conversion from a number or a name.
    QZ_TREE_ACCESS(ItemSelectMode, selectMode, setSelectMode, getSelectMode);
    QZ_TREE_ACCESS(bool, consumeArrows, setConsumeArrows, getConsumeArrows);
    QZ_TREE_ACCESS(bool, keyCycle, setKeyCycle, getKeyCycle);
    QZ_TREE_ACCESS(bool, gamepadCycle, setGamepadCycle, getGamepadCycle);
    QZ_TREE_ACCESS(bool, selectOnHover, setSelectOnHover, getSelectOnHover);
    QZ_TREE_ACCESS(bool, selectOnPageNav, setSelectOnPageNav, getSelectOnPageNav);
    QZ_TREE_ACCESS(TreeClickMode, clickMode, setClickMode, getClickMode);
    QZ_TREE_ACCESS(bool, ignoreHideFlag, setIgnoreHideFlag, getIgnoreHideFlag);
    QZ_TREE_ACCESS(bool, autoExpand, setAutoExpand, getAutoExpand);
    QZ_TREE_ACCESS(bool, tree, setTree, getTree);
    QZ_TREE_ACCESS(bool, singleClickExpand, setSingleClickExpand, getSingleClickExpand);
    QZ_TREE_ACCESS(bool, treeLines, setTreeLines, getTreeLines);
    QZ_TREE_ACCESS(bool, editing, setEditing, getEditing);
    QZ_TREE_ACCESS(bool, expandAnim, setExpandAnim, getExpandAnim);
    // Durations and the pending window are double, in seconds, while the height cap below is a
    // float counted in viewport heights. V has to follow the accessor's own type, since a narrower
    // one would lose precision silently on the way through.
    QZ_TREE_ACCESS(double, expandAnimDuration, setExpandAnimDuration, getExpandAnimDuration);
    QZ_TREE_ACCESS(jx::Easing, expandAnimEasing, setExpandAnimEasing, getExpandAnimEasing);
    QZ_TREE_ACCESS(float, expandAnimMaxHeight, setExpandAnimMaxHeight, getExpandAnimMaxHeight);
    QZ_TREE_ACCESS(double, pendingWindow, setExpandAnimPendingWindow, getExpandAnimPendingWindow);
    QZ_TREE_ACCESS(bool, showExpanderWhenUnknown, setShowExpanderWhenUnknown, getShowExpanderWhenUnknown);
    QZ_TREE_ACCESS(ExpandRevealMode, expandRevealMode, setExpandRevealMode, getExpandRevealMode);
    QZ_TREE_ACCESS(ExpanderIndent, expanderIndent, setExpanderIndent, getExpanderIndent);
    QZ_TREE_ACCESS(bool, insertAnim, setInsertAnim, getInsertAnim);
    QZ_TREE_ACCESS(bool, removeAnim, setRemoveAnim, getRemoveAnim);
    QZ_TREE_ACCESS(double, rowAnimDuration, setRowAnimDuration, getRowAnimDuration);
    QZ_TREE_ACCESS(jx::Easing, rowAnimEasing, setRowAnimEasing, getRowAnimEasing);
    QZ_TREE_ACCESS(RowAnimEffect, rowAnimEffect, setRowAnimEffect, getRowAnimEffect);
    QZ_TREE_ACCESS(int32_t, focusScrollPadding, setFocusScrollPadding, getFocusScrollPadding);

    // Built from the base class's list, so the tree's rows are added to what QZListBoxBase already
    // offers. Calling the base function here also guarantees that its list exists before this one
    // is filled.
    PropertyList list{QZListBoxBase::getClassProperties()};

    // Runs after all members above are initialized, which is what makes it sound to hand out their
    // addresses. Each row gives the descriptor, a display name and a help text, which may be
    // empty. A new property needs four matching pieces: the key constant, the QZ_TREE_ACCESS line,
    // a row here and the accessors on QZTreeView.
    Descriptors() {
        list.primaryValueKind = PropertyList::ValueInt;
        addPropertyRows(
            list, "QZTreeView",
            {
                {&layoutFromBottom, "Layout from bottom", ""},
                {&stickToBottom, "Stick to bottom", ""},
                {&stickToTop, "Stick to top", ""},
                {&cacheExtent, "Cache Extent",
                 "The size of the area before and after the visible area, in which items are laid out"},
                {&minCacheExtent, "Min Cache Extent",
                 "Fill band: new rows are laid out up to this distance beyond the visible area"},
                {&maxCacheExtent, "Max Cache Extent",
                 "Trim band: laid out rows are kept until this distance beyond the visible area"},
                {&stickyScroll, "Sticky Scroll", ""},
                {&stickyMaxRows, "Max Sticky Rows", ""},
                {&selectMode, "Select Mode", ""},
                {&consumeArrows, "Consume Arrow Keys", ""},
                {&keyCycle, "Key Cycle", ""},
                {&gamepadCycle, "Gamepad Cycle", ""},
                {&selectOnHover, "Select On Hover", ""},
                {&selectOnPageNav, "Select On PageNav", ""},
                {&clickMode, "Click Mode", ""},
                {&ignoreHideFlag, "Ignore Hide Flag", ""},
                {&autoExpand, "Auto Expand items", ""},
                {&tree, "Is Tree", "When false, acts as a flat list without tree functionality."},
                {&singleClickExpand, "Single Click Expand",
                 "Expand/collapse subtrees with single click instead of double click."},
                {&treeLines, "Tree Lines", "Draw connector lines between parent and child rows."},
                {&editing, "Editing Enabled", "Allow inline value editing when the item source supports it."},
                {&expandAnim, "Expand Animation", "Animate expand/collapse of subtrees."},
                {&expandAnimDuration, "Expand Animation Duration",
                 "Duration for expand/collapse animation in seconds. 0 uses global default."},
                {&expandAnimEasing, "Expand Animation Easing",
                 "Easing function for expand/collapse animation. Default uses global default."},
                {&expandAnimMaxHeight, "Expand Animation Max Height",
                 "Max animated subtree height in viewport heights; taller subtrees toggle instantly. <= 0 "
                 "removes "
                 "the cap."},
                {&pendingWindow, "Expand Anim Pending Window",
                 "Seconds to wait for async children after expanding a loading node; arrivals within the "
                 "window "
                 "animate open. <= 0 disables."},
                {&showExpanderWhenUnknown, "Show Expander When Unknown",
                 "Show the expand arrow when children are not loaded yet, not only when present."},
                {&expandRevealMode, "Expand Reveal Mode",
                 "Reveal order while animating: top-first wipes down, drawer slides out from under the "
                 "parent."},
                {&expanderIndent, "Expander Indent",
                 "Which rows reserve the expander column: all (classic), branch (leaves reclaim it), or none "
                 "(no "
                 "column, arrows hidden)."},
                {&insertAnim, "Insert Anim",
                 "Animate rows inserted into the source (grow in). Only in-viewport inserts animate"},
                {&removeAnim, "Remove Anim",
                 "Animate rows removed from the source (ghost shrinks out on a neighbor row)"},
                {&rowAnimDuration, "Row Anim Duration",
                 "Insert/remove animation duration in seconds. 0 falls back to the expand anim duration"},
                {&rowAnimEasing, "Row Anim Easing", ""},
                {&rowAnimEffect, "Row Anim Effect", ""},
                {&focusScrollPadding, "Focus Scroll Padding",
                 "Extra margin kept around a row when it is scrolled into view (e.g. keyboard row "
                 "navigation), in "
                 "logical pixels. 0 = flush with the edge."},
            });
    }
};

#undef QZ_TREE_ACCESS

} // namespace tree_view_properties

// The descriptors are a function-local static: built once, on the first call, with concurrent
// first calls held back by the language until it is finished. Every caller gets a reference to the
// same list, so a change made through it is seen by all of them. Being static also keeps the
// addresses of the descriptors fixed until the program ends.
PropertyList& QZTreeView::getClassProperties() {
    static tree_view_properties::Descriptors descriptors;
    return descriptors.list;
}

// Reads the items first, then the view's own attributes, then lets the base class inflate. Each
// reader is handed the current value as its fallback, and the result goes through the setter
// whether or not the key was given, so the setters must cope with being passed the value they
// already hold.
void QZTreeView::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The items fill the built-in source; whoever builds the view decides whether to show it.
    readStringItems(&context, node, &defaultSource);
    // Set ahead of the other attributes, so their setters already run with the view in its final
    // mode, tree or flat list.
    setTree(readBoolKey(node, "tree", tree, logger));
    setLayoutFromBottom(readBoolKey(node, "layout-from-bottom", layoutFromBottom, logger));
    setStickToBottom(readBoolKey(node, "stick-to-bottom", stickToBottom, logger));
    setStickToTop(readBoolKey(node, "stick-to-top", stickToTop, logger));
    // Applied before the min and max extents. Their fallbacks are read from the fields only after
    // this setter has run, so they start from whatever it left there, and an explicit min or max
    // key has the last word.
    setCacheExtent(readIntKey(node, "cache-extent", getCacheExtent(), logger));
    setMinCacheExtent(readIntKey(node, "min-cache-extent", minCacheExtent, logger));
    setMaxCacheExtent(readIntKey(node, "max-cache-extent", maxCacheExtent, logger));
    setStickyScroll(readBoolKey(node, "sticky-scroll", stickyScroll, logger));
    setStickyMaxRows(readIntKey(node, "sticky-scroll-max-rows", stickyMaxRows, logger));
    // The current value does double duty: besides being the fallback, its type tells the reader
    // which enum the text belongs to. The same holds for the other enum keys below.
    setSelectMode(readEnumValue(node, "select-mode", selectMode, logger));
    setConsumeArrows(readBoolKey(node, "consume-arrows", consumeArrows, logger));
    setKeyCycle(readBoolKey(node, "key-cycle", keyCycle, logger));
    setGamepadCycle(readBoolKey(node, "gamepad-cycle", gamepadCycle, logger));
    setSelectOnHover(readBoolKey(node, "select-on-hover", selectOnHover, logger));
    setSelectOnPageNav(readBoolKey(node, "select-on-pagenav", selectOnPageNav, logger));
    setClickMode(readEnumValue(node, "click-mode", clickMode, logger));
    setIgnoreHideFlag(readBoolKey(node, "ignore-hide-flag", ignoreHideFlag, logger));
    setAutoExpand(readBoolKey(node, "auto-expand", autoExpand, logger));
    setSingleClickExpand(readBoolKey(node, "single-click-expand", singleClickExpand, logger));
    setTreeLines(readBoolKey(node, "tree-lines", treeLines, logger));
    setExpandAnim(readBoolKey(node, "expand-anim", expandAnim, logger));
    setExpandAnimDuration(readDoubleKey(node, "expand-anim-duration", expandAnimDuration, logger));
    // Easing has no reader of the kind used above, so the name is fetched directly and a null node
    // has to be ruled out first. A missing or empty name skips the setter and keeps the present
    // easing, which is also passed to fromName as the fallback.
    if (node) {
        const jx::ImmutableString easingName = node->getValueStringOrEmpty("expand-anim-easing", logger);
        if (!easingName.view().empty())
            setExpandAnimEasing(jx::Easing::fromName(easingName.view(), expandAnimEasing));
    }
    setExpandAnimMaxHeight(readFloatKey(node, "expand-anim-max-height", expandAnimMaxHeight, logger));
    setExpandRevealMode(readEnumValue(node, "expand-reveal-mode", expandRevealMode, logger));
    setExpanderIndent(readEnumValue(node, "expander-indent", expanderIndent, logger));
    // Comes last, so the base class inflates with the items loaded and the tree's own settings in
    // place. Moving it up would let the base work with the values from before inflation.
    QZListBoxBase::onInflate(context);
}

} // namespace qz
