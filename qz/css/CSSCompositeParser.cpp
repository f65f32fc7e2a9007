// CSSParser's composite values: background positions and sizes, and box and text shadow lists.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"
#include "qz/css/StyleContext.h"

#include "jx/Hash.h"

namespace qz::css {

namespace {

// The loops below only peek at these tokens, so the terminator is still unread when
// finishDeclaration is called after them.
bool endsComposite(uint8_t kind) {
    return kind == TokSemicolon || kind == TokRightBrace || kind == TokBang || kind == TokEnd;
}

bool isNumeric(CSSValue value) {
    return value.kind == ValueInteger || value.kind == ValueFloat;
}

} // namespace

// Reads one position component. axis comes back as 1 for a horizontal keyword, 2 for a vertical
// one and 0 for "center" or a number, which fit either axis. A false return with failed unset
// means no usable component stood here; failed is set only for a value that could not be resolved,
// which lets the caller tell a short list from one it must unset. value and axis are written only
// on success.
bool CSSParser::parsePositionComponent(CSSValue& value, uint8_t& axis, bool& failed) {
    const CSSToken& token = peekToken();
    if (token.kind == TokIdent) {
        struct Keyword {
            std::string_view name;
            float percent;
            uint8_t axis;
        };
        static constexpr Keyword kKeywords[] = {
            {"left", 0, 1}, {"right", 100, 1}, {"top", 0, 2}, {"bottom", 100, 2}, {"center", 50, 0}};
        for (const Keyword& k : kKeywords) {
            if (!equalsIgnoreCase(token.view(), k.name)) continue;
            // From here on only k is read: it points into a static table, while token refers to
            // the token being consumed.
            consumeToken();
            value = CSSValue::real(k.percent, UnitPercent);
            axis = k.axis;
            return true;
        }
        return false;
    }
    if (token.kind != TokNumber && token.kind != TokPercentage && token.kind != TokDimension &&
        token.kind != TokFunction)
        return false;
    CSSValue read = parseValue();
    // Noted before resolveReference replaces read, because a reference that resolves to nothing is
    // a failure, while a plain value that is none merely ends the list.
    bool reference = read.kind == ValueReference;
    read = resolveReference(read);
    if (read.isNone()) {
        if (reference || read.isUnresolved()) failed = true;
        return false;
    }
    if (!isNumeric(read)) return false;
    // A bare number counts as pixels, so "10 20" is stored as 10px 20px.
    if (read.unit == UnitNone) read.unit = UnitPx;
    value = read;
    axis = 0;
    return true;
}

bool CSSParser::parseBackgroundPosition() {
    CSSValue values[2];
    uint8_t axes[2] = {0, 0};
    size_t count = 0;
    bool failed = false;
    while (count < 2 && !endsComposite(peekToken().kind)) {
        if (!parsePositionComponent(values[count], axes[count], failed)) break;
        ++count;
    }
    if (failed) {
        // One unresolved component unsets both axes, even when the other was read.
        static constexpr uint8_t kPositionIds[] = {PropBackgroundPositionX, PropBackgroundPositionY};
        return unsetDeclaration(kPositionIds);
    }
    if (count == 2) {
        // Horizontal goes first unless a keyword says otherwise: "top left" has axes 2 and 1 and
        // is swapped, and "center left" has 0 and 1 and is swapped too, while "10px top" has 0 and
        // 2 and keeps its order.
        bool swap = axes[0] == 2 || axes[1] == 1;
        declarations.push_back(StyleDeclaration{PropBackgroundPositionX, 0, values[swap ? 1 : 0]});
        declarations.push_back(StyleDeclaration{PropBackgroundPositionY, 0, values[swap ? 0 : 1]});
    } else if (count == 1) {
        CSSValue center = CSSValue::real(50.0f, UnitPercent);
        // A single component leaves the other axis centred: "top" gives X 50% and Y 0%, while
        // "20px" has axis 0 and is taken as X with Y 50%.
        bool vertical = axes[0] == 2;
        declarations.push_back(StyleDeclaration{PropBackgroundPositionX, 0, vertical ? center : values[0]});
        declarations.push_back(StyleDeclaration{PropBackgroundPositionY, 0, vertical ? values[0] : center});
    }
    return finishDeclaration();
}

bool CSSParser::parseBackgroundSize() {
    const CSSToken& first = peekToken();
    if (first.kind == TokIdent &&
        (equalsIgnoreCase(first.view(), "cover") || equalsIgnoreCase(first.view(), "contain"))) {
        // Decided before consumeToken, since first refers to the token that call moves past.
        bool cover = equalsIgnoreCase(first.view(), "cover");
        consumeToken();
        declarations.push_back(
            StyleDeclaration{PropBackgroundSize, 0, CSSValue::keyword(cover ? KwCover : KwContain)});
        return finishDeclaration();
    }
    static constexpr uint8_t kSizeIds[] = {PropBackgroundSize, PropBackgroundSizeY};
    // Slots that are not filled stay auto, so "50%" means 50% by auto.
    CSSValue sizes[2] = {CSSValue::keyword(KwAuto), CSSValue::keyword(KwAuto)};
    size_t count = 0;
    while (count < 2 && !endsComposite(peekToken().kind)) {
        const CSSToken& token = peekToken();
        if (token.kind == TokIdent && equalsIgnoreCase(token.view(), "auto")) {
            consumeToken();
            ++count;
            continue;
        }
        if (token.kind != TokNumber && token.kind != TokPercentage && token.kind != TokDimension &&
            token.kind != TokFunction) {
            // Dropped without using up a slot; unless it is consumed, the loop would peek at the
            // same token forever.
            consumeToken();
            continue;
        }
        CSSValue value;
        if (readShorthandPart(value) == PartUnresolved) return unsetDeclaration(kSizeIds);
        if (value.kind == ValueInteger) value = CSSValue::real(value.number(), value.unit);
        // A value that is not a number leaves its slot at auto but still uses it, so count rises
        // on each read and the loop ends after two.
        if (value.kind == ValueFloat) sizes[count] = value;
        ++count;
    }
    declarations.push_back(StyleDeclaration{PropBackgroundSize, 0, sizes[0]});
    declarations.push_back(StyleDeclaration{PropBackgroundSizeY, 0, sizes[1]});
    return finishDeclaration();
}

// Reads comma-separated shadow layers into a local list, hands the list to the store and declares
// only the index it returns. box selects the box-shadow grammar, which adds a fourth length
// (spread) and "inset" to what a text shadow accepts.
bool CSSParser::parseShadowList(uint8_t id, bool box) {
    const CSSToken& first = peekToken();
    if (first.kind == TokIdent && equalsIgnoreCase(first.view(), "none")) {
        consumeToken();
        // "none" is written as kNoIndex, so no list is added to the store for it.
        declarations.push_back(StyleDeclaration{id, 0, CSSValue::integer(kNoIndex)});
        return finishDeclaration();
    }
    size_t maxLengths = box ? 4 : 3;
    llvm::SmallVector<ShadowLayer, 4> layers;
    for (;;) {
        float lengths[4] = {0, 0, 0, 0};
        size_t count = 0;
        ShadowLayer layer;
        // Surplus lengths are counted but not written, which keeps the writes inside lengths and
        // leaves lengths[3] at 0 for a text shadow.
        auto addLength = [&](float px) {
            if (count < maxLengths) lengths[count] = px;
            ++count;
        };
        for (;;) {
            const CSSToken& token = peekToken();
            if (endsComposite(token.kind) || token.kind == TokComma) break;
            if (token.kind == TokNumber || token.kind == TokDimension) {
                addLength(parseValue().number());
                continue;
            }
            if (token.kind == TokIdent && box && equalsIgnoreCase(token.view(), "inset")) {
                consumeToken();
                layer.inset = 1;
                continue;
            }
            if (token.kind == TokIdent || token.kind == TokHash || token.kind == TokAtKeyword ||
                token.kind == TokFunction) {
                // readShorthandPart can return without having consumed anything. Comparing with
                // this count afterwards lets the loop step over such a token instead of spinning
                // on it.
                uint32_t before = consumed;
                CSSValue value;
                // Layers already read are given up as well; they are still local, so nothing has
                // reached the store.
                if (readShorthandPart(value) == PartUnresolved) return unsetDeclaration({&id, 1});
                if (value.kind == ValueColor) {
                    layer.color = value.payload;
                } else if (isNumeric(value)) {
                    addLength(value.number());
                } else if (value.kind == ValueCalc) {
                    reportError(box ? "calc() is not supported in a box-shadow length"
                                    : "calc() is not supported in a text-shadow length");
                    // Counting the calc() as zero keeps the later lengths in place: a 2px, calc(),
                    // 4px sequence gives x 2, y 0 and blur 4.
                    addLength(0.0f);
                }
                if (consumed == before) consumeToken();
                continue;
            }
            consumeToken();
        }
        // A layer needs at least x and y. One with fewer lengths is dropped alone, so "red, 1px
        // 1px" keeps its second layer, and the empty layer after a trailing comma disappears the
        // same way.
        if (count >= 2) {
            layer.x = roundToInt16(lengths[0]);
            layer.y = roundToInt16(lengths[1]);
            // A negative blur becomes 0, while spread keeps its sign.
            layer.blur = roundToInt16(std::max(lengths[2], 0.0f));
            layer.spread = box ? roundToInt16(lengths[3]) : 0;
            layers.push_back(layer);
        }
        if (peekToken().kind != TokComma) break;
        consumeToken();
    }
    declarations.push_back(StyleDeclaration{id, 0, CSSValue::integer(store->addShadowList(layers))});
    return finishDeclaration();
}

namespace {

// The four-side rule over `count` (1-4) values into `sides`.
void expandSides(const float* values, size_t count, float (&sides)[4]) {
    // The row is chosen by count and the column by side, in the order top, right, bottom, left: 10
    // and 20 expand to 10, 20, 10, 20. A count of 0 would index before the first row, so callers
    // test it first.
    static constexpr uint8_t kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (size_t side = 0; side < 4; ++side)
        sides[side] = values[kPick[count - 1][side]];
}

} // namespace

// Walks the tokens directly, moving from slices to widths to outsets at each slash, while the URL
// and the keywords are accepted in any section. The numbers are gathered first and expanded to
// four sides only after the loop, once their counts are known.
bool CSSParser::parseBorderImage() {
    BorderImage record;
    float slices[4], widths[4], outsets[4];
    uint8_t slicePercent[4] = {0, 0, 0, 0}, widthKind[4] = {0, 0, 0, 0};
    size_t sliceCount = 0, widthCount = 0, outsetCount = 0;
    int section = 0; // 0 slices, 1 widths, 2 outsets
    while (!endsComposite(peekToken().kind)) {
        // Copied, not referenced, because the token is consumed before it is examined.
        CSSToken token = peekToken();
        consumeToken();
        if (token.kind == TokUrl) {
            if (!token.bad) {
                record.image = jx::hashId(token.view());
                if (context) context->registerImage(token.view(), token.view(), 0, false);
            }
        } else if (token.kind == TokSlash) {
            // Stops at 2, so further slashes leave the section at outsets.
            if (section < 2) ++section;
        } else if (token.kind == TokNumber || token.kind == TokPercentage || token.kind == TokDimension) {
            bool percentage = token.kind == TokPercentage;
            if (section == 0 && sliceCount < 4) {
                slicePercent[sliceCount] = percentage;
                slices[sliceCount++] = token.number;
            } else if (section == 1 && widthCount < 4) {
                float px = token.number;
                // Width kinds are 0 for a length in pixels, 1 for a plain number and 2 for a
                // percentage.
                uint8_t kind = percentage ? 2 : token.kind == TokNumber ? 1 : 0;
                if (token.kind == TokDimension && !absoluteLengthToPx(token, px)) {
                    declarations.clear();
                    reportError("border-image-width needs an absolute length unit");
                    skipStatement();
                    return false;
                }
                widthKind[widthCount] = kind;
                widths[widthCount++] = px;
            } else if (section == 2 && outsetCount < 4) {
                float px = token.number;
                if (token.kind == TokDimension && !absoluteLengthToPx(token, px)) {
                    declarations.clear();
                    reportError("border-image-outset needs an absolute length unit");
                    skipStatement();
                    return false;
                }
                outsets[outsetCount++] = px;
            }
        } else if (token.kind == TokIdent) {
            std::string_view word = token.view();
            if (equalsIgnoreCase(word, "fill"))
                record.fill = 1;
            else if (equalsIgnoreCase(word, "stretch"))
                record.repeat = KwStretch;
            else if (equalsIgnoreCase(word, "repeat"))
                record.repeat = KwRepeat;
            else if (equalsIgnoreCase(word, "round"))
                record.repeat = KwRound;
            else if (equalsIgnoreCase(word, "space"))
                record.repeat = KwSpace;
        }
    }
    if (sliceCount) {
        expandSides(slices, sliceCount, record.slice);
        float bits[4];
        // The flags go through expandSides as floats so that each one follows its slice: "10% 20"
        // gives 1, 0, 1, 0, which packs into bits 0 and 2, or 5.
        float flags[4] = {float(slicePercent[0]), float(slicePercent[1]), float(slicePercent[2]),
                          float(slicePercent[3])};
        expandSides(flags, sliceCount, bits);
        record.slicePercentBits = 0;
        for (size_t side = 0; side < 4; ++side)
            record.slicePercentBits |= uint8_t(bits[side] != 0 ? 1u << side : 0u);
    }
    if (widthCount) {
        expandSides(widths, widthCount, record.width);
        float kinds[4] = {float(widthKind[0]), float(widthKind[1]), float(widthKind[2]), float(widthKind[3])};
        float sides[4];
        expandSides(kinds, widthCount, sides);
        record.widthsGiven = 1;
        // Two bits per side, top lowest: widths "1 50%" have kinds 1, 2, 1, 2 and add up to 1 + 8
        // + 16 + 128 = 153.
        for (size_t side = 0; side < 4; ++side)
            record.widthKinds |= uint8_t(uint8_t(sides[side]) << (2 * side));
    }
    if (outsetCount) expandSides(outsets, outsetCount, record.outset);
    // Without a usable URL the declaration carries kNoIndex, whatever slices or widths were given.
    uint16_t index = record.image ? store->addBorderImage(record) : kNoIndex;
    declarations.push_back(StyleDeclaration{PropBorderImage, 0, CSSValue::integer(index)});
    return finishDeclaration();
}

} // namespace qz::css
