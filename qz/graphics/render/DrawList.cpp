// DrawList: state, path, fill and stroke, paint, mask, group and text operations. Each appends one
// command whose payload is its arguments in order (packed, little-endian).
#include "qz/graphics/render/DrawList.h"

#include "qz/graphics/render/BlendSlots.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/GlyphRunSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qz {
namespace {

using pmw::Cmd;

RetainedListLookup retainedListLookup = nullptr;

// Pi / 180: 90 degrees times this gives about 1.5708 radians.
constexpr float kRadiansPerDegree = 0.017453294f;

// Blend factors per mode 1..6: source colour, destination colour, source alpha, destination alpha.
constexpr uint32_t kBlendModes[6][4] = {
    {6, 7, 6, 7}, // normal
    {6, 1, 1, 1}, // additive
    {4, 0, 8, 0}, // multiply by the destination
    {1, 3, 1, 7}, // screen
    {1, 0, 1, 0}, // replace
    {5, 0, 6, 0}, // invert the destination colour
};

} // namespace

void setRetainedListLookup(RetainedListLookup lookup) {
    retainedListLookup = lookup;
}

// The references are released first, because the array being freed is what names them.
DrawList::~DrawList() {
    releaseFonts();
    std::free(fonts_);
}

DrawList::DrawList(DrawList&& other) noexcept
    : contentKey(other.contentKey), listHandle(other.listHandle), flags(other.flags),
      saveDepth(other.saveDepth), transformMark(other.transformMark), styleImageSlots(other.styleImageSlots),
      fonts_(other.fonts_), fontCount_(other.fontCount_), fontCapacity_(other.fontCapacity_) {
    // The source keeps its handle but loses its fonts and slots, so each font reference is
    // released once, by the new holder.
    other.fonts_ = nullptr;
    other.fontCount_ = other.fontCapacity_ = 0;
    other.styleImageSlots = 0;
}

DrawList& DrawList::operator=(DrawList&& other) noexcept {
    // Without this test a self-move would release the very fonts it is about to take over.
    if (this == &other) return *this;
    // The fonts held so far are given back before their array pointer is overwritten below.
    releaseFonts();
    std::free(fonts_);
    contentKey = other.contentKey;
    listHandle = other.listHandle;
    flags = other.flags;
    saveDepth = other.saveDepth;
    transformMark = other.transformMark;
    styleImageSlots = other.styleImageSlots;
    fonts_ = std::exchange(other.fonts_, nullptr);
    fontCount_ = std::exchange(other.fontCount_, 0);
    fontCapacity_ = std::exchange(other.fontCapacity_, 0);
    other.styleImageSlots = 0;
    return *this;
}

// Answers where the payload goes, or null when nothing was appended. Callers fill the payload at
// once and keep no pointer to it.
uint8_t* DrawList::append(Cmd type, uint64_t bytes) {
    pmw::Context* context = pmw::Context::current();
    return context ? context->appendCommand(listHandle, type, bytes) : nullptr;
}

// Drops one reference per kept font. The array and its capacity stay, so a list that is recorded
// again can reuse them.
void DrawList::releaseFonts() {
    for (uint32_t i = 0; i < fontCount_; ++i)
        GlyphRunSource::release(fonts_[i]);
    fontCount_ = 0;
}

void DrawList::clear() {
    // The commands go before the fonts, since glyph run commands hold plain font pointers that
    // rely on the kept references.
    if (pmw::Context* context = pmw::Context::current()) context->clearList(listHandle);
    releaseFonts();
    saveDepth = 0;
    transformMark = -1;
    // Zeroing the field afterwards keeps a second clear from releasing the same slots again.
    if (styleImageSlots) css::releaseBlendSlots(styleImageSlots);
    styleImageSlots = 0;
}

// ---- State and transforms ----

void DrawList::save() {
    if (!record(Cmd::Save)) return;
    // The limit keeps the 8-bit depth from wrapping from 255 to 0, which would make a deep list
    // look unsaved.
    if (saveDepth < 0xFF) ++saveDepth;
}

