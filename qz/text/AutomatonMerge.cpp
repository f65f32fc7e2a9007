// State merging and copying. States are addressed by index and re-read after every call that can grow
// the automaton; vectors that a step walks are copied first because the walk rewrites them.
#include "qz/text/AutomatonMerge.h"

#include <algorithm>
#include <utility>

namespace qz {
namespace {

// A piece of glyphs [first, end); one glyph when end == first + 1.
struct Piece {
    uint32_t first;
    uint32_t end;

    bool single() const { return end == first + 1; }
    bool holds(uint32_t glyph) const { return first <= glyph && glyph < end; }
};

// A top-level copy: every such copy starts from an empty memo, and the memo is per thread so builds of
// several faces can run side by side.
int32_t freshCopy(int32_t node, GlyphAutomaton& automaton) {
    thread_local CloneMemo memo;
    memo.clear();
    return cloneNode(node, automaton, memo);
}

void addEdge(GlyphAutomaton& automaton, int32_t state, Piece piece, int32_t node) {
    if (piece.single())
        automaton.setGlyphEdge(state, static_cast<uint16_t>(piece.first), node);
    else
        automaton.addRangeEdge(state, static_cast<uint16_t>(piece.first), static_cast<uint16_t>(piece.end),
                               node);
}

// The parts of `outer` below and above `inner` (each possibly empty).
void partsOutside(Piece outer, Piece inner, Piece parts[2], int& count) {
    count = 0;
    if (outer.first < inner.first) parts[count++] = {outer.first, std::min(inner.first, outer.end)};
    if (inner.end < outer.end) parts[count++] = {std::max(inner.end, outer.first), outer.end};
}

// Replaces the piece at `at` by what of it lies outside `taken`.
void cutPiece(std::vector<Piece>& pieces, std::vector<Piece>::iterator at, Piece taken) {
    Piece parts[2];
    int count = 0;
    partsOutside(*at, taken, parts, count);
    const std::ptrdiff_t index = at - pieces.begin();
    pieces.erase(at);
    pieces.insert(pieces.begin() + index, parts, parts + count);
}

// Gives each part of `range` outside `taken` an edge from `state` to its own copy of `target`.
void copyRemainder(GlyphAutomaton& automaton, int32_t state, Piece range, Piece taken, int32_t target) {
    Piece parts[2];
    int count = 0;
    partsOutside(range, taken, parts, count);
    for (int i = 0; i < count; ++i)
        addEdge(automaton, state, parts[i], freshCopy(target, automaton));
}

void mergeGlyphEdge(int32_t destination, uint16_t glyph, int32_t node, GlyphAutomaton& automaton,
                    MergeMemo& memo) {
    const int32_t existing = automaton.state(destination).glyphTarget(glyph);
    if (existing >= 0) {
        // The existing node may be reached by other glyphs too; only this glyph gains the source's rules.
        const int32_t own = freshCopy(existing, automaton);
        automaton.setGlyphEdge(destination, glyph, own);
        mergeNode(own, node, automaton, memo);
        return;
    }
    std::vector<RangeEdge>& ranges = automaton.state(destination).rangeEdges;
    automaton.work += ranges.size();
    const auto holder = std::find_if(ranges.begin(), ranges.end(),
                                     [&](const RangeEdge& e) { return e.first <= glyph && glyph < e.end; });
    if (holder == ranges.end()) {
        automaton.setGlyphEdge(destination, glyph, node);
        return;
    }
    const RangeEdge range = *holder;
    ranges.erase(holder);
    // The source node may be reached by other source glyphs; the range's rules join a copy of it.
    const int32_t own = freshCopy(node, automaton);
    automaton.setGlyphEdge(destination, glyph, own);
    mergeNode(own, freshCopy(range.node, automaton), automaton, memo);
    copyRemainder(automaton, destination, {range.first, range.end}, {glyph, uint32_t(glyph) + 1u},
                  range.node);
}

void mergeRangeEdge(int32_t destination, const RangeEdge& source, GlyphAutomaton& automaton,
                    MergeMemo& memo) {
    std::vector<Piece> pieces{{source.first, source.end}};
    const auto glyphsBefore = automaton.state(destination).glyphEdges;
    automaton.work += glyphsBefore.size() + automaton.state(destination).rangeEdges.size();

    // Destination ranges that meet a piece are split; the overlap continues with both sides.
    std::vector<RangeEdge> before = std::move(automaton.state(destination).rangeEdges);
    automaton.state(destination).rangeEdges.clear();
    std::vector<RangeEdge> kept;
    std::vector<RangeEdge> added;
    for (const RangeEdge& edge : before) {
        const Piece range{edge.first, edge.end};
        const auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
            return p.single() ? range.holds(p.first) : (p.first < range.end && range.first < p.end);
        });
        if (piece == pieces.end()) {
            kept.push_back(edge);
            continue;
        }
        const Piece taken = *piece;
        if (taken.single()) {
            const int32_t merged = freshCopy(source.node, automaton);
            automaton.setGlyphEdge(destination, static_cast<uint16_t>(taken.first), merged);
            mergeNode(merged, freshCopy(edge.node, automaton), automaton, memo);
            copyRemainder(automaton, destination, range, taken, edge.node);
            pieces.erase(piece);
        } else {
            const Piece overlap{std::max(range.first, taken.first), std::min(range.end, taken.end)};
            const int32_t merged = freshCopy(edge.node, automaton);
            addEdge(automaton, destination, overlap, merged);
            mergeNode(merged, freshCopy(source.node, automaton), automaton, memo);
            copyRemainder(automaton, destination, range, overlap, edge.node);
            cutPiece(pieces, piece, overlap);
        }
        // Edges the steps above appended belong after the untouched ones.
        std::vector<RangeEdge>& now = automaton.state(destination).rangeEdges;
        added.insert(added.end(), now.begin(), now.end());
        now.clear();
    }
    std::vector<RangeEdge>& ranges = automaton.state(destination).rangeEdges;
    ranges.insert(ranges.begin(), kept.begin(), kept.end());
    ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(kept.size()), added.begin(), added.end());

    // Destination glyph edges inside a piece continue with the source as well.
    for (const GlyphEdge& edge : glyphsBefore) {
        const auto piece =
            std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.holds(edge.glyph); });
        if (piece == pieces.end()) continue;
        const int32_t own = freshCopy(edge.node, automaton);
        automaton.setGlyphEdge(destination, edge.glyph, own);
        mergeNode(own, freshCopy(source.node, automaton), automaton, memo);
        cutPiece(pieces, piece, {edge.glyph, uint32_t(edge.glyph) + 1u});
    }

    for (const Piece& piece : pieces)
        addEdge(automaton, destination, piece, freshCopy(source.node, automaton));
}

} // namespace

