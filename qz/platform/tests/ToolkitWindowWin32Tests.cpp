// The toolkit with the Direct3D 11 renderer in an editor window of a DPI-aware host: the window and what
// it paints scale with the system DPI (read back from the renderer), clicks are presented promptly, and an
// idle editor sleeps until a pool job wakes it. The ctest entry "qz_platform_tests_logpixels144" runs the
// DPI case in a wine prefix whose LogPixels is 144.
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/platform/BackendDetached.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/win32/WindowBackendWin32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qz::detached {
namespace {

using TwClock = std::chrono::steady_clock;
using qz::testing::pumpUntil;

// The probe's logical rectangle and its two fills (red, blue in the toolkit's colour word).
constexpr int32_t kTwProbeX = 20, kTwProbeY = 10, kTwProbeW = 40, kTwProbeH = 20;
constexpr uint32_t kTwRed = 0xff0000ffu;
constexpr uint32_t kTwBlue = 0xffff0000u;
constexpr int32_t kTwEditorWidth = 200, kTwEditorHeight = 100;

// What the application thread reports.
struct TwLog {
    std::mutex mutex;
    std::atomic<int> steps{0};
    std::atomic<int32_t> nextWait{
        0}; // the wait (ms, kNoWait without limit) the loop's next step may block in
    std::atomic<int> clicks{0};
    std::atomic<int> paintedClicks{0};
    std::atomic<int> presentedClicks{0};
    std::vector<TwClock::time_point> presentedAt; // per click
    HANDLE thread = nullptr;                      // the application thread
    bool read = false;
    int32_t readWidth = 0, readHeight = 0;
    std::vector<uint8_t> pixels;
    float osScale = 0.0f;
    float probeScale = 0.0f;
};
TwLog gTwLog;

// Lays itself out at its logical rectangle times its scale factor, as the product's widgets do.
class TwProbe final : public QZWidget {
public:
    void place() {
        const float s = getScaleFactor();
        setRect({int32_t(std::lround(kTwProbeX * s)), int32_t(std::lround(kTwProbeY * s)),
                 int32_t(std::lround(kTwProbeW * s)), int32_t(std::lround(kTwProbeH * s))});
    }
    void onScaleFactorChanged(float oldScale) override {
        QZWidget::onScaleFactorChanged(oldScale);
        place();
    }
    bool onEvent(const WidgetEvent& event) override {
        if (event.type != EventType::MouseDown) return QZWidget::onEvent(event);
        gTwLog.clicks.fetch_add(1);
        invalidatePaint();
        return true;
    }
    void onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) override {
        const int clicks = gTwLog.clicks.load();
        list->fillRect(0, 0, float(rect.w), float(rect.h), (clicks & 1) ? kTwBlue : kTwRed);
        gTwLog.paintedClicks.store(clicks);
    }
};

class TwApp final : public BaseApplication {
public:
    void createUI() override {
        auto* probe = new TwProbe;
        currentViewportRoot()->addChildRelative(probe, ChildRelation::Before, nullptr, 0);
        probe->place();
        probe_.set(probe);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        UIContext* context = currentUIContext();
        Viewport* main = context->viewports.getMainViewport();
        std::lock_guard<std::mutex> guard(gTwLog.mutex);
        if (gTwLog.read || !main || main->lastPaintedFrame == 0 || !context->renderer) return;
        requestExtraFrames(2);
        if (++frames < 3) return;
        BitmapData bitmap;
        if (!context->renderer->readViewport(main, &bitmap)) return;
        gTwLog.read = true;
        gTwLog.readWidth = bitmap.width;
        gTwLog.readHeight = bitmap.height;
        gTwLog.pixels.assign(bitmap.pixels, bitmap.pixels + int64_t(bitmap.width) * bitmap.height * 4);
        gTwLog.osScale = main->osScale;
        if (QZWidget* probe = probe_.get()) gTwLog.probeScale = probe->getScaleFactor();
    }

private:
    int frames = 0;
    WidgetSafePtrT<QZWidget> probe_;
};

class TwFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new TwApp; }
};

