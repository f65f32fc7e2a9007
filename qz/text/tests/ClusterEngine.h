// Test support: a cluster layout engine that plays scripted glyph runs, and a fixture with a table
// renderer's face and font.
#pragma once

#include "TableFontFixture.h"

#include "qz/text/ClusterShaping.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

// Ignores what the text says and hands the collector the runs a test has set. The call count lets
// a test tell a cache replay from a new layout, and lastUnits shows which UTF-16 units arrived.
class ScriptedClusterEngine final : public ClusterLayoutEngine {
public:
    // The ids and advances run in parallel and need equal lengths, since only the id count is
    // passed on.
    struct Run {
        int16_t faceIndex = 0;
        std::vector<uint16_t> ids;
        std::vector<float> advances;
        std::vector<ClusterRunGlyphOffset> offsets; // empty: none
        bool hasDescription = true;
        uint32_t textPosition = 0;
        std::vector<uint16_t> clusterMap; // empty: none
    };
    std::vector<Run> runs;
    float width = 0.0f;
    // Failed returns before a run is delivered and leaves w unset; DrawFailed still delivers the
    // runs and the width.
    Result result = Result::Done;
    int calls = 0;
    std::u16string lastUnits;

    Result layOut(const TextDrawParams&, const char16_t* units, int32_t unitCount,
                  GlyphRowCollector& collector, float& w) override {
        ++calls;
        lastUnits.assign(units, size_t(unitCount));
        if (result == Result::Failed) return result;
        float pen = 0.0f;
        for (const Run& r : runs) {
            ClusterGlyphRun run;
            run.faceIndex = r.faceIndex;
            run.glyphCount = uint32_t(r.ids.size());
            // The run only borrows these arrays from the script, so they must stay unchanged while
            // the collector reads them.
            run.indices = r.ids.data();
            run.advances = r.advances.data();
            run.offsets = r.offsets.empty() ? nullptr : r.offsets.data();
            // A run starts where the advances before it end: after advances of 200, 50 and 0 the
            // next baseline is 250.
            run.baselineX = pen;
            run.hasDescription = r.hasDescription;
            run.textPosition = r.textPosition;
            run.stringLength = uint32_t(r.clusterMap.size());
            run.clusterMap = r.clusterMap.empty() ? nullptr : r.clusterMap.data();
            collector.addRun(run);
            for (float a : r.advances)
                pen += a;
        }
        // Reported as set, not summed from the advances, so tests can tell the two apart.
        w = width;
        return result;
    }
};

class ClusterFixture : public TableFontFixture {
protected:
    void SetUp() override {
        // The cache outlives a single test, so entries of an earlier one must not answer for this
        // one.
        clusterCache().clear();
        openFont();
    }
    void TearDown() override {
        TableFontFixture::TearDown();
        clusterCache().clear();
    }
    // The second value is the record handle stored in the vector, not the font's own glyph id.
    static std::vector<std::pair<float, uint16_t>> placements(const GlyphVector& v) {
        std::vector<std::pair<float, uint16_t>> out;
        for (uint32_t i = 0; i < v.size(); ++i)
            out.emplace_back(v[i].x, v[i].glyph);
        return out;
    }

    jx::Arena arena;
    ScriptedClusterEngine engine;
};

} // namespace qz::testing
