// The volume slider: the two-slope decibel mapping, the scale, the handle and its drag.
#include "qz/audio/widgets/QZVolumeSlider.h"

#include "jx/Hash.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// Maps a decibel value to a place along a vertical travel and back, with two slopes that meet at
// -12 dB. handleRect turns valueDb into the handle's rectangle, and dragging runs the same
// geometry backwards to get a new valueDb, which is passed to onChange. Painting reads the same
// state, so a change only needs to store the value and invalidate.
constexpr float kHandleHeight = 32.0f, kHandleWidth = 16.0f;
constexpr uint32_t kSliderFill = 4, kSliderStroke = 21, kSliderLabelFlags = 20;

bool insideRect(const jx::RectT<int32_t>& r, int32_t x, int32_t y) {
    // All four edges count as inside, so the right and bottom bounds reach one pixel further than
    // a half-open rectangle would.
    return x >= r.x && y >= r.y && x <= r.x + r.w && y <= r.y + r.h;
}

} // namespace

QZVolumeSlider::~QZVolumeSlider() {
    if (font) GlyphRunSource::release(font);
}

float QZVolumeSlider::positionFromDb(float db) {
    // The value is first stretched onto an even scale e from -60 to 12, by 1.5 above -12 dB and by
    // 0.75 below. 0 dB gives e = -6 and position 54 / 72 = 0.75; -36 dB gives e = -42 and position
    // 0.25. At -12 dB both branches give e = -24, position 0.5, so there is no jump. Nothing is
    // clamped: values outside -60..12 land outside 0..1.
    const float e = db > -12.0f ? 12.0f - (12.0f - db) * 1.5f : -24.0f - (-12.0f - db) * 0.75f;
    return (e + 60.0f) / 72.0f;
}

float QZVolumeSlider::dbFromPosition(float position) {
    const float e = 72.0f * position - 60.0f;
    // Exact inverse of positionFromDb, so the slopes and the -24 breakpoint must change together
    // with it. Position 0.75 gives e = -6 and 12 - 18 / 1.5 = 0 dB.
    return e > -24.0f ? 12.0f - (12.0f - e) / 1.5f : -12.0f - (-24.0f - e) / 0.75f;
}

int32_t QZVolumeSlider::formatLabel(int32_t db, char (&out)[16]) {
    // The result counts bytes, not characters: the minus sign and the three UTF-8 bytes of the
    // infinity sign make 4.
    if (db <= -60) return std::snprintf(out, sizeof out, "-\xe2\x88\x9e");
    return std::snprintf(out, sizeof out, "%d", db);
}

float QZVolumeSlider::travel() const {
    // The handle's top edge can move over the padding height less the handle's own height. The
    // minimum of 1 protects the division in the drag code when the widget is shorter than its
    // handle.
    return std::max(1.0f, float(getPaddingRect().h) - scaled(kHandleHeight));
}

jx::RectT<int32_t> QZVolumeSlider::handleRect() const {
    const jx::RectT<int32_t> r = getPaddingRect();
    const float p = positionFromDb(valueDb);
    // Position 1 is the top, hence 1 - p. At a scale of 1 and a padding height of 172 the travel
    // is 140, so 0 dB puts the handle's top 35 below the padding edge.
    return {int32_t(float(r.x + r.w) - scaled(kHandleWidth)), int32_t((1.0f - p) * travel() + float(r.y)),
            int32_t(scaled(kHandleWidth)), int32_t(scaled(kHandleHeight))};
}

PreferredSize QZVolumeSlider::getPreferredSize(uint32_t) {
    PreferredSize size;
    size.prefWidth = int32_t(std::lround(scaled(32.0f) + scaled(12.0f)));
    size.prefHeight = int32_t(std::lround(scaled(32.0f) + scaled(140.0f)));
    size.maxWidth = size.maxHeight = 10000;
    return size;
}

bool QZVolumeSlider::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::MouseDown: {
        const jx::RectT<int32_t> handle = handleRect();
        if (!insideRect(handle, event.x, event.y)) return false;
        dragging = true;
        // Remembers where inside the handle it was gripped; without this the handle's top would
        // jump to the pointer on the first move.
        grabOffset = float(event.y - handle.y);
        return true;
    }
    case EventType::MouseMove: {
        if (!dragging) return false;
        // Undoes handleRect: the pointer less the grip offset is the handle's top. With no top
        // padding, a travel of 140, y = 50 and a grip of 10, the top is 40 and f = 1 - 40 / 140,
        // about 0.71 or -1.7 dB. Clamping pins the value to -60..12 when the pointer leaves the
        // track.
        const float f = std::clamp(
            1.0f - (float(event.y) - grabOffset - float(getPaddingRect().y)) / travel(), 0.0f, 1.0f);
        const float db = dbFromPosition(f);
        invalidatePaint();
        // Moves that leave the value unchanged, such as those beyond either end, do not call
        // onChange again.
        if (db != valueDb) {
            valueDb = db;
            if (onChange) onChange(db);
        }
        return true;
    }
    case EventType::MouseUp:
        if (!dragging) return false;
        dragging = false;
        return true;
    case EventType::Click:
        if (event.count < 1 || !insideRect(handleRect(), event.x, event.y)) return false;
        valueDb = 0.0f;
        invalidatePaint();
        if (onChange) onChange(0.0f);
        return true;
    default:
        return false;
    }
}

