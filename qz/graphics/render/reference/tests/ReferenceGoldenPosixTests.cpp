// The scripted scene against its committed golden PNG, byte for byte. Only
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

namespace {

using namespace qz::reference;

TEST(ReferenceGolden, SceneMatchesItsGoldenByteForByte) {
    ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    SceneAssets assets;
    makeSceneAssets(stage.context(), assets);
    const uint16_t list = stage.createList();
    qz::DrawList d(list);
    recordScene(d, assets);
    const std::vector<uint8_t> pixels = stage.render(list, kSceneWidth, kSceneHeight);
    EXPECT_TRUE(
        qz::testing::matchesGolden(pixels, kSceneWidth, kSceneHeight, QZ_REFERENCE_GOLDENS, "scene.png"));
}

} // namespace
