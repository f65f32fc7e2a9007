// ColorExpr: colours written as small trees of resource nodes, so that theme and resource files can
// derive one colour from others ("Lighten" a base colour, the "MoreProminentColor" of two text colours
// on a background). Stateless; failures are logged and answered with false.
#pragma once

#include "jx/Color.h"

namespace qz {
class Logger;
class QZNode;
} // namespace qz

namespace qz::css {

class ColorExpr {
public:
    // Deepest operand nesting: a call at this depth or deeper fails.
    static constexpr int kMaxDepth = 6;

    // Evaluates the expression at `node` (null answers false without a message). On success writes the
    // colour and answers true; on failure logs at the error level and leaves `out` as it was. Callers pass
    // depth 0.
    static bool evaluate(jx::Color& out, QZNode* node, Logger* logger, int depth);
};

} // namespace qz::css
