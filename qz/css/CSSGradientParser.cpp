// CSSParser's gradients: linear-, radial- and conic-gradient() and their repeating forms, with colour
// stops, hints and the normalisation of stop positions.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSUnits.h"

namespace qz::css {

namespace {

// A position that stands between commas without a colour, as in "red, 30%, blue". The stop is kept
// by index, so it stays usable while the stop vector grows, but inserting a stop at or before that
// index would make it point at the wrong one.
struct GradientHint {
    size_t stop;    // index of the stop before the hint
    float position; // percent
};

// Averages each of the four bytes on its own, rounding down, so no carry passes between channels:
// 0xff0000ff and 0xffff0000 give 0xff7f007f.
uint32_t averageColor(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
    return out;
}

// Fills missing positions (-1) and applies the hints, in percent.
void normalizeGradientStops(llvm::SmallVectorImpl<GradientStop>& stops,
                            llvm::SmallVectorImpl<GradientHint>& hints) {
    if (stops.empty()) return;
    // The two ends are settled first, because the gap filling below needs a known stop on both
    // sides of a gap; a negative last position would let its scan run past the end. A lone stop
    // without a position gets 0.
    if (stops.front().position < 0) stops.front().position = 0;
    if (stops.back().position < 0) stops.back().position = 100;
    float largest = stops.front().position;
    // Raises each given position to the largest one before it, so 40, -1, 20 becomes 40, -1, 40.
    // Missing positions are left for the next loop.
    for (GradientStop& stop : stops) {
        if (stop.position < 0) continue;
        if (stop.position < largest) stop.position = largest;
        largest = stop.position;
    }
    for (size_t i = 1; i < stops.size();) {
        if (stops[i].position >= 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (stops[end].position < 0)
            ++end;
        // Spreads a run of missing stops evenly between its known neighbours. With 0, -1, -1, 90
        // there are 2 missing, so they get 90 * 1/3 = 30 and 90 * 2/3 = 60.
        float p = stops[i - 1].position, q = stops[end].position;
        size_t missing = end - i;
        for (size_t k = 1; k <= missing; ++k)
            stops[i + k - 1].position = p + (q - p) * float(k) / float(missing + 1);
        i = end;
    }
    // Runs from the last hint to the first: an insertion shifts the stops behind it, while the
    // hints still to come refer to the same or lower indices, which stay put.
    for (size_t h = hints.size(); h-- > 0;) {
        const GradientHint& hint = hints[h];
        if (hint.stop + 1 >= stops.size()) continue;
        const GradientStop& before = stops[hint.stop];
        const GradientStop& after = stops[hint.stop + 1];
        // A hint must lie strictly between its neighbours, which also keeps the positions in order
        // after the insertion.
        if (hint.position <= before.position || hint.position >= after.position) continue;
        // The hint becomes an ordinary stop: red at 0, hint 30, blue at 100 ends as three stops
        // with the mean colour at 30. The new stop is built before insert, which may move the
        // elements that before and after refer to.
        GradientStop middle{averageColor(before.color, after.color), hint.position};
        stops.insert(stops.begin() + static_cast<ptrdiff_t>(hint.stop + 1), middle);
    }
}

bool isNumberLike(const CSSToken& token) {
    return token.kind == TokNumber || token.kind == TokDimension || token.kind == TokPercentage;
}

} // namespace

// Consumes nothing, so on false the token is still there for another parser. parseGradient depends
// on this test, since it treats a name it does not recognise as linear.
bool CSSParser::peekGradient() {
    const CSSToken& token = peekToken();
    if (token.kind != TokFunction) return false;
    std::string_view name = token.view();
    for (std::string_view g :
         {"linear-gradient", "radial-gradient", "conic-gradient", "repeating-linear-gradient",
          "repeating-radial-gradient", "repeating-conic-gradient"})
        if (equalsIgnoreCase(name, g)) return true;
    return false;
}

bool CSSParser::parseGradient() {
    CSSToken function = peekToken();
    consumeToken();
    std::string_view name = function.view();
    GradientRecord record;
    if (name.size() > 10 && equalsIgnoreCase(name.substr(0, 10), "repeating-")) {
        record.repeating = 1;
        name.remove_prefix(10);
    }
    record.kind = equalsIgnoreCase(name, "radial-gradient")  ? 1
                  : equalsIgnoreCase(name, "conic-gradient") ? 2
                                                             : 0;
    // A linear gradient without a direction keeps the angle GradientRecord starts with; the other
    // two kinds start from 0.
    if (record.kind != 0) record.angle = 0;
    auto isWord = [this](std::string_view word) {
        const CSSToken& t = peekToken();
        return t.kind == TokIdent && equalsIgnoreCase(t.view(), word);
    };
    // Reads up to two values, X first. A token that is neither a word nor a number stays unread
    // and gives 50, so "at center," yields 50 and 50 and leaves the comma to the caller.
    auto readPositions = [this, &record] {
        float* axes[2] = {&record.centerX, &record.centerY};
        for (float* axis : axes) {
            const CSSToken& t = peekToken();
            if (t.kind == TokIdent) {
                std::string_view w = t.view();
                if (equalsIgnoreCase(w, "left") || equalsIgnoreCase(w, "top"))
                    *axis = 0;
                else if (equalsIgnoreCase(w, "center"))
                    *axis = 50;
                else if (equalsIgnoreCase(w, "right") || equalsIgnoreCase(w, "bottom"))
                    *axis = 100;
                else
                    *axis = 50;
                consumeToken();
            } else if (isNumberLike(t)) {
                *axis = t.number;
                consumeToken();
            } else {
                *axis = 50;
            }
        }
    };
    if (record.kind == 0) {
        if (isWord("to")) {
            consumeToken();
            bool top = false, bottom = false, left = false, right = false;
            // Takes at most two side words. Another word ends the loop unread, so that it can
            // still be parsed as part of the first stop.
            for (int i = 0; i < 2 && peekToken().kind == TokIdent; ++i) {
                std::string_view w = peekToken().view();
                bool side = true;
                if (equalsIgnoreCase(w, "top"))
                    top = true;
                else if (equalsIgnoreCase(w, "bottom"))
                    bottom = true;
                else if (equalsIgnoreCase(w, "left"))
                    left = true;
                else if (equalsIgnoreCase(w, "right"))
                    right = true;
                else
                    side = false;
                if (!side) break;
                consumeToken();
            }
            // Contradictory pairs are settled first; after that, one vertical and one horizontal
            // side give a diagonal, so "to bottom left" is 225. "to" without a side is 180.
            if (top && bottom)
                record.angle = 0;
            else if (left && right)
                record.angle = 90;
            else if (top)
                record.angle = right ? 45 : left ? 315 : 0;
            else if (bottom)
                record.angle = right ? 135 : left ? 225 : 180;
            else if (right)
                record.angle = 90;
            else if (left)
                record.angle = 270;
            else
                record.angle = 180;
            if (peekToken().kind == TokComma) consumeToken();
        } else if (peekToken().kind == TokNumber || peekToken().kind == TokDimension) {
            record.angle = angleToDegrees(peekToken());
            consumeToken();
            if (peekToken().kind == TokComma) consumeToken();
        }
    } else if (record.kind == 1) {
        // Accepts the shape, size and "at" parts in any order until a comma or a foreign word. In
        // "radial-gradient(red, blue)" the first word matches nothing and is left for the stop
        // list.
        for (;;) {
            if (isWord("at")) {
                consumeToken();
                readPositions();
            } else if (isWord("circle")) {
                consumeToken();
                record.ellipse = 0;
            } else if (isWord("ellipse")) {
                consumeToken();
                record.ellipse = 1;
            } else if (isWord("closest-side") || isWord("closest-corner")) {
                consumeToken();
                record.radiusX = record.radiusY = 50;
            } else if (isWord("farthest-side") || isWord("farthest-corner")) {
                consumeToken();
                record.radiusX = record.radiusY = 100;
            } else {
                break;
            }
            if (peekToken().kind == TokComma) {
                consumeToken();
                break;
            }
        }
    } else {
        if (isWord("from")) {
            consumeToken();
            if (peekToken().kind == TokNumber || peekToken().kind == TokDimension) {
                record.angle = angleToDegrees(peekToken());
                consumeToken();
            }
        }
        if (isWord("at")) {
            consumeToken();
            readPositions();
        }
        if (peekToken().kind == TokComma) consumeToken();
    }

    llvm::SmallVector<GradientStop, 8> stops;
    llvm::SmallVector<GradientHint, 4> hints;
    for (;;) {
        bool hasColor = false;
        uint32_t color = 0;
        // Negative means "not given", the mark normalizeGradientStops looks for.
        float position = -1;
        for (;;) {
            const CSSToken& t = peekToken();
            if (t.kind == TokComma || t.kind == TokRightParen || t.kind == TokEnd) break;
            if (isNumberLike(t)) {
                // Conic positions given as angles become a share of the full turn: 90deg is 25
                // percent. In the other kinds a bare number up to 1 is a fraction, so 0.5 is 50.
                if (record.kind == 2 && t.kind != TokPercentage)
                    position = angleToDegrees(t) * 100.0f / 360.0f;
                else if (t.kind == TokNumber && t.number <= 1.0f)
                    position = t.number * 100.0f;
                else
                    position = t.number;
                consumeToken();
                continue;
            }
            uint32_t before = consumed;
            CSSValue value = resolveReference(parseValue());
            if (value.kind == ValueColor && !hasColor) {
                hasColor = true;
                color = value.payload;
            }
            // When parseValue takes no token, one is dropped here; without that the loop would
            // spin on the same token.
            if (consumed == before) consumeToken();
        }
        // An item with a colour is a stop. A position alone is a hint on the stop before it, so it
        // is ignored ahead of the first stop, and so is each hint after the fourth.
        if (hasColor)
            stops.push_back(GradientStop{color, position});
        else if (position >= 0 && !stops.empty() && hints.size() < 4)
            hints.push_back(GradientHint{stops.size() - 1, position});
        if (peekToken().kind != TokComma) break;
        consumeToken();
    }
    if (peekToken().kind == TokRightParen) consumeToken();
    // Nothing has been stored or declared yet at this point, but the function's tokens are already
    // consumed.
    if (stops.empty()) return false;
    normalizeGradientStops(stops, hints);
    // The gradient lives in the store and the declaration carries its index. Stops must be
    // normalised before this call, as the store receives them as they are.
    uint16_t index = store->addGradient(record, stops);
    declarations.push_back(StyleDeclaration{PropBackgroundGradient, 0, CSSValue::integer(index)});
    return true;
}

} // namespace qz::css
