// The reflected enumerations of the toolkit and their name tables: the words resources, the text form
// of properties and node values use for enumeration values, spelled exactly as listed here.
// jx::Easing keeps its own table in jx/Easing.h; this file only serves it. Enumerations that belong to
// one widget class live here under a prefixed name, and the class names them with a member alias
// (QZScrollContainerBase::WheelScrolling = WheelScrolling, QZToggleContainer::Toggle =
// ToggleContainerToggle, QZComboBox::SearchMode = ComboSearchMode, QZSpinBox::ButtonLayout =
// SpinButtonLayout, QZNumberEditSlider::EditPlacement = NumberEditPlacement, QZShape::PaintOrder,
// FillType and StrokeType = ShapePaintOrder, ShapeFillType and ShapeStrokeType,
// QZTimeDisplay::Format = TimeDisplayFormat).
#pragma once

#include "jx/Easing.h"
#include "qz/core/BoxLayoutParams.h" // LayoutDistribution
#include "qz/properties/EnumInfo.h"

#include <cstdint>
#include <span>

namespace qz {

// Undefined takes the zero value, so a zero-initialised field reads as Undefined and not as Left.
// Code that turns this into a position has to handle that fourth case. Its row in kTextAlign
// carries the unlisted flag, while the three real alignments carry none.
enum class TextAlign : uint32_t { Undefined = 0, Left, Center, Right };

// A field of this type takes one byte. Code that reaches it by address has to use this width and
// not the four bytes that other enumerations here take, or it would touch neighbouring fields.
enum class TabOverflowMode : uint8_t { Scroll = 0, Dropdown, Shrink };

// A bit set with one bit for each side, so values are combined with OR: Right with Bottom is 2 + 8
// = 10, which has no constant of its own. Test a side by masking its bit, not by comparing for
// equality, because 10 equals neither Right nor Bottom.
enum class Gravity : uint32_t {
    None = 0,
    Left = 1,
    Right = 2,
    Top = 4,
    Bottom = 8,
    // The two axis masks are unions of opposite sides: 1 + 2 = 3 and 4 + 8 = 12. Masking with one
    // of them isolates an axis. For example, 5 & 3 = 1 leaves Left and 5 & 12 = 4 leaves Top.
    LeftRight = 3,
    TopBottom = 12,
    All = 15,
    // The default is Left with Top, 1 + 4 = 5. It is an alias for that combination and has no bit
    // of its own, so an explicit left and top cannot be told apart from it.
    Default = 5,
};

// Two independent bits, with All as their union, 1 + 2 = 3. AdaptToContent numbers its values
// differently: there 3 is Min with Pref and All is 7, so raw numbers must not pass between the
// two.
enum class AdaptContent : uint32_t { None = 0, Shrink = 1, Grow = 2, All = 3 };

// Every constant but None is one separate bit, running from 1 up to 262144, which is 1 << 18. A
// widget can therefore be in several states at once: Focused with Hovered is 4 + 16384 = 16388.
// The parent and child variants have bits of their own and are not implied by the plain state. A
// new state would take the next free bit, 524288, and needs a row in kWidgetState.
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

// Widget core.
enum class LayoutAxis : uint32_t { X = 0, Y };
// Visible is the zero value, so a zero-initialised field means a visible widget.
enum class Visibility : uint32_t { Visible = 0, Invisible, Gone };
enum class TextDirection : int32_t { Horizontal = 0, Up, Down };
// Box layouts.
enum class CrossAxisSize : uint32_t { Gravity = 0, Preferred, Available };
// The numbering differs from MainAxisAlign: 1 is Start here but Center there, and End is 2 here
// but 3 there. Convert between the two by name, never by casting the number.
enum class CrossAxisAlign : uint32_t { Center = 0, Start, End, Gravity };
// ScrollEnd and ClipEnd each follow their plain form by one: 0 and 1 for scrolling, 2 and 3 for
// clipping. Squeeze stands alone at 4.
enum class LayoutOverflow : uint32_t { Scroll = 0, ScrollEnd, Clip, ClipEnd, Squeeze };
enum class MainAxisAlign : uint32_t { Start = 0, Center, ParentCenter, End };
enum class LayoutGapDrag : uint32_t { Off = 0, Adaptive, Fixed };
// Flex layouts.
enum class FlexDirection : uint32_t { Row = 0, RowReverse, Column, ColumnReverse };
enum class FlexWrap : uint32_t { Nowrap = 0, Wrap, WrapReverse };
// SpaceBetween is 3 here but 4 in FlexAlignContent, which starts with Stretch and so shifts
// everything after it up by one. The two share words, not numbers.
enum class FlexJustify : uint32_t { Start = 0, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class FlexAlignItems : uint32_t { Stretch = 0, Start, Center, End };
enum class FlexAlignContent : uint32_t { Stretch = 0, Start, Center, End, SpaceBetween, SpaceAround };
// Auto takes 0, so each remaining value is one higher than its namesake in FlexAlignItems: Center
// is 3 here and 2 there. Code that resolves Auto to the container's setting has to map the other
// values down by one, or compare by name.
enum class FlexAlignSelf : uint32_t { Auto = 0, Stretch, Start, Center, End };
// Grid layouts.
enum class GridAutoFlow : uint32_t { Row = 0, Column, RowDense, ColumnDense };
enum class GridAlignItems : uint32_t { Stretch = 0, Start, Center, End };
// Unlike FlexAlignContent, this begins with Start and puts Stretch at 3, so a zero-initialised
// field means Start for a grid but Stretch for a flex box. SpaceEvenly exists here and in
// FlexJustify but not in FlexAlignContent.
enum class GridAlignContent : uint32_t {
    Start = 0,
    Center,
    End,
    Stretch,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly
};
// Numbered like FlexAlignSelf, with Auto at 0 and the other values one above their namesakes in
// GridAlignItems: End is 4 here and 3 there.
enum class GridAlignSelf : uint32_t { Auto = 0, Stretch, Start, Center, End };
// Scrolling.
enum class WheelScrolling : uint32_t { Off = 0, On, Flip, FlipAuto };
enum class ScrollbarTrackClickMode : uint8_t { PageJump = 0, JumpToPosition };
// On is the zero value and Off is 2, the reverse of WheelScrolling, where Off is 0 and On is 1.
// Testing either of them as a truth value would therefore give opposite meanings.
enum class ScrollbarMode : int32_t { On = 0, Auto, Off };
enum class AlignContent : int32_t { Start = 0, Center, End };
// Tabs and toggles.
enum class Align : uint32_t { Left = 0, Top, Right, Bottom };
// A window's title side; numbered unlike Align, where "left" is 0.
enum class TitlePosition : int32_t { Top = 0, Left, Right, Bottom };
// The drawer values are contiguous, 3 to 6, and follow the side order of Align. Subtracting 3
// gives the matching Align number: DrawerRight is 5, and 5 - 3 = 2 is Align::Right. Inserting a
// value among them would break both that match and any range test on them.
enum class ToggleContainerToggle : int32_t {
    Nothing = 0,
    Enabled,
    Opacity,
    DrawerLeft,
    DrawerTop,
    DrawerRight,
    DrawerBottom
};
// Text and editing.
enum class TextVertFit : int32_t { Full = 0, DescentAscent, BaselineAscent };
// End is the zero value and Start is 1, the reverse of AlignContent and MainAxisAlign, where Start
// is 0.
enum class TextEllipsisMode : uint8_t { End = 0, Start };
enum class TextFormatType : int32_t { None = 0, Minecraft, Bbcode, Discord, Ansi };
enum class WhiteSpaceVisibility : int32_t { None = 0, Boundary, Leading, Trailing, All };
enum class EditType : int32_t { Text = 0, Search, Password, Email, Phone, Url, Number };
enum class ComboSearchMode : int32_t { None = 0, Menu, Always };
// After is 2 here because Both sits between the two sides, while in NumberEditPlacement After is
// 1. The placements of the two widgets are not interchangeable as numbers.
enum class SpinButtonLayout : int32_t { Before = 0, Both, After, Gone };
enum class NumberEditPlacement : int32_t { Before = 0, After, Overlay };
enum class CaretStyle : int32_t { None = 0, Line, Block, BlockOutline };
// Images and shapes.
enum class ImageFit : int32_t { None = 0, Stretch, Fit, Fill };
enum class ShapeType : int32_t { Rect = 0, Ellipse, Polygon, Star };
// The six values are all the orderings of fill, stroke and children, each name giving its sequence
// from left to right. Value 2, for example, is fill, then children, then stroke. A fourth painted
// part would need a new set of names, since each value encodes a whole sequence and not a single
// position.
enum class ShapePaintOrder : int32_t {
    FillStrokeChildren = 0,
    StrokeFillChildren,
    FillChildrenStroke,
    StrokeChildrenFill,
    ChildrenFillStroke,
    ChildrenStrokeFill
};
enum class ShapeFillType : int32_t { None = 0, Color, Pattern, LinearGradient, BoxGradient, RadialGradient };
enum class ShapeStrokeType : int32_t { None = 0, Solid, Dashed };
// Lists, trees and items.
enum class ColumnSizing : int32_t { Off = 0, HeaderAdaptive, HeaderFixed, FullAdaptive, FullFixed };
// None and NoInteract are separate values, so a test for None alone does not cover both. The two
// single-selection modes are 2 and 3, and Multi is 4.
enum class ItemSelectMode : int32_t { None = 0, NoInteract, Single, SingleNoDeselect, Multi };
enum class ListClickMode : int32_t { Click = 0, Down, ContentDown };
// The same names and numbers as ListClickMode, but a distinct type. The compiler rejects mixing
// them without a cast, and each has its own table and traits, so a mode added to one does not
// appear in the other.
enum class TreeClickMode : int32_t { Click = 0, Down, ContentDown };
enum class ExpandRevealMode : uint8_t { TopFirst = 0, Drawer };
// All is 0 and None is 2, the opposite of the enumerations here where None is the zero value. A
// zero-initialised field therefore means All, not None.
enum class ExpanderIndent : uint8_t { All = 0, Branch, None };
enum class RowAnimEffect : uint8_t { Collapse = 0, CollapseFade, SlideFade, ZoomFade };
enum class ItemCheckKind : uint32_t { None = 0, Checkmark, Radio };
// Audio controls.
enum class TooltipSide : uint8_t { Auto = 0, Above, Below };
// MS and Ms are different values, 4 and 8, whose names differ only in letter case. The same holds
// for their words in kTimeDisplayFormat.
enum class TimeDisplayFormat : int32_t { HM = 0, HMS, HMSms, M, MS, MSms, S, Sms, Ms };

// Three independent bits and their union, 1 + 2 + 4 = 7. Min with Max is 5, a valid combination
// without a constant of its own.
enum class AdaptToContent : uint32_t { None = 0, Min = 1, Pref = 2, Max = 4, All = 7 };

// One bit for each column, and All is their sum: 1 + 2 + 4 + 8 + 16 = 31. Adding a column means
// taking bit 32 and raising All to 63, both here and in the table, or All would leave the new
// column out.
enum class FileBrowserColumnVisibility : uint32_t {
    None = 0,
    Name = 1,
    Ext = 2,
    Size = 4,
    Modified = 8,
    Created = 16,
    All = 31,
};

namespace enum_tables {

// Short names for the row flag combinations used by the tables below. They must be declared ahead
// of the tables, which use them in constant initialisers.
constexpr uint32_t kUnlisted = EnumFlagUnlisted;
// Combines two flags, so such a row is both kept off the list and skipped as an output word. It
// does not include EnumFlagNotParsed, which is a separate flag, so the word is not barred from
// input by these bits.
constexpr uint32_t kNeverWritten = EnumFlagUnlisted | EnumFlagNotWritten;
// For a union that should be named as one word. It matters in bit sets, where the single bits
// would otherwise cover the same value with several words.
constexpr uint32_t kWrittenFirst = EnumFlagUnlisted | EnumFlagWriteFirst;

// Each table repeats the enumeration's numbers by hand, so an enumerator and its row have to be
// changed together. The arrays are inline constexpr, so there is one copy in the whole program and
// a span over it stays valid for the program's life.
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

// Value 15 is written as "all" because that row is flagged to go first. The aliases for 0, 3, 12
// and 5 are flagged as not written, so 12 is left to "top" and "bottom", and 5 to "left" and
// "top".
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

// The words for 0 and 3 are unlisted, leaving the two single bits as the listed choices. Unlike
// "all" in kGravity, the row for 3 carries no write-first flag and stands after the single bits.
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

// The first row is built directly because it has no word. The aggregate takes flags first and then
// the value, while enumEntry takes the word, the value and then optional flags. The words here are
// capitalised, unlike the lower-case words of nearly all the other tables, and must keep that
// spelling.
inline constexpr EnumEntry kBlendMode[] = {
    EnumEntry{0, 0, "", 0}, enumEntry("Alpha", 1), enumEntry("Add", 2),    enumEntry("Multiply", 3),
    enumEntry("Screen", 4), enumEntry("Copy", 5),  enumEntry("Invert", 6),
};

inline constexpr EnumEntry kLayoutAxis[] = {
    enumEntry("x", 0),
    enumEntry("y", 1),
};

inline constexpr EnumEntry kVisibility[] = {
    enumEntry("visible", 0),
    enumEntry("invisible", 1),
    enumEntry("gone", 2),
};

inline constexpr EnumEntry kTextDirection[] = {
    enumEntry("horizontal", 0),
    enumEntry("up", 1),
    enumEntry("down", 2),
};

inline constexpr EnumEntry kCrossAxisSize[] = {
    enumEntry("gravity", 0),
    enumEntry("preferred", 1),
    enumEntry("available", 2),
};

inline constexpr EnumEntry kCrossAxisAlign[] = {
    enumEntry("center", 0),
    enumEntry("start", 1),
    enumEntry("end", 2),
    enumEntry("gravity", 3),
};

inline constexpr EnumEntry kLayoutOverflow[] = {
    enumEntry("scroll", 0),   enumEntry("scroll-end", 1), enumEntry("clip", 2),
    enumEntry("clip-end", 3), enumEntry("squeeze", 4),
};

// The enumeration itself is declared in BoxLayoutParams.h, so a value added there needs a row
// here. Its numbers do not follow CrossAxisSize: "gravity" is 2 here and 0 there, though the two
// share three words.
inline constexpr EnumEntry kLayoutDistribution[] = {
    enumEntry("preferred", 0), enumEntry("available", 1),       enumEntry("gravity", 2),
    enumEntry("equal", 3),     enumEntry("equal-available", 4),
};

inline constexpr EnumEntry kMainAxisAlign[] = {
    enumEntry("start", 0),
    enumEntry("center", 1),
    enumEntry("parent-center", 2),
    enumEntry("end", 3),
};

inline constexpr EnumEntry kLayoutGapDrag[] = {
    enumEntry("off", 0),
    enumEntry("adaptive", 1),
    enumEntry("fixed", 2),
};

inline constexpr EnumEntry kFlexDirection[] = {
    enumEntry("row", 0),
    enumEntry("row-reverse", 1),
    enumEntry("column", 2),
    enumEntry("column-reverse", 3),
};

inline constexpr EnumEntry kFlexWrap[] = {
    enumEntry("nowrap", 0),
    enumEntry("wrap", 1),
    enumEntry("wrap-reverse", 2),
};

inline constexpr EnumEntry kFlexJustify[] = {
    enumEntry("start", 0),         enumEntry("center", 1),       enumEntry("end", 2),
    enumEntry("space-between", 3), enumEntry("space-around", 4), enumEntry("space-evenly", 5),
};

inline constexpr EnumEntry kFlexAlignItems[] = {
    enumEntry("stretch", 0),
    enumEntry("start", 1),
    enumEntry("center", 2),
    enumEntry("end", 3),
};

inline constexpr EnumEntry kFlexAlignContent[] = {
    enumEntry("stretch", 0), enumEntry("start", 1),         enumEntry("center", 2),
    enumEntry("end", 3),     enumEntry("space-between", 4), enumEntry("space-around", 5),
};

// "auto" holds 0, which moves "stretch" to 1 where kFlexAlignItems has it at 0. Rows copied from
// that table need their numbers raised by one.
inline constexpr EnumEntry kFlexAlignSelf[] = {
    enumEntry("auto", 0),   enumEntry("stretch", 1), enumEntry("start", 2),
    enumEntry("center", 3), enumEntry("end", 4),
};

inline constexpr EnumEntry kGridAutoFlow[] = {
    enumEntry("row", 0),
    enumEntry("column", 1),
    enumEntry("row-dense", 2),
    enumEntry("column-dense", 3),
};

inline constexpr EnumEntry kGridAlignItems[] = {
    enumEntry("stretch", 0),
    enumEntry("start", 1),
    enumEntry("center", 2),
    enumEntry("end", 3),
};

// The rows follow the grid's own numbering, with "stretch" at 3. Copying the rows of
// kFlexAlignContent would silently give words the wrong values, since "start" is 1 there and 0
// here.
inline constexpr EnumEntry kGridAlignContent[] = {
    enumEntry("start", 0),        enumEntry("center", 1),        enumEntry("end", 2),
    enumEntry("stretch", 3),      enumEntry("space-between", 4), enumEntry("space-around", 5),
    enumEntry("space-evenly", 6),
};

inline constexpr EnumEntry kGridAlignSelf[] = {
    enumEntry("auto", 0),   enumEntry("stretch", 1), enumEntry("start", 2),
    enumEntry("center", 3), enumEntry("end", 4),
};

inline constexpr EnumEntry kWheelScrolling[] = {
    enumEntry("off", 0),
    enumEntry("on", 1),
    enumEntry("flip", 2),
    enumEntry("flip-auto", 3),
};

inline constexpr EnumEntry kScrollbarTrackClickMode[] = {
    enumEntry("page-jump", 0),
    enumEntry("jump-to-position", 1),
};

inline constexpr EnumEntry kScrollbarMode[] = {
    enumEntry("on", 0),
    enumEntry("auto", 1),
    enumEntry("off", 2),
};

inline constexpr EnumEntry kAlignContent[] = {
    enumEntry("start", 0),
    enumEntry("center", 1),
    enumEntry("end", 2),
};

inline constexpr EnumEntry kAlign[] = {
    enumEntry("left", 0),
    enumEntry("top", 1),
    enumEntry("right", 2),
    enumEntry("bottom", 3),
};

inline constexpr EnumEntry kTitlePosition[] = {
    enumEntry("top", 0),
    enumEntry("left", 1),
    enumEntry("right", 2),
    enumEntry("bottom", 3),
};

inline constexpr EnumEntry kToggleContainerToggle[] = {
    enumEntry("nothing", 0),       enumEntry("enabled", 1),    enumEntry("opacity", 2),
    enumEntry("drawer-left", 3),   enumEntry("drawer-top", 4), enumEntry("drawer-right", 5),
    enumEntry("drawer-bottom", 6),
};

inline constexpr EnumEntry kTextVertFit[] = {
    enumEntry("full", 0),
    enumEntry("descent-ascent", 1),
    enumEntry("baseline-ascent", 2),
};

inline constexpr EnumEntry kTextEllipsisMode[] = {
    enumEntry("end", 0),
    enumEntry("start", 1),
};

inline constexpr EnumEntry kTextFormatType[] = {
    enumEntry("none", 0),    enumEntry("minecraft", 1), enumEntry("bbcode", 2),
    enumEntry("discord", 3), enumEntry("ansi", 4),
};

inline constexpr EnumEntry kWhiteSpaceVisibility[] = {
    enumEntry("none", 0),     enumEntry("boundary", 1), enumEntry("leading", 2),
    enumEntry("trailing", 3), enumEntry("all", 4),
};

inline constexpr EnumEntry kEditType[] = {
    enumEntry("text", 0),  enumEntry("search", 1), enumEntry("password", 2), enumEntry("email", 3),
    enumEntry("phone", 4), enumEntry("url", 5),    enumEntry("number", 6),
};

inline constexpr EnumEntry kComboSearchMode[] = {
    enumEntry("none", 0),
    enumEntry("menu", 1),
    enumEntry("always", 2),
};

inline constexpr EnumEntry kSpinButtonLayout[] = {
    enumEntry("before", 0),
    enumEntry("both", 1),
    enumEntry("after", 2),
    enumEntry("gone", 3),
};

inline constexpr EnumEntry kNumberEditPlacement[] = {
    enumEntry("before", 0),
    enumEntry("after", 1),
    enumEntry("overlay", 2),
};

inline constexpr EnumEntry kCaretStyle[] = {
    enumEntry("none", 0),
    enumEntry("line", 1),
    enumEntry("block", 2),
    enumEntry("block-outline", 3),
};

inline constexpr EnumEntry kImageFit[] = {
    enumEntry("none", 0),
    enumEntry("stretch", 1),
    enumEntry("fit", 2),
    enumEntry("fill", 3),
};

inline constexpr EnumEntry kShapeType[] = {
    enumEntry("rect", 0),
    enumEntry("ellipse", 1),
    enumEntry("polygon", 2),
    enumEntry("star", 3),
};

// Each word spells out the full sequence, so value 4 reads "children-fill-stroke". The words have
// to match the enumerator names part for part, because a swapped pair would still compile and only
// change what is painted on top.
inline constexpr EnumEntry kShapePaintOrder[] = {
    enumEntry("fill-stroke-children", 0), enumEntry("stroke-fill-children", 1),
    enumEntry("fill-children-stroke", 2), enumEntry("stroke-children-fill", 3),
    enumEntry("children-fill-stroke", 4), enumEntry("children-stroke-fill", 5),
};

inline constexpr EnumEntry kShapeFillType[] = {
    enumEntry("none", 0),         enumEntry("color", 1),
    enumEntry("pattern", 2),      enumEntry("linear-gradient", 3),
    enumEntry("box-gradient", 4), enumEntry("radial-gradient", 5),
};

inline constexpr EnumEntry kShapeStrokeType[] = {
    enumEntry("none", 0),
    enumEntry("solid", 1),
    enumEntry("dashed", 2),
};

inline constexpr EnumEntry kColumnSizing[] = {
    enumEntry("off", 0),           enumEntry("header-adaptive", 1), enumEntry("header-fixed", 2),
    enumEntry("full-adaptive", 3), enumEntry("full-fixed", 4),
};

inline constexpr EnumEntry kItemSelectMode[] = {
    enumEntry("none", 0),   enumEntry("no-interact", 1),
    enumEntry("single", 2), enumEntry("single-no-deselect", 3),
    enumEntry("multi", 4),
};

inline constexpr EnumEntry kListClickMode[] = {
    enumEntry("click", 0),
    enumEntry("down", 1),
    enumEntry("content-down", 2),
};

inline constexpr EnumEntry kTreeClickMode[] = {
    enumEntry("click", 0),
    enumEntry("down", 1),
    enumEntry("content-down", 2),
};

inline constexpr EnumEntry kExpandRevealMode[] = {
    enumEntry("top-first", 0),
    enumEntry("drawer", 1),
};

inline constexpr EnumEntry kExpanderIndent[] = {
    enumEntry("all", 0),
    enumEntry("branch", 1),
    enumEntry("none", 2),
};

inline constexpr EnumEntry kRowAnimEffect[] = {
    enumEntry("collapse", 0),
    enumEntry("collapse-fade", 1),
    enumEntry("slide-fade", 2),
    enumEntry("zoom-fade", 3),
};

inline constexpr EnumEntry kItemCheckKind[] = {
    enumEntry("none", 0),
    enumEntry("checkmark", 1),
    enumEntry("radio", 2),
};

inline constexpr EnumEntry kTooltipSide[] = {
    enumEntry("auto", 0),
    enumEntry("above", 1),
    enumEntry("below", 2),
};

// Letter case carries meaning here: "MS" is 4 and "ms" is 8, and likewise "HMSms" keeps its last
// two letters in lower case. Changing the case of these words, as a tidy-up might do, would make
// two rows identical.
inline constexpr EnumEntry kTimeDisplayFormat[] = {
    enumEntry("HM", 0),   enumEntry("HMS", 1), enumEntry("HMSms", 2), enumEntry("M", 3),  enumEntry("MS", 4),
    enumEntry("MSms", 5), enumEntry("S", 6),   enumEntry("Sms", 7),   enumEntry("ms", 8),
};

// Only the three single bits are listed. The words for 0 and for the union 7 are known to the
// table but flagged unlisted.
inline constexpr EnumEntry kAdaptToContent[] = {
    enumEntry("none", 0, kUnlisted), enumEntry("min", 1), enumEntry("pref", 2), enumEntry("max", 4),
    enumEntry("all", 7, kUnlisted),
};

// The nameless second row for 1 keeps the table's shape; the writer never takes a nameless row.
inline constexpr EnumEntry kFileBrowserColumnVisibility[] = {
    enumEntry("none", 0, kUnlisted),
    enumEntry("name", 1),
    enumEntry("ext", 2),
    enumEntry("size", 4),
    enumEntry("modified", 8),
    enumEntry("created", 16),
    EnumEntry{kUnlisted, 1, "", 0},
    enumEntry("all", 31, kUnlisted),
};

} // namespace enum_tables

// Each specialisation ties one enumeration to its table, and the second argument of EnumTraitsOf
// says whether values are bit sets. It is false here because TextAlign values exclude one another.
// A specialisation has to be visible before EnumTraits is first used for that type, so code that
// reflects one of these types must include this header.
template <>
struct EnumTraits<TextAlign> : EnumTraitsOf<TextAlign, false> {
    // The array converts to a span whose length comes from the array itself, so adding a row needs
    // no change here. The span owns nothing and only refers to the static table.
    static std::span<const EnumEntry> table() { return enum_tables::kTextAlign; }
};
template <>
struct EnumTraits<TabOverflowMode> : EnumTraitsOf<TabOverflowMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTabOverflowMode; }
};
// True marks a bit set, so a value such as 10 is treated as a combination of rows rather than
// looked up as a single one. With false, a combination without a row of its own would match
// nothing.
template <>
struct EnumTraits<Gravity> : EnumTraitsOf<Gravity, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kGravity; }
};
template <>
struct EnumTraits<AdaptContent> : EnumTraitsOf<AdaptContent, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kAdaptContent; }
};
// A bit set, and the case where row order counts: the table puts 128 ahead of 64, so it does not
// follow numeric order and must not be sorted by value.
template <>
struct EnumTraits<WidgetState> : EnumTraitsOf<WidgetState, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kWidgetState; }
};
// Not a bit set, even though the underlying type is unsigned: Multiply is 3 as a value of its own,
// not Alpha with Add.
template <>
struct EnumTraits<BlendMode> : EnumTraitsOf<BlendMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kBlendMode; }
};

