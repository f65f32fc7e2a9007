// Storing value words into computed-style fields and copying fields between styles.
#include "qz/css/ComputedStyle.h"

#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/FontFamilyResolver.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Turns value words into computed-style fields and moves single properties between styles.
// applyValue is the entry: initial and unset are answered by copying the property from defaults(),
// numbers go to applyNumber, other values of length properties to applyNoneOrAuto, and the rest to
// applyKeywordOrColor. A value that does not suit its property mostly leaves the field alone.
// Several properties carry a separate set flag or a marker such as -1, so that an explicit zero
// can be told from no value. Font and decoration properties share packed words, whose bit
// positions must agree between the apply functions and copyProperty.
ComputedStyle makeDefaults() {
    ComputedStyle s;
    // Fields not assigned below start as zero bytes, which gives null pointers, zero counts and
    // cleared set flags.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    // -1 marks the absence of a limit; applyNoneOrAuto writes the same marker back for none and
    // auto.
    s.minWidth = s.minHeight = s.maxWidth = s.maxHeight = -1.0f;
    s.boxSizing = KwContentBox;
    s.backgroundRepeat = KwRepeat;
    s.gradientCenterX = s.gradientCenterY = 50.0f;
    s.gradientRadiusX = s.gradientRadiusY = 100.0f;
    s.gradientExplicitSize = 1;
    s.backgroundOrigin = KwPaddingBox;
    s.backgroundClip = KwBorderBox;
    s.backgroundSizeMode = KwAuto;
    // -1 stands for auto on an axis, as in the background-size cases of applyKeywordOrColor.
    s.backgroundSize[0] = s.backgroundSize[1] = -1.0f;
    s.textColor = 0xff000000;
    // Lies outside the numbers applyNumber and applyKeywordOrColor accept, which must be below
    // 0xFFFE, so no applied value can be mistaken for this default.
    s.fontFamily = 0xFFFF;
    s.opacity = 1.0f;
    s.prefWidth = s.prefHeight = -1.0f;
    // Differs from the 0 that the keyword none stores, so the default and a fade switched off stay
    // distinct.
    s.scrollFadeSize = -1.0f;
    s.scale[0] = s.scale[1] = 1.0f;
    s.transformOrigin[0] = s.transformOrigin[1] = 50.0f;
    // The flags make the two 50s above percentages; without them they would be read as plain
    // lengths.
    s.originPercent[0] = s.originPercent[1] = 1;
    s.position = KwStatic;
    s.overflow = KwVisible;
    s.width = s.height = -1.0f;
    return s;
}

bool isNumericValue(CSSValue v) {
    return v.kind == ValueInteger || v.kind == ValueFloat;
}
uint8_t percentFlag(CSSValue v) {
    return v.unit == UnitPercent ? 1 : 0;
}

// Properties whose value is a length or number; other kinds given to them only act as none or auto.
bool isLengthProperty(uint8_t id) {
    // The ranges depend on the order of the property ids: an id inserted inside one of them
    // becomes a length property, and applyValue then drops its colours and name hashes. Properties
    // with keywords of their own, such as line height with normal, must stay outside.
    return id <= PropMaxHeight || (id >= PropBorderTopWidth && id <= PropBorderLeftWidth) ||
           (id >= PropBorderTopLeftRadius && id <= PropOutlineWidth) || id == PropOutlineOffset ||
           id == PropColumnRuleWidth || id == PropRowRuleWidth || id == PropFontSize ||
           id == PropTextIndent || id == PropBackgroundPositionX || id == PropBackgroundPositionY ||
           id == PropOpacity || id == PropPrefWidth || id == PropPrefHeight || id == PropScrollFadeSize ||
           (id >= PropTranslateX && id <= PropFilter) || id == PropBackdropFilter ||
           (id >= PropTop && id <= PropHeight);
}

// Index into padding and margin (left, top, right, bottom) of the side ids top, right, bottom, left.
constexpr int kSideSlot[4] = {1, 2, 3, 0};

// Maps a CSS weight to the code kept in the low five bits of fontWord, rounding up to the next
// hundred: 350 gives 5, the same as 400. Code 4 is never produced, and anything above 800 gives
// 10.
uint8_t weightCode(float w) {
    if (w <= 100) return 1;
    if (w <= 200) return 2;
    if (w <= 300) return 3;
    if (w <= 400) return 5;
    if (w <= 500) return 6;
    if (w <= 600) return 7;
    if (w <= 700) return 8;
    if (w <= 800) return 9;
    return 10;
}

