// Applying a ligature table to a text run: glyph mapping, the lookup schedule and rule matching.
#include "qz/text/LigatureTable.h"

#include "jx/Utf8.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace qz {
namespace {

constexpr int32_t kNone = -1;

// One call of applyLigatures over the table's scratch.
class LigatureRun {
public:
    LigatureRun(LigatureTable& table, std::vector<LigatureSpan>& spans)
        : t_(table), spans_(spans), n_(static_cast<int32_t>(table.glyphs.size())), rowWords_((n_ + 63) / 64) {
    }

    void runLookups();

private:
    bool better(int32_t a, int32_t b) const {
        const LigatureRule& x = t_.rules[a];
        const LigatureRule& y = t_.rules[b];
        return x.priority < y.priority || (x.priority == y.priority && x.ruleOrdinal < y.ruleOrdinal);
    }
    int32_t findChild(uint32_t first, uint32_t count, uint16_t glyph) const;
    int32_t matchForward(uint32_t first, uint32_t count, int32_t start, int32_t q) const;
    int32_t matchBackward(uint32_t first, uint32_t count, int32_t start) const;
    void markLookups(int32_t p, uint16_t glyph, uint32_t lowest);
    void applyRule(int32_t rule, int32_t p, uint32_t lookup);
    void addSpan(int32_t a, int32_t b);
    int32_t newMarkRow();
    // The next position from p on (forward) or from p down (backward) that the row flags, or p itself when
    // the lookup has no row; `limit` when there is none before it.
    int32_t nextMarked(int32_t row, int32_t p, int32_t limit) const;
    int32_t previousMarked(int32_t row, int32_t p, int32_t limit) const;
    void walkForward(uint32_t index);
    void walkBackward(uint32_t index);

