// WindowSetMatch: which nodes of the live arrangement correspond to which nodes of a window set to switch
// to. A cost model over a set's nodes and an ordered tree edit distance (Zhang-Shasha) with the edit
// script that realises it, at two levels: the side layouts around the central dock area, compared as a
// list, and layout subtrees, compared as ordered trees.
#pragma once

#include "qz/widgets/windowsets/WindowSet.h"

#include "jx/ScratchContainers.h"

#include <cstdint>
#include <new>
#include <vector>

namespace qz {

class WindowRegistry;

class WindowSetMatch {
public:
    static constexpr double kInfinity = 1e30;
    // Above this many cells per matrix a comparison gives up pairing and replaces everything.
    static constexpr int64_t kMaxCells = 4194304;

    struct NodeCost {
        double cost = 0.0;        // price of inserting or deleting the node
        double weight = 0.0;      // total window weight below the node (its own for a window)
        double spread = 0.0;      // weight minus the largest child weight
        double subtreeCost = 0.0; // sum of cost over the descendants
        double position = 0.0;    // the node's place among its siblings, scaled
    };
    using Costs = std::vector<NodeCost>;

    // 0 left, 1 right, 2 top, 3 bottom.
    struct SideItem {
        double cost = 0.0;
        uint16_t node = jx::kNoNode;
        uint32_t side = 0;
    };
    // The side layouts of one set around its central area, innermost first.
    struct SideIndex {
        std::vector<SideItem> items;
        WindowSet* set = nullptr;
    };

    enum EditKind : uint8_t { Delete = 0, Insert = 1, Change = 2, Keep = 3 };

    // Items of a side index by position; the index's root is kSideRoot, a missing side kNoSide.
    static constexpr uint16_t kSideRoot = 0xFFFE;
    static constexpr uint16_t kNoSide = 0xFFFF;
    struct SideEditOp {
        uint16_t current = kNoSide;
        uint16_t target = kNoSide;
        uint8_t kind = Keep;
    };

    struct LayoutEditOp {
        double cost = 0.0;
        WindowSet::Ref current;
        WindowSet::Ref target;
        WindowSet::Ref merged;
        uint8_t kind = Keep;
        uint8_t used[2] = {0, 0}; // the merge plan's own marks
    };
    using LayoutScript = std::vector<LayoutEditOp>;

    // One node of a comparison tree, stored in post-order.
    struct LayoutNode {
        double cost = 0.0, weight = 0.0, position = 0.0;
        uint16_t handle = jx::kNoNode;
        uint32_t identity = 0;
        uint8_t kind = 0;
        uint8_t split = 0;    // 0 at most one child, 1 split along x, 2 along y
        int32_t leftmost = 0; // 1-based post-order number of the leftmost leaf
    };
    // The subtree below `ref` in post-order (1-based, slot 0 unused); the root last.
    struct LayoutTree {
        std::vector<LayoutNode> nodes;
        std::vector<int32_t> keyroots;
        int32_t size() const noexcept { return int32_t(nodes.size()) - 1; }
    };

    // The working record of one comparison; reusable across comparisons of the same level.
    class TreeEditDistance {
    public:
        enum Step : uint8_t { None = 0, StepDelete = 1, StepInsert = 2, StepMatch = 3, StepSubtree = 4 };
        struct Backpointer {
            uint8_t step = None;
            uint8_t kind = Keep;
            int32_t prevRow = 0, prevCol = 0;
            int32_t first = 0, second = 0;
            int32_t subRow = 0, subCol = 0;
        };
        struct Entry {
            uint8_t kind;
            int32_t first; // 0 when absent
            int32_t second;
        };

