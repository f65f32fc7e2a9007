// The QZWidget property table: accessors, node hooks and the descriptors bound to them.
#include "qz/properties/QZWidgetProperties.h"

#include "qz/core/RenderTransform.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/base/Value.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyNodeForm.h"

namespace qz {

namespace {

using jx::ImmutableString;

QZWidget* targetWidget(const PropertyAccess& access) {
    return static_cast<QZWidget*>(access.target);
}

// Plain accessors of one flag of a flag word.
template <uint32_t QZWidget::*Word, uint32_t Bit>
bool flagOf(QZWidget* widget) {
    return (widget->*Word & Bit) != 0;
}
template <uint32_t QZWidget::*Word, uint32_t Bit>
void setFlagOf(QZWidget* widget, bool on) {
    if (on)
        widget->*Word |= Bit;
    else
        widget->*Word &= ~Bit;
}

// Getters of the members and fields that have setters of their own.
bool groupRootOf(QZWidget* widget) {
    return (widget->flags & WidgetFlags::IsGroupRoot) != 0;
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
    return static_cast<WidgetState>(widget->state & StateBits::Mask);
}
void setStateOf(QZWidget* widget, WidgetState state) {
    widget->setState(static_cast<uint32_t>(state));
}

FontStyleHelper fontStyleOf(const FontDescription& font, uint32_t styleWord) {
    const uint32_t weight = FontSpec::weight(font.word);
    const uint32_t decoration = (styleWord & StyleWordBits::DecorationMask) >> StyleWordBits::DecorationShift;
    FontStyleHelper style;
    style.size = font.sizePixels();
    style.family = static_cast<int16_t>(font.family);
    style.bold = (weight & 0x18) != 0;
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
using LayoutAxis = Detail<void (*)(LayoutParams*, int32_t), int32_t (*)(LayoutParams*), const LayoutParams&>;
using TransformFloat = Detail<float RenderTransform::*, float RenderTransform::*, const RenderTransform&>;
using TransformVector =
    Detail<jx::Vec2T<float> RenderTransform::*, jx::Vec2T<float> RenderTransform::*, const RenderTransform&>;
using VectorField = Detail<float jx::Vec2T<float>::*, float jx::Vec2T<float>::*, jx::Vec2T<float>&>;
using FontBool = Detail<bool FontStyleHelper::*, bool FontStyleHelper::*, FontStyleHelper>;
using InsetField = Detail<int16_t jx::EdgeInset::*, int16_t jx::EdgeInset::*, jx::EdgeInset>;

// Every descriptor of the table, built once.
struct Descriptors {
    FlagProperty isGroupRoot{"is-group-root", &setGroupRoot, &groupRootOf};
    FlagProperty focusable{"focusable", &setFlagOf<&QZWidget::flags, WidgetFlags::Focusable>,
                           &flagOf<&QZWidget::flags, WidgetFlags::Focusable>};
    FlagProperty keyClick{"key-click", &setFlagOf<&QZWidget::flags, WidgetFlags::KeyClick>,
                          &flagOf<&QZWidget::flags, WidgetFlags::KeyClick>};
    FlagProperty ignoreInput{"ignore-input", &setFlagOf<&QZWidget::flags, WidgetFlags::IgnoreInput>,
                             &flagOf<&QZWidget::flags, WidgetFlags::IgnoreInput>};
    FlagProperty ignoreDirectInput{"ignore-direct-input", &setFlagOf<&QZWidget::flags, WidgetFlags::IgnoreDirectInput>,
                                   &flagOf<&QZWidget::flags, WidgetFlags::IgnoreDirectInput>};
    FlagProperty noChildInput{"no-child-input", &setFlagOf<&QZWidget::flags, WidgetFlags::NoChildInput>,
                              &flagOf<&QZWidget::flags, WidgetFlags::NoChildInput>};
    FlagProperty wantLongClick{"want-long-click", &setFlagOf<&QZWidget::flags, WidgetFlags::WantLongClick>,
                               &flagOf<&QZWidget::flags, WidgetFlags::WantLongClick>};
    Detail<void (*)(QZWidget*, Visibility), Visibility (*)(QZWidget*)> visibility{"visibility", &setVisibilityOf,
                                                                                  &visibilityOf};
    FlagProperty noBackground{"no-background", &setFlagOf<&QZWidget::flags, WidgetFlags::NoBackground>,
                              &flagOf<&QZWidget::flags, WidgetFlags::NoBackground>};
    FlagProperty parentBackground{"parent-background", &setFlagOf<&QZWidget::flags2, WidgetFlags2::ParentBackground>,
                                  &flagOf<&QZWidget::flags2, WidgetFlags2::ParentBackground>};
    FlagProperty noKeyFocus{"no-key-focus", &setFlagOf<&QZWidget::flags2, WidgetFlags2::NoKeyFocus>,
                            &flagOf<&QZWidget::flags2, WidgetFlags2::NoKeyFocus>};
    FlagProperty noKeyFocusChildren{"no-key-focus-children",
                                    &setFlagOf<&QZWidget::flags2, WidgetFlags2::NoKeyFocusChildren>,
                                    &flagOf<&QZWidget::flags2, WidgetFlags2::NoKeyFocusChildren>};
    FlagProperty inheritMouseCursor{"inherit-mouse-cursor",
                                    &setFlagOf<&QZWidget::flags2, WidgetFlags2::InheritMouseCursor>,
                                    &flagOf<&QZWidget::flags2, WidgetFlags2::InheritMouseCursor>};
    FlagProperty noDefaultFocus{"no-default-focus", &setFlagOf<&QZWidget::flags2, WidgetFlags2::NoDefaultFocus>,
                                &flagOf<&QZWidget::flags2, WidgetFlags2::NoDefaultFocus>};
    Detail<void (*)(QZWidget*, Gravity), Gravity (*)(QZWidget*)> gravity{"gravity", &setGravityOf, &gravityOf};
    Detail<void (*)(QZWidget*, float), float (*)(QZWidget*)> opacity{"opacity", &setOpacityOf, &opacityOf};
    Detail<void (*)(QZWidget*, QZID), QZID (*)(QZWidget*)> id{"id", &setIdOf, &idOf};
    Detail<void (*)(QZWidget*, QZID), QZID (*)(QZWidget*)> groupId{"group-id", &setGroupIdOf, &groupIdOf};
    Detail<void (*)(QZWidget*, const ImmutableString&), ImmutableString (*)(QZWidget*)> cssClass{
        "css-class", &setCssClassOf, &cssClassOf};
    Detail<void (*)(QZWidget*, const jx::RectT<int32_t>&), const jx::RectT<int32_t>& (*)(QZWidget*)> rect{
        "rect", &setRectOf, &rectOf};
    Detail<void (*)(QZWidget*, WidgetState), WidgetState (*)(QZWidget*)> state{"state", &setStateOf, &stateOf};
    FlagProperty inheritFont{"inherit-font", &QZWidgetProperties::setInheritFont, &QZWidgetProperties::getInheritFont};
    FlagProperty valueBool{"value-bool", &QZWidgetProperties::setValueBool, &QZWidgetProperties::getValueBool};

    // "font" and its fields.
    Detail<void (*)(QZWidget*, const FontStyleHelper&), FontStyleHelper (*)(QZWidget*)> font{
        "font", &QZWidgetProperties::setFont, &QZWidgetProperties::getFont};
    Detail<float FontStyleHelper::*, float FontStyleHelper::*, FontStyleHelper> fontSize{
        "size", &FontStyleHelper::size, &FontStyleHelper::size};
    Detail<void (*)(FontStyleHelper*, const ImmutableString&), ImmutableString (*)(FontStyleHelper*), FontStyleHelper>
        fontName{"name", &QZWidgetProperties::setFamilyName, &QZWidgetProperties::getFamilyName};
    FontBool bold{"bold", &FontStyleHelper::bold, &FontStyleHelper::bold};
    FontBool italic{"italic", &FontStyleHelper::italic, &FontStyleHelper::italic};
    FontBool underline{"underline", &FontStyleHelper::underline, &FontStyleHelper::underline};
    FontBool strikethrough{"strikethrough", &FontStyleHelper::strikethrough, &FontStyleHelper::strikethrough};
    FontBool overline{"overline", &FontStyleHelper::overline, &FontStyleHelper::overline};

    // "padding" and its four sides.
    Detail<void (*)(QZWidget*, const jx::EdgeInset&), Optional<jx::EdgeInset> (*)(QZWidget*)> padding{
        "padding", &QZWidgetProperties::setPadding, &QZWidgetProperties::getPadding};
    InsetField paddingLeft{"left", &jx::EdgeInset::left, &jx::EdgeInset::left};
    InsetField paddingTop{"top", &jx::EdgeInset::top, &jx::EdgeInset::top};
    InsetField paddingRight{"right", &jx::EdgeInset::right, &jx::EdgeInset::right};
    InsetField paddingBottom{"bottom", &jx::EdgeInset::bottom, &jx::EdgeInset::bottom};

    // "lp" and its fields.
    Detail<bool (QZWidget::*)(const LayoutParams&), const LayoutParams* (QZWidget::*)() const> lp{
        "lp", &QZWidget::setLayoutParams, &QZWidget::getLayoutParams};
    LayoutField minWidth{"min-width", &LayoutParams::minWidth, &LayoutParams::minWidth};
    LayoutField prefWidth{"pref-width", &LayoutParams::prefWidth, &LayoutParams::prefWidth};
    LayoutField maxWidth{"max-width", &LayoutParams::maxWidth, &LayoutParams::maxWidth};
    LayoutField minHeight{"min-height", &LayoutParams::minHeight, &LayoutParams::minHeight};
    LayoutField prefHeight{"pref-height", &LayoutParams::prefHeight, &LayoutParams::prefHeight};
    LayoutField maxHeight{"max-height", &LayoutParams::maxHeight, &LayoutParams::maxHeight};
    LayoutAxis width{"width", &QZWidgetProperties::setWidth, &QZWidgetProperties::getWidth};
    LayoutAxis height{"height", &QZWidgetProperties::setHeight, &QZWidgetProperties::getHeight};

    // "render-transform" and its fields.
    Detail<bool (QZWidget::*)(const RenderTransform&), const RenderTransform* (QZWidget::*)() const> renderTransform{
        "render-transform", &QZWidget::setRenderTransform, &QZWidget::getRenderTransform};
    TransformFloat transformScale{"scale", &RenderTransform::scale, &RenderTransform::scale};
    TransformFloat transformRotate{"rotate", &RenderTransform::rotation, &RenderTransform::rotation};
    TransformVector translate{"translate", &RenderTransform::translate, &RenderTransform::translate};
    TransformVector relativeCenter{"relative-center", &RenderTransform::relativeCenter, &RenderTransform::relativeCenter};
    VectorField vectorX{"x", &jx::Vec2T<float>::x, &jx::Vec2T<float>::x};
    VectorField vectorY{"y", &jx::Vec2T<float>::y, &jx::Vec2T<float>::y};

    PropertyList list;

    Descriptors() {
        rect.writeHook = &QZWidgetProperties::writeRectToValue;
        rect.readHook = &QZWidgetProperties::readRectFromValue;
        rect.firstFurtherFlag = 1;
        rect.setHintBits(0x50, true);
        opacity.setHintBits(0x8, true);
        valueBool.setNodeKey("value");
        valueBool.setHintBits(0x200, true);

        font.staticGetter = &QZWidgetProperties::getResolvedFont;
        font.setHintBits(0x22, true);
        fontName.setHintBits(0x22, true);
        for (PropertyBase* field : std::initializer_list<PropertyBase*>{&fontSize, &fontName, &bold, &italic, &underline,
                                                                        &strikethrough, &overline}) {
            field->firstSwitch = 0;
            field->secondSwitch = 0;
            if (field != &fontName) field->setHintBits(0x20, true);
            font.addSubProperty(field);
        }

        padding.staticGetter = &QZWidgetProperties::getEffectivePadding;
        padding.readHook = &QZWidgetProperties::readPaddingFromValue;
        padding.setHintBits(0x10, true);
        for (InsetField* side : {&paddingLeft, &paddingTop, &paddingRight, &paddingBottom}) {
            side->secondSwitch = 0;
            padding.addSubProperty(side);
        }

        lp.staticGetter = &QZWidgetProperties::getEffectiveLayoutParams;
        for (LayoutField* field : {&minWidth, &prefWidth, &maxWidth, &minHeight, &prefHeight, &maxHeight}) {
            field->setHintBits(0x20, true);
            lp.addSubProperty(field);
        }
        for (LayoutAxis* axis : {&width, &height}) {
            axis->setHintBits(0x80, true);
            lp.addSubProperty(axis);
        }

        transformScale.setHintBits(0x100, true);
        transformRotate.setHintBits(0x100, true);
        relativeCenter.setHintBits(0x100, true);
        translate.setHintBits(0x110, true);
        for (PropertyBase* field :
             std::initializer_list<PropertyBase*>{&transformScale, &transformRotate, &translate, &relativeCenter}) {
            field->secondSwitch = 0;
            renderTransform.addSubProperty(field);
        }
        // One pair of vector fields serves both vectors.
        for (TransformVector* vector : {&translate, &relativeCenter}) {
            for (VectorField* coordinate : {&vectorX, &vectorY}) {
                coordinate->firstSwitch = 0;
                coordinate->secondSwitch = 0;
                vector->addSubProperty(coordinate);
            }
        }

        for (PropertyBase* property : std::initializer_list<PropertyBase*>{
                 &isGroupRoot, &focusable, &keyClick, &ignoreInput, &ignoreDirectInput, &noChildInput, &wantLongClick,
                 &visibility, &noBackground, &parentBackground, &noKeyFocus, &noKeyFocusChildren, &inheritMouseCursor,
                 &noDefaultFocus, &gravity, &opacity, &id, &groupId, &cssClass, &rect, &state, &inheritFont, &valueBool, &font,
                 &padding, &lp, &renderTransform}) {
            property->ownerClassName = ImmutableString::fromLiteral("QZWidget");
            property->setDisplayName(property->getName());
            list.add(property);
        }
    }
};

} // namespace

PropertyList& QZWidgetProperties::getClassProperties() {
    static Descriptors descriptors;
    return descriptors.list;
}

bool QZWidgetProperties::writeRectToValue(const PropertyAccess& access, Value& out) {
    const QZWidget* widget = targetWidget(access);
    if (!widget) return false;
    int32_t margins[4] = {};
    QZWidget::getMarginsByGravity(widget, margins);
    ValueArray* array = ValueArray::createWithCapacity(4);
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
    if (!widget || in.type() != Value::kArray || !in.getArray() || in.getArray()->count() != 4) return false;
    const ValueArray& array = *in.getArray();
    const DpiRatio ratio = widget->getDpiRatio();
    int32_t margins[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        const Value& element = *array.get(i);
        const uint8_t type = element.type();
        if (type != Value::kDouble && type != Value::kInt && type != Value::kInt64) return false;
        margins[i] = ratio.scale(element.getInt());
    }
    widget->setMarginsByGravity(margins);
    return true;
}

bool QZWidgetProperties::readPaddingFromValue(const PropertyAccess& access, const Value& in) {
    QZWidget* widget = targetWidget(access);
    if (!widget) return false;
    jx::EdgeInset insets;
    if (!readInsetFromValue(in, widget->getDpiRatio(), insets)) return false;
    setPadding(widget, insets);
    return true;
}

FontStyleHelper QZWidgetProperties::getFont(QZWidget* widget) {
    return fontStyleOf(widget->explicitFont, widget->styleWord);
}

void QZWidgetProperties::setFont(QZWidget* widget, const FontStyleHelper& font) {
    FontDescription description;
    description.word = FontSpec::make(font.bold ? 8 : 5, font.italic ? 3 : 1, 0);
    description.setSizePx(font.size);
    description.family = static_cast<uint16_t>(font.family);
    widget->setFont(description);
    const uint32_t decoration = (font.underline ? StyleWordBits::Underline : 0u) |
                                (font.overline ? StyleWordBits::Overline : 0u) |
                                (font.strikethrough ? StyleWordBits::Strikethrough : 0u);
    widget->styleWord = (widget->styleWord & ~StyleWordBits::DecorationMask) |
                        (decoration << StyleWordBits::DecorationShift);
}

FontStyleHelper QZWidgetProperties::getResolvedFont(const QZWidget* widget) {
    return fontStyleOf(widget->resolvedFont, widget->styleWord);
}

Optional<jx::EdgeInset> QZWidgetProperties::getPadding(QZWidget* widget) {
    if (!(widget->flags2 & WidgetFlags2::CustomPadding)) return {};
    return Optional<jx::EdgeInset>::of(getEffectivePadding(widget));
}

void QZWidgetProperties::setPadding(QZWidget* widget, const jx::EdgeInset& insets) {
    widget->setPadding(insets.left, insets.top, insets.right, insets.bottom);
}

jx::EdgeInset QZWidgetProperties::getEffectivePadding(const QZWidget* widget) {
    return {widget->padding[0], widget->padding[1], widget->padding[2], widget->padding[3]};
}

LayoutParams QZWidgetProperties::getEffectiveLayoutParams(const QZWidget* widget) {
    LayoutParams params;
    if (const LayoutParams* own = widget->getLayoutParams()) params = *own;
    const auto settled = [](int32_t a, int32_t b, int32_t c) { return a != kUnsetSize && a == b && b == c; };
    if (settled(params.minWidth, params.prefWidth, params.maxWidth) &&
        settled(params.minHeight, params.prefHeight, params.maxHeight))
        return params;
    // Measuring fills the widget's size cache, which is no part of its visible state.
    const PreferredSize measured =
        const_cast<QZWidget*>(widget)->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    const DpiRatio ratio = widget->getDpiRatio();
    const auto fill = [&](int32_t& field, int32_t pixels) {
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
    return !(widget->flags2 & WidgetFlags2::InheritFontOff);
}

void QZWidgetProperties::setInheritFont(QZWidget* widget, bool inherit) {
    if (getInheritFont(widget) == inherit) return;
    widget->flags2 ^= WidgetFlags2::InheritFontOff;
    widget->propagateFontInheritance();
    if (widget->flags & WidgetFlags::FontResolved) widget->invalidateFont();
}

bool QZWidgetProperties::getValueBool(QZWidget* widget) {
    return widget->getValue() != 0;
}

void QZWidgetProperties::setValueBool(QZWidget* widget, bool on) {
    widget->setValue(on ? 1 : 0);
}

namespace {

int32_t axisValue(int32_t minimum, int32_t preferred, int32_t maximum) {
    return minimum == preferred && preferred == maximum ? preferred : kUnsetSize;
}

} // namespace

int32_t QZWidgetProperties::getWidth(LayoutParams* params) {
    return axisValue(params->minWidth, params->prefWidth, params->maxWidth);
}

void QZWidgetProperties::setWidth(LayoutParams* params, int32_t value) {
    params->minWidth = params->prefWidth = params->maxWidth = value;
}

int32_t QZWidgetProperties::getHeight(LayoutParams* params) {
    return axisValue(params->minHeight, params->prefHeight, params->maxHeight);
}

void QZWidgetProperties::setHeight(LayoutParams* params, int32_t value) {
    params->minHeight = params->prefHeight = params->maxHeight = value;
}

ImmutableString QZWidgetProperties::getFamilyName(FontStyleHelper* font) {
    const FontRegistry* registry = fontRegistry();
    if (!registry) return {};
    return ImmutableString::fromView(registry->familyName(static_cast<uint16_t>(font->family)));
}

void QZWidgetProperties::setFamilyName(FontStyleHelper* font, const ImmutableString& name) {
    const FontRegistry* registry = fontRegistry();
    if (name.view().empty()) {
        font->family = -1;
        return;
    }
    font->family = registry ? static_cast<int16_t>(registry->findFamily(name.view())) : int16_t(-2);
}

} // namespace qz