void DrawList::restore() {
    if (!record(Cmd::Restore)) return;
    // A restore without a matching save is still recorded, but the depth stays at 0.
    if (saveDepth > 0) --saveDepth;
    // A mark deeper than the new depth belongs to a transform this restore undid. With a mark of
    // 2, going from depth 2 to 1 clears it; a mark of 1 survives, as that transform still applies.
    if (transformMark > saveDepth) transformMark = -1;
}

// Only the first mark is kept: after a scale at depth 1, a rotation at depth 3 leaves it at 1, so
// returning to depth 1 still reports the scale.
void DrawList::markTransform() {
    if (transformMark < 0) transformMark = saveDepth;
}

// A translation leaves the transform mark alone, unlike the other transforms below.
void DrawList::translate(float dx, float dy) {
    record(Cmd::Translate, dx, dy);
}

void DrawList::scale(float sx, float sy) {
    if (record(Cmd::Scale, sx, sy)) markTransform();
}

void DrawList::rotate(float radians) {
    if (record(Cmd::Rotate, radians)) markTransform();
}

// Going through rotate also sets the transform mark.
void DrawList::rotateDegrees(float degrees) {
    rotate(degrees * kRadiansPerDegree);
}

// The angles are in radians, but the command carries their tangents: an angle of 0.7854 (45
// degrees) is stored as about 1.
void DrawList::skew(float angleX, float angleY) {
    if (record(Cmd::Skew, std::tan(angleX), std::tan(angleY))) markTransform();
}

// The mark is set whatever the matrix holds, even when it only translates.
void DrawList::transform(float a, float b, float c, float d, float e, float f, int32_t order) {
    if (record(Cmd::Transform, a, b, c, d, e, f, uint32_t(order))) markTransform();
}

void DrawList::intersectClip(float x, float y, float w, float h) {
    record(Cmd::IntersectScissor, x, y, w, h);
}

void DrawList::pushRoundedClip(float x, float y, float w, float h, float topLeft, float topRight,
                               float bottomRight, float bottomLeft) {
    // The command stores the centre and half sizes: x 10, y 20, w 100, h 40 become 60, 40, 50, 20.
    // The four radii follow unchanged, clockwise from the top left.
    record(Cmd::PushRoundedClip, x + w * 0.5f, y + h * 0.5f, w * 0.5f, h * 0.5f, topLeft, topRight,
           bottomRight, bottomLeft);
}

void DrawList::popRoundedClip() {
    record(Cmd::PopRoundedClip);
}
void DrawList::multiplyAlpha(float factor) {
    record(Cmd::MultiplyAlpha, factor);
}
void DrawList::setMiterLimit(float limit) {
    record(Cmd::MiterLimit, limit);
}
void DrawList::setSamplerFlags(uint32_t samplerFlags) {
    record(Cmd::SamplerFlags, samplerFlags);
}

void DrawList::setBlendMode(int32_t mode) {
    // The range test must precede the table access, since mode 1 is row 0 and mode 6 the last row.
    if (mode < 1 || mode > 6) return;
    const uint32_t* f = kBlendModes[mode - 1];
    // The mode itself is not stored, only its four factors; mode 2 records 6, 1, 1, 1.
    record(Cmd::BlendFactors, f[0], f[1], f[2], f[3]);
}

// ---- Paths ----

void DrawList::beginPath() {
    record(Cmd::BeginPath);
}
void DrawList::moveTo(float x, float y) {
    record(Cmd::MoveTo, x, y);
}
void DrawList::lineTo(float x, float y) {
    record(Cmd::LineTo, x, y);
}

void DrawList::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    record(Cmd::BezierTo, c1x, c1y, c2x, c2y, x, y);
}

void DrawList::quadTo(float cx, float cy, float x, float y) {
    record(Cmd::QuadTo, cx, cy, x, y);
}