// The toolkit's own loop, noting each step and when a step presented a click's new look.
int32_t runTimedToolkit(WindowBackend* backend, int32_t argc, char** argv, const WindowStartInfo& info) {
    BackendDetached app(backend, backend, [] {
        auto renderer = std::make_unique<RendererDX11>();
        renderer->createDevice();
        return std::unique_ptr<RendererI>(std::move(renderer));
    });
    HANDLE self = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    {
        std::lock_guard<std::mutex> guard(gTwLog.mutex);
        gTwLog.thread = self;
    }
    app.start(argc, argv, info);
    for (;;) {
        gTwLog.nextWait.store(app.wait);
        if (!app.step()) break;
        gTwLog.steps.fetch_add(1);
        const int painted = gTwLog.paintedClicks.load();
        if (painted <= gTwLog.presentedClicks.load()) continue;
        std::lock_guard<std::mutex> guard(gTwLog.mutex);
        gTwLog.presentedAt.resize(size_t(painted), TwClock::now());
        gTwLog.presentedClicks.store(painted);
    }
    const int32_t result = app.shutdown();
    {
        std::lock_guard<std::mutex> guard(gTwLog.mutex);
        gTwLog.thread = nullptr;
    }
    CloseHandle(self);
    return result;
}

// A host that is per-monitor DPI aware, as hosts are, with an empty client area: the editor keeps its own
// size, in 96-DPI units scaled to the host's DPI.
class TwHost {
public:
    TwHost() {
        const platform::DpiFunctions& f = platform::dpiFunctions();
        if (f.setThreadDpiAwarenessContext)
            previous_ = f.setThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"twHostWindow";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        window = CreateWindowExW(0, L"twHostWindow", L"host", WS_POPUP | WS_VISIBLE, 30, 30, 0, 0, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TwHost() {
        DestroyWindow(window);
        if (previous_) platform::dpiFunctions().setThreadDpiAwarenessContext(previous_);
    }
    HWND window = nullptr;

private:
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

class ToolkitWindowWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        setApplicationMain(&runTimedToolkit);
        std::lock_guard<std::mutex> guard(gTwLog.mutex);
        gTwLog.steps = 0;
        gTwLog.nextWait = 0;
        gTwLog.clicks = 0;
        gTwLog.paintedClicks = 0;
        gTwLog.presentedClicks = 0;
        gTwLog.presentedAt.clear();
        gTwLog.read = false;
        gTwLog.pixels.clear();
    }
    void TearDown() override {
        if (editor) platform::closeHostedWindow(editor);
        EXPECT_EQ(windowBackend(), nullptr);
        setApplicationMain(nullptr);
    }
    // Opens the editor at 200 × 100 (96-DPI units); answers the size it got.
    POINT open() {
        int32_t width = kTwEditorWidth, height = kTwEditorHeight;
        editor = static_cast<HWND>(platform::openHostedWindow(host.window, width, height, nullptr));
        return {width, height};
    }
    bool readBack() {
        return pumpUntil(
            [] {
                std::lock_guard<std::mutex> guard(gTwLog.mutex);
                return gTwLog.read;
            },
            std::chrono::seconds(15));
    }

    TwFactory factory;
    TwHost host;
    HWND editor = nullptr;
};

bool twIsRed(int32_t x, int32_t y) {
    const uint8_t* p = &gTwLog.pixels[(size_t(y) * size_t(gTwLog.readWidth) + size_t(x)) * 4];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

TEST_F(ToolkitWindowWin32, TheEditorAndWhatItPaintsScaleWithTheSystemDpi) {
    const uint32_t dpi = platform::getSystemDpi();
    // The LogPixels entry runs this with the DPI its prefix was given.
    if (const char* expected = std::getenv("QZ_EXPECT_SYSTEM_DPI")) {
        EXPECT_EQ(dpi, uint32_t(std::atoi(expected)));
    }
    const double scale = dpi / 96.0;
    const POINT size = open();
    ASSERT_NE(editor, nullptr);
    const int32_t wantedWidth = int32_t(std::lround(kTwEditorWidth * scale));
    const int32_t wantedHeight = int32_t(std::lround(kTwEditorHeight * scale));
    EXPECT_EQ(size.x, wantedWidth);
    EXPECT_EQ(size.y, wantedHeight);
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right, wantedWidth);
    EXPECT_EQ(client.bottom, wantedHeight);

    ASSERT_TRUE(readBack()) << "the renderer never read the editor back";
    std::lock_guard<std::mutex> guard(gTwLog.mutex);
    EXPECT_FLOAT_EQ(gTwLog.osScale, float(scale));
    EXPECT_FLOAT_EQ(gTwLog.probeScale, float(scale)) << "the window's scale reaches its widgets";
    ASSERT_EQ(gTwLog.readWidth, wantedWidth);
    ASSERT_EQ(gTwLog.readHeight, wantedHeight);
    // Logical points just inside and just outside the probe, in device pixels.
    auto at = [&](double logical) { return int32_t(std::floor(logical * scale)); };
    struct Probe {
        double x, y;
        bool inside;
    };
    const Probe probes[] = {
        {kTwProbeX + 1.0, kTwProbeY + 1.0, true},
        {kTwProbeX + kTwProbeW - 1.0, kTwProbeY + kTwProbeH - 1.0, true},
        {kTwProbeX - 1.0, kTwProbeY + 1.0, false},
        {kTwProbeX + 1.0, kTwProbeY - 1.0, false},
        {kTwProbeX + kTwProbeW + 1.0, kTwProbeY + 1.0, false},
        {kTwProbeX + 1.0, kTwProbeY + kTwProbeH + 1.0, false},
    };
    int32_t left = gTwLog.readWidth, top = gTwLog.readHeight, right = -1, bottom = -1;
    for (int32_t y = 0; y < gTwLog.readHeight; ++y)
        for (int32_t x = 0; x < gTwLog.readWidth; ++x)
            if (twIsRed(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    const std::string painted = std::to_string(left) + "," + std::to_string(top) + " to " +
                                std::to_string(right) + "," + std::to_string(bottom);
    for (const Probe& p : probes)
        EXPECT_EQ(twIsRed(at(p.x), at(p.y)), p.inside)
            << "logical " << p.x << "," << p.y << " at " << dpi << " dpi; painted " << painted;
}

double twMilliseconds(TwClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double twThreadCpuMilliseconds(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!thread || !GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1.0;
    auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e4; // 100 ns units
}

TEST_F(ToolkitWindowWin32, ClicksWakeTheEditorAndAnIdleEditorSleepsUntilAPoolJob) {
    const POINT size = open();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(readBack());
    // The host's window grows around the editor, which pointer input then reaches.
    SetWindowPos(host.window, HWND_TOP, 0, 0, size.x, size.y, SWP_NOMOVE);
    SetForegroundWindow(host.window);
    const double scale = size.x / double(kTwEditorWidth);
    POINT centre{LONG((kTwProbeX + kTwProbeW / 2) * scale), LONG((kTwProbeY + kTwProbeH / 2) * scale)};
    ClientToScreen(editor, &centre);
    SetCursorPos(centre.x, centre.y);

    // Each click is sent while the application thread sleeps without a time limit (or is still in the step
    // that ended such a sleep), so its present shows that the input woke it; how long that took is a
    // figure, not a check.
    constexpr int kClicks = 50;
    std::vector<double> latencies;
    for (int i = 0; i < kClicks; ++i) {
        ASSERT_TRUE(pumpUntil([] { return gTwLog.nextWait.load() == kNoWait; }, std::chrono::minutes(1)))
            << "the loop never went back to sleep before click " << i;
        INPUT inputs[2] = {};
        inputs[0].type = inputs[1].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        const auto sent = TwClock::now();
        SendInput(2, inputs, sizeof(INPUT));
        ASSERT_TRUE(pumpUntil([&] { return gTwLog.presentedClicks.load() > i; }, std::chrono::minutes(1)))
            << "click " << i << " was never presented";
        {
            std::lock_guard<std::mutex> guard(gTwLog.mutex);
            latencies.push_back(twMilliseconds(gTwLog.presentedAt[size_t(i)] - sent));
        }
    }
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[kClicks / 2];
    const double p95 = sorted[size_t(std::ceil(0.95 * kClicks)) - 1];
    const auto over = std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 100.0; });
    std::printf("[ figures  ] click to present over %d clicks: median %.1f ms, p95 %.1f ms, max %.1f ms, %d "
                "over 100 ms\n",
                kClicks, median, p95, sorted.back(), int(over));
    RecordProperty("click_median_ms", std::to_string(median));
    RecordProperty("click_p95_ms", std::to_string(p95));

    // Idle: once the last frames are out, no step for 2 s, and next to no processor time. A loaded machine
    // can deliver the last click's frames late, so the quiet period starts after 500 ms without a step.
    for (int settle = 0; settle < 20; ++settle) {
        const int steps = gTwLog.steps.load();
        pumpUntil([] { return false; }, std::chrono::milliseconds(500));
        if (gTwLog.steps.load() == steps) break;
    }
    HANDLE thread;
    {
        std::lock_guard<std::mutex> guard(gTwLog.mutex);
        thread = gTwLog.thread;
    }
    // A window of another process mapping over ours is a real reason to step, so the figure is the quietest
    // of three windows: a loop that wakes on its own steps in every one of them.
    int idleSteps = 0;
    double idleCpu = 0.0, cpuBefore = 0.0;
    for (int window = 0; window < 3; ++window) {
        const int stepsBefore = gTwLog.steps.load();
        const double cpuAtStart = twThreadCpuMilliseconds(thread);
        pumpUntil([] { return false; }, std::chrono::seconds(2));
        const int steps = gTwLog.steps.load() - stepsBefore;
        const double cpu = twThreadCpuMilliseconds(thread) - cpuAtStart;
        if (window == 0 || steps < idleSteps) {
            idleSteps = steps;
            idleCpu = cpu;
            cpuBefore = cpuAtStart;
        }
        if (idleSteps == 0) break;
    }
    std::printf("[ figures  ] idle 2 s: %d steps, %.2f ms of application-thread CPU (%.1f ms before)\n",
                idleSteps, idleCpu, cpuBefore);
    EXPECT_EQ(idleSteps, 0);
    EXPECT_GT(cpuBefore, 0.0) << "no thread times: the idle figure would mean nothing";
    EXPECT_LT(idleCpu, 10.0);

    // A pool job's completion wakes the sleeping application thread. Its wait has no time limit, so the job
    // runs only because the post woke it; the time it took is a figure, not a check.
    EXPECT_EQ(gTwLog.nextWait.load(), kNoWait) << "the idle loop sleeps until woken";
    const int stepsBeforeJob = gTwLog.steps.load();
    std::atomic<int64_t> ranAfterNs{-1};
    const auto submitted = TwClock::now();
    asyncPool()->enqueue([&ranAfterNs, submitted] {
        async::ThreadQueue::postFromAnyThread([&ranAfterNs, submitted] {
            ranAfterNs.store(
                std::chrono::duration_cast<std::chrono::nanoseconds>(TwClock::now() - submitted).count());
        });
    });
    // The job runs inside a step of the woken loop, which counts the step once it returns.
    ASSERT_TRUE(pumpUntil([&] { return ranAfterNs.load() >= 0 && gTwLog.steps.load() > stepsBeforeJob; },
                          std::chrono::minutes(1)));
    const double wakeMs = double(ranAfterNs.load()) / 1e6;
    std::printf("[ figures  ] pool job to the application thread after idling: %.2f ms\n", wakeMs);
}

} // namespace
} // namespace qz::detached
