// The text area's property lists: QZTextArea's eleven settings, in the order its resource keys read them,
// and the scrolling wrapper's, the same eleven applied to its inner area followed by "font-zoom".
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZTextAreaScroll.h"

#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace text_area_properties {

// Connects the setters and getters of two widget classes to named property descriptors and lists
// them with titles and help texts. A descriptor holds plain functions that take a QZWidget, so
// each accessor first casts to the concrete class; the cast is unchecked, and the widget must
// really be of that class. The scroll wrapper's accessors step to the inner area and then reuse
// the area's own, except for the font zoom, which belongs to the wrapper. Each list starts from
// its base class's list and is built on the first call of getClassProperties.
QZTextArea* asTextArea(QZWidget* widget) {
    return static_cast<QZTextArea*>(widget);
}

// The member functions are template arguments, so each pair yields two static functions whose
// addresses fit a descriptor, with no object to keep. Wrap::set(w, true) ends in setWrap(true) on
// the area.
template <void (QZTextArea::*Set)(bool), bool (QZTextArea::*Get)() const>
struct BoolAccess {
    static void set(QZWidget* w, bool v) { (asTextArea(w)->*Set)(v); }
    static bool get(QZWidget* w) { return (asTextArea(w)->*Get)(); }
};
// The settings that are not bool use free functions in pairs like this one, because BoolAccess
// fixes the value type.
void setEllipsisModeOf(QZWidget* w, TextEllipsisMode mode) {
    asTextArea(w)->setEllipsisMode(mode);
}
TextEllipsisMode ellipsisModeOf(QZWidget* w) {
    return asTextArea(w)->getEllipsisMode();
}
void setTextFormatOf(QZWidget* w, TextFormatType format) {
    asTextArea(w)->setTextFormat(format);
}
TextFormatType textFormatOf(QZWidget* w) {
    return asTextArea(w)->getTextFormat();
}
void setLineHeightOf(QZWidget* w, float factor) {
    asTextArea(w)->setLineHeightFactor(factor);
}
float lineHeightOf(QZWidget* w) {
    return asTextArea(w)->getLineHeightFactor();
}
void setTabSpacesOf(QZWidget* w, uint8_t spaces) {
    asTextArea(w)->setTabSpaces(spaces);
}
uint8_t tabSpacesOf(QZWidget* w) {
    // Narrowed to the descriptor's type: a value above 255 would wrap, 256 reading as 0. What
    // setTabSpacesOf passes in is already within 0-255.
    return uint8_t(asTextArea(w)->getTabSpaces());
}

// E appears in both function types, so a setter and getter of different value types do not compile
// as one property.
template <typename E>
using EnumProperty = PropertyDetailT<void (*)(QZWidget*, E), E (*)(QZWidget*)>;
using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using Squeezable = BoolAccess<&QZTextArea::setSqueezable, &QZTextArea::isSqueezable>;
using Multiline = BoolAccess<&QZTextArea::setMultiline, &QZTextArea::isMultiline>;
using Wrap = BoolAccess<&QZTextArea::setWrap, &QZTextArea::isWrap>;
using TextSelect = BoolAccess<&QZTextArea::setTextSelect, &QZTextArea::isTextSelect>;
using OverflowEllipsis = BoolAccess<&QZTextArea::setOverflowEllipsis, &QZTextArea::isOverflowEllipsis>;
using UseSelectArea = BoolAccess<&QZTextArea::setUseSelectArea, &QZTextArea::isUseSelectArea>;
using ContextHighlight = BoolAccess<&QZTextArea::setContextHighlight, &QZTextArea::isContextHighlight>;

