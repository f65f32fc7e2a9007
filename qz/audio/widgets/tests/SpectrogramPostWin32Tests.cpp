// The spectrogram's post program compiled by Direct3D 11 (hardware and WARP) against its CPU twin in the
// reference renderer: the same history, palette and uniforms, every pixel within 3/255, over the scroll
// directions, paged and continuous windows, the ring's seam (rows 1999 → 0), stereo and tilt.
#include "qz/audio/widgets/QZSpectrogram.h"
#include "qz/audio/widgets/SpectrogramPalettes.h"
#include "qz/graphics/gpu/tests/D3D11StageWin32.h"

#include <cstring>
#include <random>
#include <set>

namespace qz::testing {
namespace {

constexpr uint16_t kPostWidth = 96, kPostHeight = 64;

// Random levels with a few bright lines, so that wrong rows, columns or wrapping show.
std::vector<uint8_t> postHistoryImage() {
    const int32_t size = QZSpectrogram::kImageSize;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    // The fixed seed keeps the picture the same from run to run, so a failing pixel can be found
    // again.
    std::mt19937 random(9137);
    std::uniform_real_distribution<float> level(-160.0f, 5.0f);
    for (int32_t row = 0; row < size; ++row)
        for (int32_t x = 0; x < size; ++x) {
            // Rows 1999 and 0 are neighbours across the ring's seam, and the bright columns are 3,
            // 100, 197 and so on, 97 apart.
            const bool bright = row == 1999 || row == 0 || x % 97 == 3;
            const uint16_t l = SpectrogramProcessor::encodeLevel(bright ? -10.0f : level(random));
            // In row 0 the right channel is quiet where the left is bright, -140 against -10, so
            // swapping or mixing the channels changes the picture.
            const uint16_t r = SpectrogramProcessor::encodeLevel(row == 0 ? -140.0f : level(random));
            uint8_t* p = &pixels[(size_t(row) * size + x) * 4];
            // Each level takes two bytes, high byte first: the left in red and green, the right in
            // blue and alpha. A left level of 0x1234 is stored as 0x12, 0x34. Alpha is data here,
            // not opacity.
            p[0] = uint8_t(l >> 8), p[1] = uint8_t(l & 0xFF), p[2] = uint8_t(r >> 8),
            p[3] = uint8_t(r & 0xFF);
        }
    return pixels;
}

// Runs the post program once on a renderer with the textures made in `context`; answers the target.
uint16_t runPost(RendererI& renderer, pmw::Context& context, const std::vector<uint8_t>& history,
                 const SpectrogramUniforms& uniforms, int32_t colorMap) {
    // The order is the program's slot order, history first and palette second, the same as in the
    // twin's inputs.
    const uint16_t textures[2] = {
        context.createTexture(QZSpectrogram::kImageSize, QZSpectrogram::kImageSize, 166, 1, history.data()),
        context.createTexture(kSpectrogramPaletteSize, 1, 166, 1, spectrogramPalette(colorMap))};
    RenderTargetDesc targetDesc;
    targetDesc.width = kPostWidth, targetDesc.height = kPostHeight, targetDesc.textureFlags = 86;
    const uint16_t target = renderer.createRenderTarget(&targetDesc);
    const CustomShaderDesc desc = QZSpectrogram::postProgramDesc();
    const uint16_t program = renderer.createCustomShader(&desc);
    // 0xFFFF marks a handle that could not be made; it is handed on as the result, and the program
    // is not run.
    if (target == 0xFFFF || program == 0xFFFF) return 0xFFFF;
    CustomShaderRun run;
    run.shader = program;
    run.target = target;
    // The run refers to the local texture array and the caller's uniforms by pointer, so both must
    // stay alive until runCustomShader has been called.
    run.textures = textures;
    run.textureCount = 2;
    run.constants = &uniforms;
    run.constantBytes = sizeof uniforms;
    run.vertexCount = 3;
    renderer.runCustomShader(&run);
    // Only the program is released. The target must survive, because the callers read the picture
    // from it.
    renderer.destroyCustomShader(program);
    return target;
}

std::vector<uint8_t> twinPixels(const std::vector<uint8_t>& history, const SpectrogramUniforms& uniforms,
                                int32_t colorMap) {
    // The thread's render context is saved here and put back once the block below has destroyed
    // the reference stage, so the caller finds its own context current again.
    void* previous = threadRenderContext();
    std::vector<uint8_t> pixels;
    {
        reference::ReferenceStage stage;
        // The pixels are copied out while the stage still exists, since the image belongs to its
        // renderer. If there is no image the result stays empty, which the caller's size check
        // catches.
        const uint16_t target = runPost(stage.renderer(), stage.context(), history, uniforms, colorMap);
        if (const reference::FloatImage* image = stage.renderer().targetImage(target))
            pixels = image->toBytes();
    }
    setThreadRenderContext(previous);
    return pixels;
}

class SpectrogramPostOnD3D11 : public D3D11Stage {
protected:
    // Runs the program into a render target, then draws that target's texture at its own size into
    // a viewport, whose pixels are read back. An empty result means the target or the program
    // could not be made.
    std::vector<uint8_t> gpuPixels(const std::vector<uint8_t>& history, const SpectrogramUniforms& uniforms,
                                   int32_t colorMap) {
        const uint16_t target = runPost(*renderer, *toolkit->graphics, history, uniforms, colorMap);
        if (target == 0xFFFF) return {};
        const uint16_t texture = renderer->renderTargetTexture(target);
        Viewport* v = viewportWith(
            [=](DrawList& d, reference::SceneAssets&) {
                d.setSamplerFlags(1);
                // The image id carries the texture handle in its upper 16 bits and 0xFFFF in the
                // lower: texture 5 becomes 0x0005FFFF.
                d.drawImage(0xFFFFu | (uint32_t(texture) << 16), 0, 0, kPostWidth, kPostHeight, 0xFFFFFFFFu,
                            0);
            },
            kPostWidth, kPostHeight);
        return read(v);
    }
};

TEST_P(SpectrogramPostOnD3D11, MatchesItsCpuTwin) {
    const std::vector<uint8_t> history = postHistoryImage();
    struct PostCase {
        const char* name;
        float v0, winFrac, tilt, stereo, direction;
        int32_t colorMap;
    };
    // The window spans 64 of the 2000 rows, 0.032 of the ring. In the seam case it starts at row
    // 1967.5 and ends at 2031.5, so it has to wrap to row 31.5.
    const float seamWindow = 64.0f / 2000.0f;
    const PostCase cases[] = {
        {"newest right", 0.2f, 0.1491f, 0.0f, 0.0f, 0.0f, 0},
        {"newest left, magma", 0.5f, 0.1491f, 0.0f, 0.0f, 1.0f, 1},
        {"newest top", 0.7f, 1.0f, 0.0f, 0.0f, 2.0f, 5},
        {"newest bottom", 0.05f, 0.3f, 0.0f, 0.0f, 3.0f, 12},
        {"across the seam", (1999.5f - 32.0f) / 2000.0f, seamWindow, 0.0f, 0.0f, 0.0f, 0},
        {"before the ring's start", -0.01f, seamWindow, 0.0f, 0.0f, 2.0f, 7},
        {"stereo", 0.3f, 0.2f, 0.0f, 1.0f, 0.0f, 0},
        {"tilt", 0.3f, 0.2f, 23.35f, 0.0f, 0.0f, 2},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrogramUniforms u;
        // The range shown runs from -120 to -30 while the random levels run from -160 to 5, so
        // levels below, inside and above it all occur.
        u.v0 = c.v0, u.winFrac = c.winFrac, u.vmin = -120.0f, u.vrange = 90.0f, u.tilt = c.tilt;
        u.encFloor = -180.0f, u.encRange = 192.0f, u.stereo = c.stereo, u.direction = c.direction;
        const std::vector<uint8_t> expected = twinPixels(history, u, c.colorMap);
        ASSERT_EQ(expected.size(), size_t(kPostWidth) * kPostHeight * 4);
        // Two blank pictures would match each other, so the twin's picture must first prove
        // varied. Alpha is left out of the key.
        std::set<uint32_t> colours;
        for (size_t i = 0; i < expected.size(); i += 4)
            colours.insert(uint32_t(expected[i]) | uint32_t(expected[i + 1]) << 8 |
                           uint32_t(expected[i + 2]) << 16);
        EXPECT_GT(colours.size(), 50u) << "a picture with detail to compare";
        const std::vector<uint8_t> got = gpuPixels(history, u, c.colorMap);
        ASSERT_EQ(got.size(), expected.size()) << "the program compiled and ran";
        const PixelDiff diff = comparePixels(expected, got.data(), kPostWidth, kPostHeight, 3);
        EXPECT_EQ(diff.over, 0u) << "worst " << diff.worst << ", first at " << diff.firstX << ","
                                 << diff.firstY;
    }
}

INSTANTIATE_TEST_SUITE_P(HardwareAndWarp, SpectrogramPostOnD3D11, ::testing::Values(false, true));

} // namespace
} // namespace qz::testing
