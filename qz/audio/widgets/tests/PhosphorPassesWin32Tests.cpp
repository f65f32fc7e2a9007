// The phosphor programs compiled by Direct3D 11 (hardware and WARP) against their CPU twins in the reference
// renderer: the same inputs, uniforms and targets, every pixel within 3/255. The trace programs read their
// samples by vertex index from a texture of 16-bit codes; the decay and trace passes blend into 16-bit float
// targets (multiply and add).
#include "qz/audio/widgets/PhosphorPrograms.h"
#include "qz/audio/widgets/PlotLayerPhosphor.h"
#include "qz/graphics/gpu/tests/D3D11StageWin32.h"

#include <cstring>
#include <random>
#include <set>

namespace qz::testing {
namespace {

// Four bytes a pixel, rows without gaps; the alpha byte is the fourth.
struct InputImage {
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The standard fixes mt19937's sequence for a given seed, so the twin and the Direct3D run, which
// build their textures from the same case, can be repeated exactly. Alpha is always 255 and takes
// no number from the generator.
InputImage randomImage(uint16_t width, uint16_t height, uint32_t seed) {
    InputImage image;
    image.width = width, image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    std::mt19937 random(seed);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (i % 4 == 3) ? 255 : uint8_t(random() & 0xFF);
    return image;
}

// One pass with everything both renderers need. Whether samples is empty decides how runPass sets
// it up: an empty one draws `vertices` vertices with the viewport record alone, a filled one adds
// the sample texture and range and derives the vertex count.
struct PassCase {
    const char* name = "";
    CustomProgram program = kNoCustomProgram;
    uint16_t width = 0, height = 0;
    uint32_t clearColor = 0; // the target's content before the pass
    std::vector<InputImage> inputs;
    ViewportUniform uniform;
    std::vector<float> samples; // after the record, for the trace
    uint32_t vertices = 3;
    size_t minColours = 5; // distinct colours the twin's picture must show to be worth comparing
};

// Runs the case on `renderer`; answers the target.
uint16_t runPass(RendererI& renderer, pmw::Context& context, const PassCase& c) {
    std::vector<uint16_t> textures;
    // Textures are bound in the order of the inputs, so that order is the program's slot order; a
    // trace's sample texture is appended after them.
    for (const InputImage& image : c.inputs)
        textures.push_back(context.createTexture(image.width, image.height, 166, 1, image.pixels.data()));
    const CustomShaderDesc desc = phosphorProgramDesc(c.program);
    RenderTargetDesc targetDesc;
    targetDesc.width = c.width, targetDesc.height = c.height, targetDesc.kind = desc.targetKind;
    targetDesc.textureFlags = 86;
    const uint16_t target = renderer.createRenderTarget(&targetDesc);
    const uint16_t program = renderer.createCustomShader(&desc);
    // Either failure is reported with the same invalid handle, which the callers turn into an
    // empty picture.
    if (target == 0xFFFF || program == 0xFFFF) return 0xFFFF;
    // The sample range follows directly after the viewport record in the constants, so a trace
    // sends the whole block and the other passes send just its first part.
    struct {
        ViewportUniform viewport;
        PhosphorSampleRange range;
    } block{c.uniform, {}};
    if (!c.samples.empty()) {
        // The samples as the layer hands them over: 16-bit codes in one texel row.
        std::vector<uint8_t> texels((c.samples.size() + 1) / 2 * 4);
        // Two 16-bit codes share a four-byte texel, rounded up: 30 samples take 15 texels, or 60
        // bytes, and 29 samples take the same. The encoder answers the range belonging to the
        // codes, which must reach the program along with them.
        block.range = encodePhosphorSamples(c.samples.data(), c.samples.size(), texels.data());
        textures.push_back(context.createTexture(uint16_t(texels.size() / 4), 1, 166, 1, texels.data()));
    }
    const bool xy = c.program == AudioProgram::PhosphorTraceXY;
    // An XY sample is a pair of floats, so 14 floats are 7 points; in YT each float is a point.
    const uint32_t points = uint32_t(c.samples.size()) / (xy ? 2 : 1);
    CustomShaderRun run;
    run.shader = program;
    run.target = target;
    run.textures = textures.data();
    run.textureCount = uint8_t(textures.size());
    run.constants = &block;
    run.constantBytes = uint16_t(c.samples.empty() ? sizeof(ViewportUniform) : sizeof block);
    // Six vertices, two triangles, per segment between neighbouring points: 30 YT samples make 29
    // segments and 174 vertices, 7 XY points make 36. A trace therefore needs at least two points,
    // or the unsigned subtraction yields no sensible count.
    run.vertexCount = c.samples.empty() ? c.vertices : 6 * (points - 1);
    run.clearColor = c.clearColor;
    renderer.runCustomShader(&run);
    // The program is done with once the pass has run; the target stays, since the caller still has
    // to read it.
    renderer.destroyCustomShader(program);
    return target;
}

// The target drawn over opaque black with point sampling, as the Direct3D side reads it back, so a target
// whose alpha the pass changed (decay) reads the same way on both.
void drawTarget(DrawList& d, uint16_t texture, const PassCase& c) {
    d.setSamplerFlags(1);
    // The image id carries the texture handle in its upper 16 bits and 0xFFFF in the lower ones.
    d.drawImage(0xFFFFu | (uint32_t(texture) << 16), 0, 0, c.width, c.height, 0xFFFFFFFFu, 0);
}

std::vector<uint8_t> twinPixels(const PassCase& c) {
    // The reference stage works on the same thread as the Direct3D one, so the thread's render
    // context is kept here and put back once the inner block has ended and the stage is destroyed.
    // Without that, the GPU half of the test could go on with the wrong context.
    void* previous = threadRenderContext();
    std::vector<uint8_t> pixels;
    {
        reference::ReferenceStage stage;
        const uint16_t target = runPass(stage.renderer(), stage.context(), c);
        // Without a target image the answer stays empty, which the caller's size check catches.
        if (stage.renderer().targetImage(target)) {
            const uint16_t texture = stage.renderer().renderTargetTexture(target);
            pixels = stage.draw(
                c.width, c.height, [&](DrawList& d) { drawTarget(d, texture, c); },
                reference::Rgba{0, 0, 0, 1});
        }
    }
    setThreadRenderContext(previous);
    return pixels;
}

// The uniform's resolution is given apart from the target's size because the maximum pass differs:
// it gets its source's 19 x 13 while drawing into 5 x 4.
PassCase passCase(const char* name, CustomProgram program, uint16_t width, uint16_t height,
                  uint32_t clearColor, std::vector<InputImage> inputs, uint16_t uniformWidth,
                  uint16_t uniformHeight) {
    PassCase c;
    c.name = name, c.program = program, c.width = width, c.height = height, c.clearColor = clearColor;
    c.inputs = std::move(inputs);
    c.uniform.resolution[0] = uniformWidth, c.uniform.resolution[1] = uniformHeight;
    return c;
}

std::vector<PassCase> passCases() {
    std::vector<PassCase> cases;
    {
        PassCase c =
            passCase("decay of a float target", AudioProgram::PhosphorDecay, 48, 32, 0xFFC08040u, {}, 48, 32);
        // With no input and a target cleared to one colour, the result is flat as well, so a
        // single colour is enough for this case.
        c.uniform.screenDecay = 0.7f;
        c.minColours = 1;
        cases.push_back(c);
    }
    {
        // Thirty samples, one far above the rest; each segment reads its two values by its vertex index.
        PassCase c = passCase("YT trace", AudioProgram::PhosphorTraceYT, 96, 48, 0xFF000000u, {}, 96, 48);
        for (int i = 0; i < 30; ++i)
            c.samples.push_back(0.8f * std::sin(float(i) * 0.45f) + (i == 17 ? 0.3f : 0.0f));
        // The scale spreads indices 0 to 29 over the 96 columns and maps a value v to 24 * v + 24,
        // so 0 lies on the middle row and 0.5 at 36.
        c.uniform.transform[0][0] = 96.0f / 29.0f, c.uniform.transform[1][1] = 24.0f;
        c.uniform.transform[2][1] = 24.0f, c.uniform.transform[2][2] = 1.0f;
        c.uniform.beamRadius = 3.0f, c.uniform.decayPerSample = 0.02f, c.uniform.numSamples = 30;
        cases.push_back(c);
    }
    {
        // A closed figure with a repeated point (a round spot) and a segment along an axis.
        PassCase c = passCase("XY trace", AudioProgram::PhosphorTraceXY, 64, 64, 0xFF000000u, {}, 64, 64);
        // Seven x, y pairs: the first two are equal, the step from (0.7, -0.3) to (0.7, 0.5) is
        // vertical, and the last pair returns to the first.
        c.samples = {0.1f, 0.2f, 0.1f, 0.2f, -0.5f, 0.6f, 0.7f, -0.3f, 0.7f, 0.5f, -0.8f, -0.8f, 0.1f, 0.2f};
        // Scale and offset of 32 map -1 … 1 to 0 … 64 on both axes, so 0.5 lands at 48.
        c.uniform.transform[0][0] = c.uniform.transform[1][1] = 32.0f;
        c.uniform.transform[2][0] = c.uniform.transform[2][1] = 32.0f, c.uniform.transform[2][2] = 1.0f;
        c.uniform.beamRadius = 2.5f, c.uniform.decayPerSample = 0.1f, c.uniform.numSamples = 7;
        cases.push_back(c);
    }
    // One blur size below 1 and one above, both with a fraction, over the same image since the
    // seed is the same.
    for (float r : {0.8f, 2.3f}) {
        PassCase c = passCase("afterglow blur", AudioProgram::PhosphorBlur, 40, 30, 0,
                              {randomImage(40, 30, 11)}, 40, 30);
        c.uniform.persistBlur = r;
        cases.push_back(c);
    }
    for (float size : {24.0f, 5.0f}) {
        PassCase h = passCase("bloom across", AudioProgram::PhosphorBloomH, 64, 40, 0xFF000000u,
                              {randomImage(64, 40, 5)}, 64, 40);
        h.uniform.bloomSize = size, h.uniform.bloom = 0.6f;
        cases.push_back(h);
        // The second direction reuses the first one's input, size and strength. Its target starts
        // from a colour other than black, so a pass that replaced the content instead of adding to
        // it would show.
        PassCase v = h;
        v.name = "bloom down, added", v.program = AudioProgram::PhosphorBloomV, v.clearColor = 0xFF203040u;
        cases.push_back(v);
    }
    {
        // The target size is the source's divided by four and rounded up: 19 / 4 gives 5 and 13 /
        // 4 gives 4. The last column of blocks therefore covers 3 source columns and the last row
        // a single source row, which tests the edges.
        PassCase c = passCase("4 x 4 maximum of two sources", AudioProgram::PhosphorMax, 5, 4, 0,
                              {randomImage(19, 13, 3), randomImage(19, 13, 4)}, 19, 13);
        cases.push_back(c);
    }
    {
        // Input order matters here: two intensity images, the colour table with its two rows of
        // 256 entries, then a single texel whose random content is replaced by a fixed red of 200.
        InputImage table = randomImage(256, 2, 8), top = randomImage(1, 1, 0);
        top.pixels = {200, 0, 0, 255};
        PassCase c = passCase("composite through the ramps", AudioProgram::PhosphorComposite, 40, 24, 0,
                              {randomImage(40, 24, 1), randomImage(40, 24, 2), table, top}, 40, 24);
        c.uniform.intensity = 0.9f, c.uniform.gamma = 0.5f;
        const float floor = 1.0f / 65536.0f;
        // The record has no named field for this value, so its four bytes are copied into the
        // padding, whatever type that is declared as.
        std::memcpy(&c.uniform.padding, &floor, 4);
        cases.push_back(c);
    }
    return cases;
}

class PhosphorPassesOnD3D11 : public D3D11Stage {
protected:
    std::vector<uint8_t> gpuPixels(const PassCase& c) {
        // The same runPass as the twin's, given the live renderer and the toolkit's graphics
        // context, so the two sides differ in the renderer and not in the setup.
        const uint16_t target = runPass(*renderer, *toolkit->graphics, c);
        if (target == 0xFFFF) return {};
        const uint16_t texture = renderer->renderTargetTexture(target);
        // The clear colour is opaque black, matching the background twinPixels draws over.
        Viewport* v = viewportWith([&](DrawList& d, reference::SceneAssets&) { drawTarget(d, texture, c); },
                                   c.width, c.height, 0xFF000000u);
        return read(v);
    }
};

TEST_P(PhosphorPassesOnD3D11, EachPassMatchesItsCpuTwin) {
    for (const PassCase& c : passCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = twinPixels(c);
        // If the twin gives no picture there is nothing to compare with, so the test stops; a
        // failure on the GPU side further down skips just that case.
        ASSERT_EQ(expected.size(), size_t(c.width) * c.height * 4);
        std::set<uint32_t> colours;
        // Red, green and blue are packed into one number to count distinct colours; alpha is left
        // out.
        for (size_t i = 0; i < expected.size(); i += 4)
            colours.insert(uint32_t(expected[i]) | uint32_t(expected[i + 1]) << 8 |
                           uint32_t(expected[i + 2]) << 16);
        EXPECT_GE(colours.size(), c.minColours) << "a picture with detail to compare";
        const std::vector<uint8_t> got = gpuPixels(c);
        // The sizes must agree before comparePixels gets the raw pointer, as it is told the case's
        // size and not the buffer's.
        if (got.size() != expected.size()) {
            ADD_FAILURE() << "the program did not compile or run";
            continue;
        }
        const PixelDiff diff = comparePixels(expected, got.data(), c.width, c.height, 3);
        EXPECT_EQ(diff.over, 0u) << "worst " << diff.worst << ", first at " << diff.firstX << ","
                                 << diff.firstY;
    }
}

// Runs the whole list of cases once for each value of the stage's bool parameter.
INSTANTIATE_TEST_SUITE_P(HardwareAndWarp, PhosphorPassesOnD3D11, ::testing::Values(false, true));

} // namespace
} // namespace qz::testing