// Owns the area's descriptors together with the list built from them. The rows are given the
// addresses of these members, so the object has to stay where it was constructed;
// getClassProperties keeps it as a static.
struct Descriptors {
    BoolProperty squeezable{"squeezable", &Squeezable::set, &Squeezable::get};
    BoolProperty multiline{"multiline", &Multiline::set, &Multiline::get};
    BoolProperty wrap{"wrap", &Wrap::set, &Wrap::get};
    BoolProperty textSelect{"text-select", &TextSelect::set, &TextSelect::get};
    BoolProperty overflowEllipsis{"overflow-ellipsis", &OverflowEllipsis::set, &OverflowEllipsis::get};
    EnumProperty<TextEllipsisMode> ellipsisMode{"ellipsis-mode", &setEllipsisModeOf, &ellipsisModeOf};
    BoolProperty useSelectArea{"use-select-area", &UseSelectArea::set, &UseSelectArea::get};
    PropertyDetailT<void (*)(QZWidget*, float), float (*)(QZWidget*)> lineHeight{
        "line-height", &setLineHeightOf, &lineHeightOf};
    PropertyDetailT<void (*)(QZWidget*, uint8_t), uint8_t (*)(QZWidget*)> tabSpaces{
        "tab-spaces", &setTabSpacesOf, &tabSpacesOf};
    BoolProperty contextHighlight{"context-highlight", &ContextHighlight::set, &ContextHighlight::get};
    EnumProperty<TextFormatType> textFormat{"text-format", &setTextFormatOf, &textFormatOf};
    // Declared after the descriptors, so it is destroyed before them. Its initializer asks for the
    // base class's list, which therefore exists before this one.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    // The body runs once the members are initialised, so the addresses passed on refer to finished
    // descriptors. A row put in the middle shifts the position of those behind it.
    Descriptors() {
        list.primaryValueKind = PropertyList::ValueText;
        addPropertyRows(
            list, "QZTextArea",
            {
                {&squeezable, "Squeezable",
                 "The text field can be squeezed below its preferred size.\nIf squeezable it may shrink to "
                 "width 0."},
                {&multiline, "Multi-Line", "Allow multiple lines. Also toggles wrapping."},
                {&wrap, "Word Wrap", "Wrap text when multiline is enabled."},
                {&textSelect, "Text Selectable", "Allow text selection."},
                {&overflowEllipsis, "Overflow Ellipsis",
                 "Show ellipsis when a line doesn't fit horizontally."},
                {&ellipsisMode, "Ellipsis Mode",
                 "Which side to clip with \"...\" when overflow ellipsis is on.\nend: \"abcdef...\"  start: "
                 "\"...uvwxyz\""},
                {&useSelectArea, "Use Text Select Area", "Use a text select area from the widget hierarchy."},
                {&lineHeight, "Line Height", "Line height multiplier."},
                {&tabSpaces, "Tab Spaces",
                 "Number of spaces for tab characters.\n0 = font default tab width."},
                {&contextHighlight, "Context Highlight",
                 "Highlight search terms set in the hierarchy. e.g. list views"},
                {&textFormat, "Text Format", "Select a formatting parser for inline styling codes."},
            });
    }
};

// The wrapper's descriptors run the area's accessors on its inner area.
QZWidget* innerAreaOf(QZWidget* w) {
    // Takes the address of a returned reference, so the accessors get a pointer without a null
    // case; w must be a QZTextAreaScroll.
    return &static_cast<QZTextAreaScroll*>(w)->getArea();
}
// Wraps an accessor pair of the area so that it can be called with the wrapper.
// InnerTabSpaces::set(w, 4) calls setTabSpacesOf(innerAreaOf(w), 4), which casts that inner widget
// and sets 4 on it.
template <typename T, void (*Set)(QZWidget*, T), T (*Get)(QZWidget*)>
struct OnInnerArea {
    static void set(QZWidget* w, T v) { Set(innerAreaOf(w), v); }
    static T get(QZWidget* w) { return Get(innerAreaOf(w)); }
};
// Takes both functions from one BoolAccess type, so a setter cannot be paired with another
// setting's getter by mistake.
template <typename Access>
struct OnInnerAreaBool : OnInnerArea<bool, &Access::set, &Access::get> {};
// Casts the widget it is given and does not go through innerAreaOf, since the zoom is set on the
// wrapper.
void setFontZoomOf(QZWidget* w, float zoom) {
    static_cast<QZTextAreaScroll*>(w)->setFontZoom(zoom);
}
float fontZoomOf(QZWidget* w) {
    return static_cast<QZTextAreaScroll*>(w)->getFontZoom();
}

// The wrapper's counterpart of Descriptors, with the same need to stay in place. The wrapper has a
// different base list, so the area's settings are declared again here instead of being inherited.
struct ScrollDescriptors {
    using InnerSqueezable = OnInnerAreaBool<Squeezable>;
    using InnerMultiline = OnInnerAreaBool<Multiline>;
    using InnerWrap = OnInnerAreaBool<Wrap>;
    using InnerTextSelect = OnInnerAreaBool<TextSelect>;
    using InnerOverflowEllipsis = OnInnerAreaBool<OverflowEllipsis>;
    using InnerEllipsisMode = OnInnerArea<TextEllipsisMode, &setEllipsisModeOf, &ellipsisModeOf>;
    using InnerUseSelectArea = OnInnerAreaBool<UseSelectArea>;
    using InnerLineHeight = OnInnerArea<float, &setLineHeightOf, &lineHeightOf>;
    using InnerTabSpaces = OnInnerArea<uint8_t, &setTabSpacesOf, &tabSpacesOf>;
    using InnerContextHighlight = OnInnerAreaBool<ContextHighlight>;
    using InnerTextFormat = OnInnerArea<TextFormatType, &setTextFormatOf, &textFormatOf>;

