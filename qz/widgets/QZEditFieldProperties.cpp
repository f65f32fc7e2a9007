// The edit field's and the text-select area's property lists.
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/TextSelectArea.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace edit_field_properties {

// The property callbacks receive a plain QZWidget, so this cast is unchecked: the widget must
// really be a QZEditFieldCustom, since any other class gives undefined behaviour. The edit field
// callbacks below rely on that precondition.
QZEditFieldCustom* asField(QZWidget* widget) {
    return static_cast<QZEditFieldCustom*>(widget);
}

// The member functions are template arguments, so each instantiation yields two plain static
// functions whose addresses fit the pointer types in BoolProperty. The getter must be declared
// const noexcept, because noexcept is part of the function type and a getter without it would not
// match.
template <void (QZEditFieldCustom::*Set)(bool), bool (QZEditFieldCustom::*Get)() const noexcept>
struct BoolAccess {
    static void set(QZWidget* w, bool v) { (asField(w)->*Set)(v); }
    static bool get(QZWidget* w) { return (asField(w)->*Get)(); }
};
void setStylingOf(QZWidget* w, bool on) {
    asField(w)->setStyling(on);
}
// The state is one bit of the engine's flags, so the result is the masked bit turned into a bool.
// The inflate code takes its default for "styling" from the same bit.
bool stylingOf(QZWidget* w) {
    return asField(w)->getEngine().getFlags() & StyleEdit::Flags::Styling;
}
void setReadOnlyOf(QZWidget* w, bool on) {
    asField(w)->setReadOnly(on);
}
bool readOnlyOf(QZWidget* w) {
    return asField(w)->isReadOnly();
}
// Goes straight to the engine, as line spacing does, so no setter of the field runs when this
// property changes.
void setWhitespaceOf(QZWidget* w, WhiteSpaceVisibility mode) {
    asField(w)->getEngine().setWhitespaceMode(mode);
}
WhiteSpaceVisibility whitespaceOf(QZWidget* w) {
    return asField(w)->getEngine().getWhitespaceMode();
}
// Passes the number through as it is. No DPI ratio is applied here, unlike in
// QZEditField::onInflate, which hands getDpiRatio() to readLengthKey.
void setVirtualWidthOf(QZWidget* w, int32_t width) {
    asField(w)->setVirtualWidth(width);
}
int32_t virtualWidthOf(QZWidget* w) {
    return asField(w)->getVirtualWidth();
}
void setPlaceholderOf(QZWidget* w, const jx::ImmutableString& text) {
    asField(w)->setPlaceholder(text);
}
jx::ImmutableString placeholderOf(QZWidget* w) {
    return asField(w)->getPlaceholder();
}
// Calls the setter even when the type is unchanged, whereas the inflate code compares first and
// skips an equal type.
void setEditTypeOf(QZWidget* w, EditType type) {
    asField(w)->setEditType(type);
}
EditType editTypeOf(QZWidget* w) {
    return asField(w)->getEditType();
}
void setLineSpacingOf(QZWidget* w, float spacing) {
    asField(w)->getEngine().setLineSpacing(spacing);
}
float lineSpacingOf(QZWidget* w) {
    return asField(w)->getEngine().getLineSpacing();
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
// T is both the setter's parameter and the getter's result, so this form suits values passed by
// copy, such as int32_t, float and the enums.
template <typename T>
using ValueProperty = PropertyDetailT<void (*)(QZWidget*, T), T (*)(QZWidget*)>;
using Multiline = BoolAccess<&QZEditFieldCustom::setMultiline, &QZEditFieldCustom::isMultiline>;
using HideScrollbar = BoolAccess<&QZEditFieldCustom::setHideScrollbar, &QZEditFieldCustom::isHideScrollbar>;
using WheelZoom = BoolAccess<&QZEditFieldCustom::setWheelZoom, &QZEditFieldCustom::isWheelZoom>;
using NoMenu = BoolAccess<&QZEditFieldCustom::setNoMenu, &QZEditFieldCustom::isNoMenu>;
using Wrap = BoolAccess<&QZEditFieldCustom::setWrap, &QZEditFieldCustom::isWrap>;
using Adapt = BoolAccess<&QZEditFieldCustom::setAdaptToContent, &QZEditFieldCustom::isAdaptToContent>;
using TightWrap = BoolAccess<&QZEditFieldCustom::setTightWrap, &QZEditFieldCustom::isTightWrap>;
using FocusSelectAll =
    BoolAccess<&QZEditFieldCustom::setFocusSelectAll, &QZEditFieldCustom::getFocusSelectAll>;
using Fadeout = BoolAccess<&QZEditFieldCustom::setOverflowFadeout, &QZEditFieldCustom::isOverflowFadeout>;
using SelectArea = BoolAccess<&QZEditFieldCustom::setUseSelectArea, &QZEditFieldCustom::isUseSelectArea>;

// Owns the property objects together with the list that describes them. The rows are given the
// addresses of these members, so the object must stay in place for as long as the list is used; a
// function static provides that.
struct Descriptors {
    // Each key string here is also one that QZEditField::onInflate reads, so a key renamed in one
    // place has to be renamed in the other.
    BoolProperty multiline{"multiline", &Multiline::set, &Multiline::get};
    BoolProperty hideScrollbar{"hide-scrollbar", &HideScrollbar::set, &HideScrollbar::get};
    BoolProperty wheelZoom{"wheel-zoom", &WheelZoom::set, &WheelZoom::get};
    BoolProperty noMenu{"no-menu", &NoMenu::set, &NoMenu::get};
    BoolProperty styling{"styling", &setStylingOf, &stylingOf};
    BoolProperty readOnly{"readonly", &setReadOnlyOf, &readOnlyOf};
    BoolProperty wrap{"wrap", &Wrap::set, &Wrap::get};
    ValueProperty<WhiteSpaceVisibility> whitespace{"whitespace", &setWhitespaceOf, &whitespaceOf};
    BoolProperty adapt{"adapt-to-content", &Adapt::set, &Adapt::get};
    BoolProperty tightWrap{"tight-wrap", &TightWrap::set, &TightWrap::get};
    BoolProperty focusSelectAll{"focus-select-all", &FocusSelectAll::set, &FocusSelectAll::get};
    BoolProperty fadeout{"overflow-fadeout", &Fadeout::set, &Fadeout::get};
    ValueProperty<int32_t> virtualWidth{"virtual-width", &setVirtualWidthOf, &virtualWidthOf};
    // Spelled out because the setter takes a const reference while the getter returns by value;
    // ValueProperty would need the same type on both sides.
    PropertyDetailT<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)>
        placeholder{"placeholder", &setPlaceholderOf, &placeholderOf};
    ValueProperty<EditType> type{"type", &setEditTypeOf, &editTypeOf};
    ValueProperty<float> lineSpacing{"line-spacing", &setLineSpacingOf, &lineSpacingOf};
    BoolProperty useSelectArea{"use-select-area", &SelectArea::set, &SelectArea::get};

    // Built from the QZWidget list during member initialisation, so the base list is obtained
    // before the constructor body adds the field's own rows.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    explicit Descriptors(InflateTargetBase* layout) {
        list.primaryValueKind = PropertyList::ValueText;
        virtualWidth.setHintBits(0x10, true);
        addPropertyRows(
            list, "QZEditFieldCustom",
            {
                {&multiline, "Multi-Line", "Allow multiple lines. Also toggles wrapping."},
                {&hideScrollbar, "Hide Scrollbar", "Always hide the scrollbar."},
                {&wheelZoom, "Mouse Wheel Zoom", "Zoom font size with the mouse wheel."},
                {&noMenu, "No Context Menu", "Disable the right-click context menu."},
                {&styling, "Styling", "Enable text styling support."},
                {&readOnly, "Read Only",
                 "Read only mode. Editing is disabled and caret is hidden, but text can still be selected "
                 "and copied."},
                {&wrap, "Text Wrap", "Wrap text when multiline is enabled."},
                {&whitespace, "Whitespace", "Whitespace character display mode."},
                {&adapt, "Adapt to Content Size", "Preferred size adapts to the content size."},
                {&tightWrap, "Tight Wrap",
                 "Preferred width tracks actual wrapped content width instead of stretching to the available "
                 "width."},
                {&focusSelectAll, "Focus Select All", "Select all text when focused."},
                {&fadeout, "Paint Fadeout", "Paint a fadeout when text overflows."},
                {&virtualWidth, "Virtual Width",
                 "Virtual width used for text layout when adapt-to-content and wrapping are enabled."},
                {&placeholder, "Placeholder Text", "Placeholder text shown when empty."},
                {&type, "Edit Type", "Content type hint for virtual keyboards."},
                {&lineSpacing, "Line Spacing", "Additional line spacing as a fraction of line height."},
                {&useSelectArea, "Use Text Select Area", "Use a text select area from the widget hierarchy."},
            });
        virtualWidth.setHintBits(0x10, true);
        // The list gets only a pointer, so the target has to live as long as the list does. The
        // caller passes a function static for this reason.
        list.addInflateTarget(layout);
    }
};

