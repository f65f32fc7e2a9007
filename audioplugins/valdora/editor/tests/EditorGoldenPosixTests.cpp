// Both editors at 300 x 712 through the CPU reference renderer, at rest (no audio, parameters at their
// defaults, and the sprite editor once more with the host's threshold at -30 dB), compared byte for byte with
// their committed golden PNGs. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "EditorTestSupport.h"

#include "audioplugins/valdora/editor/ValdoraUI.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readGoldenFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
        const std::vector<uint8_t> pixels(image.pixels, image.pixels + size_t(image.width) * size_t(image.height) * 4);
        view->removed();
        view->release();
        const std::string golden = std::string(VALDORA_EDITOR_GOLDENS) + "/" + c.file;
        if (std::getenv("QZ_WRITE_REFERENCE_GOLDENS")) {
            ASSERT_TRUE(qz::reference::writePng(golden, pixels, 300, 712));
            continue;
        }
        const std::vector<uint8_t> expected = readGoldenFile(golden);
        ASSERT_FALSE(expected.empty()) << "missing golden " << golden;
        if (qz::reference::encodePng(pixels, 300, 712) != expected) {
            const std::string actual = ::testing::TempDir() + "actual-" + c.file;
            qz::reference::writePng(actual, pixels, 300, 712);
            ADD_FAILURE() << "the editor differs from " << golden << "; this frame is in " << actual;
        }
    }
}