    LigatureTable& t_;
    std::vector<LigatureSpan>& spans_;
    int32_t n_;
    int32_t rowWords_;
};

// Rows stop being handed out beyond this many words; lookups without a row try every position.
constexpr size_t kMarkWordLimit = size_t(1) << 20;

int32_t LigatureRun::newMarkRow() {
    const size_t used = t_.positionMarks.size();
    if (used + size_t(rowWords_) > kMarkWordLimit) return kNone;
    t_.positionMarks.resize(used + size_t(rowWords_), 0);
    return static_cast<int32_t>(used / size_t(rowWords_));
}

int32_t LigatureRun::nextMarked(int32_t row, int32_t p, int32_t limit) const {
    if (row == kNone) return p;
    const uint64_t* words = t_.positionMarks.data() + size_t(row) * size_t(rowWords_);
    for (int32_t q = std::max(p, 0); q < std::min(limit, n_);) {
        const uint64_t bits = words[q >> 6] >> (q & 63);
        if (bits != 0) return q + std::countr_zero(bits) < limit ? q + std::countr_zero(bits) : limit;
        q = (q | 63) + 1;
    }
    return limit;
}

int32_t LigatureRun::previousMarked(int32_t row, int32_t p, int32_t limit) const {
    if (row == kNone) return p;
    const uint64_t* words = t_.positionMarks.data() + size_t(row) * size_t(rowWords_);
    for (int32_t q = std::min(p, n_ - 1); q > limit && q >= 0;) {
        const uint64_t bits = words[q >> 6] << (63 - (q & 63));
        if (bits != 0) return q - std::countl_zero(bits) > limit ? q - std::countl_zero(bits) : limit;
        q = (q & ~63) - 1;
    }
    return limit;
}

int32_t LigatureRun::findChild(uint32_t first, uint32_t count, uint16_t glyph) const {
    const LigatureEdge* edges = t_.edges.data() + first;
    if (count <= 8) {
        for (uint32_t i = 0; i < count && edges[i].glyph <= glyph; ++i)
            if (edges[i].glyph == glyph) return static_cast<int32_t>(edges[i].node);
        return kNone;
    }
    const LigatureEdge* end = edges + count;
    const LigatureEdge* it =
        std::lower_bound(edges, end, glyph, [](const LigatureEdge& e, uint16_t g) { return e.glyph < g; });
    return it != end && it->glyph == glyph ? static_cast<int32_t>(it->node) : kNone;
}

// Walks left of the match start; a rule of a deeper node replaces the choice only when it is better.
int32_t LigatureRun::matchBackward(uint32_t first, uint32_t count, int32_t start) const {
    int32_t best = kNone;
    for (int32_t pos = start - 1; pos >= 0; --pos) {
        const int32_t child = findChild(first, count, t_.glyphs[pos]);
        if (child == kNone) break;
        const LigatureNode& node = t_.nodes[child];
        if (node.rule != kNone && (best == kNone || better(node.rule, best))) best = node.rule;
        if (node.backtrackCount == 0) break;
        first = node.backtrackFirst;
        count = node.backtrackCount;
    }
    return best;
}

// The best rule through the child for glyphs[q] of the match that starts at `start` (q == start at the
// lookup's root); ties keep the rule nearer to the match start.
int32_t LigatureRun::matchForward(uint32_t first, uint32_t count, int32_t start, int32_t q) const {
    if (q < 0 || q >= n_) return kNone;
    const int32_t child = findChild(first, count, t_.glyphs[q]);
    if (child == kNone) return kNone;
    const LigatureNode& node = t_.nodes[child];
    int32_t result = node.rule;
    if (node.backtrackCount != 0) {
        const int32_t back = matchBackward(node.backtrackFirst, node.backtrackCount, start);
        if (back != kNone && (result == kNone || better(back, result))) result = back;
    }
    if (q + 1 < n_ && node.forwardCount != 0) {
        const int32_t further = matchForward(node.forwardFirst, node.forwardCount, start, q + 1);
        if (further != kNone && (result == kNone || better(further, result))) result = further;
    }
    return result;
}

// Schedules the lookups from `lowest` on that `glyph` at position p starts.
void LigatureRun::markLookups(int32_t p, uint16_t glyph, uint32_t lowest) {
    if (glyph < t_.minGlyph) return;
    const uint32_t slot = glyph - t_.minGlyph;
    if (slot >= t_.glyphIndex.size()) return;
    const LigatureGlyphEntry& entry = t_.glyphIndex[slot];
    for (uint32_t k = entry.first; k < entry.first + entry.count; ++k) {
        const uint32_t lookup = t_.glyphLookups[k];
        if (lookup < lowest) continue;
        LigatureRange& range = t_.lookupRanges[lookup];
        if (range.first == kNone) {
            range.first = p;
            range.markRow = newMarkRow();
            t_.pending.insert(std::lower_bound(t_.pending.begin(), t_.pending.end(), lookup), lookup);
        } else {
            // A substitution left of the range still starts the lookup there.
            range.first = std::min(range.first, p);
        }
        range.end = std::max(range.end, p + 1);
        if (range.markRow != kNone)
            t_.positionMarks[size_t(range.markRow) * size_t(rowWords_) + size_t(p >> 6)] |= uint64_t(1)
                                                                                            << (p & 63);
    }
}

void LigatureRun::applyRule(int32_t ruleIndex, int32_t p, uint32_t lookup) {
    const LigatureRule& rule = t_.rules[ruleIndex];
    for (uint32_t i = 0; i < rule.outputCount && p + int64_t(i) < n_; ++i) {
        const uint16_t out = t_.outputs[rule.outputFirst + i];
        if (out == kNoSubstitute) continue;
        t_.glyphs[p + i] = out;
        markLookups(p + static_cast<int32_t>(i), out, lookup + 1);
    }
    addSpan(p + rule.spanStart, p + rule.spanEnd);
}

void LigatureRun::addSpan(int32_t a, int32_t b) {
    if (spans_.empty() || a > spans_.back().end) {
        spans_.push_back({a, b});
        return;
    }
    if (a == spans_.back().end) {
        spans_.back().end = std::max(spans_.back().end, b);
        return;
    }
    const auto overlaps = [&](const LigatureSpan& s) { return s.start < b && s.end > a; };
    const auto first = std::find_if(spans_.begin(), spans_.end(), overlaps);
    if (first == spans_.end()) {
        const auto at =
            std::find_if(spans_.begin(), spans_.end(), [&](const LigatureSpan& s) { return s.start >= b; });
        spans_.insert(at, {a, b});
        return;
    }
    auto last = first;
    while (last != spans_.end() && overlaps(*last))
        ++last;
    first->start = std::min(first->start, a);
    first->end = std::max((last - 1)->end, b);
    spans_.erase(first + 1, last);
}

// Only positions whose glyph starts the lookup can match at its root, and every such position is flagged
// when it gets its glyph (earlier lookups flag what their substitutions feed), so the walks skip the rest.
void LigatureRun::walkForward(uint32_t index) {
    const LigatureLookup& lookup = t_.lookups[index];
    const int32_t row = t_.lookupRanges[index].markRow;
    int32_t end = t_.lookupRanges[index].end;
    for (int32_t p = t_.lookupRanges[index].first;;) {
        p = nextMarked(row, p, end);
        if (p >= end) return;
        const int32_t rule =
            p >= 0 && p < n_ ? matchForward(lookup.rootFirst, lookup.rootCount, p, p) : kNone;
        if (rule == kNone) {
            ++p;
            continue;
        }
        applyRule(rule, p, index);
        p += std::max(1, t_.rules[rule].matchLength);
        // The glyph right after a match that reaches the end is still examined.
        if (p >= end) end = p + 1;
    }
}

void LigatureRun::walkBackward(uint32_t index) {
    const LigatureLookup& lookup = t_.lookups[index];
    const int32_t row = t_.lookupRanges[index].markRow;
    const int32_t first = t_.lookupRanges[index].first;
    for (int32_t p = t_.lookupRanges[index].end - 1;;) {
        p = previousMarked(row, p, first - 1);
        if (p < first) return;
        const int32_t rule =
            p >= 0 && p < n_ ? matchForward(lookup.rootFirst, lookup.rootCount, p, p) : kNone;
        if (rule == kNone) {
            --p;
            continue;
        }
        applyRule(rule, p, index);
        p -= std::max(1, t_.rules[rule].matchLength);
    }
}

void LigatureRun::runLookups() {
    if (t_.glyphIndex.empty()) return;
    t_.pending.clear();
    t_.positionMarks.clear();
    for (int32_t p = 0; p < n_; ++p)
        markLookups(p, t_.glyphs[p], 0);
    // Entries added while walking are larger than the one in hand, so they land after it.
    for (size_t k = 0; k < t_.pending.size(); ++k) {
        const uint32_t index = t_.pending[k];
        if (t_.lookups[index].forward)
            walkForward(index);
        else
            walkBackward(index);
    }
    for (uint32_t index : t_.pending)
        t_.lookupRanges[index] = {};
    t_.pending.clear();
}

void textToGlyphs(LigatureTable& table, std::string_view text, LigatureGlyphOf glyphOf, void* context) {
    const int32_t length = static_cast<int32_t>(text.size());
    table.glyphs.clear();
    table.clusters.clear();
    table.glyphs.reserve(text.size());
    table.clusters.reserve(text.size() + 1);
    for (int32_t index = 0; index < length;) {
        table.clusters.push_back(static_cast<uint32_t>(index));
        const unsigned char byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x80) {
            int32_t& cached = table.asciiGlyphs[byte];
            if (cached < 0) cached = glyphOf(context, byte);
            table.glyphs.push_back(static_cast<uint16_t>(cached));
            ++index;
            continue;
        }
        const uint32_t codePoint = jx::decodeUtf8At(text.data(), index, length);
        table.glyphs.push_back(glyphOf(context, codePoint));
    }
    table.clusters.push_back(static_cast<uint32_t>(length));
}

} // namespace

