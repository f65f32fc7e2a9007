// WindowSetMergePlan: the working data of one window-set switch's merge. It copies the live arrangement
// and the set to apply, matches them and builds the docked part of one merged set whose nodes are flagged
// staying, leaving (removed) or arriving (inserted), keep the live widgets they can reuse and carry the
// extents the switch animations start from.
#pragma once

#include "qz/widgets/windowsets/WindowSetMatch.h"

namespace qz {

class WindowRegistry;

// Lives for one switch, on the application thread.
class WindowSetMergePlan {
public:
    WindowSetMergePlan(const WindowSet& current, const WindowSet& target, const WindowRegistry& registry);

    // Builds the docked part of `merged` (empty but for its root); the content merge's matching score.
    double build(WindowSet& merged, bool keepAutoDelete);

    void mergePair(uint16_t currentNode, uint16_t targetNode, uint16_t mergedNode);
    double mergeContent(uint16_t currentNode, uint16_t targetNode, uint16_t mergedNode,
                        WindowSetMatch::LayoutScript& script);
    void rebuildSides();
    void reorderRuns(uint16_t mergedNode);
    void markFlags(uint16_t mergedNode);

    // --- Regrouping: removed containers stay around the windows they held, axis changes keep the old
    // grouping as leaving nodes while the new one grows.
    struct Score {
        double score = 0.0;
        uint16_t candidate = jx::kNoNode; // a merged node
    };
    void regroupRemoved(WindowSetMatch::LayoutScript& script);
    void regroupAxes(WindowSetMatch::LayoutScript& script);
    // `inCurrent` tells the set of `node`; `scope` a merged node or none.
    Score subtreeScore(bool inCurrent, uint16_t node, uint16_t scope, int32_t depth = 0) const;
    uint16_t bestCandidate(bool inCurrent, uint16_t node, uint16_t scope) const;
    void adoptChildren(uint16_t currentNode, uint16_t holder, uint16_t candidate, bool duplicate);
    void moveMatchedChildren(uint16_t currentNode, uint16_t holder, uint16_t before, uint16_t candidate);
    uint16_t commonMergedParent(uint16_t currentNode);

    static constexpr int32_t kMaxScoreDepth = 64;

    WindowSet current;
    WindowSet target;
    WindowSetMatch::Costs currentCosts, targetCosts, mergedCosts;
    WindowSetMatch::SideIndex currentSides, targetSides;
    WindowSetMatch::LayoutScript script;
    const WindowRegistry& registry;

private:
    // The script entry a node of `current` or `target` belongs to, or null.
    WindowSetMatch::LayoutEditOp* pairOf(bool inCurrent, uint16_t node) const;
    uint16_t mergedOf(bool inCurrent, uint16_t node) const;
    // A new merged node holding a copy of the current node, flagged removed and placed, bound to its widget.
    uint16_t removedCopy(uint16_t currentNode);
    // A staying merged node that gives its widget to a removed copy: it grows in anew.
    void turnIntoArrival(uint16_t mergedNode);
    bool underScope(uint16_t mergedNode, uint16_t scope) const;

    WindowSet* merged_ = nullptr;
    WindowSetMatch::LayoutScript* active_ = nullptr; // the script of the content merge in progress
};

} // namespace qz