// Puts a length property back to its unset marker. Other keywords and kinds are ignored, and so
// are padding, border widths and radii, which have no branch here.
void applyNoneOrAuto(ComputedStyle& s, uint8_t id, CSSValue v) {
    if (v.kind != ValueKeyword || (v.payload != KwNone && v.payload != KwAuto)) return;
    const bool autoWord = v.payload == KwAuto;
    const PropertySlot slot = propertySlotOf(id);
    if (slot.run == PropertyRun::Margin) {
        // An automatic margin is stored as 0, and none leaves the margin as it was.
        if (autoWord) s.margin[kSideSlot[slot.index]] = 0.0f;
    } else if (id == PropMinWidth) {
        s.minWidth = -1.0f;
    } else if (id == PropMinHeight) {
        s.minHeight = -1.0f;
    } else if (id == PropMaxWidth) {
        s.maxWidth = -1.0f;
    } else if (id == PropMaxHeight) {
        s.maxHeight = -1.0f;
    } else if (id == PropPrefWidth) {
        s.prefWidth = -1.0f;
    } else if (id == PropPrefHeight) {
        s.prefHeight = -1.0f;
    } else if (id == PropScrollFadeSize) {
        // Only none switches the fade off; auto keeps the present size.
        if (!autoWord) s.scrollFadeSize = 0.0f;
    } else if (slot.run == PropertyRun::Inset) {
        // Clearing the flag is enough: the old number stays in inset but no longer counts as set.
        s.insetSet[slot.index] = 0;
    } else if (id == PropWidth) {
        s.width = -1.0f;
        s.widthPercent = 0;
    } else if (id == PropHeight) {
        s.height = -1.0f;
        s.heightPercent = 0;
    }
}

// Both are declared ahead because applyValue calls them before their definitions, which follow in
// the reopened unnamed namespace.
void applyKeywordOrColor(ComputedStyle& s, uint8_t id, CSSValue v);
void applyNumber(ComputedStyle& s, uint8_t id, CSSValue v);

} // namespace

// Built on the first call and shared from then on; C++ guarantees that the initialisation of a
// local static runs once even with several threads.
const ComputedStyle& ComputedStyle::defaults() {
    static const ComputedStyle style = makeDefaults();
    return style;
}

// Stores the size in quarter pixels in bits 11 to 26 and leaves the other bits alone. 13.3 px
// becomes 53.2, is cut to 53 and so reads as 13.25 px. The upper limit 16383.75 times 4 is 65535,
// the largest number that fits in 16 bits.
uint32_t setFontSize(uint32_t fontWord, float px) {
    float quarters = std::trunc(std::clamp(px, 0.0f, 16383.75f) * 4.0f);
    // Written as a negated comparison so that NaN, which passes through the clamp, also ends as 0.
    if (!(quarters >= 0.0f)) quarters = 0.0f;
    return (fontWord & ~(0xFFFFu << 11)) | (static_cast<uint32_t>(quarters) << 11);
}

// Order matters here: the reset keywords are caught before the dispatch by kind, and numbers are
// taken out before the length test, so that applyNoneOrAuto sees only non-numeric values.
void ComputedStyle::applyValue(uint8_t id, CSSValue v) {
    // Relies on ValueInherit and the kinds numbered after it not being storable values; they leave
    // the style untouched.
    if (v.kind == ValueNone || v.kind >= ValueInherit) return;
    // PropAll is let through because its reset covers the whole style and is done in
    // applyKeywordOrColor.
    if (v.kind == ValueKeyword && (v.payload == KwInitial || v.payload == KwUnset) && id != PropAll) {
        copyProperty(id, defaults());
        // Both words restore the default value, but initial marks it as explicitly set while unset
        // leaves it unmarked. The flag is written after copyProperty, which would otherwise
        // overwrite it with the cleared flag of the defaults.
        const uint8_t flag = v.payload == KwInitial ? 1 : 0;
        switch (id) {
        case PropColor:
            colorOverridesPaint = flag;
            break;
        case PropLetterSpacing:
            letterSpacingSet = flag;
            break;
        case PropWordSpacing:
            wordSpacingSet = flag;
            break;
        case PropLineHeight:
            lineHeightSet = flag;
            break;
        case PropTextTransform:
            textTransformSet = flag;
            break;
        case PropTextShadow:
            textShadowSet = flag;
            break;
        case PropIconColor:
            iconColorSet = flag;
            break;
        default:
            break;
        }
        return;
    }
    if (isNumericValue(v)) {
        applyNumber(*this, id, v);
        return;
    }
    // Returning here keeps a colour or name hash given to a length property from reaching the
    // keyword code.
    if (isLengthProperty(id)) {
        applyNoneOrAuto(*this, id, v);
        return;
    }
    applyKeywordOrColor(*this, id, v);
}

