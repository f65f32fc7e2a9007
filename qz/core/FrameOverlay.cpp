/*
 * Formats a short text, measures it, and draws it over a filled box placed against one corner of
 * the viewport root's rectangle. The box is measured at the origin first and moved afterwards,
 * because the right and bottom corners need its final size. The font is fetched for this one call
 * and released after drawing, so an early return added after the fetch must release it too.
 */
#include "qz/core/FrameOverlay.h"

#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

constexpr uint32_t kOverlayText = 0xffffffff;
constexpr uint32_t kOverlayBox = 0x96000000;

} // namespace

void drawFrameOverlay(DrawList* list, Viewport* viewport, int32_t corner, const int32_t offset[2]) {
    QZWidget* root = viewport ? viewport->root : nullptr;
    if (!list || !root) return;
    Font* font = toolkitContext()->fonts.getFont(root->resolvedFont,
                                                 FontRegistry::kCreate | FontRegistry::kFallBackToDefault);
    if (!font) return;
    char text[64];
    if (toolkitContext()->platform.continuousFrames)
        std::snprintf(text, sizeof text, "fps %.1f\t (%.2f ms)", double(renderStats().framesPerSecond),
                      currentFrameDelta() * 1000.0);
    else
        std::snprintf(text, sizeof text, "%d", int(currentFrameNumber() % 10));

    const DpiRatio ratio = root->getDpiRatio();
    int32_t dx = offset[0], dy = offset[1];
    ratio.scalePair(dx, dy);
    // The padding is one unit scaled by the DPI ratio, at least one pixel: from 96 to 144 it is
    // lround(1.5) = 2.
    const int32_t margin =
        ratio.isIdentity() ? 1 : std::max(1, int32_t(std::lround(double(ratio.to) / double(ratio.from))));

    TextDrawParams params(font, kOverlayText, 17);
    jx::RectT<int> box{};
    measureRectAtOrigin(params, text, box);
    box.w += 2 * margin;
    box.h += 2 * margin;
    const jx::RectT<int32_t> area = root->getRect();
    switch (corner) {
    case 0:
        box.x = dx, box.y = dy;
        break;
    case 1:
        // With a root 800 wide, a box 60 wide and dx 10, x is 730.
        box.x = area.w - box.w - dx, box.y = dy;
        break;
    case 2:
        box.x = dx, box.y = area.h - box.h - dy;
        break;
    case 3:
        box.x = area.w - box.w - dx, box.y = area.h - box.h - dy;
        break;
    default:
        break;
    }
    list->fillRectI(box, kOverlayBox);
    drawText(*list, params, float(box.x + margin), float(box.y + margin), text);
    Font::release(font);
}

} // namespace qz