template <>
struct EnumTraits<LayoutAxis> : EnumTraitsOf<LayoutAxis, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kLayoutAxis; }
};
template <>
struct EnumTraits<Visibility> : EnumTraitsOf<Visibility, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kVisibility; }
};
template <>
struct EnumTraits<TextDirection> : EnumTraitsOf<TextDirection, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTextDirection; }
};
template <>
struct EnumTraits<CrossAxisSize> : EnumTraitsOf<CrossAxisSize, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kCrossAxisSize; }
};
template <>
struct EnumTraits<CrossAxisAlign> : EnumTraitsOf<CrossAxisAlign, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kCrossAxisAlign; }
};
template <>
struct EnumTraits<LayoutOverflow> : EnumTraitsOf<LayoutOverflow, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kLayoutOverflow; }
};
template <>
struct EnumTraits<LayoutDistribution> : EnumTraitsOf<LayoutDistribution, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kLayoutDistribution; }
};
template <>
struct EnumTraits<MainAxisAlign> : EnumTraitsOf<MainAxisAlign, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kMainAxisAlign; }
};
template <>
struct EnumTraits<LayoutGapDrag> : EnumTraitsOf<LayoutGapDrag, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kLayoutGapDrag; }
};
template <>
struct EnumTraits<FlexDirection> : EnumTraitsOf<FlexDirection, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kFlexDirection; }
};
template <>
struct EnumTraits<FlexWrap> : EnumTraitsOf<FlexWrap, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kFlexWrap; }
};
template <>
struct EnumTraits<FlexJustify> : EnumTraitsOf<FlexJustify, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kFlexJustify; }
};
template <>
struct EnumTraits<FlexAlignItems> : EnumTraitsOf<FlexAlignItems, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kFlexAlignItems; }
};
template <>
struct EnumTraits<FlexAlignContent> : EnumTraitsOf<FlexAlignContent, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kFlexAlignContent; }
};
template <>
struct EnumTraits<FlexAlignSelf> : EnumTraitsOf<FlexAlignSelf, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kFlexAlignSelf; }
};
template <>
struct EnumTraits<GridAutoFlow> : EnumTraitsOf<GridAutoFlow, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kGridAutoFlow; }
};
template <>
struct EnumTraits<GridAlignItems> : EnumTraitsOf<GridAlignItems, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kGridAlignItems; }
};
template <>
struct EnumTraits<GridAlignContent> : EnumTraitsOf<GridAlignContent, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kGridAlignContent; }
};
template <>
struct EnumTraits<GridAlignSelf> : EnumTraitsOf<GridAlignSelf, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kGridAlignSelf; }
};
template <>
struct EnumTraits<WheelScrolling> : EnumTraitsOf<WheelScrolling, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kWheelScrolling; }
};
template <>
struct EnumTraits<ScrollbarTrackClickMode> : EnumTraitsOf<ScrollbarTrackClickMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kScrollbarTrackClickMode; }
};
template <>
struct EnumTraits<ScrollbarMode> : EnumTraitsOf<ScrollbarMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kScrollbarMode; }
};
template <>
struct EnumTraits<AlignContent> : EnumTraitsOf<AlignContent, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kAlignContent; }
};
template <>
struct EnumTraits<Align> : EnumTraitsOf<Align, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kAlign; }
};
template <>
struct EnumTraits<TitlePosition> : EnumTraitsOf<TitlePosition, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTitlePosition; }
};
template <>
struct EnumTraits<ToggleContainerToggle> : EnumTraitsOf<ToggleContainerToggle, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kToggleContainerToggle; }
};
template <>
struct EnumTraits<TextVertFit> : EnumTraitsOf<TextVertFit, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTextVertFit; }
};
template <>
struct EnumTraits<TextEllipsisMode> : EnumTraitsOf<TextEllipsisMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTextEllipsisMode; }
};
template <>
struct EnumTraits<TextFormatType> : EnumTraitsOf<TextFormatType, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTextFormatType; }
};
template <>
struct EnumTraits<WhiteSpaceVisibility> : EnumTraitsOf<WhiteSpaceVisibility, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kWhiteSpaceVisibility; }
};
template <>
struct EnumTraits<EditType> : EnumTraitsOf<EditType, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kEditType; }
};
template <>
struct EnumTraits<ComboSearchMode> : EnumTraitsOf<ComboSearchMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kComboSearchMode; }
};
template <>
struct EnumTraits<SpinButtonLayout> : EnumTraitsOf<SpinButtonLayout, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kSpinButtonLayout; }
};
template <>
struct EnumTraits<NumberEditPlacement> : EnumTraitsOf<NumberEditPlacement, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kNumberEditPlacement; }
};
template <>
struct EnumTraits<CaretStyle> : EnumTraitsOf<CaretStyle, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kCaretStyle; }
};
template <>
struct EnumTraits<ImageFit> : EnumTraitsOf<ImageFit, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kImageFit; }
};
template <>
struct EnumTraits<ShapeType> : EnumTraitsOf<ShapeType, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kShapeType; }
};
template <>
struct EnumTraits<ShapePaintOrder> : EnumTraitsOf<ShapePaintOrder, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kShapePaintOrder; }
};
template <>
struct EnumTraits<ShapeFillType> : EnumTraitsOf<ShapeFillType, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kShapeFillType; }
};
template <>
struct EnumTraits<ShapeStrokeType> : EnumTraitsOf<ShapeStrokeType, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kShapeStrokeType; }
};
template <>
struct EnumTraits<ColumnSizing> : EnumTraitsOf<ColumnSizing, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kColumnSizing; }
};
template <>
struct EnumTraits<ItemSelectMode> : EnumTraitsOf<ItemSelectMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kItemSelectMode; }
};
template <>
struct EnumTraits<ListClickMode> : EnumTraitsOf<ListClickMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kListClickMode; }
};
template <>
struct EnumTraits<TreeClickMode> : EnumTraitsOf<TreeClickMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTreeClickMode; }
};
template <>
struct EnumTraits<ExpandRevealMode> : EnumTraitsOf<ExpandRevealMode, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kExpandRevealMode; }
};
template <>
struct EnumTraits<ExpanderIndent> : EnumTraitsOf<ExpanderIndent, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kExpanderIndent; }
};
template <>
struct EnumTraits<RowAnimEffect> : EnumTraitsOf<RowAnimEffect, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kRowAnimEffect; }
};
template <>
struct EnumTraits<ItemCheckKind> : EnumTraitsOf<ItemCheckKind, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kItemCheckKind; }
};
template <>
struct EnumTraits<TooltipSide> : EnumTraitsOf<TooltipSide, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTooltipSide; }
};
template <>
struct EnumTraits<TimeDisplayFormat> : EnumTraitsOf<TimeDisplayFormat, false> {
    static std::span<const EnumEntry> table() { return enum_tables::kTimeDisplayFormat; }
};
// A bit set like AdaptContent. The similar names make the two easy to confuse, and each must
// return its own table: "min" and "shrink" are both 1.
template <>
struct EnumTraits<AdaptToContent> : EnumTraitsOf<AdaptToContent, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kAdaptToContent; }
};
// A bit set, so any choice of columns is one value: name with size is 1 + 4 = 5.
template <>
struct EnumTraits<FileBrowserColumnVisibility> : EnumTraitsOf<FileBrowserColumnVisibility, true> {
    static std::span<const EnumEntry> table() { return enum_tables::kFileBrowserColumnVisibility; }
};