void LigatureTable::reset() {
    nodes.clear();
    edges.clear();
    rules.clear();
    outputs.clear();
    lookups.clear();
    glyphLookups.clear();
    glyphIndex.clear();
    minGlyph = 0;
    glyphs.clear();
    clusters.clear();
    lookupRanges.clear();
    pending.clear();
    positionMarks.clear();
    asciiGlyphs.fill(0);
    asciiReady = false;
}

void applyLigatures(LigatureTable& table, std::string_view text, LigatureGlyphOf glyphOf, void* context,
                    std::vector<LigatureSpan>& spans) {
    spans.clear();
    if (table.lookups.empty()) return;
    // Offsets are 32-bit; a longer text is shaped up to that length.
    text = text.substr(0, std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max() - 1));
    if (!table.asciiReady) {
        table.asciiGlyphs.fill(kNone);
        table.asciiReady = true;
    }
    if (table.lookupRanges.size() != table.lookups.size())
        table.lookupRanges.assign(table.lookups.size(), {});
    textToGlyphs(table, text, glyphOf, context);
    LigatureRun(table, spans).runLookups();

    const int32_t glyphCount = static_cast<int32_t>(table.glyphs.size());
    if (spans.empty() || glyphCount == static_cast<int32_t>(text.size())) return;
    for (LigatureSpan& span : spans) {
        span.start = static_cast<int32_t>(table.clusters[std::clamp(span.start, 0, glyphCount)]);
        span.end = static_cast<int32_t>(table.clusters[std::clamp(span.end, 0, glyphCount)]);
    }
}

} // namespace qz
