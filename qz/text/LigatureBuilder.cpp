// The ligature builder: compile, merge and index per lookup, then emit.
#include "qz/text/LigatureBuilder.h"

#include "qz/text/AutomatonMerge.h"
#include "qz/text/CaltLookups.h"
#include "qz/text/GsubReader.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <unordered_map>

namespace qz {
namespace {

// The largest count a Slice can hold in its 16 bits; longer edge or lookup lists are cut there.
constexpr uint32_t kSliceLimit = 0xFFFF;

// A run of consecutive entries in the table's edges.
struct Slice {
    uint32_t first = 0;
    uint16_t count = 0;
};

// Writes automaton nodes and states into the table, each node once (the table is a DAG).
class Emitter {
public:
    Emitter(LigatureTable& table, GlyphAutomaton& automaton) : table_(table), automaton_(automaton) {}

    uint32_t emitNode(int32_t node);
    Slice emitState(int32_t state);

private:
    LigatureTable& table_;
    GlyphAutomaton& automaton_;
    // Automaton node to its index in the table's nodes, shared by all lookups of one emission.
    std::unordered_map<int32_t, uint32_t> memo_;
    // Nesting of emitNode calls, which bounds the recursion through emitState.
    int32_t depth_ = 0;
};

uint32_t Emitter::emitNode(int32_t node) {
    if (const auto it = memo_.find(node); it != memo_.end()) return it->second;
    // The slot is reserved and remembered before the children are emitted, so the index stays
    // fixed while they append their own nodes. The content is gathered in a local and stored by
    // index at the end, since that growth may move the vector's elements.
    const uint32_t index = static_cast<uint32_t>(table_.nodes.size());
    table_.nodes.push_back({});
    memo_.emplace(node, index);
    // A node first reached this deep stays without rule and children.
    if (depth_ >= kAutomatonDepthLimit) return index;
    ++depth_;
    LigatureNode value;
    const AutomatonNode& source = automaton_.node(node);
    if (source.accept) {
        const RuleAccept& accept = *source.accept;
        const uint32_t outputFirst = static_cast<uint32_t>(table_.outputs.size());
        for (const SubstOutput& out : accept.outputs)
            table_.outputs.push_back(out.hasSubstitute ? out.glyph : kNoSubstitute);
        // The rule refers to its outputs by first index and count. Positions without a substitute
        // keep a kNoSubstitute entry, so output i still belongs to the glyph i places after the
        // match start.
        table_.rules.push_back({accept.matchLength, accept.priority, accept.ruleOrdinal, accept.spanStart,
                                accept.spanEnd, outputFirst, static_cast<uint32_t>(accept.outputs.size())});
        value.rule = static_cast<int32_t>(table_.rules.size() - 1);
    }
    if (source.forwardState >= 0) {
        const Slice slice = emitState(source.forwardState);
        value.forwardFirst = slice.first;
        value.forwardCount = slice.count;
    }
    if (source.backtrackState >= 0) {
        const Slice slice = emitState(source.backtrackState);
        value.backtrackFirst = slice.first;
        value.backtrackCount = slice.count;
    }
    table_.nodes[index] = value;
    --depth_;
    return index;
}

Slice Emitter::emitState(int32_t state) {
    std::vector<LigatureEdge> pairs;
    const auto glyphEdges = automaton_.state(state).glyphEdges;
    const std::vector<RangeEdge> rangeEdges = automaton_.state(state).rangeEdges;
    for (const GlyphEdge& edge : glyphEdges)
        pairs.push_back({edge.glyph, emitNode(edge.node)});
    for (const RangeEdge& edge : rangeEdges) {
        const uint32_t target = emitNode(edge.node);
        bool full = false;
        // The end is exclusive, and the 32-bit counter can pass glyph 65535 where a 16-bit one
        // would wrap to 0.
        for (uint32_t g = edge.first; g < edge.end && !full; ++g) {
            // Counts the pairs still waiting here as well as the edges already in the table.
            // Explicit glyph edges are added regardless of this limit.
            full = pairs.size() + table_.edges.size() >= kTableEdgeLimit;
            if (!full) pairs.push_back({static_cast<uint16_t>(g), target});
        }
        if (full) break;
    }
    // Where edges overlap, the last one for a glyph wins.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const LigatureEdge& a, const LigatureEdge& b) { return a.glyph < b.glyph; });
    // Taken only after all children are emitted, because each nested emitState appends its own
    // edges. An earlier value would make this slice start at a child's edges.
    Slice slice{static_cast<uint32_t>(table_.edges.size()), 0};
    for (size_t i = 0; i < pairs.size() && slice.count < kSliceLimit; ++i) {
        // Skips all but the last pair of a glyph. If glyph 40 has a glyph edge to node 3 and a
        // range edge to node 9, only 9 is written, as ranges are pushed later. The slice ends up
        // strictly ascending, which the search at match time relies on.
        if (i + 1 < pairs.size() && pairs[i + 1].glyph == pairs[i].glyph) continue;
        table_.edges.push_back(pairs[i]);
        ++slice.count;
    }
    return slice;
}

// The root state of one "calt" lookup, or -1 when its type is not compiled.
int32_t compileLookup(const GsubLookup& lookup, const std::vector<GsubLookup>& lookups,
                      GlyphAutomaton& automaton) {
    // One root per subtable, merged into a single root at the end.
    std::vector<int32_t> roots;
    if (lookup.type == 6) {
        for (size_t k = 0; k < lookup.chain1.size(); ++k)
            roots.push_back(
                compileChainContext1(lookup.chain1[k], lookups, static_cast<int32_t>(k), automaton));
        for (size_t k = 0; k < lookup.chain2.size(); ++k)
            roots.push_back(
                compileChainContext2(lookup.chain2[k], lookups, static_cast<int32_t>(k), automaton));
        for (size_t k = 0; k < lookup.chain3.size(); ++k)
            roots.push_back(
                compileChainContext3(lookup.chain3[k], lookups, static_cast<int32_t>(k), automaton));
    } else if (lookup.type == 8) {
        for (size_t k = 0; k < lookup.reverse.size(); ++k)
            roots.push_back(compileReverseChain(lookup.reverse[k], static_cast<int32_t>(k), automaton));
    } else {
        // The caller skips such a lookup as an entry of its own, but the chain compilers still
        // receive it in the full lookup list.
        return -1;
    }
    return mergeRoots(roots, automaton);
}

} // namespace

void emitTable(LigatureTable& table, const std::vector<LigatureLookupEntry>& entries,
               GlyphAutomaton& automaton, FirstGlyphMap firstGlyphs) {
    Emitter emitter(table, automaton);
    for (const LigatureLookupEntry& entry : entries) {
        // Entries are emitted in order, so an entry's index is also its index in table.lookups,
        // which is what firstGlyphs refers to.
        const Slice root = emitter.emitState(entry.root);
        table.lookups.push_back({root.first, root.count, entry.forward});
    }
    if (firstGlyphs.empty()) return;
    // Compares glyphs only; stability keeps each glyph's entry indices in the ascending order in
    // which they were collected.
    std::stable_sort(firstGlyphs.begin(), firstGlyphs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    table.minGlyph = firstGlyphs.front().first;
    // One slot per glyph from the lowest to the highest: first glyphs 36 and 40 give 5 slots, and
    // the three between stay empty.
    table.glyphIndex.assign(uint32_t(firstGlyphs.back().first) - table.minGlyph + 1, {});
    for (size_t i = 0; i < firstGlyphs.size();) {
        const uint16_t glyph = firstGlyphs[i].first;
        LigatureGlyphEntry& entry = table.glyphIndex[glyph - table.minGlyph];
        entry.first = static_cast<uint32_t>(table.glyphLookups.size());
        for (; i < firstGlyphs.size() && firstGlyphs[i].first == glyph; ++i) {
            // Goes on without storing, so that i still moves past the rest of this glyph's pairs.
            if (entry.count == kSliceLimit) continue;
            table.glyphLookups.push_back(firstGlyphs[i].second);
            ++entry.count;
        }
    }
}

LigatureTable& buildLigatureTable(LigatureTable& table, const uint8_t* bytes, uint64_t length,
                                  const std::atomic<uint8_t>* cancel) {
    table.reset();
    std::vector<GsubLookup> lookups;
    std::vector<uint16_t> caltLookups;
    readGsubTable(bytes, length, lookups, caltLookups);
    // Relaxed order is enough, as the flag only asks to stop and no other data is read on the
    // strength of it.
    const auto cancelled = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0;
    };
    if (cancelled()) return table;

    GlyphAutomaton automaton;
    std::vector<LigatureLookupEntry> entries;
    FirstGlyphMap firstGlyphs;
    // Glyphs already indexed for the lookup in hand; a glyph may occur in both a glyph edge and a
    // range.
    std::bitset<65536> listed;
    // Shared by all lookups and spent even on glyphs already listed. Once it is used up, range
    // glyphs no longer enter the index, while explicit glyph edges still do.
    uint64_t rangeBudget = kRangeGlyphBudget;
    for (uint16_t index : caltLookups) {
        // Nothing is written to the table before emitTable, so stopping here leaves it in its
        // reset state.
        if (cancelled()) return table;
        if (index >= lookups.size()) continue;
        const int32_t root = compileLookup(lookups[index], lookups, automaton);
        if (root < 0) continue;

        // Counts compiled lookups only. With "calt" lookups 2, 5 and 7, where 5 is not compiled,
        // lookup 7 becomes entry 1. LookupList order is kept, and the run applies entries in that
        // order.
        const uint32_t entryIndex = static_cast<uint32_t>(entries.size());
        listed.reset();
        const auto list = [&](uint16_t glyph) {
            if (listed.test(glyph)) return;
            listed.set(glyph);
            firstGlyphs.push_back({glyph, entryIndex});
        };
        for (const GlyphEdge& edge : automaton.state(root).glyphEdges)
            list(edge.glyph);
        for (const RangeEdge& edge : automaton.state(root).rangeEdges) {
            for (uint32_t g = edge.first; g < edge.end && rangeBudget > 0; ++g, --rangeBudget)
                list(static_cast<uint16_t>(g));
        }
        // Only types 6 and 8 get this far, so 0 means reverse chaining, which is walked from the
        // end of the text.
        entries.push_back({root, static_cast<uint8_t>(lookups[index].type == 6 ? 1 : 0)});
    }
    emitTable(table, entries, automaton, std::move(firstGlyphs));
    // One empty range per emitted lookup, ready for the first run.
    table.lookupRanges.assign(table.lookups.size(), {});
    return table;
}

} // namespace qz