        // Distance between two trees of n and m nodes; the leftmost leaves and the level's costs come from
        // Level: del(x), ins(y), ren(x, y), leftmostA(x), leftmostB(y), parentB(y).
        template <typename Level>
        double compute(Level& level, const std::vector<int32_t>& keyrootsA,
                       const std::vector<int32_t>& keyrootsB, int32_t n, int32_t m);
        // The script of the last comparison, forward order (the root pair last). A block keeps only its
        // distances: each step along the path is found again from the cell and its neighbours, with the
        // tie order of the pass that filled them, so the path costs its length and not its block's size.
        // The root pair's block is the last the distance pass filled; for each pair of subtrees the path
        // passes through, the block of just those two subtrees is computed again (from the final tree
        // distances, giving the same values).
        template <typename Level>
        void readScript(Level& level, std::vector<Entry>& out);

        int64_t rows = 0, cols = 0;

    private:
        // The block of subtrees i and j. Its first column is `delRun`, the running sums of the delete
        // costs from leftmost(i) (from index 0, which is 0).
        template <typename Level>
        void forestDistance(Level& level, int32_t i, int32_t j, const double* delRun);
        // out[0] = 0 and out[k] = out[k - 1] + cost(from + k - 1) up to `to`, summed in that order.
        template <typename Cost>
        static void runningSums(int32_t from, int32_t to, Cost cost, double* out);
        // The step into cell (x, y) of the block held, with the kind of edit it stands for.
        template <typename Level>
        Backpointer stepInto(Level& level, int32_t x, int32_t y);
        double& tree(int64_t x, int64_t y) { return treeDistance_[size_t(x * cols + y)]; }
        // The forest distances of the block being computed, rows a-1..i and columns
        // b-1..j stored compactly: small blocks stay within few cache lines.
        double& forest(int64_t x, int64_t y) {
            return forestDistance_[size_t((x - blockRow_) * blockWidth_ + (y - blockCol_))];
        }
        int64_t blockRow_ = 0, blockCol_ = 0, blockWidth_ = 1;

        // Growing the distance matrices leaves their cells unset: every cell is written before it is
        // read, so clearing them first would only cost time.
        template <typename T>
        struct UnsetAllocator : jx::ArenaAllocator<T> {
            using jx::ArenaAllocator<T>::ArenaAllocator;
            template <typename U>
            struct rebind {
                using other = UnsetAllocator<U>;
            };
            template <typename U>
            void construct(U* p) noexcept {
                ::new (static_cast<void*>(p)) U;
            }
        };
        using Distances = std::vector<double, UnsetAllocator<double>>;

        // In the thread's scratch arena, which keeps its blocks: a switch's matrices reuse the memory of
        // the last one instead of faulting in fresh pages for every pair of trees.
        Distances treeDistance_{UnsetAllocator<double>(jx::Arena::current())};
        Distances forestDistance_{UnsetAllocator<double>(jx::Arena::current())};
    };

    // Fills the cost array of a set: one record per handle, sized to the set's handle capacity.
    static void computeCosts(Costs& costs, WindowSet& set, bool ignorePositions,
                             const WindowRegistry& registry);
    static void buildSideIndex(SideIndex& index, WindowSet& set, const Costs& costs);
    static LayoutTree buildLayoutTree(WindowSet& set, WindowSet::Ref ref, const Costs& costs);
    static double renameCost(const LayoutNode& a, const LayoutNode& b) noexcept;

    // Distance between two side lists with its script; distances between side subtrees are remembered
    // per pair of side nodes. `memoHits` (when given) counts the pairs answered from the memo.
    static double matchSides(const SideIndex& current, const SideIndex& target, const Costs& currentCosts,
                             const Costs& targetCosts, std::vector<SideEditOp>& script,
                             int64_t* memoHits = nullptr, int64_t* memoLookups = nullptr);
    // Distance between the subtrees below two nodes and its script (the pair of the two nodes last).
    static double matchLayoutTrees(WindowSet& currentSet, WindowSet::Ref current, WindowSet& targetSet,
                                   WindowSet::Ref target, const Costs& currentCosts, const Costs& targetCosts,
                                   LayoutScript& script);
    static double layoutTreeDistance(WindowSet& currentSet, WindowSet::Ref current, WindowSet& targetSet,
                                     WindowSet::Ref target, const Costs& currentCosts,
                                     const Costs& targetCosts);
};

} // namespace qz
