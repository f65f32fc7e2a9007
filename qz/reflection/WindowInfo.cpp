// WidgetsReader::applyWindowInfo: a window's title, size, position and platform size limits from the
// "WindowInfo" node of its resource.
#include "qz/reflection/WidgetsReader.h"

#include "qz/base/QZNode.h"
#include "qz/base/ThreadState.h"
#include "qz/base/Value.h"
#include "qz/core/BackendI.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/widgets/QZWindow.h"

#include <algorithm>

namespace qz {

namespace {

// An array of exactly two lengths ("px" as it is, anything else scaled by the ratio); an item that does
// not parse takes its default. False, leaving `out`, for anything else.
bool readLengthPair(QZNode* node, std::string_view path, DpiRatio ratio, jx::Vec2T<int32_t>& out) {
    QZNode* pair = node->getNode(path);
    const ValueArray* array = pair ? pair->value().getArray() : nullptr;
    if (!array || array->count() != 2) return false;
    out = {valueToPixels(ratio, array->get(0), out.x), valueToPixels(ratio, array->get(1), out.y)};
    return true;
}

// The window at its preferred size where it stands.
jx::RectT<int32_t> preferredRectOf(QZBaseWindow* window) {
    if (auto* framed = typedCast<QZWindow>(window)) return framed->getSizedRect(0);
    return window->getOuterRect();
}

// The rectangle kept inside the area; width and height 0 at the clamped position when nothing is left.
jx::RectT<int32_t> placeInArea(jx::RectT<int32_t> r, jx::Vec2T<int32_t> area) {
    r.x = std::clamp(r.x, 0, std::max(0, area.x - r.w));
    r.y = std::clamp(r.y, 0, std::max(0, area.y - r.h));
    const int32_t right = std::min(r.x + r.w, area.x);
    const int32_t bottom = std::min(r.y + r.h, area.y);
    if (r.w <= 0 || r.h <= 0 || area.x <= 0 || area.y <= 0 || right <= r.x || bottom <= r.y)
        return {r.x, r.y, 0, 0};
    return {r.x, r.y, right - r.x, bottom - r.y};
}

} // namespace

void WidgetsReader::applyWindowInfo(QZBaseWindow* window, QZNode* node) {
    if (!window || !node) return;
    BuildScope build;
    const jx::ImmutableString title = node->getValueStringOrEmpty("WindowInfo>title");
    if (!title.view().empty()) window->setText(title);

    jx::RectT<int32_t> r = preferredRectOf(window);
    const DpiRatio ratio = window->getDpiRatio();
    jx::Vec2T<int32_t> size{r.w, r.h};
    readLengthPair(node, "WindowInfo>size", ratio, size);
    r.w = size.x;
    r.h = size.y;

    const QZWidget* parent = window->getParent();
    const jx::Vec2T<int32_t> area =
        parent ? jx::Vec2T<int32_t>{parent->getRect().w, parent->getRect().h} : jx::Vec2T<int32_t>{r.w, r.h};
    jx::Vec2T<int32_t> position{r.x, r.y};
    if (!readLengthPair(node, "WindowInfo>position", ratio, position))
        position = {(area.x - r.w) / 2, (area.y - r.h) / 2};
    r.x = position.x;
    r.y = position.y;
    window->setOuterRect(placeInArea(r, area));

    jx::Vec2T<int32_t> minSize{0, 0};
    jx::Vec2T<int32_t> maxSize{0, 0};
    const bool hasMin = readLengthPair(node, "WindowInfo>min-size", ratio, minSize);
    const bool hasMax = readLengthPair(node, "WindowInfo>max-size", ratio, maxSize);
    Viewport* viewport = window->getViewport();
    UIContext* context = currentUIContext();
    if ((hasMin || hasMax) && viewport && context) {
        WindowSettingsRecord record;
        record.minWidth = minSize.x;
        record.minHeight = minSize.y;
        record.maxWidth = maxSize.x;
        record.maxHeight = maxSize.y;
        context->viewports.updatePlatformWindow(viewport, record);
    }
    QZBaseActivatingWidget::restoreFocus(window, FocusReason::None, false);
}

} // namespace qz