void DrawList::arcTo(float x1, float y1, float x2, float y2, float radius) {
    record(Cmd::ArcTo, x1, y1, x2, y2, radius);
}

void DrawList::arc(float cx, float cy, float r, float a0, float a1, int32_t direction) {
    record(Cmd::Arc, cx, cy, r, a0, a1, direction);
}

void DrawList::rect(float x, float y, float w, float h) {
    record(Cmd::Rect, x, y, w, h);
}
void DrawList::roundedRect(float x, float y, float w, float h, float r) {
    record(Cmd::RoundedRect, x, y, w, h, r);
}

void DrawList::roundedRectVarying(float x, float y, float w, float h, float topLeft, float topRight,
                                  float bottomRight, float bottomLeft) {
    record(Cmd::RoundedRectVarying, x, y, w, h, topLeft, topRight, bottomRight, bottomLeft);
}

void DrawList::circle(float cx, float cy, float r) {
    record(Cmd::Circle, cx, cy, r);
}
void DrawList::ellipse(float cx, float cy, float rx, float ry) {
    record(Cmd::Ellipse, cx, cy, rx, ry);
}

// Halving in float keeps the half pixel of odd sizes: x 10 and w 5 give a radius of 2.5 and a
// centre of 12.5.
void DrawList::ellipseInRect(const jx::RectT<int>& r) {
    const float hw = float(r.w) * 0.5f, hh = float(r.h) * 0.5f;
    ellipse(float(r.x) + hw, float(r.y) + hh, hw, hh);
}

void DrawList::closePath() {
    record(Cmd::ClosePath);
}

// ---- Fill and stroke ----

void DrawList::fill(uint32_t color, uint32_t fillFlags) {
    // The payload puts the flags before the colour, the reverse of the arguments. A reader of the
    // stream depends on this order, as it does for the fills below.
    record(Cmd::Fill, fillFlags, color);
}
void DrawList::fillPaint(uint32_t paint, uint32_t fillFlags) {
    record(Cmd::FillPaint, fillFlags, paint);
}

void DrawList::fillImagePaint(uint32_t pattern, uint32_t color, uint32_t fillFlags) {
    record(Cmd::FillImagePattern, fillFlags, color, pattern);
}

void DrawList::stroke(uint32_t color, float width, uint32_t strokeFlags) {
    // Stroke payloads begin with the width, then the flags, then the colour or paint.
    record(Cmd::Stroke, width, strokeFlags, color);
}

void DrawList::strokePaint(uint32_t paint, float width, uint32_t strokeFlags) {
    record(Cmd::StrokePaint, width, strokeFlags, paint);
}

void DrawList::strokeImagePaint(uint32_t pattern, uint32_t color, float width, uint32_t strokeFlags) {
    record(Cmd::StrokeImagePattern, width, strokeFlags, color, pattern);
}

void DrawList::strokeDashed(uint32_t color, float width, uint32_t strokeFlags, const pmw::DashRecord& dash) {
    // The dash record is copied whole, so its 12 bytes follow the 12 of width, flags and colour.
    record(Cmd::StrokeDashed, width, strokeFlags, color, dash);
}

void DrawList::strokePaintDashed(uint32_t paint, float width, uint32_t strokeFlags,
                                 const pmw::DashRecord& dash) {
    record(Cmd::StrokePaintDashed, width, strokeFlags, paint, dash);
}

// ---- Paints ----

// Counts a recorded paint in the list's gradient or pattern sequence and answers its scoped handle.
uint32_t DrawList::recordPaint(bool pattern, bool recorded) {
    // Callers pass the outcome of their append, so a paint that was not recorded takes no index
    // and later handles still match the commands in the list.
    pmw::Context* context = pmw::Context::current();
    pmw::DrawListRecord* list = context && recorded ? context->list(listHandle) : nullptr;
    if (!list) return kFailedPaint;
    // Gradients and patterns count separately, so the first of each has index 0; a handle does not
    // tell which kind it is, and the caller must pass it to the matching fill or stroke.
    int16_t& counter = pattern ? list->patternCounter : list->paintCounter;
    const uint16_t index = uint16_t(counter++);
    // The index fills the low half and the scope bit the high half: the third gradient of a list
    // gets 0x00010002.
    return uint32_t(index) | (uint32_t(pmw::kPaintScopeList) << 16);
}

