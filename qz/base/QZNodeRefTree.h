// qz::QZNodeRefTree: following "@" references between resource nodes, and the process-wide state of
// reference resolution.
#pragma once

#include <cstdint>

namespace qz {

class Logger;
class QZNode;

// The process-wide state of node references: the number of the latest resolution, which marks the nodes
// a resolution visits so that a chain that comes back on itself is noticed. Unguarded: references are
// resolved on the application thread only.
struct QZNodeRefRegistry {
    uint32_t resolutionCounter = 0;
};

// The registry, a member of the toolkit context: the program defines it (in the toolkit, qz_core does).
QZNodeRefRegistry& nodeRefRegistry();

class QZNodeRefTree {
public:
    // The node a reference chain starting at `node` ends at. A string value "@.>path" (from the node),
    // "@..>path" (from its parent) or "@>path" (from the root) names the next node; any other value ends
    // the chain. A reference to a named tree (none is registered) or to a missing node is logged at Error
    // level and ends the chain at the node holding it; a loop is logged and answers `node` itself.
    // Null gives null; a null logger means currentLogger().
    static QZNode* ResolveNode(QZNode* node, Logger* logger);
};

} // namespace qz
