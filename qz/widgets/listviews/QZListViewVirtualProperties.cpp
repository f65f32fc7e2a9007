// QZListViewVirtual's property list; its keys are read in QZListViewVirtualInflate.cpp.
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

namespace qz {

// Named, not anonymous: the sources compile in unity batches.
namespace virtual_list_properties {

// The cast is unchecked, so the accessors below may only be called with a QZListViewVirtual or a
// class derived from it; with another widget the behaviour is undefined.
QZListViewVirtual* asVirtualList(QZWidget* w) {
    return static_cast<QZListViewVirtual*>(w);
}

// Setter and getter are plain function pointers that receive the widget as an argument, so one
// descriptor serves all instances and holds no widget itself.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;

// The lambdas must stay captureless, or they no longer convert to the function pointers of
// Regular. Set and Get are pasted in as member names, so a misspelt accessor fails to compile. The
// explicit return type keeps the getter's signature at V.
#define QZ_VLIST_ACCESS(V, key, Set, Get)                                                                    \
    Regular<V> {                                                                                             \
        key, [](QZWidget* w, V v) { asVirtualList(w)->Set(v); },                                             \
            [](QZWidget* w) -> V { return asVirtualList(w)->Get(); }                                         \
    }

// The property list is given the addresses of these members, so the object must stay in place for
// as long as the list is used; copying or moving it would leave the new list pointing at the old
// descriptors.
struct Descriptors {
    Regular<bool> layoutFromBottom =
        QZ_VLIST_ACCESS(bool, "layout-from-bottom", setLayoutFromBottom, getLayoutFromBottom);
    Regular<bool> stickToBottom =
        QZ_VLIST_ACCESS(bool, "stick-to-bottom", setStickToBottom, getStickToBottom);
    Regular<bool> stickToTop = QZ_VLIST_ACCESS(bool, "stick-to-top", setStickToTop, getStickToTop);
    Regular<int32_t> cacheExtent = QZ_VLIST_ACCESS(int32_t, "cache-extent", setCacheExtent, getCacheExtent);
    Regular<ItemSelectMode> selectMode =
        QZ_VLIST_ACCESS(ItemSelectMode, "select-mode", setSelectMode, getSelectMode);
    Regular<bool> consumeArrows = QZ_VLIST_ACCESS(bool, "consume-arrows", setConsumeArrows, getConsumeArrows);
    Regular<bool> keyCycle = QZ_VLIST_ACCESS(bool, "key-cycle", setKeyCycle, getKeyCycle);
    Regular<bool> gamepadCycle = QZ_VLIST_ACCESS(bool, "gamepad-cycle", setGamepadCycle, getGamepadCycle);
    Regular<bool> selectOnHover =
        QZ_VLIST_ACCESS(bool, "select-on-hover", setSelectOnHover, getSelectOnHover);
    Regular<bool> selectOnPageNav =
        QZ_VLIST_ACCESS(bool, "select-on-pagenav", setSelectOnPageNav, getSelectOnPageNav);
    Regular<ListClickMode> clickMode =
        QZ_VLIST_ACCESS(ListClickMode, "click-mode", setClickMode, getClickMode);

    // Starting from the base class's list builds that list first if this is its first use.
    PropertyList list{QZListBoxBase::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueInt;
        // The members are initialised before this body runs, so the descriptors are complete when
        // their addresses are taken. A new property needs both a member above and a row here.
        addPropertyRows(
            list, "QZListViewVirtual",
            {
                {&layoutFromBottom, "Layout from bottom", ""},
                {&stickToBottom, "Stick to bottom", ""},
                {&stickToTop, "Stick to top", ""},
                {&cacheExtent, "Cache Extent",
                 "The size of the area before and after the visible area, in which items are laid out"},
                {&selectMode, "Select Mode", ""},
                {&consumeArrows, "Consume Arrow Keys", ""},
                {&keyCycle, "Key Cycle", ""},
                {&gamepadCycle, "Gamepad Cycle", ""},
                {&selectOnHover, "Select On Hover", ""},
                {&selectOnPageNav, "Select On PageNav", ""},
                {&clickMode, "Click Mode", ""},
            });
    }
};

#undef QZ_VLIST_ACCESS

} // namespace virtual_list_properties

// The static is built on the first call, and later calls return the same list, so a change made
// through the reference is seen by all callers.
PropertyList& QZListViewVirtual::getClassProperties() {
    static virtual_list_properties::Descriptors descriptors;
    return descriptors.list;
}

} // namespace qz
