// Dragging rows of a qz::QZTreeView and dropping onto it: the payload of a row drag (qz::TreeDragData) and
// the handler that decides what is dragged and what a drop does (qz::TreeDragHandler). The view does the
// gestures, the feedback, auto-scrolling and spring-loaded expansion.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/TypedObject.h"
#include "qz/core/ItemIndex.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemReference.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZTreeView;

class TreeDragData : public TypedObject {
    QZOBJECT(TreeDragData, TypedObject)

public:
    WidgetSafePtrT<QZTreeView> sourceView;
    WidgetSafePtrT<QZTreeView> targetView; // the view the drag is over while it accepts
    std::vector<ItemReference> items;
};

// Drop positions.
namespace TreeDropPosition {
inline constexpr int32_t Into = 0;
inline constexpr int32_t Before = 1;
inline constexpr int32_t After = 2;
} // namespace TreeDropPosition

struct TreeDropAnswer {
    uint8_t accept = 0;
    int32_t dropEffect = 0;
    int32_t redirect = 0; // 1: ask again for the parent
    uint8_t expandOnHover = 0;
};

class TreeDragHandler {
public:
    virtual ~TreeDragHandler() = default;
    virtual bool canStartDrag(QZTreeView* view, const ItemIndex& item) = 0;
    virtual void collectDragItems(QZTreeView* view, const ItemIndex& item, std::vector<ItemIndex>& out) = 0;
    // Empty text lets the view choose.
    virtual void dragLabelText(jx::ImmutableString& out, const std::vector<ItemIndex>& items,
                               int32_t count) = 0;
    virtual void onDragStarted(TreeDragData* data) = 0;
    virtual void checkDrop(TreeDropAnswer& out, TreeDragData* data, const ItemIndex& target, int32_t position,
                           uint32_t modifiers) = 0;
    virtual void drop(TreeDragData* data, const ItemIndex& target, int32_t position, uint32_t modifiers) = 0;
    virtual void onDragEnded() = 0;
};

} // namespace qz
