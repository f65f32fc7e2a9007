// QZWindow::open: a window of a given kind, placed in its parent or given a native window of its own.
#include "qz/widgets/QZWindow.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/BackendI.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"

#include <iterator>

namespace qz {

namespace {

// A row holds the starting values for a kind; windowSettings and viewportFlags then apply the
// options to them.
struct KindRow {
    uint32_t settings;
    uint32_t viewportFlags;
};

// By WindowKind.
constexpr KindRow kKinds[] = {
    {0x211D, 0},                            // Normal
    {0x2155, ViewportFlags::NoTaskBarIcon}, // Dialog
    {0, 59}, // Popup: PopupWindow, TopMost, NoTaskBarIcon, NoActivate, NoDecoration
    {0, 63}, // Tooltip: as Popup, with NoInputs
    {0x2515, ViewportFlags::TopMost | ViewportFlags::NoTaskBarIcon}, // Tool
    {0, 95}, // Overlay: Transparency, TopMost, NoTaskBarIcon, NoInputs, NoActivate, NoDecoration
};

// A kind beyond the table gets the Normal row, so a new WindowKind needs its own row, in the same
// position as in the enum.
const KindRow& rowOf(WindowKind kind) {
    const auto index = static_cast<uint8_t>(kind);
    return kKinds[index < std::size(kKinds) ? index : 0];
}

} // namespace

// Options only add flags to the row: a Dialog with TopMost gets NoTaskBarIcon and TopMost. An
// Overlay's flags are fixed, so its options are ignored here.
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
    // Only the title bar and its two buttons are taken away; the kind's other settings stay.
    // Unlike in viewportFlags, this and TopMost apply to an Overlay too.
    if (options & WindowOptions::NoDecoration)
        settings &=
            ~(WindowSettings::TitleBar | WindowSettings::CloseButton | WindowSettings::MaximizeButton);
    if (options & WindowOptions::TopMost) settings |= WindowSettings::TopMost;
    return settings;
}

// Settings, title and content are applied before the window enters its parent. A null window gives
// null and nothing is touched.
Viewport* QZWindow::open(QZWindow* window, const WindowDesc& desc) {
    if (!window) return nullptr;
    window->setWindowSettings(WindowDesc::windowSettings(desc.kind, desc.options));
    if (desc.kind == WindowKind::Overlay) window->addCssClass(jx::hashId("qz-overlay"));
    if (!desc.title.empty()) window->setText(desc.title);
    if (desc.content) window->addChildRelative(desc.content, ChildRelation::Before, nullptr, 0);

    UIContext* context = currentUIContext();
    const bool wanted = desc.nativeMode == 1 || (desc.nativeMode == 0 && desc.kind != WindowKind::Popup &&
                                                 desc.kind != WindowKind::Tooltip);
    const bool native = wanted && context && context->viewports.hasPlatformInterface();
    const uint32_t flags = WindowDesc::viewportFlags(desc.kind, desc.options);
    // What the description leaves out is kept from the window's current rect, so a position alone
    // doesn't change the size.
    jx::RectT<int32_t> r = window->getRect();
    if (desc.hasSize) r = {r.x, r.y, desc.width, desc.height};
    if (desc.hasPosition) r = {desc.x, desc.y, r.w, r.h};
    if (native) {
        QZWidget* parent = desc.parent ? desc.parent : currentViewportRoot();
        window->setRect(r);
        // A native window is still inserted into a parent widget, before its viewport is created.
        // If the creation fails, the window simply stays there as a child with its rect set.
        if (parent) parent->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        // The owner's viewport comes first; without one, the viewport that holds the parent widget
        // is used.
        Viewport* parentViewport = desc.owner ? desc.owner->getViewport() : nullptr;
        if (!parentViewport && parent) parentViewport = context->viewports.findViewportOfWidget(parent);
        if (Viewport* own = context->viewports.createWindowViewport(window, flags, parentViewport)) {
            if (desc.hasSize) context->viewports.setPlatformSize(own, {desc.width, desc.height});
            if (desc.hasPosition) context->viewports.setPlatformPosition(own, {desc.x, desc.y});
        }
    } else {
        // Without native mode the current root isn't used as a fallback, so a window with no
        // parent given is not inserted anywhere by this call.
        if (desc.parent) desc.parent->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        if (desc.hasPosition || desc.hasSize) window->setRect(r);
    }
    // The viewport is read from the window again, so one it had before this call gets the record
    // as well.
    Viewport* own = window->getViewport();
    if (own && context) {
        WindowSettingsRecord record;
        record.minWidth = desc.minSize.x;
        record.minHeight = desc.minSize.y;
        record.maxWidth = desc.maxSize.x;
        record.maxHeight = desc.maxSize.y;
        record.activatable = (flags & ViewportFlags::NoActivate) ? 0 : 1;
        record.inputTransparent = (flags & ViewportFlags::NoInputs) ? 1 : 0;
        // Only the owner's viewport counts here, without the fallback to the parent widget's
        // viewport used above.
        record.parent = desc.owner ? desc.owner->getViewport() : nullptr;
        context->viewports.updatePlatformWindow(own, record);
    }
    return own;
}

void QZWindow::setViewportPosition(jx::Vec2T<int32_t> position) {
    UIContext* context = currentUIContext();
    // A window without its own viewport is left as it is; its rect isn't changed here in either
    // case.
    if (Viewport* own = getViewport(); own && context) context->viewports.setPlatformPosition(own, position);
}

} // namespace qz
