// The glyph automaton that the ligature builder compiles "calt" rules into before it emits the flat
// ligature table: states with glyph and range edges, nodes that continue a match forwards (to the right)
// or backwards (left of the match start) and may accept a rule. Belongs to one build on one thread.
#pragma once

#include <llvm/ADT/SmallVector.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qz {

// Nodes plus states; compiling, merging and copying stop growing the automaton at this size.
inline constexpr uint64_t kAutomatonSizeLimit = 0x100000;
// Steps that building may take (edges added, coverage glyphs walked, ranges cut by class or substitute), so
// that structures named over and over by a damaged table cannot keep a build busy or its memory growing.
inline constexpr uint64_t kAutomatonWorkLimit = uint64_t(1) << 25;
// Recursion limit of merging, copying and emitting.
inline constexpr int32_t kAutomatonDepthLimit = 512;

struct SubstOutput {
    uint16_t glyph = 0;
    uint8_t hasSubstitute = 0;
    uint8_t reserved = 0;
};
static_assert(sizeof(SubstOutput) == 4);

// The result of a rule at the node where its path ends. Lower priority wins, then lower ruleOrdinal.
struct RuleAccept {
    std::vector<SubstOutput> outputs; // one per input glyph
    int32_t matchLength = 0;          // input glyphs
    int32_t priority = 0;             // number of the subtable among the lookup's subtables of its kind
    int32_t ruleOrdinal = 0;          // number of the rule in its rule set or class set
    int32_t spanStart = 0;            // minus the backtrack length
    int32_t spanEnd = 0;              // input plus lookahead length

    bool betterThan(const RuleAccept& other) const {
        return priority < other.priority || (priority == other.priority && ruleOrdinal < other.ruleOrdinal);
    }
};

struct GlyphEdge {
    uint16_t glyph = 0;
    int32_t node = -1;
};

// Glyphs first .. end - 1. Glyph 0xFFFF is never inside a range; it always has a glyph edge.
struct RangeEdge {
    uint16_t first = 0;
    uint16_t end = 0;
    int32_t node = -1;
};

struct AutomatonState {
    llvm::SmallVector<GlyphEdge, 8> glyphEdges; // ascending by glyph, one per glyph
    std::vector<RangeEdge> rangeEdges;          // in the order added; may overlap until merged

    // The node of the glyph edge for `glyph`, or -1.
    int32_t glyphTarget(uint16_t glyph) const;
};

struct AutomatonNode {
    std::optional<RuleAccept> accept;
    int32_t forwardState = -1;   // continues the match at the next glyph to the right
    int32_t backtrackState = -1; // continues the match at the glyph left of the match start
};

// A growable array whose elements never move: blocks of FirstBlock, FirstBlock, 2 x FirstBlock, ...
template <typename T, uint32_t FirstBlock>
class StableBlockArray {
    static_assert(std::has_single_bit(FirstBlock));

public:
    uint32_t size() const { return count_; }
    T& operator[](uint32_t index) { return blocks_[blockOf(index)][offsetOf(index)]; }
    const T& operator[](uint32_t index) const { return blocks_[blockOf(index)][offsetOf(index)]; }

    uint32_t append() {
        const uint32_t index = count_;
        const uint32_t block = blockOf(index);
        if (block == blocks_.size()) blocks_.push_back(std::make_unique<T[]>(capacityOf(block)));
        ++count_;
        return index;
    }

private:
    static uint32_t blockOf(uint32_t index) {
        const uint32_t scaled = index / FirstBlock;
        return scaled < 2 ? scaled : static_cast<uint32_t>(std::bit_width(scaled));
    }
    static uint32_t offsetOf(uint32_t index) {
        const uint32_t block = blockOf(index);
        return block == 0 ? index : index - (FirstBlock << (block - 1));
    }
    static uint32_t capacityOf(uint32_t block) { return block == 0 ? FirstBlock : FirstBlock << (block - 1); }

    std::vector<std::unique_ptr<T[]>> blocks_;
    uint32_t count_ = 0;
};

class GlyphAutomaton {
public:
    int32_t newState() { return static_cast<int32_t>(states_.append()); }
    int32_t newNode() { return static_cast<int32_t>(nodes_.append()); }
    AutomatonState& state(int32_t index) { return states_[static_cast<uint32_t>(index)]; }
    AutomatonNode& node(int32_t index) { return nodes_[static_cast<uint32_t>(index)]; }

    // Inserts the edge in glyph order, or replaces the node of the state's existing edge for the glyph.
    void setGlyphEdge(int32_t state, uint16_t glyph, int32_t node);
    // Appends a range edge for glyphs first .. end - 1.
    void addRangeEdge(int32_t stateIndex, uint16_t first, uint16_t end, int32_t node) {
        ++work;
        state(stateIndex).rangeEdges.push_back({first, end, node});
    }

    uint64_t size() const { return uint64_t(nodes_.size()) + states_.size(); }
    // At the size or the work limit: nothing more is compiled, merged or copied.
    bool full() const { return size() >= kAutomatonSizeLimit || work >= kAutomatonWorkLimit; }

    // Nesting of merges and copies in progress (the builder's recursion guard).
    int32_t depth = 0;
    // Steps taken so far (see kAutomatonWorkLimit).
    uint64_t work = 0;

private:
    StableBlockArray<AutomatonNode, 512> nodes_;
    StableBlockArray<AutomatonState, 256> states_;
};

} // namespace qz
