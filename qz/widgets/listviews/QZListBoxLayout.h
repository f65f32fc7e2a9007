// qz::QZListBoxLayout: the vertical box layout that holds the rows of a list box. Bound to a list, it binds
// its rows to that list, re-lays them out when the columns move and, when nested inside a row, finds its list
// through the UI context's list-box layout stack.
#pragma once

#include "qz/widgets/QZBoxLayout.h"

#include <cstdint>

namespace qz {

class QZListBoxBase;

class QZListBoxLayout : public QZBoxLayout {
    QZOBJECT(QZListBoxLayout, QZBoxLayout)

public:
    explicit QZListBoxLayout(QZListBoxBase* list = nullptr, bool topLevel = false);
    ~QZListBoxLayout() override;

    // Moves the layout into the given list's attached layouts (null detaches) and binds its rows to it.
    void attachToList(QZListBoxBase* newList);
    QZListBoxBase* getList() const noexcept { return list; }
    bool isTopLevel() const noexcept { return topLevel; }
    QZListBoxLayout* nextAttachedLayout() const noexcept { return nextAttached; }

    // --- QZWidget and QZBoxLayout.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void performLayout(uint32_t packedSize) override;
    void paintSpaces(DrawList* painter, const jx::RectT<int32_t>& clip, QZWidget* first) override;

    QZListBoxLayout* prevAttached = nullptr;
    QZListBoxLayout* nextAttached = nullptr;
    QZListBoxBase* list = nullptr;
    uint16_t lastGeneration = 0xFFFF;
    bool topLevel = false;
    bool pushed = false;

private:
    // A nested layout takes the list on top of the layout stack.
    void attachFromStack();
};

} // namespace qz
