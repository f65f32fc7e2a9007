// Without a platform text layout every cluster is laid out plainly by the caller.
#include "qz/text/ClusterShaping.h"

#include "qz/text/TextLayout.h"

namespace qz {

bool shapeClusterOnPlatform(GlyphVector& out, const TextDrawParams&, float penX, std::string_view, int32_t*,
                            int32_t) {
    out.clear();
    out.endX = penX;
    return false;
}

} // namespace qz