// jx::Easing is a 32-bit value class; its table's row flag 0x1 marks the unlisted "Default" row.
template <>
struct EnumTraits<jx::Easing> {
    using Underlying = uint32_t;
    // This specialisation does not derive from EnumTraitsOf, because Easing is a class and not an
    // enumeration, so it supplies the members itself. False means that a raw value is matched
    // whole and never split into bits.
    static constexpr bool kFlags = false;
    // Goes through raw() where an enumeration would use a cast. Together with fromUnderlying it
    // lets generic code carry an easing as a plain 32-bit number.
    static constexpr Underlying toUnderlying(jx::Easing value) { return value.raw(); }
    static constexpr jx::Easing fromUnderlying(Underlying value) { return jx::Easing(value); }
    // The rows are of Easing's own NameEntry type, not EnumEntry, so generic code that walks a
    // table must not name the row type and can rely only on what both have in common.
    static std::span<const jx::Easing::NameEntry> table() { return jx::Easing::nameTable(); }
};
// The two headers define their row flags separately, yet generic code tests the easing rows with
// the enum flags. If either side renumbers a flag, the build stops here instead of rows being
// listed or parsed wrongly at run time.
static_assert(jx::Easing::kFlagDefault == EnumFlagUnlisted && jx::Easing::kFlagNotParsed == EnumFlagNotParsed,
              "the easing table's row flags are read as enum row flags");

} // namespace qz
