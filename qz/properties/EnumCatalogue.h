// The reflected enumerations of the toolkit and their name tables: the words resources, the text form
// of properties and node values use for enumeration values, spelled exactly as listed here.
// jx::Easing keeps its own table in jx/Easing.h; this file only serves it.
#pragma once

#include "jx/Easing.h"
#include "qz/properties/EnumInfo.h"

#include <cstdint>
#include <span>

namespace qz {

enum class TextAlign : uint32_t { Undefined = 0, Left, Center, Right };

enum class TabOverflowMode : uint8_t { Scroll = 0, Dropdown, Shrink };

enum class Gravity : uint32_t {
    None = 0,
    Left = 1,
    Right = 2,
    Top = 4,
    Bottom = 8,
    LeftRight = 3,
    TopBottom = 12,
    All = 15,
    Default = 5,
};

enum class AdaptContent : uint32_t { None = 0, Shrink = 1, Grow = 2, All = 3 };

enum class WidgetState : uint32_t {
    None = 0,
    Disabled = 1,
    FocusVisible = 2,
    Focused = 4,
    ParentFocused = 8,
    ChildFocused = 16,
    Pressed = 32,
    ParentPressed = 64,
    ChildPressed = 128,
    PressedRight = 256,
    PressedOther = 512,
    Selected = 1024,
    ParentSelected = 2048,
    Active = 4096,
    ParentActive = 8192,
    Hovered = 16384,
    ParentHovered = 32768,
    ChildHovered = 65536,
    DropTarget = 131072,
    KeyEdit = 262144,
};

// 0 has no name: an image or shape without a blend mode of its own.
enum class BlendMode : uint32_t { None = 0, Alpha, Add, Multiply, Screen, Copy, Invert };

namespace enum_tables {

constexpr uint32_t kUnlisted = EnumFlagUnlisted;
constexpr uint32_t kNeverWritten = EnumFlagUnlisted | EnumFlagNotWritten;
constexpr uint32_t kWrittenFirst = EnumFlagUnlisted | EnumFlagWriteFirst;

inline constexpr EnumEntry kTextAlign[] = {
    enumEntry("undefined", 0, kUnlisted),
    enumEntry("left", 1),
    enumEntry("center", 2),
    enumEntry("right", 3),
};

inline constexpr EnumEntry kTabOverflowMode[] = {
    enumEntry("scroll", 0),
    enumEntry("dropdown", 1),
    enumEntry("shrink", 2),
};

inline constexpr EnumEntry kGravity[] = {
    enumEntry("none", 0, kNeverWritten),
    enumEntry("left", 1),
    enumEntry("right", 2),
    enumEntry("top", 4),
    enumEntry("bottom", 8),
    enumEntry("left-right", 3, kNeverWritten),
    enumEntry("top-bottom", 12, kNeverWritten),
    enumEntry("all", 15, kWrittenFirst),
    enumEntry("default", 5, kNeverWritten),
};

inline constexpr EnumEntry kAdaptContent[] = {
    enumEntry("none", 0, kUnlisted),
    enumEntry("shrink", 1),
    enumEntry("grow", 2),
    enumEntry("all", 3, kUnlisted),
};

// "child-pressed" comes before "parent-pressed": the writer names 192 in this order.
inline constexpr EnumEntry kWidgetState[] = {
    enumEntry("none", 0, kUnlisted),
    enumEntry("disabled", 1),
    enumEntry("focus-visible", 2, kUnlisted),
    enumEntry("focused", 4, kUnlisted),
    enumEntry("parent-focused", 8, kUnlisted),
    enumEntry("child-focused", 16, kUnlisted),
    enumEntry("pressed", 32, kUnlisted),
    enumEntry("child-pressed", 128, kUnlisted),
    enumEntry("parent-pressed", 64, kUnlisted),
    enumEntry("pressed-right", 256, kUnlisted),
    enumEntry("pressed-other", 512, kUnlisted),
    enumEntry("selected", 1024, kUnlisted),
    enumEntry("parent-selected", 2048, kUnlisted),
    enumEntry("active", 4096, kUnlisted),
    enumEntry("parent-active", 8192, kUnlisted),
    enumEntry("hovered", 16384, kUnlisted),
    enumEntry("parent-hovered", 32768, kUnlisted),
    enumEntry("child-hovered", 65536, kUnlisted),
    enumEntry("droptarget", 131072, kUnlisted),
    enumEntry("key-edit", 262144, kUnlisted),
};

inline constexpr EnumEntry kBlendMode[] = {
    EnumEntry{0, 0, "", 0},
    enumEntry("Alpha", 1),
    enumEntry("Add", 2),
    enumEntry("Multiply", 3),
    enumEntry("Screen", 4),
    enumEntry("Copy", 5),
    enumEntry("Invert", 6),
};

} // namespace enum_tables

template <>
struct EnumTraits<TextAlign> : EnumTraitsOf<TextAlign, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTextAlign; }
};
template <>
struct EnumTraits<TabOverflowMode> : EnumTraitsOf<TabOverflowMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTabOverflowMode; }
};
template <>
struct EnumTraits<Gravity> : EnumTraitsOf<Gravity, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kGravity; }
};
template <>
struct EnumTraits<AdaptContent> : EnumTraitsOf<AdaptContent, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kAdaptContent; }
};
template <>
struct EnumTraits<WidgetState> : EnumTraitsOf<WidgetState, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kWidgetState; }
};
template <>
struct EnumTraits<BlendMode> : EnumTraitsOf<BlendMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kBlendMode; }
};

// jx::Easing is a 32-bit value class; its table's row flag 0x1 marks the unlisted "Default" row.
template <>
struct EnumTraits<jx::Easing> {
    using Underlying = uint32_t;
    static constexpr bool kFlags = false;
    static constexpr Underlying toUnderlying(jx::Easing value) { return value.raw(); }
    static constexpr jx::Easing fromUnderlying(Underlying value) { return jx::Easing(value); }
    static std::span<const jx::Easing::NameEntry> table() { return jx::Easing::nameTable(); }
};
static_assert(jx::Easing::kFlagDefault == EnumFlagUnlisted && jx::Easing::kFlagNotParsed == EnumFlagNotParsed,
              "the easing table's row flags are read as enum row flags");

} // namespace qz
