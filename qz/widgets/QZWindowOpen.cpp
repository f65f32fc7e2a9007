// QZWindow::open: a window of a given kind, placed in its parent or given a native window of its own.
#include "qz/widgets/QZWindow.h"

#include "jx/Hash.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/base/ThreadState.h"

#include <iterator>

namespace qz {

namespace {

struct KindRow {
    uint32_t settings;
    uint32_t viewportFlags;
};

// By WindowKind.
constexpr KindRow kKinds[] = {
    {0x211D, 0},  // Normal
    {0x2155, ViewportFlags::NoTaskBarIcon},  // Dialog
    {0, 59},      // Popup: PopupWindow, TopMost, NoTaskBarIcon, NoActivate, NoDecoration
    {0, 63},      // Tooltip: as Popup, with NoInputs
    {0x2515, ViewportFlags::TopMost | ViewportFlags::NoTaskBarIcon},  // Tool
    {0, 95},      // Overlay: Transparency, TopMost, NoTaskBarIcon, NoInputs, NoActivate, NoDecoration
};

const KindRow& rowOf(WindowKind kind) {
    const auto index = static_cast<uint8_t>(kind);
    return kKinds[index < std::size(kKinds) ? index : 0];
}

} // namespace

uint32_t WindowDesc::viewportFlags(WindowKind kind, uint16_t options) {
    uint32_t flags = rowOf(kind).viewportFlags;
    if (kind == WindowKind::Overlay) return flags;
    if (options & WindowOptions::NoDecoration) flags |= ViewportFlags::NoDecoration;
    if (options & WindowOptions::Transparency) flags |= ViewportFlags::Transparency;
    if (options & WindowOptions::TopMost) flags |= ViewportFlags::TopMost;
    if (options & WindowOptions::NoTaskBarIcon) flags |= ViewportFlags::NoTaskBarIcon;
    if (options & WindowOptions::NoActivate) flags |= ViewportFlags::NoActivate;
    if (options & WindowOptions::NoInputs) flags |= ViewportFlags::NoInputs;
    return flags;
}

uint32_t WindowDesc::windowSettings(WindowKind kind, uint16_t options) {
    uint32_t settings = rowOf(kind).settings;
    const bool framed = kind == WindowKind::Normal || kind == WindowKind::Dialog || kind == WindowKind::Tool;
    if ((options & WindowOptions::Resizable) && framed) settings |= WindowSettings::Resizable;
    if (options & WindowOptions::NoDecoration)
        settings &= ~(WindowSettings::TitleBar | WindowSettings::CloseButton | WindowSettings::MaximizeButton);
    if (options & WindowOptions::TopMost) settings |= WindowSettings::TopMost;
    return settings;
}

Viewport* QZWindow::open(QZWindow* window, const WindowDesc& desc) {
    if (!window) return nullptr;
    window->setWindowSettings(WindowDesc::windowSettings(desc.kind, desc.options));
    if (desc.kind == WindowKind::Overlay) window->addCssClass(jx::hashId("qz-overlay"));
    if (!desc.title.empty()) window->setText(desc.title);
    if (desc.content) window->addChildRelative(desc.content, ChildRelation::Before, nullptr, 0);

    if (desc.parent) desc.parent->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    const jx::RectT<int32_t> r = window->getRect();
    if (desc.hasPosition) {
        window->setRect({desc.x, desc.y, desc.hasSize ? desc.width : r.w, desc.hasSize ? desc.height : r.h});
    } else if (desc.hasSize) {
        window->setRect({r.x, r.y, desc.width, desc.height});
    }
    return window->getViewport();
}

} // namespace qz
