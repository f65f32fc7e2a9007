// The QZWidget property table: accessors, node hooks and the descriptors bound to them.
#include "qz/properties/QZWidgetProperties.h"

#include "qz/base/Value.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/TooltipManager.h"
#include "qz/core/WidgetConnection.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyNodeForm.h"

#include <algorithm>
#include <utility>

namespace qz {

namespace {

using jx::ImmutableString;

// The cast checks nothing, so the caller must know that the target is a widget; hasValueKind tests
// access.kind first. A null target stays null, which the hooks further down test for.
QZWidget* targetWidget(const PropertyAccess& access) {
    return static_cast<QZWidget*>(access.target);
}

// Plain accessors of one flag of a flag word: the word is named by one of the two selectors below.
struct FlagsWord {
    static uint32_t get(const QZWidget* widget) { return widget->getFlags(); }
    static void change(QZWidget* widget, uint32_t on, uint32_t off) { widget->changeFlags(on, off); }
};
struct Flags2Word {
    static uint32_t get(const QZWidget* widget) { return widget->getFlags2(); }
    static void change(QZWidget* widget, uint32_t on, uint32_t off) { widget->changeFlags2(on, off); }
};
// Word and bit are template arguments, so one flag yields one plain function without state, whose
// address fits the function pointers of FlagProperty.
template <class Word, uint32_t Bit>
bool flagOf(QZWidget* widget) {
    return (Word::get(widget) & Bit) != 0;
}
template <class Word, uint32_t Bit>
void setFlagOf(QZWidget* widget, bool on) {
    // The first mask names bits to switch on and the second bits to switch off. The other mask is
    // 0, so the request covers this one bit and leaves its neighbours out.
    if (on)
        Word::change(widget, Bit, 0);
    else
        Word::change(widget, 0, Bit);
}

// Getters of the members and fields that have setters of their own.
bool groupRootOf(QZWidget* widget) {
    // Reading takes the bit straight from the flag word, but writing goes through setIsGroupRoot
    // instead of changeFlags, which is why this flag does not use the flagOf and setFlagOf pair.
    return (widget->getFlags() & WidgetFlags::IsGroupRoot) != 0;
}
void setGroupRoot(QZWidget* widget, bool on) {
    widget->setIsGroupRoot(on);
}
Visibility visibilityOf(QZWidget* widget) {
    return static_cast<Visibility>(widget->getVisibility());
}
void setVisibilityOf(QZWidget* widget, Visibility visibility) {
    widget->setVisibility(static_cast<uint32_t>(visibility));
}
Gravity gravityOf(QZWidget* widget) {
    return static_cast<Gravity>(widget->getGravity());
}
void setGravityOf(QZWidget* widget, Gravity gravity) {
    widget->setGravity(static_cast<uint32_t>(gravity));
}
float opacityOf(QZWidget* widget) {
    return widget->opacity;
}
void setOpacityOf(QZWidget* widget, float value) {
    widget->setOpacity(value);
}
QZID idOf(QZWidget* widget) {
    return widget->id;
}
void setIdOf(QZWidget* widget, QZID id) {
    widget->setId(id);
}
QZID groupIdOf(QZWidget* widget) {
    return widget->groupId;
}
void setGroupIdOf(QZWidget* widget, QZID id) {
    // Assigned directly to the field, unlike the plain id, which goes through the widget's setId.
    widget->groupId = id;
}
ImmutableString cssClassOf(QZWidget* widget) {
    return widget->getCssClass();
}
void setCssClassOf(QZWidget* widget, const ImmutableString& text) {
    widget->setCssClass(text);
}
const jx::RectT<int32_t>& rectOf(QZWidget* widget) {
    return widget->rect;
}
void setRectOf(QZWidget* widget, const jx::RectT<int32_t>& rect) {
    widget->setRect(rect);
}
WidgetState stateOf(QZWidget* widget) {
    // The state word can carry bits outside the mask; they are cut off so that they do not end up
    // in the enumeration value.
    return static_cast<WidgetState>(widget->state & StateBits::Mask);
}
void setStateOf(QZWidget* widget, WidgetState state) {
    widget->setState(static_cast<uint32_t>(state));
}

// Collects a style from two places: size, family, weight and slant come from the font, the three
// line decorations from the widget's style word. getFont and getResolvedFont both use it and
// differ just in the font they pass.
FontStyleHelper fontStyleOf(const FontDescription& font, uint32_t styleWord) {
    const uint32_t weight = FontSpec::weight(font.word);
    const uint32_t decoration = (styleWord & StyleWordBits::DecorationMask) >> StyleWordBits::DecorationShift;
    FontStyleHelper style;
    style.size = font.sizePixels();
    // Read as a signed number, so a stored 65535 becomes -1, the value setFamilyName gives for an
    // empty name. setFont casts it back, and the 16 bits survive the round trip.
    style.family = static_cast<int16_t>(font.family);
    // Bold means that bit 3 or bit 4 of the weight is set. The 8 that setFont writes for bold
    // (binary 01000) passes; the 5 it writes otherwise (00101) does not.
    style.bold = (weight & 0x18) != 0;
    // setFont writes 3 for italic and 1 for upright. A style of 2 also reads as italic and becomes
    // 3 once the style is written back.
    style.italic = FontSpec::style(font.word) > 1;
    style.underline = (decoration & StyleWordBits::Underline) != 0;
    style.overline = (decoration & StyleWordBits::Overline) != 0;
    style.strikethrough = (decoration & StyleWordBits::Strikethrough) != 0;
    return style;
}

template <typename S, typename G, typename P = void>
using Detail = PropertyDetailT<S, G, P>;

using FlagProperty = Detail<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using LayoutField = Detail<int32_t LayoutParams::*, int32_t LayoutParams::*, const LayoutParams&>;
using LayoutAxisField =
    Detail<void (*)(LayoutParams*, int32_t), int32_t (*)(LayoutParams*), const LayoutParams&>;
using TransformFloat = Detail<float RenderTransform::*, float RenderTransform::*, const RenderTransform&>;
using TransformVector =
    Detail<jx::Vec2T<float> RenderTransform::*, jx::Vec2T<float> RenderTransform::*, const RenderTransform&>;
using VectorField = Detail<float jx::Vec2T<float>::*, float jx::Vec2T<float>::*, jx::Vec2T<float>&>;
using FontBool = Detail<bool FontStyleHelper::*, bool FontStyleHelper::*, FontStyleHelper>;
using InsetField = Detail<int16_t jx::EdgeInset::*, int16_t jx::EdgeInset::*, jx::EdgeInset>;
using RectField =
    Detail<int32_t jx::RectT<int32_t>::*, int32_t jx::RectT<int32_t>::*, const jx::RectT<int32_t>&>;
using TextProperty = Detail<void (*)(QZWidget*, const ImmutableString&), ImmutableString (*)(QZWidget*)>;

template <uint32_t Kind>
bool hasValueKind(const PropertyAccess& access) {
    // The kind is tested before the cast in targetWidget, so a target that is not a widget is
    // answered with false and is not touched as one.
    if (access.kind != PropertyTargetKind::Widget || !access.target) return false;
    return targetWidget(access)->getValueKind() == static_cast<int32_t>(Kind);
}

// Compared with getValueKind(). The three numbers differ, so at most one of "value",
// "value-double" and "value-bool" is available on a given widget.
constexpr uint32_t kIntegerValue = 4, kContinuousValue = 2, kToggleValue = 3;

WidgetConnectionInfo connectionOf(QZWidget* widget) {
    return widget->getConnection();
}
void setConnectionOf(QZWidget* widget, const WidgetConnectionInfo& info) {
    widget->setConnection(info.name, info.global);
}
int32_t valueOf(QZWidget* widget) {
    const int64_t value = widget->getValue();
    // The widget holds a 64-bit value but this property is 32 bits wide. Clamping keeps the sign
    // and the direction: 3000000000 reads as 2147483647, where a bare cast would give a negative
    // number.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
void setValueOf(QZWidget* widget, int32_t value) {
    widget->setValue(value);
}
double valueDoubleOf(QZWidget* widget) {
    return widget->getValueDouble();
}
void setValueDoubleOf(QZWidget* widget, double value) {
    widget->setValueDouble(value);
}
ImmutableString textOf(QZWidget* widget) {
    return widget->getText();
}
void setTextOf(QZWidget* widget, const ImmutableString& text) {
    widget->setText(text);
}
TextAlign textAlignOf(QZWidget* widget) {
    return static_cast<TextAlign>(widget->getTextAlign());
}
void setTextAlignOf(QZWidget* widget, TextAlign align) {
    widget->setTextAlign(static_cast<int32_t>(align));
}
LayoutAxis axisOf(QZWidget* widget) {
    return static_cast<LayoutAxis>(widget->getAxis());
}
void setAxisOf(QZWidget* widget, LayoutAxis axis) {
    widget->setAxis(static_cast<int32_t>(axis));
}
ImmutableString tooltipOf(QZWidget* widget) {
    TooltipInfo info;
    // A widget without a tooltip reads as empty text; the record is not looked at when the call
    // reports false.
    if (!widget->getTooltip(&info)) return {};
    return info.text;
}
void setTooltipOf(QZWidget* widget, const ImmutableString& text) {
    widget->setTooltip(text);
}

ImmutableString literal(const char* text) {
    // Callers pass string literals, directly or through the tables below, so the characters last
    // as long as the program.
    return ImmutableString::fromLiteral(text);
}

// Every descriptor of the table, built once; the list holds them in the table's order.
struct Descriptors {
    // Once the constructor has run, the list and the composite properties refer to these members
    // by address. The object must therefore stay where it was built and must not be copied or
    // moved.
    Detail<void (*)(QZWidget*, QZID), QZID (*)(QZWidget*)> id{"id", &setIdOf, &idOf};
    Detail<void (*)(QZWidget*, QZID), QZID (*)(QZWidget*)> groupId{"group-id", &setGroupIdOf, &groupIdOf};
    // The getter answers a copy of the record, so a change to "name" or "global" takes effect on
    // the widget when the whole record goes back through setConnectionOf.
    Detail<void (*)(QZWidget*, const WidgetConnectionInfo&), WidgetConnectionInfo (*)(QZWidget*)> connection{
        "connection", &setConnectionOf, &connectionOf};
    Detail<QZID WidgetConnectionInfo::*, QZID WidgetConnectionInfo::*, WidgetConnectionInfo> connectionName{
        "name", &WidgetConnectionInfo::name, &WidgetConnectionInfo::name};
    Detail<bool WidgetConnectionInfo::*, bool WidgetConnectionInfo::*, WidgetConnectionInfo> connectionGlobal{
        "global", &WidgetConnectionInfo::global, &WidgetConnectionInfo::global};
    // This and the next two descriptors are an integer, a floating-point and a boolean view of the
    // widget's value; describeAll ties them to different value kinds.
    Detail<void (*)(QZWidget*, int32_t), int32_t (*)(QZWidget*)> value{"value", &setValueOf, &valueOf};
    Detail<void (*)(QZWidget*, double), double (*)(QZWidget*)> valueDouble{"value-double", &setValueDoubleOf,
                                                                           &valueDoubleOf};
    FlagProperty valueBool{"value-bool", &QZWidgetProperties::setValueBool,
                           &QZWidgetProperties::getValueBool};
    FlagProperty isGroupRoot{"is-group-root", &setGroupRoot, &groupRootOf};
    FlagProperty focusable{"focusable", &setFlagOf<FlagsWord, WidgetFlags::Focusable>,
                           &flagOf<FlagsWord, WidgetFlags::Focusable>};
    FlagProperty keyClick{"key-click", &setFlagOf<FlagsWord, WidgetFlags::KeyClick>,
                          &flagOf<FlagsWord, WidgetFlags::KeyClick>};
    FlagProperty wantLongClick{"want-long-click", &setFlagOf<FlagsWord, WidgetFlags::WantLongClick>,
                               &flagOf<FlagsWord, WidgetFlags::WantLongClick>};
    FlagProperty ignoreInput{"ignore-input", &setFlagOf<FlagsWord, WidgetFlags::IgnoreInput>,
                             &flagOf<FlagsWord, WidgetFlags::IgnoreInput>};
    FlagProperty inheritMouseCursor{"inherit-mouse-cursor",
                                    &setFlagOf<Flags2Word, WidgetFlags2::InheritMouseCursor>,
                                    &flagOf<Flags2Word, WidgetFlags2::InheritMouseCursor>};
    FlagProperty ignoreDirectInput{"ignore-direct-input",
                                   &setFlagOf<FlagsWord, WidgetFlags::IgnoreDirectInput>,
                                   &flagOf<FlagsWord, WidgetFlags::IgnoreDirectInput>};
    FlagProperty noChildInput{"no-child-input", &setFlagOf<FlagsWord, WidgetFlags::NoChildInput>,
                              &flagOf<FlagsWord, WidgetFlags::NoChildInput>};
    FlagProperty noBackground{"no-background", &setFlagOf<FlagsWord, WidgetFlags::NoBackground>,
                              &flagOf<FlagsWord, WidgetFlags::NoBackground>};
    FlagProperty noDefaultFocus{"no-default-focus", &setFlagOf<Flags2Word, WidgetFlags2::NoDefaultFocus>,
                                &flagOf<Flags2Word, WidgetFlags2::NoDefaultFocus>};
    FlagProperty noKeyFocus{"no-key-focus", &setFlagOf<Flags2Word, WidgetFlags2::NoKeyFocus>,
                            &flagOf<Flags2Word, WidgetFlags2::NoKeyFocus>};
    FlagProperty noKeyFocusChildren{"no-key-focus-children",
                                    &setFlagOf<Flags2Word, WidgetFlags2::NoKeyFocusChildren>,
                                    &flagOf<Flags2Word, WidgetFlags2::NoKeyFocusChildren>};
    FlagProperty parentBackground{"parent-background", &setFlagOf<Flags2Word, WidgetFlags2::ParentBackground>,
                                  &flagOf<Flags2Word, WidgetFlags2::ParentBackground>};
    Detail<void (*)(QZWidget*, float), float (*)(QZWidget*)> opacity{"opacity", &setOpacityOf, &opacityOf};
    TextProperty text{"text", &setTextOf, &textOf};
    Detail<void (*)(QZWidget*, TextAlign), TextAlign (*)(QZWidget*)> textAlign{"text-align", &setTextAlignOf,
                                                                               &textAlignOf};
    Detail<void (*)(QZWidget*, LayoutAxis), LayoutAxis (*)(QZWidget*)> axis{"axis", &setAxisOf, &axisOf};
    Detail<void (*)(QZWidget*, Gravity), Gravity (*)(QZWidget*)> gravity{"gravity", &setGravityOf,
                                                                         &gravityOf};
    Detail<void (*)(QZWidget*, Visibility), Visibility (*)(QZWidget*)> visibility{
        "visibility", &setVisibilityOf, &visibilityOf};
    Detail<void (*)(QZWidget*, WidgetState), WidgetState (*)(QZWidget*)> state{"state", &setStateOf,
                                                                               &stateOf};
    TextProperty tooltip{"tooltip", &setTooltipOf, &tooltipOf};
    TextProperty cssClass{"css-class", &setCssClassOf, &cssClassOf};

    // "font" and its fields.
    Detail<void (*)(QZWidget*, const FontStyleHelper&), FontStyleHelper (*)(QZWidget*)> font{
        "font", &QZWidgetProperties::setFont, &QZWidgetProperties::getFont};
    // The record stores the family as a number. These two accessors translate between that number
    // and a name through the font registry, so the text form does not depend on registry
    // numbering.
    Detail<void (*)(FontStyleHelper*, const ImmutableString&), ImmutableString (*)(FontStyleHelper*),
           FontStyleHelper>
        fontName{"name", &QZWidgetProperties::setFamilyName, &QZWidgetProperties::getFamilyName};
    Detail<float FontStyleHelper::*, float FontStyleHelper::*, FontStyleHelper> fontSize{
        "size", &FontStyleHelper::size, &FontStyleHelper::size};
    FontBool bold{"bold", &FontStyleHelper::bold, &FontStyleHelper::bold};
    FontBool italic{"italic", &FontStyleHelper::italic, &FontStyleHelper::italic};
    FontBool underline{"underline", &FontStyleHelper::underline, &FontStyleHelper::underline};
    FontBool strikethrough{"strikethrough", &FontStyleHelper::strikethrough, &FontStyleHelper::strikethrough};
    FontBool overline{"overline", &FontStyleHelper::overline, &FontStyleHelper::overline};
    // Stands next to the font but is a row of its own in describeAll. FontStyleHelper has no such
    // field, and setting a font style through setFont does not pass it on.
    FlagProperty inheritFont{"inherit-font", &QZWidgetProperties::setInheritFont,
                             &QZWidgetProperties::getInheritFont};

    // "lp" and its fields.
    Detail<bool (QZWidget::*)(const LayoutParams&), const LayoutParams* (QZWidget::*)() const> lp{
        "lp", &QZWidget::setLayoutParams, &QZWidget::getLayoutParams};
    // LayoutParams has no single width or height for these two to point at. Their accessors
    // combine the minimum, preferred and maximum size of one axis, so they overlap with the six
    // fields that follow.
    LayoutAxisField width{"width", &QZWidgetProperties::setWidth, &QZWidgetProperties::getWidth};
    LayoutAxisField height{"height", &QZWidgetProperties::setHeight, &QZWidgetProperties::getHeight};
    LayoutField minWidth{"min-width", &LayoutParams::minWidth, &LayoutParams::minWidth};
    LayoutField prefWidth{"pref-width", &LayoutParams::prefWidth, &LayoutParams::prefWidth};
    LayoutField maxWidth{"max-width", &LayoutParams::maxWidth, &LayoutParams::maxWidth};
    LayoutField minHeight{"min-height", &LayoutParams::minHeight, &LayoutParams::minHeight};
    LayoutField prefHeight{"pref-height", &LayoutParams::prefHeight, &LayoutParams::prefHeight};
    LayoutField maxHeight{"max-height", &LayoutParams::maxHeight, &LayoutParams::maxHeight};

    // "padding" and its four sides.
    Detail<void (*)(QZWidget*, const jx::EdgeInset&), Optional<jx::EdgeInset> (*)(QZWidget*)> padding{
        "padding", &QZWidgetProperties::setPadding, &QZWidgetProperties::getPadding};
    InsetField paddingTop{"top", &jx::EdgeInset::top, &jx::EdgeInset::top};
    InsetField paddingRight{"right", &jx::EdgeInset::right, &jx::EdgeInset::right};
    InsetField paddingBottom{"bottom", &jx::EdgeInset::bottom, &jx::EdgeInset::bottom};
    InsetField paddingLeft{"left", &jx::EdgeInset::left, &jx::EdgeInset::left};

    // "render-transform" and its fields.
    Detail<bool (QZWidget::*)(const RenderTransform&), const RenderTransform* (QZWidget::*)() const>
        renderTransform{"render-transform", &QZWidget::setRenderTransform, &QZWidget::getRenderTransform};
    TransformVector translate{"translate", &RenderTransform::translate, &RenderTransform::translate};
    TransformFloat transformRotate{"rotate", &RenderTransform::rotation, &RenderTransform::rotation};
    TransformVector relativeCenter{"relative-center", &RenderTransform::relativeCenter,
                                   &RenderTransform::relativeCenter};
    TransformFloat transformScale{"scale", &RenderTransform::scale, &RenderTransform::scale};
    // One x and one y descriptor, attached to both "translate" and "relative-center" in
    // buildRenderTransform. A setting made on them, such as a switch or a label, therefore applies
    // to both vectors.
    VectorField vectorX{"x", &jx::Vec2T<float>::x, &jx::Vec2T<float>::x};
    VectorField vectorY{"y", &jx::Vec2T<float>::y, &jx::Vec2T<float>::y};

    // "rect" and its fields.
    Detail<void (*)(QZWidget*, const jx::RectT<int32_t>&), const jx::RectT<int32_t>& (*)(QZWidget*)> rect{
        "rect", &setRectOf, &rectOf};
    RectField rectX{"x", &jx::RectT<int32_t>::x, &jx::RectT<int32_t>::x};
    RectField rectY{"y", &jx::RectT<int32_t>::y, &jx::RectT<int32_t>::y};
    RectField rectW{"w", &jx::RectT<int32_t>::w, &jx::RectT<int32_t>::w};
    RectField rectH{"h", &jx::RectT<int32_t>::h, &jx::RectT<int32_t>::h};

    // Filled by describeAll with the top-level properties. Sub-fields are not in it; they are
    // reached through the composite they belong to.
    PropertyList list;

    // The build steps attach the sub-fields to their composites. nameOwners walks those sub-field
    // tables, so it has to run after them: a field attached later would be left without an owner
    // name.
    Descriptors() {
        buildConnection();
        buildFont();
        buildLayoutParams();
        buildPadding();
        buildRenderTransform();
        buildRect();
        describeAll();
        nameOwners();
    }

    // Each sub-field's owner is its value type; the vector fields shared by both vectors are the vector's.
    void nameOwners() {
        // "relative-center" is missing on purpose of the sharing: its x and y are the same two
        // descriptors that are named through "translate". The vectors themselves get their owner
        // as sub-fields of the render transform.
        const std::pair<MultiPropertyBase*, const char*> composites[] = {
            {&connection, "WidgetConnectionInfo"},
            {&font, "FontStyleHelper"},
            {&lp, "LayoutParams"},
            {&padding, "jx::EdgeInset"},
            {&renderTransform, "RenderTransform"},
            {&translate, "jx::Vec2F"},
            {&rect, "jx::Rect"}};
        for (const auto& [composite, owner] : composites) {
            const PropertyTable& fields = composite->subProperties();
            for (int32_t i = 0; i < fields.count(); ++i)
                fields.property(i)->ownerClassName = literal(owner);
        }
    }

    void buildConnection() {
        for (PropertyBase* field : std::initializer_list<PropertyBase*>{&connectionName, &connectionGlobal}) {
            // Both switches are cleared where the record is handed over as a copy, as here and for
            // the font. For records given by constant reference the first one is left as it is
            // (layout parameters, rect) or set to 1 (padding).
            field->firstSwitch = 0;
            field->secondSwitch = 0;
            connection.addSubProperty(field);
        }
        connection.setHintBits(0x40, true);
    }

    void buildFont() {
        // The plain getter reads the font set on the widget itself, the static getter the resolved
        // one. A lookup that asks for the static getter thus also gets an answer where the widget
        // sets no font of its own.
        font.staticGetter = &QZWidgetProperties::getResolvedFont;
        font.setHintBits(0x22, true);
        for (PropertyBase* field : std::initializer_list<PropertyBase*>{
                 &fontName, &fontSize, &bold, &italic, &underline, &strikethrough, &overline}) {
            field->firstSwitch = 0;
            field->secondSwitch = 0;
            font.addSubProperty(field);
            // 0x22 is 0x20 plus 0x02, so the family name carries one bit more than the other six
            // fields.
            field->setHintBits(field == &fontName ? 0x22 : 0x20, true);
        }
        fontName.setDisplayName(literal("Name"));
        fontName.setDescription(literal("Font family to use."));
        // An empty name corresponds to family -1 in setFamilyName.
        fontName.setDefault(ImmutableString());
        fontSize.setDisplayName(literal("Size"));
        // The default of 0 lies below the minimum of 1 set next, so it cannot coincide with a size
        // inside the limits.
        fontSize.setDefault(0.0f);
        fontSize.limits.minimum = Optional<float>::of(1.0f);
        // The soft range ends at 128 but no maximum is set, so the limits given here do not rule
        // out a larger size such as 200.
        fontSize.limits.softRange = Optional<PropertySoftRange<float>>::of({1.0f, 128.0f});
        fontSize.limits.setDigits(Optional<int32_t>::of(1));
        const std::pair<FontBool*, const char*> bools[] = {{&bold, "Bold"},
                                                           {&italic, "Italic"},
                                                           {&underline, "Underline"},
                                                           {&strikethrough, "Strikethrough"},
                                                           {&overline, "Overline"}};
        for (const auto& [field, label] : bools) {
            field->setDisplayName(literal(label));
            field->setDefault(false);
        }
    }

    void buildLayoutParams() {
        // The static getter fills sizes that are still unset by measuring the widget, whereas the
        // plain getter answers just the parameters stored on it, which may be absent.
        lp.staticGetter = &QZWidgetProperties::getEffectiveLayoutParams;
        // Width and height are added ahead of the single sizes. Applied in this order, "width"
        // writes all three sizes of the axis first and a following "min-width" then replaces one
        // of them; the other way round, "width" would wipe out the minimum.
        const std::pair<LayoutAxisField*, const char*> axes[] = {{&width, "Width"}, {&height, "Height"}};
        for (const auto& [axis, label] : axes) {
            axis->secondSwitch = 0;
            lp.addSubProperty(axis);
            axis->setHintBits(0x80, true);
            axis->setDisplayName(literal(label));
            // The same value that getWidth and getHeight answer when the three sizes of an axis
            // differ. An axis with 10, 20 and 30 therefore compares equal to the default, although
            // its single sizes are set.
            axis->setDefault(kUnsetSize);
        }
        const std::pair<LayoutField*, const char*> fields[] = {
            {&minWidth, "Min Width"},   {&prefWidth, "Pref Width"},   {&maxWidth, "Max Width"},
            {&minHeight, "Min Height"}, {&prefHeight, "Pref Height"}, {&maxHeight, "Max Height"}};
        for (const auto& [field, label] : fields) {
            field->secondSwitch = 0;
            lp.addSubProperty(field);
            field->setHintBits(0x20, true);
            field->setDisplayName(literal(label));
            // An untouched size compares equal to the default; getEffectiveLayoutParams uses the
            // same marker to decide which fields to fill.
            field->setDefault(kUnsetSize);
        }
    }

    void buildPadding() {
        // The plain getter answers nothing without custom padding; the static getter answers the
        // widget's four numbers in either case.
        padding.staticGetter = &QZWidgetProperties::getEffectivePadding;
        // Reading goes through a hook because the numbers have to be converted with the widget's
        // DPI ratio, which a field-by-field read of the record has no access to.
        padding.readHook = &QZWidgetProperties::readPaddingFromValue;
        padding.setHintBits(0x10, true);
        // Listed top, right, bottom, left, as resources write them, though the record stores left first.
        // The getter answers an optional copy (none without custom padding), yet the record counts as handed
        // over by constant reference, as the layout parameters and the rectangle are.
        for (InsetField* side : {&paddingTop, &paddingRight, &paddingBottom, &paddingLeft}) {
            side->firstSwitch = 1;
            side->secondSwitch = 0;
            padding.addSubProperty(side);
            side->setHintBits(0x20, true);
        }
    }

    void buildRenderTransform() {
        for (PropertyBase* field : std::initializer_list<PropertyBase*>{&translate, &transformRotate,
                                                                        &relativeCenter, &transformScale}) {
            field->secondSwitch = 0;
            renderTransform.addSubProperty(field);
        }
        translate.setDisplayName(literal("Translation"));
        translate.setHintBits(0x110, true);
        transformRotate.setDisplayName(literal("Rotation"));
        transformRotate.setHintBits(0x100, true);
        // Rotation by 0 and, below, scaling by 1 are the neutral values, which leave the drawing
        // as it is.
        transformRotate.setDefault(0.0f);
        // A soft range without a minimum or maximum: the limits set here do not exclude -90 or 720
        // degrees.
        transformRotate.limits.softRange = Optional<PropertySoftRange<float>>::of({0.0f, 360.0f});
        relativeCenter.setDisplayName(literal("Relative Center"));
        relativeCenter.setHintBits(0x100, true);
        transformScale.setDisplayName(literal("Scale"));
        transformScale.setHintBits(0x100, true);
        transformScale.setDefault(1.0f);
        // One pair of vector fields serves both vectors, handed over as copies.
        for (TransformVector* vector : {&translate, &relativeCenter}) {
            // The coordinates pass through here twice, once for each vector. The second pass
            // writes the same switch values again and adds the pair to the other vector.
            for (VectorField* coordinate : {&vectorX, &vectorY}) {
                coordinate->firstSwitch = 0;
                coordinate->secondSwitch = 0;
                vector->addSubProperty(coordinate);
            }
        }
    }

    void buildRect() {
        // The two hooks give the rect a Value form of its own: an array of four margins that
        // depend on the gravity, not the x, y, w and h of the sub-fields.
        rect.writeHook = &QZWidgetProperties::writeRectToValue;
        rect.readHook = &QZWidgetProperties::readRectFromValue;
        rect.firstFurtherFlag = 1;
        rect.setHintBits(0x50, true);
        for (RectField* field : {&rectX, &rectY, &rectW, &rectH}) {
            field->secondSwitch = 0;
            rect.addSubProperty(field);
        }
    }

    // Ties a descriptor to its two texts while describeAll runs. It owns nothing: the descriptors
    // are members of this object and the texts are literals.
    struct Row {
        PropertyBase* property;
        const char* displayName;
        const char* description;
    };

    void describeAll() {
        // The test runs on the widget at hand, so whether this property applies can differ between
        // two widgets that share this one table.
        value.availability = &hasValueKind<kIntegerValue>;
        valueDouble.availability = &hasValueKind<kContinuousValue>;
        // All three value properties share the node key "value"; the integer one has it as its
        // name already. The key stays unambiguous because the availability tests let at most one
        // of the three through for a widget.
        valueDouble.setNodeKey(literal("value"));
        valueBool.availability = &hasValueKind<kToggleValue>;
        valueBool.setNodeKey(literal("value"));
        valueBool.setHintBits(0x200, true);
        opacity.setHintBits(0x8, true);
        // setOpacityOf passes its number on unchanged, so the range from 0 to 1 is stated here for
        // users of the descriptor and is not applied by the accessor.
        opacity.limits.minimum = Optional<float>::of(0.0f);
        opacity.limits.maximum = Optional<float>::of(1.0f);
        opacity.limits.setDigits(Optional<int32_t>::of(3));

        // The order of these rows becomes the order of the list. A new top-level descriptor needs
        // a row here, or it is built but not listed; a sub-field must not get one, as the loop
        // below would make QZWidget its owner.
        const Row rows[] = {
            {&id, "ID",
             "ID reference for this widget. Use to retrieve the widget with getWidget or QZSafeGetByID."},
            {&groupId, "Group ID",
             "Group ID reference. Widgets with the same group ID under the same group root are automatically "
             "synchronized."},
            {&connection, "Connection",
             "Connect to a widget value. Changes automatically propagate to all connected widgets."},
            {&value, "Value", "Integer value."},
            {&valueDouble, "Value", "Double precision value."},
            {&valueBool, "Value", "Boolean value."},
            {&isGroupRoot, "Group Root",
             "Make this widget a group root. Grouped widgets toggle others with the same group ID under the "
             "nearest "
             "group root."},
            {&focusable, "Focusable", "Allow this widget to receive focus."},
            {&keyClick, "Key Click", "Emulate a click when focused and pressing enter or space."},
            {&wantLongClick, "Long-Click",
             "Generate long-click events (falls back to context menu if unhandled)."},
            {&ignoreInput, "Ignore Input", "Ignore all input, as if the widget didn't exist."},
            {&inheritMouseCursor, "Inherit Mouse Cursor", "Inherit the mouse cursor from the parent widget."},
            {&ignoreDirectInput, "Ignore Direct Input", "Ignore direct input but allow input to children."},
            {&noChildInput, "No Input to Children", "Allow direct input but block input to children."},
            {&noBackground, "Paint No Background",
             "Disable painting of the skin background for this widget."},
            {&noDefaultFocus, "No Default Focus", "Disable painting of the default tab focus skin."},
            {&noKeyFocus, "No Key Focus", "Don't allow key focus (i.e. tab key)."},
            {&noKeyFocusChildren, "No Key Focus Children", "Don't allow key focus to children."},
            {&parentBackground, "Paint Parent Background",
             "Paint the skin background of ancestors if it has not been painted."},
            {&opacity, "Opacity",
             "Opacity for this widget and its children (0.0-1.0). Invisible widgets receive no input."},
            {&text, "Text", "Text content of this widget."},
            {&textAlign, "Text Align", "Text alignment when the available space is larger than the text."},
            {&axis, "Axis", "Axis along which the content is laid out."},
            {&gravity, "Gravity",
             "Widget gravity. Controls layout behavior and resize/anchoring within the parent."},
            {&visibility, "Visibility",
             "Visibility for this widget and its children. Non-visible widgets receive no input."},
            {&state, "State", "Widget state flags. Affects which skin state is used when drawing."},
            {&tooltip, "Tooltip", "Tooltip text shown on hover."},
            {&cssClass, "CSS Class", "Space-separated CSS class names for CSS selector matching."},
            {&font, "Font", "Font style and description. Inherited from parent when unspecified."},
            {&inheritFont, "Inherit Font", "Inherit font from parent widget."},
            {&lp, "Layout Params", "Layout parameters (width, height, min, max, preferred)."},
            {&padding, "Padding", "Custom padding, overriding the skin element padding."},
            {&renderTransform, "Render Transform",
             "Render transform applied after layout and before painting."},
            {&rect, "Rect",
             "Widget rect, relative to the parent. Skin may paint outside this rect (e.g. shadows)."},
        };
        for (const Row& row : rows) {
            row.property->ownerClassName = literal("QZWidget");
            row.property->setDisplayName(literal(row.displayName));
            row.property->setDescription(literal(row.description));
            // Adds the address of a member, so the list is usable just as long as the Descriptors
            // object lives.
            list.add(row.property);
        }
    }
};

} // namespace

PropertyList& QZWidgetProperties::getClassProperties() {
    // Built on the first call and kept until the program ends; the language makes this first
    // construction happen once even if several threads arrive together. Callers share the one
    // list, and a change made through the returned reference is seen by all of them.
    static Descriptors descriptors;
    return descriptors.list;
}

bool QZWidgetProperties::writeRectToValue(const PropertyAccess& access, Value& out) {
    const QZWidget* widget = targetWidget(access);
    // Without a widget the result is false and the output is left alone.
    if (!widget) return false;
    int32_t margins[4] = {};
    QZWidget::getMarginsByGravity(widget, margins);
    ValueArray* array = ValueArray::createWithCapacity(4);
    // A failed creation still counts as handled: the output becomes null and the result is true,
    // unlike the case of a missing widget above.
    if (!array) {
        out.setNull();
        return true;
    }
    for (const int32_t margin : margins)
        if (Value* element = array->addNew()) element->setInt(margin);
    out.setArray(array, 1);
    return true;
}

bool QZWidgetProperties::readRectFromValue(const PropertyAccess& access, const Value& in) {
    QZWidget* widget = targetWidget(access);
    // The order matters: the type is tested before the array is fetched, and the array is tested
    // for null before it is counted. An array of three or five numbers is refused as a whole.
    if (!widget || in.type() != Value::kArray || !in.getArray() || in.getArray()->count() != 4) return false;
    const ValueArray& array = *in.getArray();
    const DpiRatio ratio = widget->getDpiRatio();
    // The numbers are gathered here first and reach the widget after the loop. If the third
    // element is a string, the function returns false with the widget unchanged, not half updated.
    int32_t margins[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        const Value& element = *array.get(i);
        const uint8_t type = element.type();
        if (type != Value::kDouble && type != Value::kInt && type != Value::kInt64) return false;
        // The numbers in the Value do not depend on the screen, so they are scaled with the
        // widget's DPI ratio before the widget gets them.
        margins[i] = ratio.scale(element.getInt());
    }
    widget->setMarginsByGravity(margins);
    return true;
}

bool QZWidgetProperties::readPaddingFromValue(const PropertyAccess& access, const Value& in) {
    QZWidget* widget = targetWidget(access);
    if (!widget) return false;
    jx::EdgeInset insets;
    // A value that cannot be read as insets ends here, before setPadding, so the widget keeps the
    // padding it had.
    if (!readInsetFromValue(in, widget->getDpiRatio(), insets)) return false;
    setPadding(widget, insets);
    return true;
}

FontStyleHelper QZWidgetProperties::getFont(QZWidget* widget) {
    // Uses the font set on this widget, not the resolved one, so that writing the result back does
    // not turn an inherited font into one of the widget's own values.
    return fontStyleOf(widget->explicitFont, widget->styleWord);
}

void QZWidgetProperties::setFont(QZWidget* widget, const FontStyleHelper& font) {
    // Built from scratch, not from the present font, so details that FontStyleHelper cannot
    // express are not kept. A weight of 9 reads as bold and comes back as 8.
    FontDescription description;
    // The weights and styles are picked to match the tests in fontStyleOf: 8 reads back as bold
    // and 5 does not, 3 reads back as italic and 1 does not.
    description.word = FontSpec::make(font.bold ? 8 : 5, font.italic ? 3 : 1, 0);
    description.setSizePx(font.size);
    // Family -1 turns into 65535 here, the reverse of the signed cast in fontStyleOf.
    description.family = static_cast<uint16_t>(font.family);
    widget->setFont(description);
    // The font description has no place for line decorations in this code, so they are packed into
    // bits of their own and kept in the widget's style word.
    const uint32_t decoration = (font.underline ? StyleWordBits::Underline : 0u) |
                                (font.overline ? StyleWordBits::Overline : 0u) |
                                (font.strikethrough ? StyleWordBits::Strikethrough : 0u);
    // Clears the decoration bits and inserts the new ones; the rest of the word stays. Without the
    // clearing step an underline could be added but not removed. The word is read after setFont,
    // so a change made to its other bits by that call is kept.
    widget->styleWord =
        (widget->styleWord & ~StyleWordBits::DecorationMask) | (decoration << StyleWordBits::DecorationShift);
}

FontStyleHelper QZWidgetProperties::getResolvedFont(const QZWidget* widget) {
    // The decorations come from the widget's own style word here as well, so they are the same as
    // in getFont; just the font differs.
    return fontStyleOf(widget->resolvedFont, widget->styleWord);
}

Optional<jx::EdgeInset> QZWidgetProperties::getPadding(QZWidget* widget) {
    // Answers "unset" and not four zeros, so that a widget without custom padding can be told from
    // one whose custom padding is 0 on all sides.
    if (!(widget->getFlags2() & WidgetFlags2::CustomPadding)) return {};
    return Optional<jx::EdgeInset>::of(getEffectivePadding(widget));
}

void QZWidgetProperties::setPadding(QZWidget* widget, const jx::EdgeInset& insets) {
    // The widget takes left, top, right, bottom, while the property table lists top, right,
    // bottom, left. Naming the fields keeps the two orders apart.
    widget->setPadding(insets.left, insets.top, insets.right, insets.bottom);
}

jx::EdgeInset QZWidgetProperties::getEffectivePadding(const QZWidget* widget) {
    // The array runs left, top, right, bottom, and so does the record, which is filled by
    // position. Changing the order on one side would silently swap the sides.
    return {widget->padding[0], widget->padding[1], widget->padding[2], widget->padding[3]};
}

// Starts from the widget's own parameters and replaces unset sizes with measured ones, so that
// sizes given explicitly win over the measurement. The result is a copy; the widget's stored
// parameters are not changed.
LayoutParams QZWidgetProperties::getEffectiveLayoutParams(const QZWidget* widget) {
    LayoutParams params;
    // A widget without parameters of its own goes on with a freshly built record.
    if (const LayoutParams* own = widget->getLayoutParams()) params = *own;
    // An axis is settled when its three sizes are set and equal: 100, 100, 100 is settled, 50,
    // 100, 200 is not. Testing the first for kUnsetSize is enough, since the others must equal it.
    const auto settled = [](int32_t a, int32_t b, int32_t c) { return a != kUnsetSize && a == b && b == c; };
    // Both axes must be settled to skip the measurement, which can be costly. One open axis is
    // enough to measure, but the sizes already set on the other still stay as they are.
    if (settled(params.minWidth, params.prefWidth, params.maxWidth) &&
        settled(params.minHeight, params.prefHeight, params.maxHeight))
        return params;
    // Measuring fills the widget's size cache, which is no part of its visible state.
    const PreferredSize measured = const_cast<QZWidget*>(widget)->getSizeConstraints(
        packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // Measured sizes are in pixels while layout parameters are kept unscaled, so they are
    // converted back before being stored beside the explicit ones.
    const DpiRatio ratio = widget->getDpiRatio();
    const auto fill = [&](int32_t& field, int32_t pixels) {
        // Fills gaps and does not overwrite. With a preferred width of 120 and no minimum, the 120
        // stays and the minimum takes the measured size.
        if (field == kUnsetSize) field = ratio.unscale(pixels);
    };
    fill(params.minWidth, measured.minWidth);
    fill(params.prefWidth, measured.prefWidth);
    fill(params.maxWidth, measured.maxWidth);
    fill(params.minHeight, measured.minHeight);
    fill(params.prefHeight, measured.prefHeight);
    fill(params.maxHeight, measured.maxHeight);
    return params;
}

bool QZWidgetProperties::getInheritFont(QZWidget* widget) {
    return widget->getInheritFont();
}

void QZWidgetProperties::setInheritFont(QZWidget* widget, bool inherit) {
    widget->setInheritFont(inherit);
}

bool QZWidgetProperties::getValueBool(QZWidget* widget) {
    // Any number other than 0 counts as on: a value of 5 reads as true. Writing true stores 1, so
    // the 5 does not survive a round trip through this property.
    return widget->getValue() != 0;
}

void QZWidgetProperties::setValueBool(QZWidget* widget, bool on) {
    widget->setValue(on ? 1 : 0);
}

namespace {

int32_t axisValue(int32_t minimum, int32_t preferred, int32_t maximum) {
    // Three equal sizes give that size: 80, 80, 80 answers 80, while 80, 100, 80 answers
    // kUnsetSize. Three unset sizes are equal too and give the same answer, so "unset" and "mixed"
    // look alike here.
    return minimum == preferred && preferred == maximum ? preferred : kUnsetSize;
}

} // namespace

int32_t QZWidgetProperties::getWidth(LayoutParams* params) {
    return axisValue(params->minWidth, params->prefWidth, params->maxWidth);
}

void QZWidgetProperties::setWidth(LayoutParams* params, int32_t value) {
    // Fixes the axis by making the three sizes equal, which is the state getWidth reads back as a
    // single number. Passing kUnsetSize clears all three at once, including a minimum or maximum
    // set on its own before.
    params->minWidth = params->prefWidth = params->maxWidth = value;
}

int32_t QZWidgetProperties::getHeight(LayoutParams* params) {
    return axisValue(params->minHeight, params->prefHeight, params->maxHeight);
}

void QZWidgetProperties::setHeight(LayoutParams* params, int32_t value) {
    // Works like setWidth on the other axis: single heights set earlier are replaced, and
    // getHeight then answers the given value.
    params->minHeight = params->prefHeight = params->maxHeight = value;
}

ImmutableString QZWidgetProperties::getFamilyName(FontStyleHelper* font) {
    const FontRegistry* registry = fontRegistry();
    // Without a registry there is no name to give, so the text is empty, just as the default of
    // "name" is.
    if (!registry) return {};
    // The signed number is cast back to the unsigned one the registry uses, so a family of -1 is
    // looked up as 65535.
    return ImmutableString::fromView(registry->familyName(static_cast<uint16_t>(font->family)));
}

void QZWidgetProperties::setFamilyName(FontStyleHelper* font, const ImmutableString& name) {
    const FontRegistry* registry = fontRegistry();
    // Tested before the registry is used, so a name can be cleared even when there is no registry.
    if (name.view().empty()) {
        font->family = -1;
        return;
    }
    // The result is cut to 16 bits to fit the record. Without a registry a non-empty name becomes
    // -2, which stays distinct from the -1 of an empty name.
    font->family = registry ? static_cast<int16_t>(registry->findFamily(name.view())) : int16_t(-2);
}

} // namespace qz
