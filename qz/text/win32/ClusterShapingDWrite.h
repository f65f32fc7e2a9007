// The DirectWrite half of cluster shaping: a text layout of the cluster with system font fallback,
// whose glyph runs a collecting text renderer turns into glyph records of the font's face. The text
// format is kept for the last font shaped (by font serial). Application thread only.
#pragma once

#include "qz/text/ClusterShaping.h"

namespace qz {

class FontRendererDirectWrite;

class DWriteClusterEngine final : public ClusterLayoutEngine {
public:
    explicit DWriteClusterEngine(FontRendererDirectWrite& renderer) : renderer_(renderer) {}
    Result layOut(const TextDrawParams& params, const char16_t* units, int32_t unitCount,
                  GlyphRowCollector& collector, float& width) override;

private:
    FontRendererDirectWrite& renderer_;
};

// Shapes a cluster of a font whose face belongs to the DirectWrite renderer.
void shapeClusterDWrite(GlyphVector& out, const TextDrawParams& params, float penX, std::string_view text,
                        int32_t* clusterMap, int32_t mapCount);
// Drops the kept text format (the renderer is going away).
void releaseClusterTextFormat();

} // namespace qz
