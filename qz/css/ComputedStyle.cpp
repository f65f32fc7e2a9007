// Storing value words into computed-style fields and copying fields between styles.
#include "qz/css/ComputedStyle.h"

#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/FontFamilyResolver.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

ComputedStyle makeDefaults() {
    ComputedStyle s;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.minWidth = s.minHeight = s.maxWidth = s.maxHeight = -1.0f;
    s.boxSizing = KwContentBox;
    s.backgroundRepeat = KwRepeat;
    s.gradientCenterX = s.gradientCenterY = 50.0f;
    s.gradientRadiusX = s.gradientRadiusY = 100.0f;
    s.gradientExplicitSize = 1;
    s.backgroundOrigin = KwPaddingBox;
    s.backgroundClip = KwBorderBox;
    s.backgroundSizeMode = KwAuto;
    s.backgroundSize[0] = s.backgroundSize[1] = -1.0f;
    s.textColor = 0xff000000;
    s.fontFamily = 0xFFFF;
    s.opacity = 1.0f;
    s.prefWidth = s.prefHeight = -1.0f;
    s.scrollFadeSize = -1.0f;
    s.scale[0] = s.scale[1] = 1.0f;
    s.transformOrigin[0] = s.transformOrigin[1] = 50.0f;
    s.originPercent[0] = s.originPercent[1] = 1;
    s.position = KwStatic;
    s.overflow = KwVisible;
    s.width = s.height = -1.0f;
    return s;
}

bool isNumericValue(CSSValue v) { return v.kind == ValueInteger || v.kind == ValueFloat; }
uint8_t percentFlag(CSSValue v) { return v.unit == UnitPercent ? 1 : 0; }

// Properties whose value is a length or number; other kinds given to them only act as none or auto.
bool isLengthProperty(uint8_t id) {
    return id <= 11 || (id >= 14 && id <= 17) || (id >= 23 && id <= 27) || id == 30 || id == 31 || id == 34 ||
           id == 49 || id == 55 || id == 62 || id == 63 || id == 68 || id == 72 || id == 73 || id == 77 ||
           (id >= 79 && id <= 87) || id == 90 || (id >= 93 && id <= 98);
}

// Index into padding and margin (left, top, right, bottom) of the side ids top, right, bottom, left.
constexpr int kSideSlot[4] = {1, 2, 3, 0};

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

void applyNoneOrAuto(ComputedStyle& s, uint8_t id, CSSValue v) {
    if (v.kind != ValueKeyword || (v.payload != KwNone && v.payload != KwAuto)) return;
    const bool autoWord = v.payload == KwAuto;
    if (id >= 4 && id <= 7) {
        if (autoWord) s.margin[kSideSlot[id - 4]] = 0.0f;
    } else if (id == 8) {
        s.minWidth = -1.0f;
    } else if (id == 9) {
        s.minHeight = -1.0f;
    } else if (id == 10) {
        s.maxWidth = -1.0f;
    } else if (id == 11) {
        s.maxHeight = -1.0f;
    } else if (id == 72) {
        s.prefWidth = -1.0f;
    } else if (id == 73) {
        s.prefHeight = -1.0f;
    } else if (id == 77) {
        if (!autoWord) s.scrollFadeSize = 0.0f;
    } else if (id >= 93 && id <= 96) {
        s.insetSet[id - 93] = 0;
    } else if (id == 97) {
        s.width = -1.0f;
        s.widthPercent = 0;
    } else if (id == 98) {
        s.height = -1.0f;
        s.heightPercent = 0;
    }
}

void applyKeywordOrColor(ComputedStyle& s, uint8_t id, CSSValue v);
void applyNumber(ComputedStyle& s, uint8_t id, CSSValue v);

} // namespace

const ComputedStyle& ComputedStyle::defaults() {
    static const ComputedStyle style = makeDefaults();
    return style;
}

uint32_t setFontSize(uint32_t fontWord, float px) {
    float quarters = std::trunc(std::clamp(px, 0.0f, 16383.75f) * 4.0f);
    if (!(quarters >= 0.0f)) quarters = 0.0f;
    return (fontWord & ~(0xFFFFu << 11)) | (static_cast<uint32_t>(quarters) << 11);
}

