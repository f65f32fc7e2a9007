// What a 1920 × 1080 screenshot costs the application thread: the read-back and the hand-over to the task
// pool, against its peer, the read-back followed by the PNG and Base64 encoding on the same thread.
#include "qz/base/ThreadQueue.h"
#include "qz/core/RendererPassThrough.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/driver/GUIDriver.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

// Horizontal bands of colour over the whole viewport, so the PNG has real content to compress.
class BandedScene : public qz::QZWidget {
    QZOBJECT(BandedScene, qz::QZWidget)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) override {
        // Bands start at 0, 40 and so on up to 1040, which makes 27 on a height of 1080. The
        // product wraps at 32 bits and the shift leaves 24 of them, so the top byte stays 0xff
        // while the lower three change from band to band.
        for (int32_t y = 0; y < rect.h; y += 40)
            list->fillRect(0, float(y), float(rect.w), 40, 0xff000000u | uint32_t(y * 2654435761u >> 8));
    }
};

struct ScreenshotToolkit {
    ScreenshotToolkit() {
        toolkit = qz::toolkitContext();
        // The driver switch has to be on the command line before GUIDriver::start below.
        toolkit->setCommandLine(2, arguments);
        toolkit->start(&backend, &renderer, {});
        qz::testing::attachToToolkit(renderer);
        ui = toolkit->createUIContext(0);
        qz::makeUIContextCurrent(ui);
        ui->start();
        main = ui->viewports.getMainViewport();
        // Physical and logical sizes are equal, so the capture has the full 1920 × 1080 pixels.
        main->width = main->logicalWidth = 1920;
        main->height = main->logicalHeight = 1080;
        auto* scene = new BandedScene;
        scene->rect = {0, 0, 1920, 1080};
        main->root->insertChildRelative(scene, qz::ChildRelation::Before, nullptr, 0);
        driver = qz::GUIDriver::start();
        // Three frames run here, so the first layout and painting of the scene stay outside the
        // measured loop.
        for (int i = 0; i < 3; ++i)
            toolkit->frameTick();
    }
    // The context is stopped and destroyed before the toolkit shuts down, and the command line is
    // emptied while the argument arrays still exist.
    ~ScreenshotToolkit() {
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->setCommandLine(0, nullptr);
        toolkit->shutdown();
    }
    char program[4] = "app";
    char driverSwitch[13] = "--gui-driver";
    char* arguments[2] = {program, driverSwitch};
    qz::testing::HeadlessBackend backend;
    qz::reference::ReferenceRenderer renderer;
    qz::ToolkitContext* toolkit = nullptr;
    qz::UIContext* ui = nullptr;
    qz::Viewport* main = nullptr;
    qz::GUIDriver* driver = nullptr;
};

void BM_ScreenshotApplicationThreadCost(benchmark::State& state) {
    ScreenshotToolkit shot;
    if (!shot.driver) {
        state.SkipWithError("the driver did not start");
        return;
    }
    for (auto _ : state) {
        qz::BitmapData bitmap;
        if (!qz::captureViewportPixels(shot.toolkit->renderer, shot.main, &bitmap)) {
            state.SkipWithError("the capture failed");
            return;
        }
        shot.driver->dispatchScreenshot(bitmap, shot.main, nullptr);
        // Only the capture and the hand-over are timed. The wait pumps the thread queue until the
        // job is no longer pending, so each round starts without an earlier screenshot in
        // progress.
        state.PauseTiming();
        while (shot.driver->screenshotPending()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            qz::async::ThreadQueue::pump();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenshotApplicationThreadCost)->Unit(benchmark::kMillisecond)->UseRealTime();

// No driver check is needed, because the reply is built by a static function from the job alone.
void BM_ScreenshotEncodedOnTheSameThread(benchmark::State& state) {
    ScreenshotToolkit shot;
    for (auto _ : state) {
        qz::BitmapData bitmap;
        if (!qz::captureViewportPixels(shot.toolkit->renderer, shot.main, &bitmap)) {
            state.SkipWithError("the capture failed");
            return;
        }
        qz::GUIDriver::ScreenshotJob job;
        job.width = bitmap.width;
        job.height = bitmap.height;
        int64_t capacity = 0;
        // The pixels move from the bitmap into the job, as the hand-over needs; the capacity is
        // only an output that this benchmark does not use.
        job.pixels = bitmap.detach(capacity);
        benchmark::DoNotOptimize(qz::GUIDriver::buildScreenshotReply(job));
    }
}
BENCHMARK(BM_ScreenshotEncodedOnTheSameThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
