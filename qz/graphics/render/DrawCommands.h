// The draw command stream: the command types, the 16-byte header and the payload records that
// DrawList appends and the executor walks. Every command is a header followed by its payload, rounded
// up to 16 bytes; all fields are little-endian, floats IEEE single, colours 0xAABBGGRR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pmw {

enum class Cmd : uint32_t {
    BeginPath = 0,
    MoveTo = 1,
    LineTo = 2,
    BezierTo = 3,
    QuadTo = 4,
    ArcTo = 5,
    Arc = 6,
    Rect = 7,
    RoundedRect = 8,
    RoundedRectVarying = 9,
    Circle = 10,
    Ellipse = 11,
    Polyline = 12,
    ClosePath = 13,
    Fill = 14,
    FillPaint = 15,
    FillImagePattern = 16,
    Stroke = 17,
    StrokePaint = 18,
    StrokeImagePattern = 19,
    StrokeDashed = 20,
    StrokePaintDashed = 21,
    StrokeImagePatternDashed = 22,
    AtlasImageNatural = 23,
    AtlasImage = 24,
    AtlasImageRegion = 25,
    AtlasNineSlice = 26,
    AtlasNineSliceBorder = 27,
    AtlasThreeSlice = 28,
    TextureNatural = 29,
    TextureImage = 30,
    TextureRegion = 31,
    TextureNineSlice = 32,
    TextureNineSliceBorder = 33,
    TextureThreeSlice = 34,
    TextureNineSliceSource = 35,
    Mesh = 36,
    FillRect = 37,
    StrokeRect = 38,
    SpanStrip = 39,
    SpanStripPaint = 40,
    BoxShadow = 41,
    CustomDraw = 42,
    BeginMask = 43,
    EndMask = 44,
    PopMask = 45,
    PushRoundedClip = 46,
    PopRoundedClip = 47,
    LinearGradient = 48,
    LinearGradientStops = 49,
    BoxGradient = 50,
    RadialGradient = 51,
    ImagePattern = 52,
    Save = 53,
    Restore = 54,
    ResetScissor = 55,
    SetScissor = 56,
    IntersectScissor = 57,
    MiterLimit = 58,
    ResetTransform = 59,
    Scale = 60,
    Translate = 61,
    Rotate = 62,
    Skew = 63,
    Transform = 64,
    ViewBox = 65,
    SetAlpha = 66,
    MultiplyAlpha = 67,
    SamplerFlags = 68,
    CompositeOperation = 69,
    BlendFactorPair = 70,
    BlendFactors = 71,
    GlyphRun = 72,
    BeginGroup = 75,
    EndGroup = 76,
    NestedList = 77,
};

inline constexpr uint32_t kCommandTypeCount = 78;

// Header of every command; the 8 reserved bytes are never written or read.
struct CommandHeader {
    uint32_t type;
    uint32_t size; // payload bytes, a multiple of 16
    uint8_t reserved[8];
};
static_assert(sizeof(CommandHeader) == 16);

inline constexpr uint32_t kCommandHeaderBytes = 16;

// Payload bytes rounded up to the stream's 16-byte grain (0 stays 0).
constexpr uint64_t alignCommandBytes(uint64_t bytes) {
    return (bytes + 15) & ~uint64_t(15);
}

// Fill flags.
inline constexpr uint32_t kFillConcave = 0x1;
inline constexpr uint32_t kFillAntiAlias = 0x4;
inline constexpr uint32_t kFillEvenOdd = 0x10;
// Stroke flags: join in bits 0-1, cap in bits 2-3.
inline constexpr uint32_t kStrokeJoinMask = 0x3;
inline constexpr uint32_t kStrokeCapShift = 2;
inline constexpr uint32_t kStrokeAntiAlias = 0x10;
inline constexpr uint32_t kStrokeDeviceWidth = 0x20;
// Image flags.
inline constexpr uint32_t kImageMirrorX = 0x1;
inline constexpr uint32_t kImageMirrorY = 0x2;
// Paint and pattern scope bit: the index counts the paints the executing list creates.
inline constexpr uint16_t kPaintScopeList = 0x1;

// Stops a gradient keeps; more are not recorded.
inline constexpr uint32_t kMaxGradientStops = 8;

// Dash pattern handed to the stroker: the period, the fraction of it that is drawn, and the phase as a
// fraction of the period, stored as the bits of an f32.
struct DashRecord {
    float period = 0.0f;
    float onFraction = 0.0f;
    uint32_t phase = 0;

    static DashRecord make(float period, float onFraction, float phaseFraction) {
        DashRecord dash;
        dash.period = period;
        dash.onFraction = onFraction;
        std::memcpy(&dash.phase, &phaseFraction, sizeof(float));
        return dash;
    }
    float phaseFraction() const {
        float fraction;
        std::memcpy(&fraction, &phase, sizeof(float));
        return fraction;
    }
};
static_assert(sizeof(DashRecord) == 12);

// What the painter supplies for a group (the first 56 bytes of the begin-group payload).
struct GroupDesc {
    float x = 0, y = 0, w = 0, h = 0;                             // bounds
    float changedX = 0, changedY = 0, changedW = 0, changedH = 0; // used when both sizes are positive
    float opacity = 1.0f;
    float blurRadius = 0.0f; // user units
    uint64_t layerKey = 0;
    uint32_t layerFlags = 0; // bit 0 stencil with masks, bit 1 keep for the key, bit 2 needs a stencil
    uint32_t reserved = 0;
};
static_assert(sizeof(GroupDesc) == 56);

// The whole begin-group payload: the painter's part plus the bookkeeping the context fills.
struct GroupRecord {
    GroupDesc desc;
    uint32_t endOffset;      // offset of the command after the matching end, 0 while open
    int32_t enclosingOffset; // payload offset of the enclosing open group, -1 none
    uint32_t containsMasks;
    uint16_t paintsCreated;   // gradients and shadows recorded inside
    uint16_t patternsCreated; // image patterns recorded inside
};
static_assert(sizeof(GroupRecord) == 72);
static_assert(offsetof(GroupRecord, endOffset) == 56);

// One glyph of a glyph run, copied into the list's data area.
struct GlyphPlacement {
    float x = 0.0f;     // offset from the run's origin
    uint16_t glyph = 0; // glyph index of the face; 0xFFFF is skipped
    uint16_t unused = 0;
};
static_assert(sizeof(GlyphPlacement) == 8);

// Writer's byte counts of the variable-size payloads, in 64 bits so that a huge count cannot wrap.
constexpr uint64_t meshPayloadBytes(uint64_t vertices, bool withUV, uint64_t colors, uint64_t indices) {
    return 18 + 8 * vertices + (withUV ? 8 * vertices : 0) + 4 * colors + 2 * indices;
}
constexpr uint64_t spanStripPayloadBytes(uint64_t columns) {
    return 4 + 8 * columns + 20;
}

} // namespace pmw