void ComputedStyle::applyValue(uint8_t id, CSSValue v) {
    if (v.kind == ValueNone || v.kind >= ValueInherit) return;
    if (v.kind == ValueKeyword && (v.payload == KwInitial || v.payload == KwUnset) && id != 101) {
        copyProperty(id, defaults());
        const uint8_t flag = v.payload == KwInitial ? 1 : 0;
        switch (id) {
        case 47: colorOverridesPaint = flag; break;
        case 56: letterSpacingSet = flag; break;
        case 57: wordSpacingSet = flag; break;
        case 58: lineHeightSet = flag; break;
        case 59: textTransformSet = flag; break;
        case 60: textShadowSet = flag; break;
        case 74: iconColorSet = flag; break;
        default: break;
        }
        return;
    }
    if (isNumericValue(v)) {
        applyNumber(*this, id, v);
        return;
    }
    if (isLengthProperty(id)) {
        applyNoneOrAuto(*this, id, v);
        return;
    }
    applyKeywordOrColor(*this, id, v);
}

namespace {

void applyNumber(ComputedStyle& s, uint8_t id, CSSValue v) {
    const float x = v.number();
    const uint8_t pct = percentFlag(v);
    if (id <= 3) {
        s.padding[kSideSlot[id]] = x;
    } else if (id <= 7) {
        s.margin[kSideSlot[id - 4]] = x;
    } else if (id == 8) {
        s.minWidth = x;
    } else if (id == 9) {
        s.minHeight = x;
    } else if (id == 10) {
        s.maxWidth = x;
    } else if (id == 11) {
        s.maxHeight = x;
    } else if (id == 12) {
        s.rowGap = x;
        s.rowGapSet = 1;
    } else if (id == 13) {
        s.columnGap = x;
        s.columnGapSet = 1;
    } else if (id >= 14 && id <= 17) {
        s.borderWidth[id - 14] = x;
    } else if (id >= 23 && id <= 26) {
        s.radius[id - 23] = x;
        s.radiusPercent[id - 23] = pct;
    } else {
        switch (id) {
        case 27: s.outlineWidth = x; break;
        case 30: s.outlineOffset = x; break;
        case 31: s.columnRuleWidth = x; break;
        case 34: s.rowRuleWidth = x; break;
        case 40:
            s.backgroundSizeMode = KwAuto;
            s.backgroundSize[0] = x;
            s.backgroundSizePercent[0] = pct;
            break;
        case 41:
            s.backgroundSize[1] = x;
            s.backgroundSizePercent[1] = pct;
            break;
        case 45:
            if (v.kind == ValueInteger) s.blendModes = v.payload;
            break;
        case 48:
            if (v.kind == ValueInteger && v.payload < 0xFFFE) s.fontFamily = static_cast<uint16_t>(v.payload);
            break;
        case 49: s.fontWord = setFontSize(s.fontWord, x); break;
        case 50: s.fontWord = (s.fontWord & ~0x1Fu) | weightCode(x); break;
        case 52:
            if (v.kind == ValueInteger) s.fontWord = (s.fontWord & ~(0xFu << 7)) | ((v.payload & 0xF) << 7);
            break;
        case 55: s.textIndent = x; break;
        case 56:
            s.letterSpacing = x;
            s.letterSpacingSet = 1;
            break;
        case 57:
            s.wordSpacing = x;
            s.wordSpacingSet = 1;
            break;
        case 58:
            s.lineHeight = v.unit == UnitPercent ? x * 0.01f : v.unit == UnitNone ? x : 0.0f;
            s.lineHeightSet = 1;
            break;
        case 62:
        case 63:
            s.backgroundPosition[id - 62] = x;
            s.backgroundPositionPercent[id - 62] = pct;
            break;
        case 67: s.decorationThickness = x; break;
        case 68: s.opacity = std::clamp(v.unit == UnitPercent ? x * 0.01f : x, 0.0f, 1.0f); break;
        case 69:
            s.hasContent = x != 0.0f ? 1 : 0;
            s.contentCodePoint = x < 2.0f ? 0 : static_cast<uint32_t>(x);
            s.contentAttribute = 0;
            break;
        case 70:
            // content: attr(name) stores the name's hash as an integer.
            s.hasContent = 1;
            s.contentCodePoint = 0;
            s.contentAttribute = v.payload;
            break;
        case 71: s.rotation = x; break;
        case 72: s.prefWidth = x; break;
        case 73: s.prefHeight = x; break;
        case 77: s.scrollFadeSize = x; break;
        case 79:
        case 80:
            s.translate[id - 79] = x;
            s.translatePercent[id - 79] = pct;
            break;
        case 81:
        case 82: s.scale[id - 81] = x; break;
        case 83:
        case 84:
            s.transformOrigin[id - 83] = x;
            s.originPercent[id - 83] = pct;
            break;
        case 85:
        case 86: s.skew[id - 85] = x; break;
        case 87: s.blurRadius = x; break;
        case 90: {
            const float q = x * 4.0f;
            s.backdropBlur = q < -0.5f ? 0 : q >= 65534.5f ? 65535 : static_cast<uint16_t>(std::lround(q));
            break;
        }
        case 91: s.willChange = x != 0.0f ? 1 : 0; break;
        case 93:
        case 94:
        case 95:
        case 96:
            s.inset[id - 93] = x;
            s.insetPercent[id - 93] = pct;
            s.insetSet[id - 93] = 1;
            break;
        case 97:
            s.width = s.prefWidth = x;
            s.widthPercent = pct;
            break;
        case 98:
            s.height = s.prefHeight = x;
            s.heightPercent = pct;
            break;
        case 100: s.zIndex = static_cast<int8_t>(std::clamp(x, -128.0f, 127.0f)); break;
        default: break;
        }
    }
}

void applyKeywordOrColor(ComputedStyle& s, uint8_t id, CSSValue v) {
    const bool color = v.kind == ValueColor;
    const bool keyword = v.kind == ValueKeyword;
    const uint32_t p = v.payload;
    if (id >= 18 && id <= 21) {
        if (color) s.borderColor[id - 18] = p;
        return;
    }
    switch (id) {
    case 12:
    case 13:
        if (keyword && p == KwNormal) (id == 12 ? s.rowGap : s.columnGap) = 0.0f, (id == 12 ? s.rowGapSet : s.columnGapSet) = 0;
        break;
    case 22: if (keyword) s.borderStyle = p; break;
    case 28: if (color) s.outlineColor = p; break;
    case 29: if (keyword) s.outlineStyle = p; break;
    case 32: if (color) s.columnRuleColor = p; break;
    case 33: if (keyword) s.columnRuleStyle = p; break;
    case 35: if (color) s.rowRuleColor = p; break;
    case 36: if (keyword) s.rowRuleStyle = p; break;
    case 37: if (color) s.backgroundColor = p; break;
    case 38:
        if (v.kind == ValueNameHash) s.backgroundImage = p;
        else if (keyword && p == KwNone) s.backgroundImage = 0;
        break;
    case 39: if (keyword) s.backgroundRepeat = p; break;
    case 40:
        if (!keyword) break;
        if (p == KwCover || p == KwContain) {
            s.backgroundSizeMode = p;
            s.backgroundSize[0] = s.backgroundSize[1] = -1.0f;
            s.backgroundSizePercent[0] = s.backgroundSizePercent[1] = 0;
        } else {
            s.backgroundSizeMode = KwAuto;
            s.backgroundSize[0] = -1.0f;
        }
        break;
    case 41:
        if (keyword) {
            s.backgroundSize[1] = -1.0f;
            s.backgroundSizePercent[1] = 0;
        }
        break;
    case 42: if (keyword) s.backgroundClip = p; break;
    case 43: if (keyword) s.backgroundOrigin = p; break;
    case 47: if (color) s.textColor = p; break;
    case 48:
        if (v.kind == ValueNameHash) {
            const int family = genericFamily(p);
            if (family >= 0 && family < 0xFFFE) s.fontFamily = static_cast<uint16_t>(family);
        }
        break;
    case 50:
        if (keyword && (p == KwBold || p == KwNormal)) s.fontWord = (s.fontWord & ~0x1Fu) | (p == KwBold ? 8u : 5u);
        break;
    case 51:
        if (keyword && (p == KwItalic || p == KwNormal))
            s.fontWord = (s.fontWord & ~(3u << 5)) | ((p == KwItalic ? 3u : 1u) << 5);
        break;
    case 54: if (keyword) s.textAlign = static_cast<uint8_t>(p); break;
    case 56:
    case 57:
        if (keyword && p == KwNormal) {
            (id == 56 ? s.letterSpacing : s.wordSpacing) = 0.0f;
            (id == 56 ? s.letterSpacingSet : s.wordSpacingSet) = 1;
        }
        break;
    case 58:
        if (keyword && p == KwNormal) {
            s.lineHeight = 0.0f;
            s.lineHeightSet = 1;
        }
        break;
    case 59:
        if (keyword) {
            s.textTransform = static_cast<uint8_t>(p);
            s.textTransformSet = 1;
        }
        break;
    case 64:
        if (keyword) {
            const uint32_t bits = p == KwNone ? 1 : p == KwUnderline ? 2 : p == KwOverline ? 4 : p == KwLineThrough ? 8 : 0;
            if (bits) s.decorationWord = (s.decorationWord & ~0xFu) | bits;
        }
        break;
    case 65:
        if (keyword) {
            int style = p == KwSolid ? 0 : p == KwDouble ? 1 : p == KwDotted ? 2 : p == KwDashed ? 3 : p == KwZigzag ? 4 : -1;
            if (style >= 0) s.decorationWord = (s.decorationWord & ~(7u << 4)) | (uint32_t(style) << 4);
        }
        break;
    case 66: if (color) s.decorationColor = p; break;
    case 67: s.decorationThickness = 0.0f; break;
    case 70:
        if (v.kind == ValueNameHash) {
            s.contentAttribute = p;
            s.hasContent = 1;
            s.contentCodePoint = 0;
        }
        break;
    case 74:
        if (color) {
            s.iconColor = p;
            s.iconColorSet = 1;
        }
        break;
    case 75: if (color) s.placeholderColor = p; break;
    case 76: if (color) s.caretColor = p; break;
    case 78:
        if (color) {
            s.scrollFadeColor = p;
            s.scrollFadeColorSet = 1;
        }
        break;
    case 92: if (keyword) s.position = p; break;
    case 99: if (keyword) s.overflow = p; break;
    case 101:
        if (keyword) {
            if (p == KwUnset) {
                ComputedStyle kept = s;
                ComputedStyle::initialize(s);
                for (uint8_t inherited : {47, 48, 49, 54, 55, 56, 57, 58, 59, 60, 53, 64, 66, 67, 74, 75, 76})
                    s.copyProperty(inherited, kept);
                s.fontWord = kept.fontWord;
            } else {
                ComputedStyle::initialize(s);
            }
        }
        break;
    case 102: if (keyword) s.boxSizing = p; break;
    default: break;
    }
}

} // namespace

