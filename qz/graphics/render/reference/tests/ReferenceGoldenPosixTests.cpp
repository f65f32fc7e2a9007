// The scripted scene against its committed golden PNG, byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace qz::reference;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReferenceGolden, SceneMatchesItsGoldenByteForByte) {
    ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    SceneAssets assets;
    makeSceneAssets(stage.context(), assets);
    const uint16_t list = stage.createList();
    qz::DrawList d(list);
    recordScene(d, assets);
    const std::vector<uint8_t> pixels = stage.render(list, kSceneWidth, kSceneHeight);
    const std::vector<uint8_t> png = encodePng(pixels, kSceneWidth, kSceneHeight);
    ASSERT_FALSE(png.empty());
    const std::string golden = std::string(QZ_REFERENCE_GOLDENS) + "/scene.png";
    if (std::getenv("QZ_WRITE_REFERENCE_GOLDENS")) {
        ASSERT_TRUE(writePng(golden, pixels, kSceneWidth, kSceneHeight));
        return;
    }
    const std::vector<uint8_t> expected = readFile(golden);
    ASSERT_FALSE(expected.empty()) << "missing golden " << golden;
    if (png != expected) {
        const std::string actual = ::testing::TempDir() + "scene-actual.png";
        writePng(actual, pixels, kSceneWidth, kSceneHeight);
        FAIL() << "the scene differs from " << golden << "; this frame is in " << actual;
    }
}

} // namespace
