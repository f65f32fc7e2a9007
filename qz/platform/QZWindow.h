// qz::QZWindow with the call that opens a window of a given kind. The window chrome, its own native windows
// and the kinds' viewport flags come with the window classes proper; what stands here is a window opened
// as a widget placed in its parent at a root position.
#pragma once

#include "qz/widgets/QZBaseWindow.h"

#include <cstdint>

namespace qz {

enum class WindowKind : uint8_t { Normal = 0, Dialog, Popup, Tooltip, Tool, Overlay };

class QZWindow : public QZBaseWindow {
    QZOBJECT(QZWindow, QZBaseWindow)

public:
    // Shows the window in `parent` at `rootRect` (root coordinates) with `content` filling it. Overlays
    // take no input.
    void open(WindowKind kind, QZWidget* content, QZWidget* parent, const jx::RectT<int32_t>& rootRect) {
        if (kind == WindowKind::Overlay) flags |= WidgetFlags::IgnoreInput;
        insertChildRelative(content, ChildRelation::Before, nullptr, 0);
        parent->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
        setRootPosition(rootRect);
    }
    // Moves the window so its rectangle is `rootRect` in root coordinates.
    void setRootPosition(const jx::RectT<int32_t>& rootRect) {
        const jx::Vec2T<int32_t> at = getParent() ? getParent()->convertFromRoot({rootRect.x, rootRect.y})
                                                  : jx::Vec2T<int32_t>{rootRect.x, rootRect.y};
        setRect({at.x, at.y, rootRect.w, rootRect.h});
        if (QZWidget* content = firstChild()) content->setOuterRect(getPaddingRect());
    }
};

} // namespace qz