namespace {

// Stores a number into its field, with a percent flag beside it where the property has one. The
// number itself is not converted: 50% is kept as 50 with the flag at 1, except for line height and
// opacity, which become factors.
void applyNumber(ComputedStyle& s, uint8_t id, CSSValue v) {
    const float x = v.number();
    const uint8_t pct = percentFlag(v);
    // Properties with four sides or corners are resolved to a run and an index here and never
    // reach the switch on id below.
    if (const PropertySlot slot = propertySlotOf(id); slot.run != PropertyRun::None) {
        const uint8_t i = slot.index;
        switch (slot.run) {
        case PropertyRun::Padding:
            // Padding and margin are stored left first while the ids start at top, so the index is
            // translated: top, index 0, goes to slot 1. Border widths, radii and insets use the
            // index as it is.
            s.padding[kSideSlot[i]] = x;
            break;
        case PropertyRun::Margin:
            s.margin[kSideSlot[i]] = x;
            break;
        case PropertyRun::BorderWidth:
            s.borderWidth[i] = x;
            break;
        case PropertyRun::Radius:
            s.radius[i] = x;
            s.radiusPercent[i] = pct;
            break;
        case PropertyRun::Inset:
            s.inset[i] = x;
            s.insetPercent[i] = pct;
            // Lets an inset of 0 be told from auto, which clears this flag.
            s.insetSet[i] = 1;
            break;
        case PropertyRun::BorderColor: // a number is no colour
        case PropertyRun::None:
            break;
        }
        return;
    }
    switch (id) {
    case PropMinWidth:
        s.minWidth = x;
        break;
    case PropMinHeight:
        s.minHeight = x;
        break;
    case PropMaxWidth:
        s.maxWidth = x;
        break;
    case PropMaxHeight:
        s.maxHeight = x;
        break;
    case PropRowGap:
        s.rowGap = x;
        // Records that the gap was given, so that a gap of 0 still counts as a value.
        s.rowGapSet = 1;
        break;
    case PropColumnGap:
        s.columnGap = x;
        s.columnGapSet = 1;
        break;
    case PropOutlineWidth:
        s.outlineWidth = x;
        break;
    case PropOutlineOffset:
        s.outlineOffset = x;
        break;
    case PropColumnRuleWidth:
        s.columnRuleWidth = x;
        break;
    case PropRowRuleWidth:
        s.rowRuleWidth = x;
        break;
    case PropBackgroundSize:
        // A number replaces an earlier cover or contain. The second axis arrives as a property of
        // its own, PropBackgroundSizeY.
        s.backgroundSizeMode = KwAuto;
        s.backgroundSize[0] = x;
        s.backgroundSizePercent[0] = pct;
        break;
    case PropBackgroundSizeY:
        s.backgroundSize[1] = x;
        s.backgroundSizePercent[1] = pct;
        break;
    case PropBackgroundBlendMode:
        // The payload is taken as a raw word, so only an integer will do; the payload of a float
        // would not be its numeric value.
        if (v.kind == ValueInteger) s.blendModes = v.payload;
        break;
    case PropFontFamily:
        // 0xFFFE and 0xFFFF are kept out of the range of storable families, and 0xFFFF is the
        // default.
        if (v.kind == ValueInteger && v.payload < 0xFFFE) s.fontFamily = static_cast<uint16_t>(v.payload);
        break;
    case PropFontSize:
        s.fontWord = setFontSize(s.fontWord, x);
        break;
    case PropFontWeight:
        // Weight takes bits 0 to 4 of fontWord, style bits 5 and 6, stretch bits 7 to 10 and size
        // the 16 bits from 11 on; each setter clears just its own bits.
        s.fontWord = (s.fontWord & ~0x1Fu) | weightCode(x);
        break;
    case PropFontStretch:
        if (v.kind == ValueInteger) s.fontWord = (s.fontWord & ~(0xFu << 7)) | ((v.payload & 0xF) << 7);
        break;
    case PropTextIndent:
        s.textIndent = x;
        break;
    case PropLetterSpacing:
        s.letterSpacing = x;
        s.letterSpacingSet = 1;
        break;
    case PropWordSpacing:
        s.wordSpacing = x;
        s.wordSpacingSet = 1;
        break;
    case PropLineHeight:
        // Line height is kept as a factor: 150% and a plain 1.5 both give 1.5. A value in any
        // other unit is stored as 0, the same number that normal stores.
        s.lineHeight = v.unit == UnitPercent ? x * 0.01f : v.unit == UnitNone ? x : 0.0f;
        s.lineHeightSet = 1;
        break;
    case PropBackgroundPositionX:
    case PropBackgroundPositionY:
        // The id difference serves as axis index, so the Y id must directly follow the X id.
        // Translate, scale, transform origin and skew below depend on the same layout.
        s.backgroundPosition[id - PropBackgroundPositionX] = x;
        s.backgroundPositionPercent[id - PropBackgroundPositionX] = pct;
        break;
    case PropTextDecorationThickness:
        s.decorationThickness = x;
        break;
    case PropOpacity:
        // Percentages become fractions before the clamp, so 50% gives 0.5 and 150% ends at 1.
        s.opacity = std::clamp(v.unit == UnitPercent ? x * 0.01f : x, 0.0f, 1.0f);
        break;
    case PropContent:
        // Zero means no content. A number from 2 up is a code point, while 1 gives content with
        // code point 0.
        s.hasContent = x != 0.0f ? 1 : 0;
        s.contentCodePoint = x < 2.0f ? 0 : static_cast<uint32_t>(x);
        s.contentAttribute = 0;
        break;
    case PropContentAttr:
        // content: attr(name) stores the name's hash as an integer.
        s.hasContent = 1;
        // Code point and attribute exclude each other, so storing one clears the other.
        s.contentCodePoint = 0;
        s.contentAttribute = v.payload;
        break;
    case PropTransform:
        // A bare number sets the rotation alone; translation, scale and skew come in through their
        // own ids.
        s.rotation = x;
        break;
    case PropPrefWidth:
        s.prefWidth = x;
        break;
    case PropPrefHeight:
        s.prefHeight = x;
        break;
    case PropScrollFadeSize:
        s.scrollFadeSize = x;
        break;
    case PropTranslateX:
    case PropTranslateY:
        s.translate[id - PropTranslateX] = x;
        s.translatePercent[id - PropTranslateX] = pct;
        break;
    case PropScaleX:
    case PropScaleY:
        s.scale[id - PropScaleX] = x;
        break;
    case PropTransformOriginX:
    case PropTransformOriginY:
        s.transformOrigin[id - PropTransformOriginX] = x;
        s.originPercent[id - PropTransformOriginX] = pct;
        break;
    case PropSkewX:
    case PropSkewY:
        s.skew[id - PropSkewX] = x;
        break;
    case PropFilter:
        s.blurRadius = x;
        break;
    case PropBackdropFilter: {
        // The blur is held in quarter units: 2.3 becomes 9.2 and is stored as 9. Large values stop
        // at 65535 instead of wrapping in the 16-bit field.
        const float q = x * 4.0f;
        s.backdropBlur = q < -0.5f ? 0 : q >= 65534.5f ? 65535 : static_cast<uint16_t>(std::lround(q));
        break;
    }
    case PropWillChange:
        s.willChange = x != 0.0f ? 1 : 0;
        break;
    case PropWidth:
        // An explicit width also becomes the preferred width, but the percent flag describes only
        // width. copyProperty moves all three together for this reason.
        s.width = s.prefWidth = x;
        s.widthPercent = pct;
        break;
    case PropHeight:
        s.height = s.prefHeight = x;
        s.heightPercent = pct;
        break;
    case PropZIndex:
        // Limited before the cast so that 300 becomes 127 rather than an undefined result;
        // fractions are cut towards zero.
        s.zIndex = static_cast<int8_t>(std::clamp(x, -128.0f, 127.0f));
        break;
    default:
        break;
    }
}

// Handles keywords, colours and name hashes for properties that are not lengths. Cases test the
// kind first, since the payload means something different for each kind.
void applyKeywordOrColor(ComputedStyle& s, uint8_t id, CSSValue v) {
    const bool color = v.kind == ValueColor;
    const bool keyword = v.kind == ValueKeyword;
    const uint32_t p = v.payload;
    if (const PropertySlot slot = propertySlotOf(id); slot.run != PropertyRun::None) {
        // Of the sided properties only border colours can take a non-numeric value; a keyword for
        // one of them is ignored.
        if (slot.run == PropertyRun::BorderColor && color) s.borderColor[slot.index] = p;
        return;
    }
    switch (id) {
    case PropRowGap:
    case PropColumnGap:
        // For gaps, normal clears the set flag, whereas for letter and word spacing below it
        // counts as an explicit value and sets the flag.
        if (keyword && p == KwNormal)
            (id == PropRowGap ? s.rowGap : s.columnGap) = 0.0f,
                                           (id == PropRowGap ? s.rowGapSet : s.columnGapSet) = 0;
        break;
    case PropBorderStyle:
        if (keyword) s.borderStyle = p;
        break;
    case PropOutlineColor:
        if (color) s.outlineColor = p;
        break;
    case PropOutlineStyle:
        if (keyword) s.outlineStyle = p;
        break;
    case PropColumnRuleColor:
        if (color) s.columnRuleColor = p;
        break;
    case PropColumnRuleStyle:
        if (keyword) s.columnRuleStyle = p;
        break;
    case PropRowRuleColor:
        if (color) s.rowRuleColor = p;
        break;
    case PropRowRuleStyle:
        if (keyword) s.rowRuleStyle = p;
        break;
    case PropBackgroundColor:
        if (color) s.backgroundColor = p;
        break;
    case PropBackgroundImage:
        // An image is referred to by the hash of its name, and 0 means no image.
        if (v.kind == ValueNameHash)
            s.backgroundImage = p;
        else if (keyword && p == KwNone)
            s.backgroundImage = 0;
        break;
    case PropBackgroundRepeat:
        if (keyword) s.backgroundRepeat = p;
        break;
    case PropBackgroundSize:
        if (!keyword) break;
        // Cover and contain govern both axes, so any sizes left from an earlier value are cleared.
        if (p == KwCover || p == KwContain) {
            s.backgroundSizeMode = p;
            s.backgroundSize[0] = s.backgroundSize[1] = -1.0f;
            s.backgroundSizePercent[0] = s.backgroundSizePercent[1] = 0;
        } else {
            // Any other keyword acts as auto for the first axis only; the second keeps its value
            // until PropBackgroundSizeY is applied.
            s.backgroundSizeMode = KwAuto;
            s.backgroundSize[0] = -1.0f;
        }
        break;
    case PropBackgroundSizeY:
        if (keyword) {
            s.backgroundSize[1] = -1.0f;
            s.backgroundSizePercent[1] = 0;
        }
        break;
    case PropBackgroundClip:
        if (keyword) s.backgroundClip = p;
        break;
    case PropBackgroundOrigin:
        if (keyword) s.backgroundOrigin = p;
        break;
    case PropColor:
        if (color) s.textColor = p;
        break;
    case PropFontFamily:
        if (v.kind == ValueNameHash) {
            const int family = genericFamily(p);
            // A negative result or a reserved number leaves the present family in place.
            if (family >= 0 && family < 0xFFFE) s.fontFamily = static_cast<uint16_t>(family);
        }
        break;
    case PropFontWeight:
        if (keyword && (p == KwBold || p == KwNormal))
            s.fontWord = (s.fontWord & ~0x1Fu) | (p == KwBold ? 8u : 5u);
        break;
    case PropFontStyle:
        // Normal is stored as 1, not 0, so it differs from the style bits of the default font
        // word, which are zero.
        if (keyword && (p == KwItalic || p == KwNormal))
            s.fontWord = (s.fontWord & ~(3u << 5)) | ((p == KwItalic ? 3u : 1u) << 5);
        break;
    case PropTextAlign:
        if (keyword) s.textAlign = static_cast<uint8_t>(p);
        break;
    case PropLetterSpacing:
    case PropWordSpacing:
        // The flag is set along with the zero, so normal counts as a given value and not as an
        // absent one.
        if (keyword && p == KwNormal) {
            (id == PropLetterSpacing ? s.letterSpacing : s.wordSpacing) = 0.0f;
            (id == PropLetterSpacing ? s.letterSpacingSet : s.wordSpacingSet) = 1;
        }
        break;
    case PropLineHeight:
        if (keyword && p == KwNormal) {
            s.lineHeight = 0.0f;
            s.lineHeightSet = 1;
        }
        break;
    case PropTextTransform:
        if (keyword) {
            s.textTransform = static_cast<uint8_t>(p);
            s.textTransformSet = 1;
        }
        break;
    case PropTextDecorationLine:
        if (keyword) {
            // None has a bit of its own, the one fillPaintProps tests to drop inherited lines. An
            // unknown keyword gives 0 and changes nothing.
            const uint32_t bits = p == KwNone          ? 1
                                  : p == KwUnderline   ? 2
                                  : p == KwOverline    ? 4
                                  : p == KwLineThrough ? 8
                                                       : 0;
            // The new line replaces the whole group of four bits, so two lines applied one after
            // the other do not add up here.
            if (bits) s.decorationWord = (s.decorationWord & ~0xFu) | bits;
        }
        break;
    case PropTextDecorationStyle:
        if (keyword) {
            // Solid is 0, so an unknown keyword needs a negative marker. The result goes into bits
            // 4 to 6, above the line bits.
            int style = p == KwSolid    ? 0
                        : p == KwDouble ? 1
                        : p == KwDotted ? 2
                        : p == KwDashed ? 3
                        : p == KwZigzag ? 4
                                        : -1;
            if (style >= 0) s.decorationWord = (s.decorationWord & ~(7u << 4)) | (uint32_t(style) << 4);
        }
        break;
    case PropTextDecorationColor:
        if (color) s.decorationColor = p;
        break;
    case PropTextDecorationThickness:
        // Whatever the keyword or kind, a non-numeric thickness is stored as 0.
        s.decorationThickness = 0.0f;
        break;
    case PropContentAttr:
        // The name hash form of what applyNumber does for the same property with an integer; both
        // must fill the same three fields.
        if (v.kind == ValueNameHash) {
            s.contentAttribute = p;
            s.hasContent = 1;
            s.contentCodePoint = 0;
        }
        break;
    case PropIconColor:
        if (color) {
            s.iconColor = p;
            s.iconColorSet = 1;
        }
        break;
    case PropPlaceholderColor:
        if (color) s.placeholderColor = p;
        break;
    case PropCaretColor:
        if (color) s.caretColor = p;
        break;
    case PropScrollFadeColor:
        if (color) {
            s.scrollFadeColor = p;
            s.scrollFadeColorSet = 1;
        }
        break;
    case PropPosition:
        if (keyword) s.position = p;
        break;
    case PropOverflow:
        if (keyword) s.overflow = p;
        break;
    case PropAll:
        if (keyword) {
            // Unset resets the style but keeps the properties listed below, which are the ones
            // treated as inherited. Every other keyword given to this property resets everything.
            if (p == KwUnset) {
                // The copy has to be taken before initialize overwrites the style, as the loop
                // reads the old values from it.
                ComputedStyle kept = s;
                ComputedStyle::initialize(s);
                for (uint8_t inherited :
                     {PropColor, PropFontFamily, PropFontSize, PropTextAlign, PropTextIndent,
                      PropLetterSpacing, PropWordSpacing, PropLineHeight, PropTextTransform, PropTextShadow,
                      PropFontFeatures, PropTextDecorationLine, PropTextDecorationColor,
                      PropTextDecorationThickness, PropIconColor, PropPlaceholderColor, PropCaretColor})
                    s.copyProperty(inherited, kept);
                // The loop restores only the size bits of the font word; this brings back weight,
                // style and stretch as well.
                s.fontWord = kept.fontWord;
            } else {
                ComputedStyle::initialize(s);
            }
        }
        break;
    case PropBoxSizing:
        if (keyword) s.boxSizing = p;
        break;
    default:
        break;
    }
}

} // namespace

