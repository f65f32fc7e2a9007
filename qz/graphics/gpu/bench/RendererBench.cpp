// The renderer's CPU cost: renderBatches over the scripted scene's frame (uploads, state choice,
// constants, layers and blur passes) per batch, with the device calls it makes per frame as a counter,
// drawing through the recording device; against the executor turning the same list into those batches.
#include "qz/base/ThreadState.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/graphics/gpu/testing/RecordingGpuDevice.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

// The scene recorded into a context drawn by a renderer over the recording device.
struct SceneStage {
    SceneStage() {
        auto recording = std::make_unique<gpu::RecordingGpuDevice>();
        device = recording.get();
        renderer = std::make_unique<RendererDX11>(std::move(recording));
        renderer->createDevice();
        pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
        config.layerSurface = RenderTargetPool::acquireLayer;
        config.layerSurfaceUser = &pool;
        context = pmw::Context::create(&pmw::DefaultAllocator::instance(), &config);
        setThreadRenderContext(context);
        context->setRendererCallbacks(rendererCallbacks(renderer.get()));
        renderer->setLayerPool(&pool);
        reference::makeSceneAssets(*context, assets);
        list = context->createList(0);
        DrawList d(list);
        reference::recordScene(d, assets);
    }
    ~SceneStage() {
        pool.releaseAll();
        context->releaseAllTextures();
        setThreadRenderContext(nullptr);
        pmw::Context::destroy(context);
        renderer.reset(); // before the pool it is connected to
    }
    // Executes the list, leaving the frame's batches in the context.
    void execute() {
        context->beginFrame(reference::kSceneWidth, reference::kSceneHeight, 1.0f);
        context->executeList(list);
    }

    gpu::RecordingGpuDevice* device = nullptr;
    std::unique_ptr<RendererDX11> renderer;
    RenderTargetPool pool;
    pmw::Context* context = nullptr;
    reference::SceneAssets assets;
    uint16_t list = 0xFFFF;
};

void RenderBatches(benchmark::State& state) {
    SceneStage stage;
    stage.execute();
    stage.renderer->renderBatches(stage.context); // buffers and states made once
    uint64_t calls = 0, frames = 0;
    for (auto _ : state) {
        stage.device->clearCalls();
        stage.renderer->renderBatches(stage.context);
        calls += stage.device->calls.size();
        ++frames;
    }
    const double batches = stage.context->batchCount;
    state.counters["batches"] = batches;
    state.counters["device calls/frame"] = double(calls) / double(frames);
    state.counters["time/batch"] = benchmark::Counter(
        double(frames) * batches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RenderBatches);

// The peer: the executor making the same frame's batches from the list.
void ExecuteScene(benchmark::State& state) {
    SceneStage stage;
    stage.context->callbacks.render = nullptr;
    uint64_t frames = 0;
    for (auto _ : state) {
        stage.execute();
        stage.context->endFrame();
        ++frames;
    }
    stage.execute();
    const double batches = stage.context->batchCount;
    state.counters["batches"] = batches;
    state.counters["time/batch"] = benchmark::Counter(
        double(frames) * batches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ExecuteScene);

} // namespace