// Separate from the field callbacks because the cast goes to another class: the widget must be a
// QZTextSelectArea, and asField would be wrong for it.
void setAreaActiveOf(QZWidget* w, bool on) {
    static_cast<QZTextSelectArea*>(w)->setAreaActive(on);
}
bool areaActiveOf(QZWidget* w) {
    return static_cast<QZTextSelectArea*>(w)->isAreaActive();
}

// Follows the same pattern as Descriptors with a single row and no inflate target. The row takes
// the address of areaActive, so this object must not move either.
struct AreaDescriptors {
    BoolProperty areaActive{"area-active", &setAreaActiveOf, &areaActiveOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};
    AreaDescriptors() { addPropertyRows(list, "QZTextSelectArea", {{&areaActive, "Area Active", ""}}); }
};

} // namespace edit_field_properties

// Both statics are built on the first call and shared by all edit fields, so a change made through
// the returned reference is seen by every field.
PropertyList& QZEditFieldCustom::getClassProperties() {
    // The target names a private member, so it is made here.
    static InflateTargetT<QZBoxLayout QZEditFieldCustom::*> layoutTarget{
        jx::ImmutableString::fromLiteral("layout"), &QZEditFieldCustom::innerLayout, 0};
    // Has to come after layoutTarget: its constructor stores the target's address, and statics are
    // destroyed in reverse order, so the list goes before the target it points to.
    static edit_field_properties::Descriptors descriptors(&layoutTarget);
    return descriptors.list;
}

// Builds the list on the first call and returns that same object afterwards, shared by all select
// areas.
PropertyList& QZTextSelectArea::getClassProperties() {
    static edit_field_properties::AreaDescriptors descriptors;
    return descriptors.list;
}

} // namespace qz