uint32_t DrawList::linearGradient(float sx, float sy, float ex, float ey, uint32_t startColor,
                                  uint32_t endColor) {
    // The command is appended while the argument is evaluated, before recordPaint counts it.
    return recordPaint(false, record(Cmd::LinearGradient, sx, sy, ex, ey, startColor, endColor));
}

uint32_t DrawList::linearGradientStops(float sx, float sy, float ex, float ey, const uint32_t* colors,
                                       const float* offsets, uint32_t count, uint8_t flag) {
    // Null arrays are accepted with a count of 0, which records a gradient without stops.
    if (count && (!colors || !offsets)) return kFailedPaint;
    // Stops beyond the limit are dropped from the end: a count of 10 keeps the first 8, for a
    // payload of 24 + 64 = 88 bytes.
    const uint32_t n = std::min(count, pmw::kMaxGradientStops);
    uint8_t* payload = append(Cmd::LinearGradientStops, 24 + 8 * uint64_t(n));
    if (payload) {
        const float ends[4] = {sx, sy, ex, ey};
        // The count written is the reduced one, so it agrees with the payload size. The flag is
        // widened to a full word to keep the stops at offset 24.
        const uint32_t words[2] = {n, flag};
        std::memcpy(payload, ends, sizeof(ends));
        std::memcpy(payload + 16, words, sizeof(words));
        // Colour and offset alternate, 8 bytes per stop: stop 2 has its colour at byte 40 and its
        // offset at byte 44.
        for (uint32_t i = 0; i < n; ++i) {
            std::memcpy(payload + 24 + 8 * i, &colors[i], 4);
            std::memcpy(payload + 28 + 8 * i, &offsets[i], 4);
        }
    }
    return recordPaint(false, payload != nullptr);
}

uint32_t DrawList::boxGradient(float x, float y, float w, float h, float radius, float feather,
                               uint32_t innerColor, uint32_t outerColor) {
    return recordPaint(false, record(Cmd::BoxGradient, x, y, w, h, radius, feather, innerColor, outerColor));
}

uint32_t DrawList::radialGradient(float cx, float cy, float innerRadius, float outerRadius,
                                  uint32_t innerColor, uint32_t outerColor) {
    return recordPaint(false,
                       record(Cmd::RadialGradient, cx, cy, innerRadius, outerRadius, innerColor, outerColor));
}

uint32_t DrawList::imagePattern(float ox, float oy, float w, float h, float angle, uint16_t texture) {
    // The pattern counter is used here, not the gradient one. The texture handle takes only 2
    // bytes, so the packed payload is 22 bytes before rounding.
    return recordPaint(true, record(Cmd::ImagePattern, ox, oy, w, h, angle, texture));
}

uint32_t DrawList::drawBoxShadow(float x, float y, float w, float h, float radius, float feather,
                                 uint32_t color, uint8_t inset, float innerWidth, float innerHeight,
                                 float innerRadius, float innerOffsetX, float innerOffsetY) {
    // Any nonzero inset is stored as 1, in a full word so that the fields after it stay 4 bytes
    // apart.
    const bool recorded = record(Cmd::BoxShadow, x, y, w, h, radius, feather, color, uint32_t(inset ? 1 : 0),
                                 innerWidth, innerHeight, innerRadius, innerOffsetX, innerOffsetY);
    // A shadow takes an index from the gradient sequence, so even a caller that ignores the answer
    // shifts the handles of later gradients.
    return recordPaint(false, recorded);
}

