// Test support: the structural promises of a built ligature table, whatever bytes it came from. Every
// index lies inside its array, child slices are sorted with one edge per glyph, and rules own their
// outputs, so applying the table can never read outside it.
#pragma once

#include "qz/text/LigatureTable.h"

#include <gtest/gtest.h>

namespace texttest {

inline void expectSlice(const qz::LigatureTable& t, uint32_t first, uint32_t count, const char* what) {
    ASSERT_LE(uint64_t(first) + count, t.edges.size()) << what;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_LT(t.edges[first + i].node, t.nodes.size()) << what;
        if (i > 0) {
            ASSERT_LT(t.edges[first + i - 1].glyph, t.edges[first + i].glyph) << what;
        }
    }
}

inline void expectConsistent(const qz::LigatureTable& t) {
    for (const qz::LigatureLookup& l : t.lookups)
        expectSlice(t, l.rootFirst, l.rootCount, "lookup root");
    for (const qz::LigatureNode& n : t.nodes) {
        ASSERT_LT(n.rule, int64_t(t.rules.size()));
        ASSERT_GE(n.rule, -1);
        expectSlice(t, n.forwardFirst, n.forwardCount, "forward children");
        expectSlice(t, n.backtrackFirst, n.backtrackCount, "backtrack children");
    }
    for (const qz::LigatureRule& r : t.rules) {
        ASSERT_LE(uint64_t(r.outputFirst) + r.outputCount, t.outputs.size());
        ASSERT_EQ(int64_t(r.outputCount), r.matchLength);
        ASSERT_LE(r.spanStart, 0);
        ASSERT_GE(r.spanEnd, r.matchLength);
    }
    for (const qz::LigatureGlyphEntry& e : t.glyphIndex)
        ASSERT_LE(uint64_t(e.first) + e.count, t.glyphLookups.size());
    for (uint32_t l : t.glyphLookups)
        ASSERT_LT(l, t.lookups.size());
    ASSERT_EQ(t.lookupRanges.size(), t.lookups.size());
}

} // namespace texttest
