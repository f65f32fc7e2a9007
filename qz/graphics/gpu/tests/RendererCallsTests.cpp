// The toolkit's renderer forwarders, on a started toolkit whose renderer draws through
// the recording device.
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/gpu/RendererCalls.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/graphics/gpu/testing/RecordingGpuDevice.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

// With a null renderer the creating calls answer 0xFFFF and the destroying ones whose result is
// checked answer false. The calls without a check only have to return, also for a null argument.
TEST(RendererCalls, WithoutARendererEachCallFails) {
    testing::HeadlessBackend backend;
    ToolkitContext* toolkit = toolkitContext();
    toolkit->start(&backend, nullptr, {});
    RenderTargetDesc desc;
    desc.width = desc.height = 8;
    EXPECT_EQ(createRenderTarget(&desc), 0xFFFF);
    EXPECT_FALSE(destroyRenderTarget(1));
    CustomShaderDesc shaderDesc;
    EXPECT_EQ(createCustomShader(&shaderDesc), 0xFFFF);
    EXPECT_FALSE(destroyCustomShader(1));
    CustomShaderRun run;
    run.shader = 1;
    runCustomShader(&run);
    EXPECT_EQ(createGpuBuffer(64), 0xFFFF);
    destroyGpuBuffer(1);
    EXPECT_EQ(createComputeShader(nullptr), 0xFFFF);
    destroyComputeShader(1);
    dispatchComputeShader(nullptr);
    toolkit->shutdown();
}

// Results are checked on the renderer or the device itself, not only through the forwarders, which
// shows that the calls reached this renderer.
TEST(RendererCalls, ForwardToTheToolkitsRenderer) {
    testing::HeadlessBackend backend;
    auto recording = std::make_unique<gpu::RecordingGpuDevice>();
    gpu::RecordingGpuDevice* device = recording.get();
    RendererDX11 renderer(std::move(recording));
    ASSERT_TRUE(renderer.createDevice());
    ToolkitContext* toolkit = toolkitContext();
    toolkit->start(&backend, &renderer, {});

    RenderTargetDesc desc;
    desc.width = 16, desc.height = 8, desc.textureFlags = 0x56;
    const uint16_t target = createRenderTarget(&desc);
    EXPECT_EQ(target, 1);
    EXPECT_EQ(renderer.renderTargetSize(target).width, 16);
    EXPECT_TRUE(destroyRenderTarget(target));
    // The second destroy fails because the handle was freed by the first.
    EXPECT_FALSE(destroyRenderTarget(target));

    const char* source = "shader text";
    CustomShaderDesc shaderDesc;
    shaderDesc.source = source;
    shaderDesc.sourceLength = std::strlen(source);
    shaderDesc.vertexEntry = "vs_main";
    shaderDesc.pixelEntry = "ps_main";
    const uint16_t shader = createCustomShader(&shaderDesc);
    EXPECT_EQ(shader, 1);
    CustomShaderRun run;
    run.shader = shader;
    run.vertexCount = 4;
    run.topology = 1;
    runCustomShader(&run);
    // A custom shader draws without indices, so its run shows up as Draw, with the vertex count in
    // values[0].
    EXPECT_EQ(device->callsOf(gpu::Op::Draw).at(0).values[0], 4);
    EXPECT_TRUE(destroyCustomShader(shader));
    EXPECT_FALSE(destroyCustomShader(shader));

    // This renderer makes no GPU buffers or compute shaders, so the answer is the same as with no
    // renderer at all.
    EXPECT_EQ(createGpuBuffer(64), 0xFFFF);
    EXPECT_EQ(createComputeShader(nullptr), 0xFFFF);

    // Shut down before the locals go: the toolkit was given plain pointers to the renderer and the
    // backend.
    toolkit->shutdown();
}

} // namespace
} // namespace qz
