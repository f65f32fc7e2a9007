// Edge bookkeeping of the glyph automaton.
#include "qz/text/GlyphAutomaton.h"

#include <algorithm>

namespace qz {

// The search relies on setGlyphEdge keeping the edges sorted; lower_bound may stop at a larger
// glyph, hence the equality test.
int32_t AutomatonState::glyphTarget(uint16_t glyph) const {
    const auto it = std::lower_bound(glyphEdges.begin(), glyphEdges.end(), glyph,
                                     [](const GlyphEdge& e, uint16_t g) { return e.glyph < g; });
    return it != glyphEdges.end() && it->glyph == glyph ? it->node : -1;
}

void GlyphAutomaton::setGlyphEdge(int32_t stateIndex, uint16_t glyph, int32_t node) {
    auto& edges = state(stateIndex).glyphEdges;
    const auto it = std::lower_bound(edges.begin(), edges.end(), glyph,
                                     [](const GlyphEdge& e, uint16_t g) { return e.glyph < g; });
    // Charges one step plus each edge at or after the slot, which an insertion must shift: putting
    // glyph 5 into 3, 7, 9 costs 3 steps.
    work += 1 + static_cast<uint64_t>(edges.end() - it);
    if (it != edges.end() && it->glyph == glyph)
        it->node = node;
    else
        edges.insert(it, GlyphEdge{glyph, node});
}

} // namespace qz
