// jx::Easing: the 44 easing curves that map an animation's linear progress (0..1) to its eased progress,
// their name table (the words resources and style properties use) and jx::easingFunction.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace jx {

// A 32-bit enumeration value. It is a class so that its name lookup can live beside it as
// Easing::fromName; it converts to and from its enumerators implicitly and switches like an enum.
class Easing {
public:
    // Values 4..43 are ten families (Quad, Cubic, Quart, Quint, Sine, Expo, Circ, Elastic, Back, Bounce)
    // of four variants each, in the order EaseIn, EaseOut, EaseInOut, EaseOutIn.
    enum Value : uint32_t {
        Default = 0,
        Step,
        Linear,
        SmoothStep,
        EaseInQuad,
        EaseOutQuad,
        EaseInOutQuad,
        EaseOutInQuad,
        EaseInCubic,
        EaseOutCubic,
        EaseInOutCubic,
        EaseOutInCubic,
        EaseInQuart,
        EaseOutQuart,
        EaseInOutQuart,
        EaseOutInQuart,
        EaseInQuint,
        EaseOutQuint,
        EaseInOutQuint,
        EaseOutInQuint,
        EaseInSine,
        EaseOutSine,
        EaseInOutSine,
        EaseOutInSine,
        EaseInExpo,
        EaseOutExpo,
        EaseInOutExpo,
        EaseOutInExpo,
        EaseInCirc,
        EaseOutCirc,
        EaseInOutCirc,
        EaseOutInCirc,
        EaseInElastic,
        EaseOutElastic,
        EaseInOutElastic,
        EaseOutInElastic,
        EaseInBack,
        EaseOutBack,
        EaseInOutBack,
        EaseOutInBack,
        EaseInBounce,
        EaseOutBounce,
        EaseInOutBounce,
        EaseOutInBounce,
    };
    static constexpr uint32_t kCount = 44;

    // Row flags of the name table.
    static constexpr uint32_t kFlagDefault = 0x1;    // the default value's row
    static constexpr uint32_t kFlagNotParsed = 0x10; // never matched by fromName

    // One row per value, in value order.
    struct NameEntry {
        uint32_t flags;
        uint32_t value;
        const char* name;
        uint64_t nameLength;
    };

    constexpr Easing() = default;
    constexpr Easing(Value v) : value_(v) {}
    // Any 32-bit value; those of kCount and above are not named and ease as the identity.
    constexpr explicit Easing(uint32_t raw) : value_(static_cast<Value>(raw)) {}

    constexpr operator Value() const { return value_; }
    constexpr uint32_t raw() const { return value_; }

    // The row whose name equals `name` exactly (bytes and length, case-sensitive; rows flagged
    // kFlagNotParsed skipped); `fallback` for an empty or unknown name.
    static Easing fromName(std::string_view name, Easing fallback);
    // The name of a value; empty for a value with no row.
    static std::string_view nameOf(Easing easing);
    // The whole table, kCount rows.
    static std::span<const NameEntry> nameTable();

private:
    Value value_ = Default;
};
static_assert(sizeof(Easing) == 4, "Easing is stored as a 32-bit value");

// A curve: eased progress from linear progress. Inputs are not clamped; some curves overshoot 0..1.
using EasingFn = double (*)(double);

// The curve of a value; the identity for Default, Linear and every value of 44 and above. Never null.
EasingFn easingFunction(Easing easing);

} // namespace jx