// Copies a field of the same name from the parameter source as raw bytes, so it works for scalars,
// whole arrays and single elements alike. Pointers are copied as addresses: afterwards both styles
// refer to the same list.
#define QZ_COPY(field) std::memcpy(&(field), &(source.field), sizeof(field))

// Copies every field that belongs to one property, including its percent and set flags; a flag
// left behind would make the value read as another unit or as not given. A field added to a
// property in the apply functions must be added here too. Ids without a case change nothing.
void ComputedStyle::copyProperty(uint8_t id, const ComputedStyle& source) {
    if (const PropertySlot slot = propertySlotOf(id); slot.run != PropertyRun::None) {
        const uint8_t i = slot.index;
        switch (slot.run) {
        case PropertyRun::Padding:
            // Uses the same index translation as applyNumber, so the side that was stored is the
            // side that is copied.
            QZ_COPY(padding[kSideSlot[i]]);
            break;
        case PropertyRun::Margin:
            QZ_COPY(margin[kSideSlot[i]]);
            break;
        case PropertyRun::BorderWidth:
            QZ_COPY(borderWidth[i]);
            break;
        case PropertyRun::BorderColor:
            QZ_COPY(borderColor[i]);
            break;
        case PropertyRun::Radius:
            QZ_COPY(radius[i]);
            QZ_COPY(radiusPercent[i]);
            break;
        case PropertyRun::Inset:
            QZ_COPY(inset[i]);
            QZ_COPY(insetPercent[i]);
            QZ_COPY(insetSet[i]);
            break;
        case PropertyRun::None:
            break;
        }
        return;
    }
    switch (id) {
    case PropMinWidth:
        QZ_COPY(minWidth);
        break;
    case PropMinHeight:
        QZ_COPY(minHeight);
        break;
    case PropMaxWidth:
        QZ_COPY(maxWidth);
        break;
    case PropMaxHeight:
        QZ_COPY(maxHeight);
        break;
    case PropRowGap:
        QZ_COPY(rowGap);
        QZ_COPY(rowGapSet);
        break;
    case PropColumnGap:
        QZ_COPY(columnGap);
        QZ_COPY(columnGapSet);
        break;
    case PropBorderStyle:
        QZ_COPY(borderStyle);
        break;
    case PropOutlineWidth:
        QZ_COPY(outlineWidth);
        break;
    case PropOutlineColor:
        QZ_COPY(outlineColor);
        break;
    case PropOutlineStyle:
        QZ_COPY(outlineStyle);
        break;
    case PropOutlineOffset:
        QZ_COPY(outlineOffset);
        break;
    case PropColumnRuleWidth:
        QZ_COPY(columnRuleWidth);
        break;
    case PropColumnRuleColor:
        QZ_COPY(columnRuleColor);
        break;
    case PropColumnRuleStyle:
        QZ_COPY(columnRuleStyle);
        break;
    case PropRowRuleWidth:
        QZ_COPY(rowRuleWidth);
        break;
    case PropRowRuleColor:
        QZ_COPY(rowRuleColor);
        break;
    case PropRowRuleStyle:
        QZ_COPY(rowRuleStyle);
        break;
    case PropBackgroundColor:
        QZ_COPY(backgroundColor);
        break;
    case PropBackgroundImage:
        QZ_COPY(backgroundImage);
        break;
    case PropBackgroundRepeat:
        QZ_COPY(backgroundRepeat);
        break;
    case PropBackgroundSize:
        // Takes the mode and both axes, while PropBackgroundSizeY takes only the second axis.
        QZ_COPY(backgroundSizeMode);
        QZ_COPY(backgroundSize);
        QZ_COPY(backgroundSizePercent);
        break;
    case PropBackgroundSizeY:
        QZ_COPY(backgroundSize[1]);
        QZ_COPY(backgroundSizePercent[1]);
        break;
    case PropBackgroundClip:
        QZ_COPY(backgroundClip);
        break;
    case PropBackgroundOrigin:
        QZ_COPY(backgroundOrigin);
        break;
    case PropBackgroundExtraLayers:
        // A list pointer and its count have to travel together, here and in the other list
        // properties, or the count would describe the wrong array.
        QZ_COPY(extraLayers);
        QZ_COPY(extraLayerCount);
        break;
    case PropBackgroundBlendMode:
        QZ_COPY(blendModes);
        break;
    case PropBackgroundGradient:
        // The gradient has a single id, so its stops, geometry and kind are copied as one group.
        QZ_COPY(gradientStops);
        QZ_COPY(gradientStopCount);
        QZ_COPY(gradientAngle);
        QZ_COPY(gradientCenterX);
        QZ_COPY(gradientCenterY);
        QZ_COPY(gradientRadiusX);
        QZ_COPY(gradientRadiusY);
        QZ_COPY(gradientKind);
        QZ_COPY(gradientPresent);
        QZ_COPY(gradientExplicitSize);
        QZ_COPY(gradientRepeating);
        break;
    case PropColor:
        QZ_COPY(textColor);
        QZ_COPY(colorOverridesPaint);
        break;
    case PropFontFamily:
        QZ_COPY(fontFamily);
        break;
    case PropFontSize:
        // Replaces only the size bits, so this style keeps its own weight, style and stretch.
        fontWord = setFontSize(fontWord, fontSizeOf(source.fontWord));
        break;
    case PropFontWeight:
        fontWord = (fontWord & ~0x1Fu) | (source.fontWord & 0x1Fu);
        break;
    case PropFontStyle:
        fontWord = (fontWord & ~(3u << 5)) | (source.fontWord & (3u << 5));
        break;
    case PropFontStretch:
        fontWord = (fontWord & ~(0xFu << 7)) | (source.fontWord & (0xFu << 7));
        break;
    case PropFontFeatures:
        QZ_COPY(featureList);
        QZ_COPY(featureCount);
        break;
    case PropTextAlign:
        QZ_COPY(textAlign);
        break;
    case PropTextIndent:
        QZ_COPY(textIndent);
        break;
    case PropLetterSpacing:
        QZ_COPY(letterSpacing);
        QZ_COPY(letterSpacingSet);
        break;
    case PropWordSpacing:
        QZ_COPY(wordSpacing);
        QZ_COPY(wordSpacingSet);
        break;
    case PropLineHeight:
        QZ_COPY(lineHeight);
        QZ_COPY(lineHeightSet);
        break;
    case PropTextTransform:
        QZ_COPY(textTransform);
        QZ_COPY(textTransformSet);
        break;
    case PropTextShadow:
        QZ_COPY(textShadows);
        QZ_COPY(textShadowCount);
        QZ_COPY(textShadowSet);
        break;
    case PropBackgroundPosition:
        QZ_COPY(backgroundPosition);
        QZ_COPY(backgroundPositionPercent);
        break;
    case PropBackgroundPositionX:
        QZ_COPY(backgroundPosition[0]);
        QZ_COPY(backgroundPositionPercent[0]);
        break;
    case PropBackgroundPositionY:
        QZ_COPY(backgroundPosition[1]);
        QZ_COPY(backgroundPositionPercent[1]);
        break;
    case PropTextDecorationLine:
        // Lines and style share the decoration word, so each is merged by mask and the other's
        // bits are preserved.
        decorationWord = (decorationWord & ~0xFu) | (source.decorationWord & 0xFu);
        break;
    case PropTextDecorationStyle:
        decorationWord = (decorationWord & ~(7u << 4)) | (source.decorationWord & (7u << 4));
        break;
    case PropTextDecorationColor:
        QZ_COPY(decorationColor);
        break;
    case PropTextDecorationThickness:
        QZ_COPY(decorationThickness);
        break;
    case PropOpacity:
        QZ_COPY(opacity);
        break;
    case PropContent:
    case PropContentAttr:
        // Both content ids use the same three fields, because either form replaces the other.
        QZ_COPY(contentCodePoint);
        QZ_COPY(contentAttribute);
        QZ_COPY(hasContent);
        break;
    case PropTransform:
        // Copies all the parts of the transform but not its origin, which has its own ids.
        QZ_COPY(rotation);
        QZ_COPY(translate);
        QZ_COPY(translatePercent);
        QZ_COPY(scale);
        QZ_COPY(skew);
        break;
    case PropPrefWidth:
        QZ_COPY(prefWidth);
        break;
    case PropPrefHeight:
        QZ_COPY(prefHeight);
        break;
    case PropIconColor:
        QZ_COPY(iconColor);
        QZ_COPY(iconColorSet);
        break;
    case PropPlaceholderColor:
        QZ_COPY(placeholderColor);
        break;
    case PropCaretColor:
        QZ_COPY(caretColor);
        break;
    case PropScrollFadeSize:
        QZ_COPY(scrollFadeSize);
        break;
    case PropScrollFadeColor:
        QZ_COPY(scrollFadeColor);
        QZ_COPY(scrollFadeColorSet);
        break;
    case PropTranslateX:
        QZ_COPY(translate[0]);
        QZ_COPY(translatePercent[0]);
        break;
    case PropTranslateY:
        QZ_COPY(translate[1]);
        QZ_COPY(translatePercent[1]);
        break;
    case PropScaleX:
        QZ_COPY(scale[0]);
        break;
    case PropScaleY:
        QZ_COPY(scale[1]);
        break;
    case PropTransformOriginX:
        QZ_COPY(transformOrigin[0]);
        QZ_COPY(originPercent[0]);
        break;
    case PropTransformOriginY:
        QZ_COPY(transformOrigin[1]);
        QZ_COPY(originPercent[1]);
        break;
    case PropSkewX:
        QZ_COPY(skew[0]);
        break;
    case PropSkewY:
        QZ_COPY(skew[1]);
        break;
    case PropFilter:
        QZ_COPY(blurRadius);
        break;
    case PropFilterFunctions:
        QZ_COPY(filterList);
        QZ_COPY(filterCount);
        break;
    case PropFilterDropShadow:
        QZ_COPY(dropShadows);
        QZ_COPY(dropShadowCount);
        break;
    case PropBackdropFilter:
        QZ_COPY(backdropBlur);
        break;
    case PropWillChange:
        QZ_COPY(willChange);
        break;
    case PropPosition:
        QZ_COPY(position);
        break;
    case PropWidth:
        QZ_COPY(width);
        QZ_COPY(widthPercent);
        // Carried along because applyNumber sets it together with width; copying width therefore
        // also replaces a preferred width set on its own.
        QZ_COPY(prefWidth);
        break;
    case PropHeight:
        QZ_COPY(height);
        QZ_COPY(heightPercent);
        QZ_COPY(prefHeight);
        break;
    case PropOverflow:
        QZ_COPY(overflow);
        break;
    case PropZIndex:
        QZ_COPY(zIndex);
        break;
    case PropBoxSizing:
        QZ_COPY(boxSizing);
        break;
    case PropTransitionProperty:
    case PropTransitionDuration:
    case PropTransitionTimingFunction:
    case PropTransitionDelay:
        // The four transition properties share one list, so copying any of them brings the others
        // with it.
        QZ_COPY(transitions);
        QZ_COPY(transitionCount);
        QZ_COPY(ownsTransitions);
        break;
    case PropBoxShadow:
        QZ_COPY(boxShadows);
        QZ_COPY(boxShadowCount);
        break;
    case PropBorderImage:
        QZ_COPY(borderImage);
        break;
    default:
        // Animation properties also share one list, and the range test needs their ids to be
        // consecutive from name to play state.
        if (id >= PropAnimationName && id <= PropAnimationPlayState) {
            QZ_COPY(animations);
            QZ_COPY(animationCount);
            QZ_COPY(keyframeTable);
            QZ_COPY(ownsAnimations);
        }
        break;
    }
}

#undef QZ_COPY

// Tells whether any of the compared sizes, spacings or text settings differ. The feature list is
// compared by address, so two equal lists stored in different places count as different.
bool ComputedStyle::layoutDiffers(const ComputedStyle& o) const {
    // The reference parameters keep array types intact, so sizeof covers the whole array and not a
    // pointer. Being a byte comparison, it treats 0 and -0 as different, unlike the plain
    // comparisons below.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return !same(padding, o.padding) || !same(margin, o.margin) || boxSizing != o.boxSizing ||
           !same(borderWidth, o.borderWidth) || minWidth != o.minWidth || minHeight != o.minHeight ||
           maxWidth != o.maxWidth || maxHeight != o.maxHeight || prefWidth != o.prefWidth ||
           prefHeight != o.prefHeight || rowGap != o.rowGap || columnGap != o.columnGap ||
           rowGapSet != o.rowGapSet || columnGapSet != o.columnGapSet || featureList != o.featureList ||
           featureCount != o.featureCount || letterSpacing != o.letterSpacing ||
           wordSpacing != o.wordSpacing || lineHeight != o.lineHeight || textIndent != o.textIndent ||
           textTransform != o.textTransform || textAlign != o.textAlign;
}

} // namespace qz::css
