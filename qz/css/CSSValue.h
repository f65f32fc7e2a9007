// CSSValue, the 8-byte value word every declaration, custom property, fallback and calc result holds,
// with its kinds and units.
#pragma once

#include <bit>
#include <cstdint>

namespace qz::css {

enum CSSValueKind : uint8_t {
    ValueNone = 0,     // absent or invalid
    ValueKeyword = 1,  // payload: keyword id
    ValueInteger = 2,  // payload: signed 32-bit integer, or a 16-bit list index (0xFFFF none)
    ValueFloat = 3,    // payload: float bits
    ValueColor = 4,    // payload: 0xAABBGGRR
    ValueNameHash = 5, // payload: FNV-1a of an identifier, a string's content or a url
    ValueInherit = 6,
    ValueReference = 7, // payload: name hash; aux: 1 + fallback index, 0 without fallback
    ValueCalc = 8,      // payload: calc program index in the store
};

enum CSSUnit : uint8_t {
    UnitNone = 0, // also degrees and milliseconds after conversion
    UnitPx = 1,
    UnitPt = 2,
    UnitEm = 3,
    UnitRem = 4,
    UnitMm = 5,
    UnitPercent = 6,
    UnitEx = 7,
    UnitCh = 8,
};

// aux of a kind-none word whose argument did not resolve: property parsers store "unset" for it.
inline constexpr uint16_t kUnresolvedMarker = 2;

struct CSSValue {
    uint8_t kind = ValueNone;
    uint8_t unit = UnitNone;
    uint16_t aux = 0;
    uint32_t payload = 0;

    static constexpr CSSValue make(uint8_t kind, uint32_t payload, uint8_t unit = UnitNone,
                                   uint16_t aux = 0) {
        CSSValue v;
        v.kind = kind;
        v.unit = unit;
        v.aux = aux;
        v.payload = payload;
        return v;
    }
    static constexpr CSSValue keyword(uint32_t id) { return make(ValueKeyword, id); }
    static constexpr CSSValue integer(int32_t i, uint8_t unit = UnitNone) {
        return make(ValueInteger, static_cast<uint32_t>(i), unit);
    }
    static constexpr CSSValue real(float f, uint8_t unit = UnitNone) {
        return make(ValueFloat, std::bit_cast<uint32_t>(f), unit);
    }
    static constexpr CSSValue color(uint32_t word) { return make(ValueColor, word); }
    static constexpr CSSValue unresolved() { return make(ValueNone, 0, UnitNone, kUnresolvedMarker); }

    constexpr bool isNone() const { return kind == ValueNone; }
    constexpr bool isUnresolved() const { return kind == ValueNone && (aux & kUnresolvedMarker) != 0; }
    constexpr int32_t asInt() const { return static_cast<int32_t>(payload); }
    constexpr float asFloat() const { return std::bit_cast<float>(payload); }
    // Integer and float kinds as a float; 0 for any other kind.
    constexpr float number() const {
        if (kind == ValueInteger) return static_cast<float>(asInt());
        if (kind == ValueFloat) return asFloat();
        return 0.0f;
    }
    constexpr uint64_t word() const { return std::bit_cast<uint64_t>(*this); }

    friend constexpr bool operator==(const CSSValue&, const CSSValue&) = default;
};
static_assert(sizeof(CSSValue) == 8, "CSSValue is one 8-byte word");

} // namespace qz::css