#define QZ_COPY(field) std::memcpy(&(field), &(source.field), sizeof(field))

void ComputedStyle::copyProperty(uint8_t id, const ComputedStyle& source) {
    if (id <= 3) {
        QZ_COPY(padding[kSideSlot[id]]);
        return;
    }
    if (id <= 7) {
        QZ_COPY(margin[kSideSlot[id - 4]]);
        return;
    }
    if (id >= 14 && id <= 17) {
        QZ_COPY(borderWidth[id - 14]);
        return;
    }
    if (id >= 18 && id <= 21) {
        QZ_COPY(borderColor[id - 18]);
        return;
    }
    if (id >= 23 && id <= 26) {
        QZ_COPY(radius[id - 23]);
        QZ_COPY(radiusPercent[id - 23]);
        return;
    }
    if (id >= 93 && id <= 96) {
        QZ_COPY(inset[id - 93]);
        QZ_COPY(insetPercent[id - 93]);
        QZ_COPY(insetSet[id - 93]);
        return;
    }
    switch (id) {
    case 8: QZ_COPY(minWidth); break;
    case 9: QZ_COPY(minHeight); break;
    case 10: QZ_COPY(maxWidth); break;
    case 11: QZ_COPY(maxHeight); break;
    case 12: QZ_COPY(rowGap); QZ_COPY(rowGapSet); break;
    case 13: QZ_COPY(columnGap); QZ_COPY(columnGapSet); break;
    case 22: QZ_COPY(borderStyle); break;
    case 27: QZ_COPY(outlineWidth); break;
    case 28: QZ_COPY(outlineColor); break;
    case 29: QZ_COPY(outlineStyle); break;
    case 30: QZ_COPY(outlineOffset); break;
    case 31: QZ_COPY(columnRuleWidth); break;
    case 32: QZ_COPY(columnRuleColor); break;
    case 33: QZ_COPY(columnRuleStyle); break;
    case 34: QZ_COPY(rowRuleWidth); break;
    case 35: QZ_COPY(rowRuleColor); break;
    case 36: QZ_COPY(rowRuleStyle); break;
    case 37: QZ_COPY(backgroundColor); break;
    case 38: QZ_COPY(backgroundImage); break;
    case 39: QZ_COPY(backgroundRepeat); break;
    case 40: QZ_COPY(backgroundSizeMode); QZ_COPY(backgroundSize); QZ_COPY(backgroundSizePercent); break;
    case 41: QZ_COPY(backgroundSize[1]); QZ_COPY(backgroundSizePercent[1]); break;
    case 42: QZ_COPY(backgroundClip); break;
    case 43: QZ_COPY(backgroundOrigin); break;
    case 44: QZ_COPY(extraLayers); QZ_COPY(extraLayerCount); break;
    case 45: QZ_COPY(blendModes); break;
    case 46:
        QZ_COPY(gradientStops); QZ_COPY(gradientStopCount); QZ_COPY(gradientAngle); QZ_COPY(gradientCenterX);
        QZ_COPY(gradientCenterY); QZ_COPY(gradientRadiusX); QZ_COPY(gradientRadiusY); QZ_COPY(gradientKind);
        QZ_COPY(gradientPresent); QZ_COPY(gradientExplicitSize); QZ_COPY(gradientRepeating);
        break;
    case 47: QZ_COPY(textColor); QZ_COPY(colorOverridesPaint); break;
    case 48: QZ_COPY(fontFamily); break;
    case 49: fontWord = setFontSize(fontWord, fontSizeOf(source.fontWord)); break;
    case 50: fontWord = (fontWord & ~0x1Fu) | (source.fontWord & 0x1Fu); break;
    case 51: fontWord = (fontWord & ~(3u << 5)) | (source.fontWord & (3u << 5)); break;
    case 52: fontWord = (fontWord & ~(0xFu << 7)) | (source.fontWord & (0xFu << 7)); break;
    case 53: QZ_COPY(featureList); QZ_COPY(featureCount); break;
    case 54: QZ_COPY(textAlign); break;
    case 55: QZ_COPY(textIndent); break;
    case 56: QZ_COPY(letterSpacing); QZ_COPY(letterSpacingSet); break;
    case 57: QZ_COPY(wordSpacing); QZ_COPY(wordSpacingSet); break;
    case 58: QZ_COPY(lineHeight); QZ_COPY(lineHeightSet); break;
    case 59: QZ_COPY(textTransform); QZ_COPY(textTransformSet); break;
    case 60: QZ_COPY(textShadows); QZ_COPY(textShadowCount); QZ_COPY(textShadowSet); break;
    case 61: QZ_COPY(backgroundPosition); QZ_COPY(backgroundPositionPercent); break;
    case 62: QZ_COPY(backgroundPosition[0]); QZ_COPY(backgroundPositionPercent[0]); break;
    case 63: QZ_COPY(backgroundPosition[1]); QZ_COPY(backgroundPositionPercent[1]); break;
    case 64: decorationWord = (decorationWord & ~0xFu) | (source.decorationWord & 0xFu); break;
    case 65: decorationWord = (decorationWord & ~(7u << 4)) | (source.decorationWord & (7u << 4)); break;
    case 66: QZ_COPY(decorationColor); break;
    case 67: QZ_COPY(decorationThickness); break;
    case 68: QZ_COPY(opacity); break;
    case 69:
    case 70: QZ_COPY(contentCodePoint); QZ_COPY(contentAttribute); QZ_COPY(hasContent); break;
    case 71:
        QZ_COPY(rotation); QZ_COPY(translate); QZ_COPY(translatePercent); QZ_COPY(scale); QZ_COPY(skew);
        break;
    case 72: QZ_COPY(prefWidth); break;
    case 73: QZ_COPY(prefHeight); break;
    case 74: QZ_COPY(iconColor); QZ_COPY(iconColorSet); break;
    case 75: QZ_COPY(placeholderColor); break;
    case 76: QZ_COPY(caretColor); break;
    case 77: QZ_COPY(scrollFadeSize); break;
    case 78: QZ_COPY(scrollFadeColor); QZ_COPY(scrollFadeColorSet); break;
    case 79: QZ_COPY(translate[0]); QZ_COPY(translatePercent[0]); break;
    case 80: QZ_COPY(translate[1]); QZ_COPY(translatePercent[1]); break;
    case 81: QZ_COPY(scale[0]); break;
    case 82: QZ_COPY(scale[1]); break;
    case 83: QZ_COPY(transformOrigin[0]); QZ_COPY(originPercent[0]); break;
    case 84: QZ_COPY(transformOrigin[1]); QZ_COPY(originPercent[1]); break;
    case 85: QZ_COPY(skew[0]); break;
    case 86: QZ_COPY(skew[1]); break;
    case 87: QZ_COPY(blurRadius); break;
    case 88: QZ_COPY(filterList); QZ_COPY(filterCount); break;
    case 89: QZ_COPY(dropShadows); QZ_COPY(dropShadowCount); break;
    case 90: QZ_COPY(backdropBlur); break;
    case 91: QZ_COPY(willChange); break;
    case 92: QZ_COPY(position); break;
    case 97: QZ_COPY(width); QZ_COPY(widthPercent); QZ_COPY(prefWidth); break;
    case 98: QZ_COPY(height); QZ_COPY(heightPercent); QZ_COPY(prefHeight); break;
    case 99: QZ_COPY(overflow); break;
    case 100: QZ_COPY(zIndex); break;
    case 102: QZ_COPY(boxSizing); break;
    case 103:
    case 104:
    case 105:
    case 106: QZ_COPY(transitions); QZ_COPY(transitionCount); QZ_COPY(ownsTransitions); break;
    case 107: QZ_COPY(boxShadows); QZ_COPY(boxShadowCount); break;
    case 108: QZ_COPY(borderImage); break;
    default:
        if (id >= 109 && id <= 116) {
            QZ_COPY(animations); QZ_COPY(animationCount); QZ_COPY(keyframeTable); QZ_COPY(ownsAnimations);
        }
        break;
    }
}

#undef QZ_COPY

bool ComputedStyle::layoutDiffers(const ComputedStyle& o) const {
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return !same(padding, o.padding) || !same(margin, o.margin) || boxSizing != o.boxSizing ||
           !same(borderWidth, o.borderWidth) || minWidth != o.minWidth || minHeight != o.minHeight ||
           maxWidth != o.maxWidth || maxHeight != o.maxHeight || prefWidth != o.prefWidth ||
           prefHeight != o.prefHeight || rowGap != o.rowGap || columnGap != o.columnGap ||
           rowGapSet != o.rowGapSet || columnGapSet != o.columnGapSet || featureList != o.featureList ||
           featureCount != o.featureCount || letterSpacing != o.letterSpacing || wordSpacing != o.wordSpacing ||
           lineHeight != o.lineHeight || textIndent != o.textIndent || textTransform != o.textTransform ||
           textAlign != o.textAlign;
}

} // namespace qz::css
