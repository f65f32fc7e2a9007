// qz::svgParse: one forward pass over SVG text with a minimal tag tokenizer. Elements build cubic sub-paths
// on an attribute stack; gradient references are resolved and the view box applied at the end.
#include "qz/graphics/image/SvgImage.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qz {

namespace {

// Turns SVG text into an SvgImage in one in-place pass and two finishing passes. Tags go to
// element handlers that work on a stack of inherited attributes. Shape handlers fill one shared
// point buffer, commitPath turns it into a transformed sub-path, and makeShape moves the sub-paths
// to a shape at the image's tail. Class rules apply as elements are read, so they must come before
// their users; gradients may come later, since references are resolved after the pass. View box
// scaling runs last because it needs finished bounds and resolved gradients.
constexpr int kAttributeLevels = 128;
// handleTag stops reading a tag's attributes at this many pairs. Its array has 2 * 127 + 2 = 256
// entries, so a full list still has room for the terminating nulls.
constexpr int kMaxAttributePairs = 127;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kCircleKappa = 0.5522848f;    // control distance of a quarter circle, per unit radius
constexpr float kCornerKappa = 0.44771522f;   // 1 - kCircleKappa, measured from the corner point
constexpr float kDiagonalScale = 0.70710677f; // 1 / sqrt(2)

// The suffix of a length. Text without a known suffix is kUnitUser: toPixels treats it like px,
// but gradientCoordinate takes it as a fraction of the bounding box, so the two values must stay
// distinct.
enum Units {
    kUnitUser,
    kUnitPx,
    kUnitPt,
    kUnitPc,
    kUnitMm,
    kUnitCm,
    kUnitIn,
    kUnitPercent,
    kUnitEm,
    kUnitEx
};

// A length that is not resolved yet. Gradients are stored in this form because what a percentage
// refers to, the box of the painted shape or the view box, is settled when a shape uses them.
struct Coordinate {
    float value;
    int units;
};

// The inherited state of one nesting level. pushAttributes copies the whole struct by assignment,
// so it must stay plain data without owned pointers, and a new field is inherited without further
// code.
struct SvgAttributes {
    char id[64];
    char className[64];
    // Accumulated from the outermost element inwards. commitPath applies it to the points and
    // makeShape derives the stroke scale from it.
    float transform[6];
    uint32_t fillColor;
    uint32_t strokeColor;
    float opacity;
    float fillOpacity;
    float strokeOpacity;
    // The id taken from url(#id). resolvePaint looks it up when the paint was made with hasFill 2;
    // otherwise the text is a leftover without effect.
    char fillGradient[64];
    char strokeGradient[64];
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    int strokeDashCount;
    int8_t strokeLineJoin;
    int8_t strokeLineCap;
    float miterLimit;
    int8_t fillRule;
    float fontSize;
    // The three stop fields are reset by parseGradientStop before each stop is read, so one stop
    // does not inherit from the one before it.
    uint32_t stopColor;
    float stopOpacity;
    float stopOffset;
    int8_t hasFill; // 0 none, 1 colour, 2 gradient
    int8_t hasStroke;
    int8_t visible;
    uint8_t paintOrder;
};

// User space measures gradient coordinates against the view box, object space against the bounds
// of the shape being painted.
enum GradientUnits : int8_t { kUserSpace = 0, kObjectSpace = 1 };

// A gradient as written in the document. createGradient builds a separate SvgGradient from it for
// each fill or stroke that refers to it, because box and transform differ from shape to shape. The
// parser owns this record and its stops, and deleteParser frees both.
struct SvgGradientData {
    char id[64];
    // Id of another gradient, without the '#'. createGradient borrows stops through it;
    // coordinates, units and spread are not taken over.
    char reference[64];
    int8_t kind; // kSvgPaintLinear or kSvgPaintRadial
    int8_t units;
    Coordinate x1, y1, x2, y2;    // linear
    Coordinate cx, cy, r, fx, fy; // radial
    float transform[6];
    int8_t spread;
    int32_t stopCount;
    SvgGradientStop* stops;
    SvgGradientData* next;
};

// One class name with its declaration text. A selector list such as ".a, .b { ... }" becomes two
// rules with separate copies of the text, so deleteParser can free each rule on its own.
struct SvgClassRule {
    char* name;
    char* declarations;
    SvgClassRule* next;
};

// The state of one parse. createParser clears it with a single memset from level to the end, so
// attributes must stay in front, level must follow it directly, and the members from level on must
// be valid when all their bytes are zero.
struct SvgParser {
    SvgAttributes attributes[kAttributeLevels];
    // Index of the current entry in attributes. It starts at 0, the document defaults, and stays
    // within 0..127.
    int level;
    int ignoredPushes; // pushes refused at the depth limit; their pops are swallowed
    // Scratch buffer of x, y pairs in the element's own coordinates. It is reused for one sub-path
    // after another and does not shrink; pointCount and pointCapacity count pairs, not floats.
    float* points;
    int pointCount;
    int pointCapacity;
    SvgPath* paths; // finished sub-paths of the current element
    // Owned by the parser just until svgParse hands it to the caller; deleteParser leaves it
    // alone.
    SvgImage* image;
    // The shape appended last, or null while the image has none. It lets makeShape keep document
    // order without walking the list.
    SvgShape* tail;
    SvgGradientData* gradients; // newest first
    SvgClassRule* rules;        // newest first
    // A width or height of zero marks a missing view box, which scaleToViewBox then fills from the
    // image size or from the bounds of the shapes.
    float viewMinX, viewMinY, viewWidth, viewHeight;
    int alignX, alignY, alignKind; // 0 min, 1 mid, 2 max; kind 0 none, 1 meet, 2 slice
    float dpi;
    bool insideDefs;
    bool insideStyle;
    bool applyingClassRules; // class rules do not expand further class names
};

// ---------------------------------------------------------------------------------------------------
// Small helpers

bool isSpace(char c) {
    // Independent of the locale, unlike std::isspace, and well defined for negative char values,
    // which the bytes of non-ASCII UTF-8 text are where char is signed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Also true for a lone sign or dot, which numberValue later reads as 0. A letter 'e' does not
// start a number, although it may continue one.
bool isNumberStart(char c) {
    return c == '-' || c == '+' || c == '.' || isDigit(c);
}

// Cuts the text to capacity - 1 characters and terminates it, so capacity must be at least 1. A
// 70-character id in a 64-byte field keeps its first 63 characters.
void copyText(char* target, size_t capacity, const char* source) {
    size_t n = 0;
    for (; n + 1 < capacity && source[n]; ++n)
        target[n] = source[n];
    target[n] = '\0';
}

// The comparisons would let NaN through, but the values passed here come from numberValue, which
// has already replaced non-finite results by 0.
float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void xformSetTranslation(float* t, float tx, float ty) {
    t[0] = 1.0f;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = tx;
    t[5] = ty;
}
void xformSetScale(float* t, float sx, float sy) {
    t[0] = sx;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = sy;
    t[4] = 0.0f;
    t[5] = 0.0f;
}
// The angle is in radians. A quarter turn maps (1, 0) to (0, 1), which is clockwise on screen
// because y points down.
void xformSetRotation(float* t, float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    t[0] = cs;
    t[1] = sn;
    t[2] = -sn;
    t[3] = cs;
    t[4] = 0.0f;
    t[5] = 0.0f;
}
// t becomes "apply s, then t".
void xformPremultiply(float* t, const float* s) {
    // svgTransformMultiply changes its first argument in place, so a copy of s takes the result
    // before it goes back to t. This is the order nesting needs: the inner transform acts on a
    // point before the outer one.
    float s2[6];
    std::memcpy(s2, s, sizeof(s2));
    svgTransformMultiply(s2, t);
    std::memcpy(t, s2, sizeof(s2));
}
// x and y are copies, so dx and dy may refer to the storage the point was read from.
void xformPoint(float& dx, float& dy, float x, float y, const float* t) {
    dx = x * t[0] + y * t[2] + t[4];
    dy = x * t[1] + y * t[3] + t[5];
}
// Leaves the translation out, as a direction requires. arcTo transforms its tangents with this;
// adding the centre to them would displace the control points.
void xformVector(float& dx, float& dy, float x, float y, const float* t) {
    dx = x * t[0] + y * t[2];
    dy = x * t[1] + y * t[3];
}

// ---------------------------------------------------------------------------------------------------
// Numbers, units, colours

// Copies a number token (at most size - 1 characters) and answers the position after it. An 'e' followed
// by 'm' or 'x' is a unit, not an exponent.
const char* readNumberToken(const char* s, char* it, int size) {
    // Characters beyond the buffer are consumed but not stored. The returned position is therefore
    // right for a token of any length, while the value comes from the stored prefix, 63 characters
    // for the 64-byte buffers used here.
    const int last = size - 1;
    int i = 0;
    auto put = [&](char c) {
        if (i < last) it[i++] = c;
    };
    if (*s == '-' || *s == '+') put(*s++);
    while (isDigit(*s))
        put(*s++);
    if (*s == '.') {
        put(*s++);
        while (isDigit(*s))
            put(*s++);
    }
    // Without the test on the next character, "2em" would lose its unit: the 'e' would count as an
    // exponent and parseUnits would be left with "m".
    if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
        put(*s++);
        if (*s == '-' || *s == '+') put(*s++);
        while (isDigit(*s))
            put(*s++);
    }
    it[i] = '\0';
    // Callers that loop over text test isNumberStart first, which guarantees that at least one
    // character is consumed and the loop moves on.
    return s;
}

// The value of a number token computed in double. Non-finite results (huge exponents or digit runs)
// read as 0, like a token without digits.
float numberValue(const char* s) {
    // "-1.5e2" gives sign -1, value 1 + 5 * 0.1 = 1.5 and exponent 2, hence -150. The decimal
    // point is '.' whatever the locale, which strtod does not promise.
    double sign = 1.0;
    if (*s == '+' || *s == '-') {
        sign = *s == '-' ? -1.0 : 1.0;
        ++s;
    }
    bool digits = false;
    double value = 0.0;
    for (; isDigit(*s); ++s) {
        value = value * 10.0 + (*s - '0');
        digits = true;
    }
    if (*s == '.') {
        ++s;
        double scale = 0.1;
        for (; isDigit(*s); ++s) {
            value += (*s - '0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    // A bare sign, a bare dot or an exponent without a mantissa, such as "e5", ends here.
    if (!digits) return 0.0f;
    if (*s == 'e' || *s == 'E') {
        ++s;
        int expSign = 1;
        if (*s == '+' || *s == '-') {
            expSign = *s == '-' ? -1 : 1;
            ++s;
        }
        int exponent = 0;
        // Digits are ignored once the exponent has reached 100000, so a long run cannot overflow
        // int. The largest value possible is 99999 * 10 + 9 = 999999, far beyond what double can
        // express anyway.
        for (; isDigit(*s); ++s)
            if (exponent < 100000) exponent = exponent * 10 + (*s - '0');
        value *= std::pow(10.0, double(expSign * exponent));
    }
    const float result = float(sign * value);
    return std::isfinite(result) ? result : 0.0f;
}

// Skips leading white space and ignores whatever follows the number; empty text gives 0.
float parseNumber(const char* s) {
    char token[64];
    while (isSpace(*s))
        ++s;
    readNumberToken(s, token, sizeof(token));
    return numberValue(token);
}

// Compares a prefix of at most two characters, in lower case, so "px;" still means pixels. An
// empty string fails at its terminator without a read beyond it. svgParse's units argument goes
// through here as well.
int parseUnits(const char* u) {
    if (u[0] == 'p' && u[1] == 'x') return kUnitPx;
    if (u[0] == 'p' && u[1] == 't') return kUnitPt;
    if (u[0] == 'p' && u[1] == 'c') return kUnitPc;
    if (u[0] == 'm' && u[1] == 'm') return kUnitMm;
    if (u[0] == 'c' && u[1] == 'm') return kUnitCm;
    if (u[0] == 'i' && u[1] == 'n') return kUnitIn;
    if (u[0] == '%') return kUnitPercent;
    if (u[0] == 'e' && u[1] == 'm') return kUnitEm;
    if (u[0] == 'e' && u[1] == 'x') return kUnitEx;
    return kUnitUser;
}

// "12.5mm" becomes {12.5, kUnitMm}. The unit must follow the number directly, because parseUnits
// looks at the very next character and does not skip blanks.
Coordinate parseCoordinateRaw(const char* s) {
    char token[64];
    while (isSpace(*s))
        ++s;
    const char* after = readNumberToken(s, token, sizeof(token));
    return Coordinate{numberValue(token), parseUnits(after)};
}

// A reference into the stack at the current level. After a push or pop this call answers a
// different entry, so a reference should not be held across one.
SvgAttributes& currentAttributes(SvgParser* p) {
    return p->attributes[p->level];
}

// Resolves a length with the state of the moment: dpi for physical units, the current level's font
// size for em and ex, and origin plus a share of length for percentages. Sizes pass 0 as origin,
// since they must not move with the view. At 96 dpi "25.4mm" gives 25.4 * 0.03937008 * 96 = 96
// pixels.
float toPixels(SvgParser* p, Coordinate c, float origin, float length) {
    const SvgAttributes& a = currentAttributes(p);
    switch (c.units) {
    case kUnitUser:
    case kUnitPx:
        return c.value;
    case kUnitPt:
        return c.value * 0.013888889f * p->dpi;
    case kUnitPc:
        return c.value * 0.16666667f * p->dpi;
    case kUnitMm:
        return c.value * 0.03937008f * p->dpi;
    case kUnitCm:
        return c.value * 0.39370078f * p->dpi;
    case kUnitIn:
        return c.value * p->dpi;
    case kUnitPercent:
        return origin + c.value * 0.01f * length;
    case kUnitEm:
        return c.value * a.fontSize;
    case kUnitEx:
        return c.value * a.fontSize * 0.52f;
    default:
        return c.value;
    }
}

float parseCoordinate(SvgParser* p, const char* s, float origin, float length) {
    return toPixels(p, parseCoordinateRaw(s), origin, length);
}

// sqrt((w * w + h * h) / 2), the reference length SVG prescribes for percentages that are neither
// horizontal nor vertical. A 100 x 100 view gives 100, a 300 x 400 view about 353.6.
float viewDiagonal(SvgParser* p) {
    return std::sqrt(p->viewWidth * p->viewWidth + p->viewHeight * p->viewHeight) * kDiagonalScale;
}

// Answers -1 for other characters, the terminating NUL included, which is how the digit count in
// parseHexColor stops at the end of the text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Red takes the lowest byte. The top byte stays 0 so that makePaint and parseGradientStop can put
// the alpha there with a plain or; arguments must lie within 0..255.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}
// The result for colour text that the functions below do not recognise.
constexpr uint32_t kGrey = rgb(128, 128, 128);

// Six digits are read as pairs, and digits after the sixth are ignored. Three to five digits count
// as a short form whose first three are widened by 17: "f80" gives 15 * 17 = 255, 8 * 17 = 136 and
// 0.
uint32_t parseHexColor(const char* s) {
    int n = 0;
    while (n < 6 && hexDigit(s[n]) >= 0)
        ++n;
    if (n >= 6)
        return rgb(hexDigit(s[0]) * 16 + hexDigit(s[1]), hexDigit(s[2]) * 16 + hexDigit(s[3]),
                   hexDigit(s[4]) * 16 + hexDigit(s[5]));
    if (n >= 3) return rgb(hexDigit(s[0]) * 17, hexDigit(s[1]) * 17, hexDigit(s[2]) * 17);
    return kGrey;
}

// One "p%" component: whitespace, one '+', digits with an optional fraction, '%', whitespace, then the
// separator. False on any mismatch.
bool readPercentComponent(const char*& s, char separator, uint32_t& out) {
    // s is advanced by reference so that three calls in a row walk through the list. After a
    // failure it stands somewhere inside the component, so parseRgbColor gives up instead of
    // trying again from there.
    while (isSpace(*s))
        ++s;
    if (*s == '+') ++s;
    if (!isDigit(*s)) return false;
    double value = 0.0;
    for (; isDigit(*s); ++s)
        value = value * 10.0 + (*s - '0');
    if (*s == '.') {
        ++s;
        if (!isDigit(*s)) return false;
        double scale = 0.1;
        for (; isDigit(*s); ++s, scale *= 0.1)
            value += (*s - '0') * scale;
    }
    if (*s++ != '%') return false;
    while (isSpace(*s))
        ++s;
    if (*s++ != separator) return false;
    // "50%" gives 127.5, which rounds to 128. The cap is applied while the value is still a
    // double, because converting an oversized one to uint32_t would be undefined.
    const double scaled = std::round(value * 255.0 / 100.0);
    out = scaled > 255.0 ? 255u : uint32_t(scaled);
    return true;
}

// Tries whole numbers first and percentages second. sscanf accepts missing or extra blanks before
// a number, so "rgb(1,2,3)" matches too. For "rgb(50%, ..." it stops at the '%' after one value,
// which sends the text to the percentage reader. The caller has already matched "rgb(", so s + 4
// lies within the string.
uint32_t parseRgbColor(const char* s) {
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(s, "rgb(%u, %u, %u)", &r, &g, &b) == 3)
        return rgb(r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
    const char* cursor = s + 4;
    uint32_t c[3];
    if (readPercentComponent(cursor, ',', c[0]) && readPercentComponent(cursor, ',', c[1]) &&
        readPercentComponent(cursor, ')', c[2]))
        return rgb(c[0], c[1], c[2]);
    return kGrey;
}

// A named colour must match to its last character, case included. Style values arrive here already
// trimmed by parseNameValue.
uint32_t parseColor(const char* s) {
    while (*s == ' ')
        ++s;
    if (s[0] == '#') return parseHexColor(s + 1);
    if (std::strncmp(s, "rgb(", 4) == 0) return parseRgbColor(s);
    struct Named {
        const char* name;
        uint32_t color;
    };
    static const Named names[] = {
        {"red", rgb(255, 0, 0)},
        {"green", rgb(0, 128, 0)},
        {"blue", rgb(0, 0, 255)},
        {"yellow", rgb(255, 255, 0)},
        {"cyan", rgb(0, 255, 255)},
        {"magenta", rgb(255, 0, 255)},
        {"black", rgb(0, 0, 0)},
        {"grey", kGrey},
        {"gray", kGrey},
        {"white", rgb(255, 255, 255)},
    };
    for (const Named& n : names)
        if (std::strcmp(s, n.name) == 0) return n.color;
    return kGrey;
}

// ---------------------------------------------------------------------------------------------------
// Transform lists

// Reads the numbers between a function's parentheses. Answers the length consumed from `s`, or 0 when
// the function is to be skipped (no parentheses, or more numbers than it takes).
int readTransformArgs(const char* s, float* args, int maxArgs, int& count) {
    count = 0;
    const char* at = s;
    while (*at && *at != '(')
        ++at;
    if (!*at) return 0;
    const char* end = at;
    while (*end && *end != ')')
        ++end;
    if (!*end) return 0;
    char token[64];
    while (at < end) {
        if (isNumberStart(*at)) {
            // The test must precede the store: args has room for six values, and matrix passes six
            // as its maximum.
            if (count >= maxArgs) return 0;
            at = readNumberToken(at, token, sizeof(token));
            args[count++] = numberValue(token);
        } else {
            ++at;
        }
    }
    // The length stops short of the ')'. parseTransform then passes over that character like any
    // other text that is no function.
    return int(end - s);
}

// One transform function into t; answers the length consumed or 0 to skip it.
int parseTransformFunction(const char* s, float* t) {
    float args[6];
    int count = 0;
    int length = 0;
    if (std::strncmp(s, "matrix", 6) == 0) {
        length = readTransformArgs(s, args, 6, count);
        if (length == 0 || count != 6) return 0;
        std::memcpy(t, args, sizeof(float) * 6);
        return length;
    }
    if (std::strncmp(s, "translate", 9) == 0) {
        length = readTransformArgs(s, args, 2, count);
        if (length == 0 || count < 1) return 0;
        // A missing second value means 0 here, whereas scale below repeats its first value:
        // "translate(5)" leaves y alone, but "scale(2)" doubles both axes.
        xformSetTranslation(t, args[0], count > 1 ? args[1] : 0.0f);
        return length;
    }
    if (std::strncmp(s, "scale", 5) == 0) {
        length = readTransformArgs(s, args, 2, count);
        if (length == 0 || count < 1) return 0;
        xformSetScale(t, args[0], count > 1 ? args[1] : args[0]);
        return length;
    }
    if (std::strncmp(s, "rotate", 6) == 0) {
        length = readTransformArgs(s, args, 3, count);
        if (length == 0 || (count != 1 && count != 3)) return 0;
        float step[6];
        svgTransformIdentity(t);
        // A rotation about a point moves that point to the origin, turns, and moves it back.
        // "rotate(90, 10, 0)" takes (20, 0) to (10, 0), then to (0, 10), then to (10, 10).
        if (count == 3) {
            xformSetTranslation(step, -args[1], -args[2]);
            svgTransformMultiply(t, step);
        }
        xformSetRotation(step, args[0] * 0.0055555557f * kPi);
        svgTransformMultiply(t, step);
        if (count == 3) {
            xformSetTranslation(step, args[1], args[2]);
            svgTransformMultiply(t, step);
        }
        return length;
    }
    const bool skewX = std::strncmp(s, "skewX", 5) == 0;
    if (skewX || std::strncmp(s, "skewY", 5) == 0) {
        length = readTransformArgs(s, args, 1, count);
        if (length == 0 || count != 1) return 0;
        svgTransformIdentity(t);
        // skewX adds y * tan(angle) to x, so the slope belongs in t[2], the factor of y in the x
        // formula. skewY uses t[1] in the same way for y. The factor 0.0055555557 is 1 / 180.
        const float slope = std::tan(args[0] * 0.0055555557f * kPi);
        (skewX ? t[2] : t[1]) = slope;
        return length;
    }
    return 0;
}

// Each function is premultiplied, so the last one in the list acts on a point first, as SVG
// demands: "translate(10) scale(2)" takes x = 3 to 6 and then to 16. Where no function can be
// read, the loop advances by one character, which also gets it past blanks, commas and closing
// parentheses.
void parseTransform(float* xform, const char* s) {
    svgTransformIdentity(xform);
    while (*s) {
        float t[6];
        const int length = parseTransformFunction(s, t);
        if (length == 0) {
            ++s;
            continue;
        }
        xformPremultiply(xform, t);
        s += length;
    }
}

// ---------------------------------------------------------------------------------------------------
// Attributes

void pushAttributes(SvgParser* p) {
    // Level 127 is the last entry. An element nested deeper shares its parent's entry, and the
    // refusal is counted so that the matching pop does not remove a level that belongs to an outer
    // element.
    if (p->level >= kAttributeLevels - 1) {
        ++p->ignoredPushes;
        return;
    }
    ++p->level;
    // Copying the parent's entry is what makes attributes inherit; the element's own attributes
    // then overwrite parts of the copy.
    p->attributes[p->level] = p->attributes[p->level - 1];
}

// Refused pushes are the innermost ones, so their pops arrive first and are used up before level
// moves. A surplus end tag leaves level at 0, which keeps the document defaults in place.
void popAttributes(SvgParser* p) {
    if (p->ignoredPushes > 0) {
        --p->ignoredPushes;
        return;
    }
    if (p->level > 0) --p->level;
}

// Declared ahead because style text leads back to it: parseAttribute calls parseStyle, which
// reaches parseAttribute again through parseNameValue for each declaration.
bool parseAttribute(SvgParser* p, const char* name, const char* value);

// Splits the range at its first colon and trims both halves; later colons stay in the value.
// Without a colon the whole text is the name and the value is empty. The range is not terminated
// at end, hence the copies, and either half is cut to 511 characters to fit its buffer.
void parseNameValue(SvgParser* p, const char* start, const char* end) {
    const char* colon = start;
    while (colon < end && *colon != ':')
        ++colon;
    const char* nameEnd = colon;
    while (nameEnd > start && isSpace(nameEnd[-1]))
        --nameEnd;
    const char* valueStart = colon < end ? colon + 1 : end;
    while (valueStart < end && isSpace(*valueStart))
        ++valueStart;
    const char* valueEnd = end;
    while (valueEnd > valueStart && (isSpace(valueEnd[-1]) || valueEnd[-1] == ';'))
        --valueEnd;
    char name[512];
    char value[512];
    size_t n = size_t(nameEnd - start) < sizeof(name) - 1 ? size_t(nameEnd - start) : sizeof(name) - 1;
    std::memcpy(name, start, n);
    name[n] = '\0';
    n = size_t(valueEnd - valueStart) < sizeof(value) - 1 ? size_t(valueEnd - valueStart) : sizeof(value) - 1;
    std::memcpy(value, valueStart, n);
    value[n] = '\0';
    parseAttribute(p, name, value);
}

// Applies declarations from left to right, so of two for the same property the later one wins.
// Empty ones, as in ";;", are skipped.
void parseStyle(SvgParser* p, const char* s) {
    while (*s) {
        while (isSpace(*s))
            ++s;
        const char* start = s;
        while (*s && *s != ';')
            ++s;
        const char* end = s;
        while (end > start && isSpace(end[-1]))
            --end;
        if (end > start) parseNameValue(p, start, end);
        // Steps over the ';' but not over the terminator, which has to end the outer loop.
        if (*s) ++s;
    }
}

// Callers have matched "url(" before, which makes the skip of four characters valid. id needs 64
// bytes. Ids are cut to 63 characters, just as a gradient's own id is, so long ids still match
// each other.
void parseUrl(char* id, const char* s) {
    s += 4; // "url("
    if (*s == '#') ++s;
    int i = 0;
    while (i < 63 && *s && *s != ')')
        id[i++] = *s++;
    id[i] = '\0';
}

// Text that is neither of the two gives 0, butt, which covers "butt" itself.
int8_t parseLineCap(const char* s) {
    if (std::strcmp(s, "round") == 0) return 1;
    if (std::strcmp(s, "square") == 0) return 2;
    return 0;
}

// Text that is neither of the two gives 0, miter, which covers "miter" itself.
int8_t parseLineJoin(const char* s) {
    if (std::strcmp(s, "round") == 0) return 1;
    if (std::strcmp(s, "bevel") == 0) return 2;
    return 0;
}

// Each code holds the layers in painting order, two bits apiece from the bottom up. "stroke fill
// markers" is 2 | 0 << 2 | 1 << 4 = 0x12. The text has to match an entry exactly; anything else
// gives the normal order.
uint8_t parsePaintOrder(const char* s) {
    struct Order {
        const char* text;
        uint8_t bits;
    };
    static const Order orders[] = {
        {"normal", 0x18},
        {"fill stroke markers", 0x18},
        {"fill markers stroke", 0x24},
        {"markers fill stroke", 0x21},
        {"markers stroke fill", 0x09},
        {"stroke fill markers", 0x12},
        {"stroke markers fill", 0x06},
    };
    for (const Order& o : orders)
        if (std::strcmp(s, o.text) == 0) return o.bits;
    return 0x18;
}

// One item of a dash list: whitespace and commas separate items.
const char* nextDashItem(const char* s, char* it) {
    // An item longer than 63 characters is consumed whole but stored cut. An empty item tells the
    // caller that nothing but separators was left.
    int n = 0;
    it[0] = '\0';
    while (*s && (isSpace(*s) || *s == ','))
        ++s;
    while (*s && !isSpace(*s) && *s != ',') {
        if (n < 63) it[n++] = *s;
        ++s;
    }
    it[n] = '\0';
    return s;
}

void parseDashArray(SvgParser* p, const char* s, float* dashes, int& count) {
    count = 0;
    // No length starts with this letter, so it is enough to recognise "none".
    if (s[0] == 'n') return;
    char item[64];
    while (*s) {
        s = nextDashItem(s, item);
        if (!item[0]) break;
        // Items after the eighth are still consumed but dropped, because strokeDashArray holds
        // eight here and in SvgShape. Percentages refer to the view diagonal.
        if (count < 8) dashes[count++] = std::fabs(parseCoordinate(p, item, 0.0f, viewDiagonal(p)));
    }
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += dashes[i];
    // Dashes that add up to nothing form no pattern, so the stroke becomes solid, which is what a
    // count of 0 means.
    if (sum <= 1e-6f) count = 0;
}

// Applies the rules for each class in the blank-separated list, in the order the classes are
// written. Rules are looked up among those read so far, so the style element has to precede the
// elements that use its classes.
void applyClassRules(SvgParser* p, const char* value) {
    const char* s = value;
    while (*s) {
        while (isSpace(*s))
            ++s;
        const char* start = s;
        while (*s && !isSpace(*s))
            ++s;
        if (s == start) break;
        const size_t length = size_t(s - start);
        // Newest rule first, so for one property the earliest rule in the document is applied last.
        for (SvgClassRule* rule = p->rules; rule; rule = rule->next) {
            // The class in the list is not terminated, so length and characters are both compared;
            // otherwise "btn" would match a rule named "btn-large".
            if (std::strlen(rule->name) != length || std::strncmp(rule->name, start, length) != 0) continue;
            // While this is set, a "class" declaration inside the rule is not expanded. Without
            // it, a rule naming its own class would recurse without end.
            p->applyingClassRules = true;
            parseStyle(p, rule->declarations);
            p->applyingClassRules = false;
        }
    }
}

// Applies one attribute or style declaration to the current level and answers whether the name was
// known. Shape handlers try their geometry names after a false. An attribute added here needs its
// first letter in the list below, or it is turned away at once. The empty name is tested apart
// because strchr would find it as the list's terminator.
bool parseAttribute(SvgParser* p, const char* name, const char* value) {
    // Geometry attributes (x, width, r, points...) are none of these; their first letter tells.
    if (name[0] == '\0' || !std::strchr("cdfiopst", name[0])) return false;
    SvgAttributes& a = currentAttributes(p);
    if (std::strcmp(name, "style") == 0) {
        parseStyle(p, value);
    } else if (std::strcmp(name, "display") == 0) {
        // Nothing sets visible back to 1 below the root, so the children of a hidden group stay
        // hidden whatever they specify.
        if (std::strcmp(value, "none") == 0) a.visible = 0;
    } else if (std::strcmp(name, "fill") == 0) {
        if (std::strcmp(value, "none") == 0) {
            a.hasFill = 0;
        } else if (std::strncmp(value, "url(", 4) == 0) {
            // Just the id is noted, because the gradient may be defined further down.
            // resolveGradients looks it up after the whole text has been read.
            a.hasFill = 2;
            parseUrl(a.fillGradient, value);
        } else {
            a.hasFill = 1;
            a.fillColor = parseColor(value);
        }
    } else if (std::strcmp(name, "opacity") == 0) {
        a.opacity = clamp01(parseNumber(value));
    } else if (std::strcmp(name, "fill-opacity") == 0) {
        a.fillOpacity = clamp01(parseNumber(value));
    } else if (std::strcmp(name, "stroke") == 0) {
        if (std::strcmp(value, "none") == 0) {
            a.hasStroke = 0;
        } else if (std::strncmp(value, "url(", 4) == 0) {
            a.hasStroke = 2;
            parseUrl(a.strokeGradient, value);
        } else {
            a.hasStroke = 1;
            a.strokeColor = parseColor(value);
        }
    } else if (std::strcmp(name, "stroke-width") == 0) {
        a.strokeWidth = parseCoordinate(p, value, 0.0f, viewDiagonal(p));
    } else if (std::strcmp(name, "stroke-dasharray") == 0) {
        parseDashArray(p, value, a.strokeDashArray, a.strokeDashCount);
    } else if (std::strcmp(name, "stroke-dashoffset") == 0) {
        a.strokeDashOffset = parseCoordinate(p, value, 0.0f, viewDiagonal(p));
    } else if (std::strcmp(name, "stroke-opacity") == 0) {
        a.strokeOpacity = clamp01(parseNumber(value));
    } else if (std::strcmp(name, "stroke-linecap") == 0) {
        a.strokeLineCap = parseLineCap(value);
    } else if (std::strcmp(name, "stroke-linejoin") == 0) {
        a.strokeLineJoin = parseLineJoin(value);
    } else if (std::strcmp(name, "stroke-miterlimit") == 0) {
        const float limit = parseNumber(value);
        a.miterLimit = limit < 0.0f ? 0.0f : limit;
    } else if (std::strcmp(name, "fill-rule") == 0) {
        a.fillRule = std::strcmp(value, "evenodd") == 0 ? 1 : 0;
    } else if (std::strcmp(name, "font-size") == 0) {
        a.fontSize = parseCoordinate(p, value, 0.0f, viewDiagonal(p));
    } else if (std::strcmp(name, "transform") == 0) {
        float t[6];
        parseTransform(t, value);
        // Combines with the inherited transform instead of replacing it: the element's own
        // transform acts on a point first and the parent's after it.
        xformPremultiply(a.transform, t);
    } else if (std::strcmp(name, "stop-color") == 0) {
        a.stopColor = parseColor(value);
    } else if (std::strcmp(name, "stop-opacity") == 0) {
        a.stopOpacity = clamp01(parseNumber(value));
    } else if (std::strcmp(name, "offset") == 0) {
        // With a reference length of 1, "50%" and "0.5" both give 0.5.
        a.stopOffset = parseCoordinate(p, value, 0.0f, 1.0f);
    } else if (std::strcmp(name, "paint-order") == 0) {
        a.paintOrder = parsePaintOrder(value);
    } else if (std::strcmp(name, "id") == 0) {
        copyText(a.id, sizeof(a.id), value);
    } else if (std::strcmp(name, "class") == 0) {
        if (!p->applyingClassRules) applyClassRules(p, value);
        // Class rules may have changed the level; take it afresh.
        copyText(currentAttributes(p).className, sizeof(a.className), value);
    } else {
        return false;
    }
    return true;
}

// attr is the list built by handleTag: names and values in turn, ended by a null name. Attributes
// take effect in the order they have in the tag.
void parseAttributes(SvgParser* p, const char** attr) {
    for (int i = 0; attr[i]; i += 2)
        parseAttribute(p, attr[i], attr[i + 1]);
}

// ---------------------------------------------------------------------------------------------------
// Sub-paths and shapes

void resetPath(SvgParser* p) {
    // The allocation is kept for the next sub-path.
    p->pointCount = 0;
}

// Capacity doubles from 8 points, so long paths need few reallocations. Callers read coordinates
// out of the buffer and pass them by value, which matters because the buffer may move here.
void addPoint(SvgParser* p, float x, float y) {
    if (p->pointCount + 1 > p->pointCapacity) {
        const int capacity = p->pointCapacity ? p->pointCapacity * 2 : 8;
        auto* grown = static_cast<float*>(std::realloc(p->points, size_t(capacity) * 2 * sizeof(float)));
        // realloc leaves the old block intact when it fails, so the buffer stays valid and just
        // this point is lost. commitPath discards a sub-path whose point count no longer fits.
        if (!grown) return;
        p->points = grown;
        p->pointCapacity = capacity;
    }
    p->points[p->pointCount * 2] = x;
    p->points[p->pointCount * 2 + 1] = y;
    ++p->pointCount;
}

// Starts a sub-path in an empty buffer. Otherwise it moves the last point, so that several moves
// in a row leave one start point and no empty segments. A sub-path with segments must be committed
// first, or its end point would be shifted.
void moveTo(SvgParser* p, float x, float y) {
    if (p->pointCount > 0) {
        p->points[(p->pointCount - 1) * 2] = x;
        p->points[(p->pointCount - 1) * 2 + 1] = y;
        return;
    }
    addPoint(p, x, y);
}

// Sub-paths consist of cubic segments, so a line gets control points at one and two thirds of its
// length: from (0, 0) to (9, 3) these are (3, 1) and (6, 2). Without a start point the call does
// nothing.
void lineTo(SvgParser* p, float x, float y) {
    if (p->pointCount == 0) return;
    const float px = p->points[(p->pointCount - 1) * 2];
    const float py = p->points[(p->pointCount - 1) * 2 + 1];
    const float dx = x - px, dy = y - py;
    addPoint(p, px + dx / 3.0f, py + dy / 3.0f);
    addPoint(p, x - dx / 3.0f, y - dy / 3.0f);
    addPoint(p, x, y);
}

// Adds three points, which keeps the count at 1 + 3n, the form commitPath insists on. Like lineTo,
// it needs a moveTo before it.
void cubicTo(SvgParser* p, float cx1, float cy1, float cx2, float cy2, float x, float y) {
    if (p->pointCount == 0) return;
    addPoint(p, cx1, cy1);
    addPoint(p, cx2, cy2);
    addPoint(p, x, y);
}

// The Bernstein form of one coordinate: t = 0 gives p0 and t = 1 gives p3, while p1 and p2 merely
// pull the curve towards themselves.
double evalBezier(double t, double p0, double p1, double p2, double p3) {
    const double it = 1.0 - t;
    return it * it * it * p0 + 3.0 * it * it * t * p1 + 3.0 * it * t * t * p2 + t * t * t * p3;
}

// Exact bounds of one cubic segment (8 floats): end points plus the extremes where the derivative is 0.
void curveBounds(float* bounds, const float* curve) {
    const float* v0 = &curve[0];
    const float* v1 = &curve[2];
    const float* v2 = &curve[4];
    const float* v3 = &curve[6];
    bounds[0] = std::fmin(v0[0], v3[0]);
    bounds[1] = std::fmin(v0[1], v3[1]);
    bounds[2] = std::fmax(v0[0], v3[0]);
    bounds[3] = std::fmax(v0[1], v3[1]);
    constexpr double kEpsilon = 1e-12;
    for (int i = 0; i < 2; ++i) {
        // Coefficients of the derivative a * t^2 + b * t + c for one axis. Control points may lie
        // outside the curve, so they cannot serve as bounds. The values 0, 4, 4, 0 give a = 0, b =
        // -24, c = 12, so t = 0.5, and the extreme there is 3, not 4.
        const double a = -3.0 * v0[i] + 9.0 * v1[i] - 9.0 * v2[i] + 3.0 * v3[i];
        const double b = 6.0 * v0[i] - 12.0 * v1[i] + 6.0 * v2[i];
        const double c = 3.0 * v1[i] - 3.0 * v0[i];
        double roots[2];
        int count = 0;
        // With a = 0 the quadratic formula would divide by zero, so the linear equation is solved
        // instead. If b is 0 too, the derivative is constant and the end points already bound the
        // curve.
        if (std::fabs(a) < kEpsilon) {
            if (std::fabs(b) > kEpsilon) {
                const double t = -c / b;
                // A root outside 0..1 lies on the curve's extension and not on this segment; the
                // ends themselves are already included.
                if (t > kEpsilon && t < 1.0 - kEpsilon) roots[count++] = t;
            }
        } else {
            const double discriminant = b * b - 4.0 * c * a;
            // At a discriminant of 0 the derivative touches zero without changing sign, so there
            // is no extreme to add.
            if (discriminant > kEpsilon) {
                const double root = std::sqrt(discriminant);
                for (double t : {(-b + root) / (2.0 * a), (-b - root) / (2.0 * a)})
                    if (t > kEpsilon && t < 1.0 - kEpsilon) roots[count++] = t;
            }
        }
        for (int j = 0; j < count; ++j) {
            const float v = float(evalBezier(roots[j], v0[i], v1[i], v2[i], v3[i]));
            bounds[i] = std::fmin(bounds[i], v);
            bounds[2 + i] = std::fmax(bounds[2 + i], v);
        }
    }
}

// The first box replaces the zeroed bounds instead of being merged with them. Otherwise the origin
// would count as part of each drawing: a box from 5 to 8 would become 0 to 8.
void unionBounds(float* bounds, const float* other, bool first) {
    if (first) {
        std::memcpy(bounds, other, sizeof(float) * 4);
        return;
    }
    bounds[0] = std::fmin(bounds[0], other[0]);
    bounds[1] = std::fmin(bounds[1], other[1]);
    bounds[2] = std::fmax(bounds[2], other[2]);
    bounds[3] = std::fmax(bounds[3], other[3]);
}

// Commits the point buffer as a sub-path of the current element and empties the buffer.
void commitPath(SvgParser* p, bool closed) {
    // Fewer than four points contain no segment. The single point left by a move that nothing
    // followed ends here.
    if (p->pointCount < 4) {
        resetPath(p);
        return;
    }
    // Closing is an explicit segment back to the start, added even if the path already ends there.
    // The start point is passed by value, so it survives a reallocation inside lineTo.
    if (closed) lineTo(p, p->points[0], p->points[1]);
    // If growing the buffer failed part-way, the remaining points would play the wrong roles, with
    // ends read as controls. The sub-path is dropped as a whole instead.
    if ((p->pointCount - 1) % 3 != 0) {
        resetPath(p);
        return;
    }
    auto* path = static_cast<SvgPath*>(std::calloc(1, sizeof(SvgPath)));
    if (!path) {
        resetPath(p);
        return;
    }
    path->points = static_cast<float*>(std::malloc(size_t(p->pointCount) * 2 * sizeof(float)));
    if (!path->points) {
        std::free(path);
        resetPath(p);
        return;
    }
    path->pointCount = p->pointCount;
    path->closed = closed ? 1 : 0;
    // The transform is applied at this point and not in addPoint, so an element's attributes must
    // all have been read before its sub-paths are committed.
    const float* t = currentAttributes(p).transform;
    for (int i = 0; i < p->pointCount; ++i)
        xformPoint(path->points[i * 2], path->points[i * 2 + 1], p->points[i * 2], p->points[i * 2 + 1], t);
    // Neighbouring segments share a point, so the index moves by three while four points are read.
    // Bounds are taken from the transformed curve, because transforming a finished box under
    // rotation would give a larger one.
    for (int i = 0; i + 3 < path->pointCount; i += 3) {
        float segment[4];
        curveBounds(segment, &path->points[i * 2]);
        unionBounds(path->bounds, segment, i == 0);
    }
    path->next = p->paths;
    p->paths = path;
    resetPath(p);
}

SvgPaint makePaint(int8_t has, uint32_t color, float opacity) {
    SvgPaint paint;
    // The pointer is cleared first so that the whole union has a defined value before the colour
    // or nothing is stored in it.
    paint.gradient = nullptr;
    if (has == 0) {
        paint.kind = kSvgPaintNone;
    } else if (has == 1) {
        paint.kind = kSvgPaintColor;
        // The opacity must lie within 0..1, which clamp01 has ensured, or the shift would lose
        // bits. The product is truncated: 0.5 gives 127, an alpha of 0x7F.
        paint.color = color | (uint32_t(opacity * 255.0f) << 24);
    } else {
        // Gradients cannot be built before the whole text is read. resolvePaint later turns this
        // kind into a gradient or into no paint, so it does not outlive svgParse.
        paint.kind = kSvgPaintUndefined;
    }
    return paint;
}

// Accepts null and frees a whole list; next is read before its owner is freed.
void freePaths(SvgPath* path) {
    while (path) {
        SvgPath* next = path->next;
        std::free(path->points);
        std::free(path);
        path = next;
    }
}

// Combines the committed sub-paths with a snapshot of the current attributes and takes over
// ownership of the sub-path list. It must run before the element's level is popped. An element
// that committed nothing gets no shape.
void makeShape(SvgParser* p) {
    if (!p->paths) return;
    auto* shape = static_cast<SvgShape*>(std::calloc(1, sizeof(SvgShape)));
    if (!shape) {
        // Left in place, these sub-paths would be attached to the next element.
        freePaths(p->paths);
        p->paths = nullptr;
        return;
    }
    const SvgAttributes& a = currentAttributes(p);
    std::memcpy(shape->id, a.id, sizeof(shape->id));
    std::memcpy(shape->className, a.className, sizeof(shape->className));
    std::memcpy(shape->fillGradient, a.fillGradient, sizeof(shape->fillGradient));
    std::memcpy(shape->strokeGradient, a.strokeGradient, sizeof(shape->strokeGradient));
    std::memcpy(shape->transform, a.transform, sizeof(shape->transform));
    const float* t = a.transform;
    // Stroke width and dashes are single numbers, so the transform is reduced to the mean of its
    // two axis scales. "scale(2, 4)" gives (2 + 4) / 2 = 3, so a width of 1 becomes 3; a pure
    // rotation gives 1 and changes nothing.
    const float scale = (std::sqrt(t[0] * t[0] + t[2] * t[2]) + std::sqrt(t[1] * t[1] + t[3] * t[3])) / 2.0f;
    shape->strokeWidth = a.strokeWidth * scale;
    shape->strokeDashOffset = a.strokeDashOffset * scale;
    shape->strokeDashCount = int8_t(a.strokeDashCount);
    for (int i = 0; i < a.strokeDashCount; ++i)
        shape->strokeDashArray[i] = a.strokeDashArray[i] * scale;
    shape->strokeLineJoin = a.strokeLineJoin;
    shape->strokeLineCap = a.strokeLineCap;
    shape->miterLimit = a.miterLimit;
    shape->fillRule = a.fillRule;
    shape->opacity = a.opacity;
    shape->paintOrder = a.paintOrder;
    shape->paths = p->paths;
    p->paths = nullptr;
    bool first = true;
    for (SvgPath* path = shape->paths; path; path = path->next, first = false)
        unionBounds(shape->bounds, path->bounds, first);
    shape->fill = makePaint(a.hasFill, a.fillColor, a.fillOpacity);
    shape->stroke = makePaint(a.hasStroke, a.strokeColor, a.strokeOpacity);
    // A hidden shape stays in the list with the flag clear, and its bounds still count when
    // scaleToViewBox has to derive the view from the drawing.
    shape->flags = a.visible ? kSvgShapeVisible : 0;
    if (p->tail)
        p->tail->next = shape;
    else
        p->image->shapes = shape;
    p->tail = shape;
}

// ---------------------------------------------------------------------------------------------------
// Path data

float vectorRatio(float ux, float uy, float vx, float vy) {
    // The cosine of the angle between two vectors. A vector of length zero gives 0 / 0, and arcTo
    // catches the resulting NaN with its test for finite angles.
    return (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
}

// The signed angle from u to v within -pi..pi, the sign taken from the cross product. From (1, 0)
// to (0, 1) the cosine is 0 and the cross product positive, so the answer is pi / 2.
float vectorAngle(float ux, float uy, float vx, float vy) {
    float r = vectorRatio(ux, uy, vx, vy);
    // Rounding can push the cosine slightly past 1, where acos would answer NaN.
    r = r < -1.0f ? -1.0f : (r > 1.0f ? 1.0f : r);
    return (ux * vy < uy * vx ? -1.0f : 1.0f) * std::acos(r);
}

// An elliptical arc as cubic segments of at most a quarter turn each, from the centre form of the
// end-point parameters.
void arcTo(SvgParser* p, float& cpx, float& cpy, const float* args, bool relative) {
    // args holds the two radii, the rotation in degrees, the large-arc flag, the sweep flag and
    // the end point, in the order of the path syntax.
    float rx = std::fabs(args[0]);
    float ry = std::fabs(args[1]);
    const float rotation = args[2] * 0.017453294f;
    const bool largeArc = std::fabs(args[3]) > 1e-6f;
    const bool sweep = std::fabs(args[4]) > 1e-6f;
    const float x1 = cpx, y1 = cpy;
    const float x2 = relative ? cpx + args[5] : args[5];
    const float y2 = relative ? cpy + args[6] : args[6];

    float dx = x1 - x2, dy = y1 - y2;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // The formulas below divide by the radii and need a chord with a direction, so these cases
    // become a straight line. The current point still moves to the end.
    if (distance < 1e-6f || rx < 1e-6f || ry < 1e-6f) {
        lineTo(p, x2, y2);
        cpx = x2;
        cpy = y2;
        return;
    }
    const float sinr = std::sin(rotation), cosr = std::cos(rotation);
    // Half the chord, turned into the axes of the ellipse. There the ellipse is not rotated, which
    // makes its centre easy to solve for.
    const float x1p = cosr * dx / 2.0f + sinr * dy / 2.0f;
    const float y1p = -sinr * dx / 2.0f + cosr * dy / 2.0f;
    float d = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // The radii are too short to reach both points, so they grow by the same factor until the
    // ellipse just fits. Radii of 5 over a chord of 20 give d = (10 / 5)^2 = 4 and a factor of 2,
    // so both become 10.
    if (d > 1.0f) {
        d = std::sqrt(d);
        rx *= d;
        ry *= d;
    }
    float s = 0.0f;
    float sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const float sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // For radii that were just enlarged, the exact result is 0, and rounding may leave it slightly
    // negative; its square root would be NaN.
    if (sa < 0.0f) sa = 0.0f;
    if (sb > 0.0f) s = std::sqrt(sa / sb);
    // Two ellipses of this size pass through both points, with centres on opposite sides of the
    // chord. The two flags together choose one, and equal flags mean the negative side.
    if (largeArc == sweep) s = -s;
    const float cxp = s * rx * y1p / ry;
    const float cyp = s * -ry * x1p / rx;
    // Turned back into the path's axes and moved to the middle of the chord.
    const float cx = (x1 + x2) / 2.0f + cosr * cxp - sinr * cyp;
    const float cy = (y1 + y2) / 2.0f + sinr * cxp + cosr * cyp;

    // Directions from the centre to the start and end point, with the ellipse scaled to a unit
    // circle so that angles between them are true curve parameters.
    const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const float startAngle = vectorAngle(1.0f, 0.0f, ux, uy);
    float sweepAngle = vectorAngle(ux, uy, vx, vy);
    // vectorAngle answers the short way round, but the sweep flag fixes the direction. A wrong
    // sign is corrected by a full turn: with sweep set, -90 degrees becomes 270.
    if (!sweep && sweepAngle > 0.0f)
        sweepAngle -= 2.0f * kPi;
    else if (sweep && sweepAngle < 0.0f)
        sweepAngle += 2.0f * kPi;

    // Radii or end points beyond float range overflow the centre form; such an arc is drawn as the
    // straight line a degenerate one is.
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(startAngle) || !std::isfinite(sweepAngle)) {
        lineTo(p, x2, y2);
        cpx = x2;
        cpy = y2;
        return;
    }
    // Turns by the ellipse's rotation and then moves to the centre, taking points of the unrotated
    // ellipse to their place in the path.
    const float t[6] = {cosr, sinr, -sinr, cosr, cx, cy};
    // 0.63661975 is 2 / pi, so this counts quarter turns plus one. 100 degrees give 1.11 + 1,
    // truncated to 2 segments of 50 degrees. The result is at least 1, which keeps the divisions
    // below defined.
    const int divisions = int(std::fabs(sweepAngle) * 0.63661975f + 1.0f);
    float half = sweepAngle / float(divisions) / 2.0f;
    // The control distance per unit radius is 4/3 * (1 - cos h) / sin h, with h half a segment's
    // angle. Near zero that fraction loses its precision, so its limit h / 2 is used. For a
    // quarter turn, h is 45 degrees and the result is 4/3 * 0.41421 = 0.55228, the value of
    // kCircleKappa.
    if (half < 1e-3f && half > -1e-3f)
        half *= 0.5f;
    else
        half = (1.0f - std::cos(half)) / std::sin(half);
    float kappa = std::fabs(4.0f / 3.0f * half);
    // The tangents below point towards growing angles, so an arc that runs backwards needs them
    // reversed.
    if (sweepAngle < 0.0f) kappa = -kappa;

    float px = 0, py = 0, ptx = 0, pty = 0;
    // Visits one point more than there are segments. The first round just records the start and
    // its tangent, because a segment needs the tangents at both of its ends.
    for (int i = 0; i <= divisions; ++i) {
        const float a = startAngle + sweepAngle * (float(i) / float(divisions));
        const float ca = std::cos(a), sa2 = std::sin(a);
        float x, y, tx, ty;
        xformPoint(x, y, ca * rx, sa2 * ry, t);
        xformVector(tx, ty, -sa2 * rx * kappa, ca * ry * kappa, t);
        if (i > 0) cubicTo(p, px + ptx, py + pty, x - tx, y - ty, x, y);
        px = x;
        py = y;
        ptx = tx;
        pty = ty;
    }
    // Takes the end point as given and not as computed from the angles, so rounding does not carry
    // over into the relative commands that follow.
    cpx = x2;
    cpy = y2;
}

// How many numbers complete one command. parsePathData runs the command each time this many have
// arrived, which is how "L 1 1 2 2" draws two lines from one letter. -1 marks a character that is
// no command.
int argumentsOf(char command) {
    switch (command) {
    case 'v':
    case 'V':
    case 'h':
    case 'H':
        return 1;
    case 'm':
    case 'M':
    case 'l':
    case 'L':
    case 't':
    case 'T':
        return 2;
    case 'q':
    case 'Q':
    case 's':
    case 'S':
        return 4;
    case 'c':
    case 'C':
        return 6;
    case 'a':
    case 'A':
        return 7;
    case 'z':
    case 'Z':
        return 0;
    default:
        return -1;
    }
}

// The next item of path or point data: a number token or one character. The two arc flags may be
// written together ("01"), so there '0' and '1' are items of their own.
const char* nextPathItem(const char* s, char* it, char command, int argsRead) {
    // An item that stays empty tells the caller that the data has ended.
    it[0] = '\0';
    while (*s && (isSpace(*s) || *s == ','))
        ++s;
    if (!*s) return s;
    // In "a5 5 0 01 10 0" the flags are 0 and 1 and the end point is (10, 0). Read as an ordinary
    // number, "01" would be a single 1 and each later argument would move up by one place.
    if ((command == 'A' || command == 'a') && (argsRead == 3 || argsRead == 4) && (*s == '0' || *s == '1')) {
        it[0] = *s++;
        it[1] = '\0';
        return s;
    }
    if (isNumberStart(*s)) return readNumberToken(s, it, 64);
    it[0] = *s++;
    it[1] = '\0';
    return s;
}

// Kept apart from the point buffer because the position must survive commitPath, which empties
// that buffer. The control point serves the S and T commands, which reflect it.
struct PathCursor {
    float cpx = 0, cpy = 0;   // current point
    float cpx2 = 0, cpy2 = 0; // last control point
};

// Converts a quadratic curve exactly by placing each cubic control two thirds of the way from an
// end point to the quadratic one. From 0 over 3 to 6, the controls are 2 and 4. The quadratic
// control is what gets remembered, since that is the point a following T reflects.
void quadTo(SvgParser* p, PathCursor& c, float qx, float qy, float x, float y) {
    const float x0 = c.cpx, y0 = c.cpy;
    cubicTo(p, x0 + 0.6666667f * (qx - x0), y0 + 0.6666667f * (qy - y0), x + 0.6666667f * (qx - x),
            y + 0.6666667f * (qy - y), x, y);
    c.cpx2 = qx;
    c.cpy2 = qy;
    c.cpx = x;
    c.cpy = y;
}

// Runs one command whose arguments are complete. Lower-case letters are relative to the current
// point; ox and oy are taken before anything is updated, so all the pairs of one command share the
// same origin. Curves set their own last control point and return, while the others break to the
// reset at the end.
void runCommand(SvgParser* p, PathCursor& c, char command, float* a) {
    const bool rel = command >= 'a' && command <= 'z';
    const float ox = rel ? c.cpx : 0.0f, oy = rel ? c.cpy : 0.0f;
    switch (command) {
    case 'm':
    case 'M':
        c.cpx = ox + a[0];
        c.cpy = oy + a[1];
        moveTo(p, c.cpx, c.cpy);
        break;
    case 'l':
    case 'L':
        c.cpx = ox + a[0];
        c.cpy = oy + a[1];
        lineTo(p, c.cpx, c.cpy);
        break;
    case 'h':
    case 'H':
        c.cpx = ox + a[0];
        lineTo(p, c.cpx, c.cpy);
        break;
    case 'v':
    case 'V':
        c.cpy = oy + a[0];
        lineTo(p, c.cpx, c.cpy);
        break;
    case 'c':
    case 'C':
        cubicTo(p, ox + a[0], oy + a[1], ox + a[2], oy + a[3], ox + a[4], oy + a[5]);
        c.cpx2 = ox + a[2];
        c.cpy2 = oy + a[3];
        c.cpx = ox + a[4];
        c.cpy = oy + a[5];
        return;
    case 's':
    case 'S':
        // Mirrors the last control point at the current point, so the curve goes on in the same
        // direction: with the current point at 10 and the control at 8, the new control is 12.
        cubicTo(p, 2 * c.cpx - c.cpx2, 2 * c.cpy - c.cpy2, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
        c.cpx2 = ox + a[0];
        c.cpy2 = oy + a[1];
        c.cpx = ox + a[2];
        c.cpy = oy + a[3];
        return;
    case 'q':
    case 'Q':
        quadTo(p, c, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
        return;
    case 't':
    case 'T':
        quadTo(p, c, 2 * c.cpx - c.cpx2, 2 * c.cpy - c.cpy2, ox + a[0], oy + a[1]);
        return;
    case 'a':
    case 'A':
        arcTo(p, c.cpx, c.cpy, a, rel);
        break;
    default:
        return;
    }
    // After a move, line or arc there is no control point to reflect. Setting it to the current
    // point makes the reflection in S or T land on the current point itself.
    c.cpx2 = c.cpx;
    c.cpy2 = c.cpy;
}

// A small state machine: a letter selects the command, and numbers collect until it has enough to
// run. The letter stays in force, so further groups of numbers repeat it.
void parsePathData(SvgParser* p, const char* s) {
    PathCursor c;
    char item[64];
    float args[10];
    char command = 0;
    int argCount = 0;
    int required = 0;
    bool moved = false;
    resetPath(p);
    while (*s) {
        s = nextPathItem(s, item, command, argCount);
        if (!item[0]) break;
        // While no command is in force, a number falls through to the letter handling below, which
        // does not recognise it and leaves the command at 0.
        if (command != 0 && isNumberStart(item[0])) {
            if (argCount < 10) args[argCount++] = numberValue(item);
            if (argCount >= required) {
                runCommand(p, c, command, args);
                if (command == 'M' || command == 'm') {
                    moved = true;
                    // Further pairs after a move are lines: "M0 0 10 0" draws a line to (10, 0).
                    // Without the switch each pair would just move the start point.
                    command = command == 'm' ? 'l' : 'L';
                    required = 2;
                }
                argCount = 0;
            }
            continue;
        }
        const char letter = item[0];
        argCount = 0;
        if (letter == 'M' || letter == 'm') {
            // A new move ends the sub-path before it, which stays open.
            commitPath(p, false);
        } else if (!moved) {
            command = 0; // nothing draws before the first move
            continue;
        }
        if (letter == 'Z' || letter == 'z') {
            if (p->pointCount > 0) {
                // Closing puts the current point back at the start of the sub-path, so relative
                // commands continue from there. It is read here because commitPath empties the
                // buffer.
                c.cpx = c.cpx2 = p->points[0];
                c.cpy = c.cpy2 = p->points[1];
                commitPath(p, true);
            }
            resetPath(p);
            // Drawing may go on after a close without a new move, so the start becomes the first
            // point of another sub-path. If nothing follows, commitPath drops the lone point.
            moveTo(p, c.cpx, c.cpy);
        }
        command = letter;
        required = argumentsOf(command);
        if (required < 0) {
            command = 0;
            required = 0;
        }
    }
    // The last sub-path has no later command that would commit it.
    commitPath(p, false);
}

// The path data is put aside until the loop has ended, because a transform may come after it in
// the tag and commitPath needs the final one.
void parsePath(SvgParser* p, const char** attr) {
    const char* data = nullptr;
    for (int i = 0; attr[i]; i += 2) {
        if (std::strcmp(attr[i], "d") == 0)
            data = attr[i + 1];
        else
            parseAttribute(p, attr[i], attr[i + 1]);
    }
    if (data) parsePathData(p, data);
    makeShape(p);
}

// ---------------------------------------------------------------------------------------------------
// Basic shapes

void parseRect(SvgParser* p, const char** attr) {
    // The radii start at -1 to tell "not given" from 0. Real values pass through fabs and cannot
    // be negative.
    float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (parseAttribute(p, name, value)) continue;
        if (std::strcmp(name, "x") == 0)
            x = parseCoordinate(p, value, 0.0f, p->viewWidth);
        else if (std::strcmp(name, "y") == 0)
            y = parseCoordinate(p, value, 0.0f, p->viewHeight);
        else if (std::strcmp(name, "width") == 0)
            w = parseCoordinate(p, value, 0.0f, p->viewWidth);
        else if (std::strcmp(name, "height") == 0)
            h = parseCoordinate(p, value, 0.0f, p->viewHeight);
        else if (std::strcmp(name, "rx") == 0)
            rx = std::fabs(parseCoordinate(p, value, 0.0f, p->viewWidth));
        else if (std::strcmp(name, "ry") == 0)
            ry = std::fabs(parseCoordinate(p, value, 0.0f, p->viewHeight));
    }
    // A radius given for one axis also serves the other; if neither was given, both end at 0 and
    // the corners are square.
    if (rx < 0.0f && ry > 0.0f) rx = ry;
    if (ry < 0.0f && rx > 0.0f) ry = rx;
    if (rx < 0.0f) rx = 0.0f;
    if (ry < 0.0f) ry = 0.0f;
    // Half a side is the most two corners can take without overlapping: a width of 10 with rx 8
    // gives 5, where the curves meet.
    if (rx > w / 2.0f) rx = w / 2.0f;
    if (ry > h / 2.0f) ry = h / 2.0f;
    if (w == 0.0f || h == 0.0f) return;
    resetPath(p);
    if (rx < 0.00001f || ry < 0.0001f) {
        moveTo(p, x, y);
        lineTo(p, x + w, y);
        lineTo(p, x + w, y + h);
        lineTo(p, x, y + h);
    } else {
        // Goes clockwise on screen from the end of the top left corner, a line and a quarter
        // ellipse in turn. kx and ky are control distances measured from the corner point, hence
        // kCornerKappa and not kCircleKappa.
        const float kx = rx * kCornerKappa, ky = ry * kCornerKappa;
        moveTo(p, x + rx, y);
        lineTo(p, x + w - rx, y);
        cubicTo(p, x + w - kx, y, x + w, y + ky, x + w, y + ry);
        lineTo(p, x + w, y + h - ry);
        cubicTo(p, x + w, y + h - ky, x + w - kx, y + h, x + w - rx, y + h);
        lineTo(p, x + rx, y + h);
        cubicTo(p, x + kx, y + h, x, y + h - ky, x, y + h - ry);
        lineTo(p, x, y + ry);
        cubicTo(p, x, y + ky, x + kx, y, x + rx, y);
    }
    commitPath(p, true);
    makeShape(p);
}

// Four quarter curves, starting at the right-hand point and going by way of the bottom, left and
// top. For a radius of 10 each control point lies 5.52 from its end point along the tangent. Both
// radii must be positive, which the callers check.
void addEllipse(SvgParser* p, float cx, float cy, float rx, float ry) {
    const float kx = rx * kCircleKappa, ky = ry * kCircleKappa;
    resetPath(p);
    moveTo(p, cx + rx, cy);
    cubicTo(p, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicTo(p, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicTo(p, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicTo(p, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    commitPath(p, true);
    makeShape(p);
}

void parseCircle(SvgParser* p, const char** attr) {
    float cx = 0, cy = 0, r = 0;
    for (int i = 0; attr[i]; i += 2) {
        if (parseAttribute(p, attr[i], attr[i + 1])) continue;
        if (std::strcmp(attr[i], "cx") == 0)
            cx = parseCoordinate(p, attr[i + 1], 0.0f, p->viewWidth);
        else if (std::strcmp(attr[i], "cy") == 0)
            cy = parseCoordinate(p, attr[i + 1], 0.0f, p->viewHeight);
        else if (std::strcmp(attr[i], "r") == 0)
            r = std::fabs(parseCoordinate(p, attr[i + 1], 0.0f, viewDiagonal(p)));
    }
    // A missing radius stays 0 and so draws nothing.
    if (r > 0.0f) addEllipse(p, cx, cy, r, r);
}

void parseEllipse(SvgParser* p, const char** attr) {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    for (int i = 0; attr[i]; i += 2) {
        if (parseAttribute(p, attr[i], attr[i + 1])) continue;
        if (std::strcmp(attr[i], "cx") == 0)
            cx = parseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        else if (std::strcmp(attr[i], "cy") == 0)
            cy = parseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
        else if (std::strcmp(attr[i], "rx") == 0)
            rx = std::fabs(parseCoordinate(p, attr[i + 1], 0.0f, p->viewWidth));
        else if (std::strcmp(attr[i], "ry") == 0)
            ry = std::fabs(parseCoordinate(p, attr[i + 1], 0.0f, p->viewHeight));
    }
    if (rx > 0.0f && ry > 0.0f) addEllipse(p, cx, cy, rx, ry);
}

void parseLine(SvgParser* p, const char** attr) {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; attr[i]; i += 2) {
        if (parseAttribute(p, attr[i], attr[i + 1])) continue;
        if (std::strcmp(attr[i], "x1") == 0)
            x1 = parseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        else if (std::strcmp(attr[i], "y1") == 0)
            y1 = parseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
        else if (std::strcmp(attr[i], "x2") == 0)
            x2 = parseCoordinate(p, attr[i + 1], p->viewMinX, p->viewWidth);
        else if (std::strcmp(attr[i], "y2") == 0)
            y2 = parseCoordinate(p, attr[i + 1], p->viewMinY, p->viewHeight);
    }
    // Any attribute may still change the transform, so the points are built after the loop. Two
    // equal end points still make four points and therefore a shape.
    resetPath(p);
    moveTo(p, x1, y1);
    lineTo(p, x2, y2);
    commitPath(p, false);
    makeShape(p);
}

// Serves polyline and polygon, which differ in whether the sub-path is closed. Points enter the
// buffer while attributes are still being read; that is fine because the transform is applied in
// commitPath, after the loop.
void parsePoly(SvgParser* p, const char** attr, bool closed) {
    resetPath(p);
    for (int i = 0; attr[i]; i += 2) {
        if (parseAttribute(p, attr[i], attr[i + 1]) || std::strcmp(attr[i], "points") != 0) continue;
        const char* s = attr[i + 1];
        char item[64];
        float args[2];
        int count = 0;
        int points = 0;
        while (*s) {
            // Command 0 switches off the rule for arc flags, so a number that begins with 0 or 1
            // is read whole.
            s = nextPathItem(s, item, 0, 0);
            if (!item[0]) break;
            args[count++] = numberValue(item);
            // Waits for the second half of a pair; a single coordinate left at the end is ignored.
            if (count < 2) continue;
            if (points++ == 0)
                moveTo(p, args[0], args[1]);
            else
                lineTo(p, args[0], args[1]);
            count = 0;
        }
    }
    commitPath(p, closed);
    makeShape(p);
}

// ---------------------------------------------------------------------------------------------------
// The root element, gradients and style rules

void parseSvgElement(SvgParser* p, const char** attr) {
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (parseAttribute(p, name, value)) continue;
        if (std::strcmp(name, "width") == 0) {
            // There is no outer size to refer to, so a percentage becomes 0, which scaleToViewBox
            // takes as "not given". A document with width "100%" thus gets the width of its view
            // box.
            p->image->width = parseCoordinate(p, value, 0.0f, 0.0f);
        } else if (std::strcmp(name, "height") == 0) {
            p->image->height = parseCoordinate(p, value, 0.0f, 0.0f);
        } else if (std::strcmp(name, "viewBox") == 0) {
            const char* s = value;
            float box[4];
            char token[64];
            for (float& v : box) {
                while (*s && (isSpace(*s) || *s == '%' || *s == ','))
                    ++s;
                if (!*s) return; // an incomplete view box ends the element's attributes
                s = readNumberToken(s, token, sizeof(token));
                v = numberValue(token);
            }
            // Stored after all four numbers have been read, so a box that breaks off leaves the
            // earlier values untouched.
            p->viewMinX = box[0];
            p->viewMinY = box[1];
            p->viewWidth = box[2];
            p->viewHeight = box[3];
        } else if (std::strcmp(name, "preserveAspectRatio") == 0) {
            if (std::strstr(value, "none")) {
                p->alignKind = 0;
                continue;
            }
            if (std::strstr(value, "xMin"))
                p->alignX = 0;
            else if (std::strstr(value, "xMid"))
                p->alignX = 1;
            else if (std::strstr(value, "xMax"))
                p->alignX = 2;
            // The y keywords are spelt with a capital Y after the x keyword ("xMidYMid").
            if (std::strstr(value, "YMin") || std::strstr(value, "yMin"))
                p->alignY = 0;
            else if (std::strstr(value, "YMid") || std::strstr(value, "yMid"))
                p->alignY = 1;
            else if (std::strstr(value, "YMax") || std::strstr(value, "yMax"))
                p->alignY = 2;
            p->alignKind = std::strstr(value, "slice") ? 2 : 1;
        }
    }
}

void parseGradient(SvgParser* p, const char** attr, int8_t kind) {
    auto* g = static_cast<SvgGradientData*>(std::calloc(1, sizeof(SvgGradientData)));
    if (!g) return;
    g->kind = kind;
    g->units = kObjectSpace;
    // Defaults for attributes that are absent: a linear gradient runs from left to right across
    // the box, and a radial one sits in the middle with half the box as its radius.
    g->x1 = {0.0f, kUnitPercent};
    g->y1 = {0.0f, kUnitPercent};
    g->x2 = {100.0f, kUnitPercent};
    g->y2 = {0.0f, kUnitPercent};
    g->cx = {50.0f, kUnitPercent};
    g->cy = {50.0f, kUnitPercent};
    g->r = {50.0f, kUnitPercent};
    g->fx = {0.0f, kUnitUser};
    g->fy = {0.0f, kUnitUser};
    svgTransformIdentity(g->transform);
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        // Taken before parseAttribute sees it. That function would store the id in the current
        // level, and the shapes that follow would inherit it as their own.
        if (std::strcmp(name, "id") == 0) {
            copyText(g->id, sizeof(g->id), value);
            continue;
        }
        if (parseAttribute(p, name, value)) continue;
        const bool linear = kind == kSvgPaintLinear;
        if (std::strcmp(name, "gradientUnits") == 0) {
            g->units = std::strcmp(value, "objectBoundingBox") == 0 ? kObjectSpace : kUserSpace;
        } else if (std::strcmp(name, "gradientTransform") == 0) {
            parseTransform(g->transform, value);
        } else if (!linear && std::strcmp(name, "cx") == 0) {
            g->cx = parseCoordinateRaw(value);
        } else if (!linear && std::strcmp(name, "cy") == 0) {
            g->cy = parseCoordinateRaw(value);
        } else if (!linear && std::strcmp(name, "r") == 0) {
            g->r = parseCoordinateRaw(value);
        } else if (!linear && std::strcmp(name, "fx") == 0) {
            g->fx = parseCoordinateRaw(value);
        } else if (!linear && std::strcmp(name, "fy") == 0) {
            g->fy = parseCoordinateRaw(value);
        } else if (linear && std::strcmp(name, "x1") == 0) {
            g->x1 = parseCoordinateRaw(value);
        } else if (linear && std::strcmp(name, "y1") == 0) {
            g->y1 = parseCoordinateRaw(value);
        } else if (linear && std::strcmp(name, "x2") == 0) {
            g->x2 = parseCoordinateRaw(value);
        } else if (linear && std::strcmp(name, "y2") == 0) {
            g->y2 = parseCoordinateRaw(value);
        } else if (std::strcmp(name, "spreadMethod") == 0) {
            if (std::strcmp(value, "pad") == 0)
                g->spread = 0;
            else if (std::strcmp(value, "reflect") == 0)
                g->spread = 1;
            else if (std::strcmp(value, "repeat") == 0)
                g->spread = 2;
        } else if (std::strcmp(name, "xlink:href") == 0 && value[0]) {
            // Skips the '#' in front of the id. The test for an empty value above keeps value + 1
            // inside the string.
            copyText(g->reference, 63, value + 1);
        }
    }
    // Being at the head of the list also makes this the gradient that receives the stop elements
    // that follow.
    g->next = p->gradients;
    p->gradients = g;
}

void parseGradientStop(SvgParser* p, const char** attr) {
    SvgAttributes& a = currentAttributes(p);
    // No level is pushed for a stop, so the values of the previous stop are still in place and
    // must be cleared before this one is read.
    a.stopColor = 0;
    a.stopOpacity = 1.0f;
    a.stopOffset = 0.0f;
    parseAttributes(p, attr);
    // Stops carry no reference to their parent; they go to the gradient opened most recently. A
    // stop without any gradient before it is ignored.
    SvgGradientData* g = p->gradients;
    if (!g) return;
    // The first stop works through the same call, since realloc on a null pointer allocates. After
    // a failure the old array and its count remain valid.
    auto* grown = static_cast<SvgGradientStop*>(
        std::realloc(g->stops, sizeof(SvgGradientStop) * size_t(g->stopCount + 1)));
    if (!grown) return;
    g->stops = grown;
    const SvgAttributes& now = currentAttributes(p);
    const SvgGradientStop stop{now.stopColor | (uint32_t(now.stopOpacity * 255.0f) << 24), now.stopOffset};
    int at = 0;
    // Keeps the stops sorted by offset and puts a new one behind its equals, so two stops at 0.5
    // keep their document order and form a hard edge. With 0 and 1 present, 0.5 gets index 1 and
    // the stop at 1 moves up.
    while (at < g->stopCount && g->stops[at].offset <= stop.offset)
        ++at;
    std::memmove(&g->stops[at + 1], &g->stops[at], sizeof(SvgGradientStop) * size_t(g->stopCount - at));
    g->stops[at] = stop;
    ++g->stopCount;
}

// Copies n characters from the middle of a longer text and adds a terminator. The caller owns the
// result and releases it with free.
char* duplicate(const char* s, size_t n) {
    auto* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}

// Class rules of a <style> element: selector lists followed by declaration blocks. Only class
// selectors are kept; everything else is ignored.
void parseStyleContent(SvgParser* p, const char* s) {
    struct Name {
        const char* start;
        size_t length;
    };
    while (*s) {
        // ".a, .b { fill: red }" fills two entries, both pointing into the text, and the block
        // after them is copied once for each. The names are not terminated, hence the stored
        // lengths.
        Name names[32];
        int count = 0;
        for (;;) {
            while (*s && (isSpace(*s) || *s == ','))
                ++s;
            if (!*s || *s == '{') break;
            const char* start = s;
            while (*s && !isSpace(*s) && *s != ',' && *s != '{')
                ++s;
            // The dot is dropped from the stored name, as class attributes are written without it.
            // Selectors that start differently, a lone dot and names after the 32nd are passed
            // over.
            if (start[0] == '.' && s - start > 1 && count < 32)
                names[count++] = {start + 1, size_t(s - start - 1)};
        }
        // The text ended before a block began, so there is nothing these names could refer to.
        if (!*s) return;
        ++s; // '{'
        const char* declarations = s;
        while (*s && *s != '}')
            ++s;
        const size_t length = size_t(s - declarations);
        for (int i = 0; i < count; ++i) {
            auto* rule = static_cast<SvgClassRule*>(std::calloc(1, sizeof(SvgClassRule)));
            if (!rule) continue;
            rule->name = duplicate(names[i].start, names[i].length);
            rule->declarations = duplicate(declarations, length);
            // A rule needs both copies, since applyClassRules reads them without a test. free
            // accepts null, so it does not matter which of the two is missing.
            if (!rule->name || !rule->declarations) {
                std::free(rule->name);
                std::free(rule->declarations);
                std::free(rule);
                continue;
            }
            rule->next = p->rules;
            p->rules = rule;
        }
        // Steps over the '}' but not over the terminator. A block left open at the end still
        // counts, with all the text up to there.
        if (*s) ++s;
    }
}

// ---------------------------------------------------------------------------------------------------
// Tokenizer and element handlers

bool isShapeElement(const char* name) {
    // These names must agree with those in buildShape: startElement sends an element there, with a
    // level pushed for it, after a match here.
    static const char* const shapes[] = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
    for (const char* s : shapes)
        if (std::strcmp(name, s) == 0) return true;
    return false;
}

void buildShape(SvgParser* p, const char* name, const char** attr) {
    if (std::strcmp(name, "path") == 0)
        parsePath(p, attr);
    else if (std::strcmp(name, "rect") == 0)
        parseRect(p, attr);
    else if (std::strcmp(name, "circle") == 0)
        parseCircle(p, attr);
    else if (std::strcmp(name, "ellipse") == 0)
        parseEllipse(p, attr);
    else if (std::strcmp(name, "line") == 0)
        parseLine(p, attr);
    else if (std::strcmp(name, "polyline") == 0)
        parsePoly(p, attr, false);
    else if (std::strcmp(name, "polygon") == 0)
        parsePoly(p, attr, true);
}

// Gradient definitions, their stops and style elements are read inside and outside <defs>.
bool startDefinition(SvgParser* p, const char* name, const char** attr) {
    // True tells startElement that the element is dealt with. Definitions push no level, so their
    // end tags have nothing to pop.
    if (std::strcmp(name, "linearGradient") == 0)
        parseGradient(p, attr, kSvgPaintLinear);
    else if (std::strcmp(name, "radialGradient") == 0)
        parseGradient(p, attr, kSvgPaintRadial);
    else if (std::strcmp(name, "stop") == 0)
        parseGradientStop(p, attr);
    else if (std::strcmp(name, "style") == 0)
        p->insideStyle = true;
    else
        return false;
    return true;
}

// Definitions are tried before the insideDefs test, so gradients inside defs are read while groups
// and shapes there are skipped. A group keeps its level until its end tag. A shape pushes and pops
// at once, so its attributes do not reach its siblings and endElement need not know it.
void startElement(SvgParser* p, const char* name, const char** attr) {
    if (startDefinition(p, name, attr) || p->insideDefs) return;
    if (std::strcmp(name, "g") == 0) {
        pushAttributes(p);
        parseAttributes(p, attr);
    } else if (isShapeElement(name)) {
        pushAttributes(p);
        buildShape(p, name, attr);
        popAttributes(p);
    } else if (std::strcmp(name, "defs") == 0) {
        p->insideDefs = true;
    } else if (std::strcmp(name, "svg") == 0) {
        // Pushes no level, so a fill or stroke on the root element goes into level 0 and becomes
        // the default for the document.
        parseSvgElement(p, attr);
    }
}

void endElement(SvgParser* p, const char* name) {
    if (std::strcmp(name, "g") == 0) {
        // startElement does not push for a group inside defs, so popping for one would take away a
        // level of an outer group.
        if (!p->insideDefs) popAttributes(p);
    } else if (std::strcmp(name, "defs") == 0) {
        p->insideDefs = false;
    } else if (std::strcmp(name, "style") == 0) {
        p->insideStyle = false;
    }
}

// Text is of use inside a style element and dropped elsewhere, which is why the words of text
// elements leave no trace.
void handleContent(SvgParser* p, char* s) {
    while (isSpace(*s))
        ++s;
    if (*s && p->insideStyle) parseStyleContent(p, s);
}

// s is the text between the angle brackets. It is split in place by writing NULs after names and
// values, so the pointers collected in attr stay valid as long as the text itself.
void handleTag(SvgParser* p, char* s) {
    while (isSpace(*s))
        ++s;
    bool endTag = false;
    if (*s == '/') {
        ++s;
        endTag = true;
    }
    // Empty tags, XML declarations, comments and document types all end here.
    if (!*s || *s == '?' || *s == '!') return;
    const char* name = s;
    while (*s && !isSpace(*s))
        ++s;
    if (*s) *s++ = '\0';
    const char* attr[kMaxAttributePairs * 2 + 2];
    int n = 0;
    bool selfClosing = false;
    while (!endTag && *s && n < kMaxAttributePairs * 2) {
        while (*s && isSpace(*s))
            ++s;
        if (!*s) break;
        // A slash where an attribute name is expected marks an element that closes itself.
        if (*s == '/') {
            selfClosing = true;
            break;
        }
        const char* attrName = s;
        while (*s && !isSpace(*s) && *s != '=')
            ++s;
        if (*s) *s++ = '\0';
        // Skips the equals sign and any blanks up to the opening quote, single or double. If no
        // quote follows, the name has no value and the reading of attributes ends.
        while (*s && *s != '"' && *s != '\'')
            ++s;
        if (!*s) break;
        const char quote = *s++;
        const char* value = s;
        // The value runs to the same kind of quote that opened it, so the other kind may appear
        // inside.
        while (*s && *s != quote)
            ++s;
        if (*s) *s++ = '\0';
        attr[n++] = attrName;
        attr[n++] = value;
    }
    attr[n] = nullptr;
    // n is at most 254, so the two nulls fit into entries 254 and 255.
    attr[n + 1] = nullptr;
    if (!endTag) startElement(p, name, attr);
    // "<g/>" causes both calls, so the level pushed by the start is popped again.
    if (endTag || selfClosing) endElement(p, name);
}

// Cuts the text at angle brackets. For "<g>a</g>" it delivers empty content, the tag "g", the
// content "a" and the tag "/g". inTag makes a '<' inside a tag and a '>' inside text ordinary
// characters. mark is the start of the piece being gathered, and text after the last tag is left
// alone.
void parseXml(SvgParser* p, char* text) {
    char* s = text;
    char* mark = s;
    bool inTag = false;
    while (*s) {
        if (*s == '<' && !inTag) {
            *s++ = '\0';
            handleContent(p, mark);
            mark = s;
            inTag = true;
        } else if (*s == '>' && inTag) {
            *s++ = '\0';
            handleTag(p, mark);
            mark = s;
            inTag = false;
        } else {
            ++s;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// After the pass: gradients and the view box

SvgGradientData* findGradientData(SvgParser* p, const char* id) {
    // An empty id means that there is no reference. Without this test it would match a gradient
    // that has no id of its own.
    if (!id[0]) return nullptr;
    for (SvgGradientData* g = p->gradients; g; g = g->next)
        if (std::strcmp(g->id, id) == 0) return g;
    return nullptr;
}

// In bounding-box units a plain number is a fraction of the box; percentages and absolute units keep
// their usual meaning.
float gradientCoordinate(SvgParser* p, Coordinate c, bool objectSpace, float origin, float length) {
    // For a box from 20 to 70, "0.5" gives 20 + 0.5 * 50 = 45, the same as "50%" does through
    // toPixels.
    if (objectSpace && c.units == kUnitUser) return origin + c.value * length;
    return toPixels(p, c, origin, length);
}

// Builds the gradient for one paint of one shape. Geometry, transform and spread come from the
// gradient that was named, while the stops may come from another one it refers to. On success the
// caller owns the result and kind is set; null means there is nothing to paint with.
SvgGradient* createGradient(SvgParser* p, const char* id, const float* localBounds,
                            const float* shapeTransform, int8_t& kind) {
    SvgGradientData* data = findGradientData(p, id);
    if (!data) return nullptr;
    const SvgGradientData* withStops = data;
    // Follows references until a gradient with stops turns up. A self-reference ends the search at
    // once, and the limit of 32 steps ends longer circles, such as two gradients that name each
    // other.
    for (int steps = 0; withStops && !withStops->stops; ++steps) {
        const SvgGradientData* next = findGradientData(p, withStops->reference);
        if (next == withStops || steps >= 32) return nullptr;
        withStops = next;
    }
    if (!withStops || withStops->stopCount < 1) return nullptr;
    // SvgGradient already contains one stop, hence the count minus one. The test above has ruled
    // out a count of 0, which would wrap around here.
    auto* g = static_cast<SvgGradient*>(
        std::malloc(sizeof(SvgGradient) + sizeof(SvgGradientStop) * size_t(withStops->stopCount - 1)));
    if (!g) return nullptr;
    const bool objectSpace = data->units == kObjectSpace;
    float ox, oy, sw, sh;
    if (objectSpace) {
        ox = localBounds[0];
        oy = localBounds[1];
        sw = localBounds[2] - localBounds[0];
        sh = localBounds[3] - localBounds[1];
    } else {
        ox = p->viewMinX;
        oy = p->viewMinY;
        sw = p->viewWidth;
        sh = p->viewHeight;
    }
    // The length for percentages of the radius, computed like viewDiagonal but for the box in use.
    const float sl = std::sqrt(sw * sw + sh * sh) * kDiagonalScale;
    g->fx = 0.0f;
    g->fy = 0.0f;
    if (data->kind == kSvgPaintLinear) {
        const float x1 = gradientCoordinate(p, data->x1, objectSpace, ox, sw);
        const float y1 = gradientCoordinate(p, data->y1, objectSpace, oy, sh);
        const float x2 = gradientCoordinate(p, data->x2, objectSpace, ox, sw);
        const float y2 = gradientCoordinate(p, data->y2, objectSpace, oy, sh);
        const float dx = x2 - x1, dy = y2 - y1;
        // Maps gradient space to the drawing: (0, 0) goes to (x1, y1) and (0, 1) to (x2, y2), so y
        // is the position along the gradient. The x axis is set at right angles to it.
        // scaleGradient inverts the matrix later.
        const float t[6] = {dy, -dx, dx, dy, x1, y1};
        std::memcpy(g->transform, t, sizeof(t));
    } else {
        const float cx = gradientCoordinate(p, data->cx, objectSpace, ox, sw);
        const float cy = gradientCoordinate(p, data->cy, objectSpace, oy, sh);
        const float fx = gradientCoordinate(p, data->fx, objectSpace, ox, sw);
        const float fy = gradientCoordinate(p, data->fy, objectSpace, oy, sh);
        const float r = gradientCoordinate(p, data->r, objectSpace, 0.0f, sl);
        // Maps the unit circle to a circle of radius r around the centre, so distance from the
        // origin becomes the position in the gradient.
        const float t[6] = {r, 0.0f, 0.0f, r, cx, cy};
        std::memcpy(g->transform, t, sizeof(t));
        g->fx = r != 0.0f ? fx / r : 0.0f;
        g->fy = r != 0.0f ? fy / r : 0.0f;
    }
    // The order matters: the gradient's own transform acts first, then the shape's. Gradient
    // coordinates belong to the shape's own space, whereas its points were already transformed
    // when they were committed.
    svgTransformMultiply(g->transform, data->transform);
    svgTransformMultiply(g->transform, shapeTransform);
    g->spread = data->spread;
    g->stopCount = withStops->stopCount;
    std::memcpy(g->stops, withStops->stops, sizeof(SvgGradientStop) * size_t(withStops->stopCount));
    kind = data->kind;
    return g;
}

// The bounds of the shape's paths in its own coordinates (before its transform).
void localBounds(float* bounds, const SvgShape* shape) {
    float inverse[6];
    // commitPath has already transformed the points, so this takes them back. Bounding box units
    // follow the shape's own axes; a square turned by 45 degrees would otherwise yield a box about
    // 1.41 times too wide.
    svgTransformInverse(inverse, shape->transform);
    bool first = true;
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        for (int i = 0; i + 3 < path->pointCount; i += 3) {
            float curve[8];
            for (int k = 0; k < 4; ++k)
                xformPoint(curve[k * 2], curve[k * 2 + 1], path->points[(i + k) * 2],
                           path->points[(i + k) * 2 + 1], inverse);
            float segment[4];
            curveBounds(segment, curve);
            unionBounds(bounds, segment, first);
            first = false;
        }
    }
}

void resolvePaint(SvgParser* p, SvgShape* shape, SvgPaint& paint, const char* id) {
    if (paint.kind != kSvgPaintUndefined) return;
    // Set before anything can fail, so each early return below leaves a paint of kind none and not
    // an unresolved one.
    paint.kind = kSvgPaintNone;
    if (!id[0]) return;
    float bounds[4];
    localBounds(bounds, shape);
    int8_t kind = kSvgPaintNone;
    SvgGradient* g = createGradient(p, id, bounds, shape->transform, kind);
    if (!g) return;
    // The pointer is stored together with a gradient kind, which is what svgDelete goes by when it
    // decides whether to free it.
    paint.gradient = g;
    paint.kind = kind;
}

// Runs before scaleToViewBox, because boxes and gradient coordinates are still in the units of the
// document here. Each paint gets a gradient of its own, so scaling and freeing can treat fill and
// stroke separately.
void resolveGradients(SvgParser* p) {
    for (SvgShape* shape = p->image->shapes; shape; shape = shape->next) {
        resolvePaint(p, shape, shape->fill, shape->fillGradient);
        resolvePaint(p, shape, shape->stroke, shape->strokeGradient);
    }
}

// How far content has to move inside its container: content of 100 in a container of 200 moves by
// 0, 50 or 100 for min, mid and max.
float alignOffset(float content, float container, int align) {
    if (align == 0) return 0.0f;
    if (align == 2) return container - content;
    return (container - content) * 0.5f;
}

// Applies to the gradient the same move and scale that the points receive, then inverts the matrix
// so that it leads from image to gradient space. It must run once per gradient, as a second call
// would work on the inverse.
void scaleGradient(SvgGradient* g, float tx, float ty, float sx, float sy) {
    float t[6];
    xformSetTranslation(t, tx, ty);
    svgTransformMultiply(g->transform, t);
    xformSetScale(t, sx, sy);
    svgTransformMultiply(g->transform, t);
    std::memcpy(t, g->transform, sizeof(t));
    svgTransformInverse(g->transform, t);
}

void scaleToViewBox(SvgParser* p, const char* units) {
    SvgImage* image = p->image;
    float bounds[4] = {0, 0, 0, 0};
    bool first = true;
    for (const SvgShape* shape = image->shapes; shape; shape = shape->next, first = false)
        unionBounds(bounds, shape->bounds, first);

    // A view box that is missing takes the image's size. Without that too, the bounds of all
    // shapes serve as the view, including their origin, so that the drawing starts at the edge.
    if (p->viewWidth == 0.0f) {
        if (image->width > 0.0f) {
            p->viewWidth = image->width;
        } else {
            p->viewMinX = bounds[0];
            p->viewWidth = bounds[2] - bounds[0];
        }
    }
    if (p->viewHeight == 0.0f) {
        if (image->height > 0.0f) {
            p->viewHeight = image->height;
        } else {
            p->viewMinY = bounds[1];
            p->viewHeight = bounds[3] - bounds[1];
        }
    }
    // Runs after the view is known, so an image without a size gets that of its view box or its
    // drawing.
    if (image->width == 0.0f) image->width = p->viewWidth;
    if (image->height == 0.0f) image->height = p->viewHeight;

    float tx = -p->viewMinX;
    float ty = -p->viewMinY;
    // A view without extent, as in an empty document, gives a scale of 0 and avoids a division by
    // zero.
    float sx = p->viewWidth > 0.0f ? image->width / p->viewWidth : 0.0f;
    float sy = p->viewHeight > 0.0f ? image->height / p->viewHeight : 0.0f;
    // How many output units one pixel makes: 1 for "px", and for "mm" at 96 dpi 1 / 3.7795 =
    // 0.2646.
    const float unitScale = 1.0f / toPixels(p, Coordinate{1.0f, parseUnits(units)}, 0.0f, 1.0f);
    if (p->alignKind != 0) {
        // Equal scales keep the proportions. Meet takes the smaller one so that the whole view
        // fits; slice takes the larger one so that the image is covered.
        sx = sy = p->alignKind == 1 ? std::fmin(sx, sy) : std::fmax(sx, sy);
        if (sx > 0.0f) {
            // The offset is divided by the scale because tx is added before scaling. A 50 x 50
            // view in a 200 x 100 image has scale min(4, 2) = 2 and content 100 wide; mid
            // alignment leaves 50 at the left, which is 25 in view units.
            tx += alignOffset(p->viewWidth * sx, image->width, p->alignX) / sx;
            ty += alignOffset(p->viewHeight * sy, image->height, p->alignY) / sy;
        }
    }
    sx *= unitScale;
    sy *= unitScale;
    // Stroke widths and dashes have no direction, so they take the mean of the two scales.
    const float average = (sx + sy) / 2.0f;
    for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
        // Shapes, sub-paths and points are all moved first and scaled second. scaleGradient uses
        // the same order, and both must agree or the paint would slide off its shape.
        shape->bounds[0] = (shape->bounds[0] + tx) * sx;
        shape->bounds[1] = (shape->bounds[1] + ty) * sy;
        shape->bounds[2] = (shape->bounds[2] + tx) * sx;
        shape->bounds[3] = (shape->bounds[3] + ty) * sy;
        for (SvgPath* path = shape->paths; path; path = path->next) {
            path->bounds[0] = (path->bounds[0] + tx) * sx;
            path->bounds[1] = (path->bounds[1] + ty) * sy;
            path->bounds[2] = (path->bounds[2] + tx) * sx;
            path->bounds[3] = (path->bounds[3] + ty) * sy;
            for (int i = 0; i < path->pointCount; ++i) {
                path->points[i * 2] = (path->points[i * 2] + tx) * sx;
                path->points[i * 2 + 1] = (path->points[i * 2 + 1] + ty) * sy;
            }
        }
        if (shape->fill.kind == kSvgPaintLinear || shape->fill.kind == kSvgPaintRadial)
            scaleGradient(shape->fill.gradient, tx, ty, sx, sy);
        if (shape->stroke.kind == kSvgPaintLinear || shape->stroke.kind == kSvgPaintRadial)
            scaleGradient(shape->stroke.gradient, tx, ty, sx, sy);
        shape->strokeWidth *= average;
        shape->strokeDashOffset *= average;
        for (int i = 0; i < shape->strokeDashCount; ++i)
            shape->strokeDashArray[i] *= average;
    }
}

// Answers null if either allocation fails, with nothing left behind. Fields with a default other
// than zero are set at the end for level 0, from which deeper levels copy them.
SvgParser* createParser() {
    // Only the outermost attribute level starts cleared: a deeper level is copied from its parent when
    // it is pushed, and clearing all of them would cost more than parsing a small document.
    auto* p = static_cast<SvgParser*>(std::malloc(sizeof(SvgParser)));
    if (!p) return nullptr;
    std::memset(&p->attributes[0], 0, sizeof(SvgAttributes));
    std::memset(&p->level, 0, sizeof(SvgParser) - offsetof(SvgParser, level));
    p->image = static_cast<SvgImage*>(std::calloc(1, sizeof(SvgImage)));
    if (!p->image) {
        std::free(p);
        return nullptr;
    }
    SvgAttributes& a = p->attributes[0];
    svgTransformIdentity(a.transform);
    a.opacity = a.fillOpacity = a.strokeOpacity = a.stopOpacity = 1.0f;
    a.strokeWidth = 1.0f;
    a.miterLimit = 4.0f;
    // With the colour cleared to 0 this means an opaque black fill, while hasStroke stays 0 for no
    // stroke, as SVG specifies.
    a.hasFill = 1;
    a.visible = 1;
    a.paintOrder = 0x18;
    return p;
}

// Frees what served the parse but not the image, whose pointer must be saved before this call.
// Sub-paths that never became part of a shape are released here as well.
void deleteParser(SvgParser* p) {
    std::free(p->points);
    freePaths(p->paths);
    for (SvgGradientData* g = p->gradients; g;) {
        SvgGradientData* next = g->next;
        std::free(g->stops);
        std::free(g);
        g = next;
    }
    for (SvgClassRule* rule = p->rules; rule;) {
        SvgClassRule* next = rule->next;
        std::free(rule->name);
        std::free(rule->declarations);
        std::free(rule);
        rule = next;
    }
    std::free(p);
}

} // namespace

void svgTransformIdentity(float* t) {
    t[0] = 1.0f;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = 0.0f;
    t[5] = 0.0f;
}

// Order matters: scaling by 2 and then moving by 10 takes x = 1 to 12, the other way round to 22.
// The even entries wait in locals because the odd ones still need their old values. s must not be
// the same array as t, since t[1] is overwritten while s is still being read.
void svgTransformMultiply(float* t, const float* s) {
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// The determinant is computed in double because it is a difference of products, which can cancel
// badly in float. inverse and t must be different arrays, as t is still read after the first
// results are written; scaleGradient makes a copy for that reason.
void svgTransformInverse(float* inverse, const float* t) {
    const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    // A transform such as scale(0) flattens the plane and has no inverse. The identity keeps the
    // results finite.
    if (det > -1e-6 && det < 1e-6) {
        svgTransformIdentity(inverse);
        return;
    }
    const double invdet = 1.0 / det;
    inverse[0] = float(t[3] * invdet);
    inverse[2] = float(-t[2] * invdet);
    inverse[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * invdet);
    inverse[1] = float(-t[1] * invdet);
    inverse[3] = float(t[0] * invdet);
    inverse[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * invdet);
}

// The order is fixed: references need all shapes and gradients, and scaling needs the resolved
// gradients. Unreadable text yields an image with whatever could be understood, possibly without
// shapes. The image pointer is taken before the parser that holds it is freed.
SvgImage* svgParse(char* text, const char* units, float dpi) {
    SvgParser* p = createParser();
    if (!p) return nullptr;
    p->dpi = dpi;
    parseXml(p, text);
    resolveGradients(p);
    scaleToViewBox(p, units);
    SvgImage* image = p->image;
    deleteParser(p);
    return image;
}

// The union in a paint holds either a colour or a pointer, so the kind must be checked before it
// is freed; a colour passed to free would not be a valid pointer.
void svgDelete(SvgImage* image) {
    if (!image) return;
    for (SvgShape* shape = image->shapes; shape;) {
        SvgShape* next = shape->next;
        freePaths(shape->paths);
        if (shape->fill.kind == kSvgPaintLinear || shape->fill.kind == kSvgPaintRadial)
            std::free(shape->fill.gradient);
        if (shape->stroke.kind == kSvgPaintLinear || shape->stroke.kind == kSvgPaintRadial)
            std::free(shape->stroke.gradient);
        std::free(shape);
        shape = next;
    }
    std::free(image);
}

} // namespace qz