void QZVolumeSlider::refreshColors(const PaintProps& props) {
    if (!colorKey.refresh(styleKey.appliedGeneration, props)) return;
    static const uint32_t names[9] = {
        jx::hashId("--qz-volume-stroke-major"),   jx::hashId("--qz-volume-stroke-minor"),
        jx::hashId("--qz-volume-text"),           jx::hashId("--qz-volume-ruler"),
        jx::hashId("--qz-volume-handle"),         jx::hashId("--qz-volume-handle-shadow"),
        jx::hashId("--qz-volume-handle-overlay"), jx::hashId("--qz-volume-handle-border"),
        jx::hashId("--qz-volume-handle-line")};
    const uint32_t c = props.textColor;
    // Scale and track fall back to the text colour at reduced alpha and the handle to the text
    // colour itself, while the remaining handle parts have fixed fallbacks.
    majorColor = getCSSVarColorByHash(names[0], withAlpha(c, 0x80));
    minorColor = getCSSVarColorByHash(names[1], withAlpha(c, 0x4d));
    labelColor = getCSSVarColorByHash(names[2], withAlpha(c, 0xcc));
    trackColor = getCSSVarColorByHash(names[3], withAlpha(c, 0x80));
    handleColor = getCSSVarColorByHash(names[4], c);
    shadowColor = getCSSVarColorByHash(names[5], 0x33000000u);
    overlayColor = getCSSVarColorByHash(names[6], 0x1affffffu);
    borderColor = getCSSVarColorByHash(names[7], 0xb3000000u);
    lineColor = getCSSVarColorByHash(names[8], 0xff000000u);
}

void QZVolumeSlider::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    // A separate flag, rather than a null test on `font`, keeps a failed lookup from being
    // repeated at every paint.
    if (!fontTaken) {
        fontTaken = true;
        font = toolkitContext()->fonts.getFont(resolvedFont,
                                               FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    }
    refreshColors(props);
    const jx::RectT<int32_t> r = getPaddingRect();
    const float H = scaled(kHandleHeight);
    const float right = float(r.x + r.w) - scaled(8.0f);
    // The track is inset by 16 at each end, half the handle's height, so it covers the path of the
    // handle's centre.
    list->fillRect(right - scaled(1.0f), float(r.y) + scaled(16.0f), scaled(2.0f), float(r.h) - scaled(32.0f),
                   trackColor);

    // 37 ticks every 2 dB: the lower 48 dB share one half of the travel, the upper 24 dB the other.
    const float c = (float(r.h) - H) / 2.0f / 48.0f;
    const float d = (float(r.h) - H) / 2.0f / 24.0f;
    float g = float(r.y) + H / 2.0f;
    char text[16];
    for (int32_t i = 0; i <= 72; i += 2) {
        // i counts dB above -60, and each step is the one that leads up to tick i. The step to 48,
        // which is -12 dB, therefore still uses the lower spacing. With 140 of travel, 48 dB at c
        // and 24 dB at d each add up to 70.
        if (i > 0) g += 2.0f * (i <= 48 ? c : d);
        const float y = float(r.h) - g;
        const bool major = i % 6 == 0;
        const float length = scaled(major ? 8.0f : 4.0f);
        // Subtracting the length last lines up the right ends of long and short ticks beside the
        // track.
        const float x = right - scaled(1.0f) - scaled(2.0f) - 2.0f - length;
        list->fillRect(x, y, length, 1.0f, major ? majorColor : minorColor);
        if (!major || !font) continue;
        const int32_t n = formatLabel(i - 60, text);
        TextDrawParams params(font, labelColor, kSliderLabelFlags);
        drawText(*list, params, x - scaled(2.0f), y - labelFontSize / 2.0f,
                 std::string_view(text, size_t(n)));
    }

    const jx::RectT<int32_t> h = handleRect();
    const float hx = float(h.x), hy = float(h.y), hw = float(h.w), hh = float(h.h);
    // The shadow is the handle's shape moved down by 2 and drawn first, so the handle covers all
    // but its lower edge. The save and restore keep that shift off the handle.
    list->save();
    list->translate(0.0f, 2.0f);
    list->beginPath();
    list->roundedRect(hx, hy, hw, hh, 2.0f);
    list->fill(shadowColor, kSliderFill);
    list->restore();
    list->beginPath();
    list->roundedRect(hx, hy, hw, hh, 2.0f);
    list->fill(handleColor, kSliderFill);
    // Overlay and border reuse the path that was just filled, so no new path may be begun between
    // these calls.
    list->fill(overlayColor, kSliderFill);
    list->stroke(borderColor, 1.0f, kSliderStroke);
    list->fillRect(hx + 3.0f, hy + hh / 2.0f, hw - 6.0f, 1.0f, lineColor);
}

} // namespace qz
