// qz::QZBaseWindow, the widget every window derives from, with its settings word, and qz::QZWindow with
// the call that opens a window of a given kind. The window chrome, its own native windows and the kinds'
// viewport flags come with the window classes proper; what stands here is the settings word and a window
// opened as a widget placed in its parent at a root position.
#pragma once

#include "qz/platform/QZBaseActivatingWidget.h"

#include <cstdint>

namespace qz {

namespace WindowSettings {
inline constexpr uint32_t CanActivate = 0x10;
inline constexpr uint32_t Docked = 0x20;     // docked into a container: not floating
inline constexpr uint32_t Default = 0x211F;
} // namespace WindowSettings

enum class WindowKind : uint8_t { Normal = 0, Dialog, Popup, Tooltip, Tool, Overlay };

// Application thread only.
class QZBaseWindow : public QZBaseActivatingWidget {
    QZOBJECT(QZBaseWindow, QZBaseActivatingWidget)

public:
    bool acceptsActivation() const override { return (settings & WindowSettings::CanActivate) != 0; }
    void setSettings(uint32_t value) { settings = value; }
    uint32_t getSettings() const noexcept { return settings; }

private:
    uint32_t settings = WindowSettings::Default;
};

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