int32_t mergeRoots(const std::vector<int32_t>& roots, GlyphAutomaton& automaton) {
    const int32_t merged = automaton.newState();
    MergeMemo memo;
    for (int32_t root : roots)
        mergeState(merged, root, automaton, memo);
    return merged;
}

void mergeState(int32_t destination, int32_t source, GlyphAutomaton& automaton, MergeMemo& memo) {
    if (destination == source) return; // a state merged into itself stays as it is
    if (automaton.depth >= kAutomatonDepthLimit || automaton.full()) return;
    ++automaton.depth;
    const auto glyphEdges = automaton.state(source).glyphEdges;
    const std::vector<RangeEdge> rangeEdges = automaton.state(source).rangeEdges;
    for (const GlyphEdge& edge : glyphEdges)
        mergeGlyphEdge(destination, edge.glyph, edge.node, automaton, memo);
    for (const RangeEdge& edge : rangeEdges)
        mergeRangeEdge(destination, edge, automaton, memo);
    --automaton.depth;
}

void mergeNode(int32_t destination, int32_t source, GlyphAutomaton& automaton, MergeMemo& memo) {
    const uint64_t key = (uint64_t(uint32_t(destination)) << 32) | uint32_t(source);
    if (!memo.insert(key).second) return;
    if (const std::optional<RuleAccept>& theirs = automaton.node(source).accept) {
        std::optional<RuleAccept>& ours = automaton.node(destination).accept;
        if (!ours || theirs->betterThan(*ours)) ours = *theirs;
    }
    const int32_t forward = automaton.node(source).forwardState;
    if (forward >= 0) {
        if (automaton.node(destination).forwardState < 0)
            automaton.node(destination).forwardState = forward; // shared from now on
        else
            mergeState(automaton.node(destination).forwardState, forward, automaton, memo);
    }
    const int32_t backtrack = automaton.node(source).backtrackState;
    if (backtrack >= 0) {
        if (automaton.node(destination).backtrackState < 0)
            automaton.node(destination).backtrackState = backtrack;
        else
            mergeState(automaton.node(destination).backtrackState, backtrack, automaton, memo);
    }
}

int32_t cloneNode(int32_t node, GlyphAutomaton& automaton, CloneMemo& memo) {
    if (const auto it = memo.find(node); it != memo.end()) return it->second;
    const int32_t copy = automaton.newNode();
    memo.emplace(node, copy);
    if (automaton.depth < kAutomatonDepthLimit && !automaton.full()) {
        ++automaton.depth;
        const int32_t forward = automaton.node(node).forwardState;
        const int32_t backtrack = automaton.node(node).backtrackState;
        const int32_t forwardCopy = forward >= 0 ? cloneState(forward, automaton, memo) : -1;
        const int32_t backtrackCopy = backtrack >= 0 ? cloneState(backtrack, automaton, memo) : -1;
        automaton.node(copy).forwardState = forwardCopy;
        automaton.node(copy).backtrackState = backtrackCopy;
        --automaton.depth;
    }
    automaton.node(copy).accept = automaton.node(node).accept;
    return copy;
}

int32_t cloneState(int32_t state, GlyphAutomaton& automaton, CloneMemo& memo) {
    const int32_t copy = automaton.newState();
    const auto glyphEdges = automaton.state(state).glyphEdges;
    const std::vector<RangeEdge> rangeEdges = automaton.state(state).rangeEdges;
    for (const GlyphEdge& edge : glyphEdges) {
        const int32_t target = cloneNode(edge.node, automaton, memo);
        automaton.setGlyphEdge(copy, edge.glyph, target);
    }
    for (const RangeEdge& edge : rangeEdges) {
        const int32_t target = cloneNode(edge.node, automaton, memo);
        automaton.addRangeEdge(copy, edge.first, edge.end, target);
    }
    return copy;
}

} // namespace qz