// ---- Masks, groups, text and nesting ----

void DrawList::beginMask(int32_t mode) {
    // The list is marked only once the command is in it. The flag is true for a mask recorded
    // directly and false in drawWidgetList, where the masks come from a nested list.
    if (!record(Cmd::BeginMask, mode)) return;
    if (pmw::Context* context = pmw::Context::current()) context->markMasks(listHandle, true);
}

void DrawList::endMask() {
    record(Cmd::EndMask);
}
void DrawList::popMask() {
    record(Cmd::PopMask);
}

void DrawList::beginGroup(const pmw::GroupDesc& group) {
    // Groups bypass record because their payload also holds links and counts that the context
    // fills in.
    if (pmw::Context* context = pmw::Context::current()) context->beginGroup(listHandle, group);
}

void DrawList::endGroup() {
    if (pmw::Context* context = pmw::Context::current()) context->endGroup(listHandle);
}

// Answers true once the list holds a reference to the font. Each distinct font is kept once,
// however many runs use it, which matches the single release in releaseFonts.
bool DrawList::keepFont(GlyphRunSource* font) {
    // Consecutive runs in one font end here without a search.
    if (fontCount_ > 0 && fonts_[fontCount_ - 1] == font) return true;
    for (uint32_t i = 0; i < fontCount_; ++i)
        if (fonts_[i] == font) return true;
    if (fontCount_ == fontCapacity_) {
        const uint32_t capacity = fontCapacity_ ? fontCapacity_ * 2 : 4;
        // When realloc fails the old array is still valid and still in fonts_, so the fonts kept
        // so far are not lost. Capacities run 4, 8, 16 and so on.
        void* grown = std::realloc(fonts_, size_t(capacity) * sizeof(GlyphRunSource*));
        if (!grown) return false;
        fonts_ = static_cast<GlyphRunSource**>(grown);
        fontCapacity_ = capacity;
    }
    // The reference is taken only when there is room to store it, so a failure leaves none behind.
    font->addRef();
    fonts_[fontCount_++] = font;
    return true;
}

void DrawList::drawGlyphs(float x, float y, GlyphRunSource* font, const pmw::GlyphPlacement* glyphs,
                          uint32_t count, uint32_t color) {
    pmw::Context* context = pmw::Context::current();
    // The order matters: the list is checked before keepFont, so a dead handle takes no reference,
    // and the font is kept before the count is tested, so an empty run still keeps it.
    if (!font || !context || !context->list(listHandle) || !keepFont(font)) return;
    if (count == 0 || !glyphs) return;
    uint32_t offset = 0;
    // The glyphs are copied into the list, so the caller may reuse its array afterwards; the
    // command refers to them by offset. The size is computed in 64 bits, so a large count cannot
    // wrap.
    if (!context->appendData(listHandle, glyphs, uint64_t(count) * sizeof(pmw::GlyphPlacement), &offset))
        return;
    // Only the address is stored in the command; the reference from keepFont is what keeps it
    // valid until the list is cleared.
    const void* fontPointer = font;
    record(Cmd::GlyphRun, fontPointer, x, y, color, offset, count);
}

void DrawList::drawWidgetList(uint16_t retainedEntry) {
    if (retainedEntry == 0xFFFF || !retainedListLookup) return;
    // The entry is resolved now and the command stores the resulting list handle, not the entry.
    const uint16_t nested = retainedListLookup(retainedEntry);
    if (nested == 0xFFFF) return;
    if (!record(Cmd::NestedList, nested)) return;
    pmw::Context* context = pmw::Context::current();
    // The context needs no null test here, because record succeeds only with a current one.
    const pmw::DrawListRecord* nestedRecord = context->list(nested);
    // The nested list's mask state is read as it stands now, so the nested list must have its
    // masks recorded before it is drawn into this one.
    if (nestedRecord && nestedRecord->usesMasks) context->markMasks(listHandle, false);
}

} // namespace qz
