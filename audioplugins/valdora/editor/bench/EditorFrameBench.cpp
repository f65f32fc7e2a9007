// The idle sprite editor's frame step (the meters look at the DSP and, their values unchanged, nothing
// records again) with its heap allocations per frame, against the peer: the frame step of a window whose
// root is empty, on the same toolkit.
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "audioplugins/valdora/editor/ValdoraApp.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/Vst3ViewBase.h"

#include "qz/core/ToolkitContext.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/HeadlessHostedWindows.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kCountedFrames = 64;

// A started toolkit with one hosted window: the sprite editor of a fresh instance, or an empty window.
class EditorFrameBench {
public:
    explicit EditorFrameBench(bool withEditor) {
        unsetenv("VALDORA_SVG_UI");
        toolkit_->start(&backend_, nullptr, {});
        windows_ = std::make_unique<qz::testing::HeadlessHostedWindows>();
        if (withEditor) {
            plugin_ = new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor);
            plugin_->initialize(nullptr);
            view_ = static_cast<qza::Vst3ViewBase*>(plugin_->createView("editor"));
            ready_ = view_ && view_->attached(this, "HWND") == Steinberg::kResultOk;
        } else {
            // A window without a plug-in core: its application builds nothing under the root.
            int32_t w = 300, h = 712;
            ready_ = windows_->open(this, w, h, nullptr) != nullptr;
        }
        for (int i = 0; i < 30; ++i)
            frame(); // styles, images and layout settle
    }
    ~EditorFrameBench() {
        if (view_) {
            view_->removed();
            view_->release();
        }
        if (plugin_) {
            plugin_->terminate();
            plugin_->release();
        }
        windows_.reset();
        toolkit_->shutdown();
    }

    bool ready() const { return ready_; }
    void frame() {
        backend_.now += kFrameSeconds;
        toolkit_->frameTick();
    }
    // Counts the allocations of some frames, then times frames (the counter stays out of the timing).
    void run(benchmark::State& state) {
        if (!ready_) {
            state.SkipWithError("the window did not open");
            return;
        }
        uint64_t allocations = 0;
        {
            qz::test::ScopedAllocationCounter counter;
            for (int i = 0; i < kCountedFrames; ++i)
                frame();
            allocations = counter.allocations();
        }
        for (auto _ : state)
            frame();
        state.counters["allocs/frame"] = double(allocations) / kCountedFrames;
    }

private:
    qza::PluginAppFactory factory_;
    qz::testing::HeadlessBackend backend_;
    qz::ToolkitContext* toolkit_ = qz::toolkitContext();
    std::unique_ptr<qz::testing::HeadlessHostedWindows> windows_;
    qza::Vst3Plugin* plugin_ = nullptr;
    qza::Vst3ViewBase* view_ = nullptr;
    bool ready_ = false;
};

void BM_IdleSpriteEditorFrame(benchmark::State& state) {
    EditorFrameBench bench(true);
    bench.run(state);
}
BENCHMARK(BM_IdleSpriteEditorFrame);

// The peer: the same frame step with nothing under the window's root.
void BM_EmptyRootFramePeer(benchmark::State& state) {
    EditorFrameBench bench(false);
    bench.run(state);
}
BENCHMARK(BM_EmptyRootFramePeer);

} // namespace
