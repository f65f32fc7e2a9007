// Both editors at 300 x 712 through the CPU reference renderer, at rest (no audio, parameters at their
// defaults, and the sprite editor once more with the host's threshold at -30 dB), compared byte for byte with
// their committed golden PNGs. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "EditorTestSupport.h"

#include "audioplugins/valdora/editor/ValdoraUI.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <vector>

namespace {

class EditorGolden : public ValdoraEditorFixture {
protected:
    EditorGolden() { renderer = std::make_unique<qz::reference::ReferenceRenderer>(); }
};

} // namespace

TEST_F(EditorGolden, BothModesAtTheirDesignSize) {
    struct Case {
        const char* value;
        const char* file;
        double threshold; // normalized, set by the host; below 0 the default
    };
    const Case cases[] = {{nullptr, "editor-sprites.png", -1.0},
                          {"1", "editor-blueprint.png", -1.0},
                          {nullptr, "editor-sprites-threshold-30.png", 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScopedEditorVariable mode("VALDORA_SVG_UI", c.value);
        qza::Vst3ViewHeadless* view = attachView();
        backend.now = 1.0;
        frames(3);
        if (c.threshold >= 0.0) {
            ASSERT_EQ(plugin->setParamNormalized(0, c.threshold), Steinberg::kResultOk);
            frames(2);
        }
        qz::BitmapData image;
        ASSERT_TRUE(readWindow(view, image));
        ASSERT_EQ(image.width, 300);
        ASSERT_EQ(image.height, 712);
        const std::vector<uint8_t> pixels(image.pixels,
                                          image.pixels + size_t(image.width) * size_t(image.height) * 4);
        view->removed();
        view->release();
        EXPECT_TRUE(qz::testing::matchesGolden(pixels, 300, 712, VALDORA_EDITOR_GOLDENS, c.file));
    }
}
