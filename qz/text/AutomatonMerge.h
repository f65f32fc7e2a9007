// Merging automaton states so that one state answers for several rule roots: each glyph leaves a merged
// state by one edge, overlapping range edges are split, and nodes reached on the same glyph combine their
// continuations and keep the better accept. Copies keep the sources intact where both sides go on.
#pragma once

#include "qz/text/GlyphAutomaton.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qz {

// (destination node, source node) pairs already merged during one mergeRoots.
using MergeMemo = std::unordered_set<uint64_t>;
// Source node -> its copy, during one top-level copy.
using CloneMemo = std::unordered_map<int32_t, int32_t>;

// A new state into which every listed root has been merged, in list order.
int32_t mergeRoots(const std::vector<int32_t>& roots, GlyphAutomaton& automaton);

// Merges `source` into `destination`; stops descending at the depth and size limits.
void mergeState(int32_t destination, int32_t source, GlyphAutomaton& automaton, MergeMemo& memo);
void mergeNode(int32_t destination, int32_t source, GlyphAutomaton& automaton, MergeMemo& memo);
// Deep copies; structure shared inside the copied graph is copied once per memo.
int32_t cloneNode(int32_t node, GlyphAutomaton& automaton, CloneMemo& memo);
int32_t cloneState(int32_t state, GlyphAutomaton& automaton, CloneMemo& memo);

} // namespace qz