    // The keys from here to "text-format" equal those in Descriptors; a key renamed or added there
    // has to be changed here too for both widgets to keep the same names.
    BoolProperty squeezable{"squeezable", &InnerSqueezable::set, &InnerSqueezable::get};
    BoolProperty multiline{"multiline", &InnerMultiline::set, &InnerMultiline::get};
    BoolProperty wrap{"wrap", &InnerWrap::set, &InnerWrap::get};
    BoolProperty textSelect{"text-select", &InnerTextSelect::set, &InnerTextSelect::get};
    BoolProperty overflowEllipsis{"overflow-ellipsis", &InnerOverflowEllipsis::set,
                                  &InnerOverflowEllipsis::get};
    EnumProperty<TextEllipsisMode> ellipsisMode{"ellipsis-mode", &InnerEllipsisMode::set,
                                                &InnerEllipsisMode::get};
    BoolProperty useSelectArea{"use-select-area", &InnerUseSelectArea::set, &InnerUseSelectArea::get};
    PropertyDetailT<void (*)(QZWidget*, float), float (*)(QZWidget*)> lineHeight{
        "line-height", &InnerLineHeight::set, &InnerLineHeight::get};
    PropertyDetailT<void (*)(QZWidget*, uint8_t), uint8_t (*)(QZWidget*)> tabSpaces{
        "tab-spaces", &InnerTabSpaces::set, &InnerTabSpaces::get};
    BoolProperty contextHighlight{"context-highlight", &InnerContextHighlight::set,
                                  &InnerContextHighlight::get};
    EnumProperty<TextFormatType> textFormat{"text-format", &InnerTextFormat::set, &InnerTextFormat::get};
    PropertyDetailT<void (*)(QZWidget*, float), float (*)(QZWidget*)> fontZoom{"font-zoom", &setFontZoomOf,
                                                                               &fontZoomOf};
    // Comes from the scroll container's list, so the wrapper offers that class's properties
    // besides the rows added below.
    PropertyList list{QZScrollContainerBase::getClassProperties()};

    // Adds the rows in the same order as Descriptors does, with the font zoom last so that the
    // shared ones keep their relative places. Some titles and help texts differ between the two
    // lists.
    ScrollDescriptors() {
        list.primaryValueKind = PropertyList::ValueText;
        addPropertyRows(
            list, "QZTextAreaScroll",
            {
                {&squeezable, "Squeezable",
                 "The text field can be squeezed below its preferred size.\nIf squeezable it may shrink to "
                 "width 0."},
                {&multiline, "Multi-Line", "Allow multiple lines. Also toggles wrapping."},
                {&wrap, "Word Wrap", "Wrap text when multiline is enabled."},
                {&textSelect, "Text Selectable", ""},
                {&overflowEllipsis, "Show Overflow Ellipsis",
                 "Show an ellipsis when a line does not fit horizontally."},
                {&ellipsisMode, "Ellipsis Mode",
                 "Which side to clip with \"...\" when overflow ellipsis is on.\nend: \"abcdef...\"  start: "
                 "\"...uvwxyz\""},
                {&useSelectArea, "Use Text Select Area",
                 "Use a text select area available in the the tree hierarchy."},
                {&lineHeight, "Line Height", "Line height multiplier."},
                {&tabSpaces, "Tab Spaces",
                 "Number of spaces for tab characters.\n0 = font default tab width."},
                {&contextHighlight, "Context Highlight",
                 "Highlight search terms set in the hierarchy. e.g. list views"},
                {&textFormat, "Text Format", "Select a formatting parser for inline styling codes."},
                {&fontZoom, "Font Zoom", ""},
            });
    }
};

} // namespace text_area_properties

PropertyList& QZTextArea::getClassProperties() {
    // Built on the first call, and the language makes that first construction happen once even
    // with several threads. Every caller gets the same modifiable list, so a change to it is seen
    // by the others.
    static text_area_properties::Descriptors descriptors;
    return descriptors.list;
}

PropertyList& QZTextAreaScroll::getClassProperties() {
    // A separate object with its own list: rows added to the area's list later do not appear in
    // this one.
    static text_area_properties::ScrollDescriptors descriptors;
    return descriptors.list;
}

} // namespace qz
