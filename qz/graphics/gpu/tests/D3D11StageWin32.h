// A started toolkit drawing through a real Direct3D 11 renderer (hardware or forced WARP), with one UI
// context whose viewport shows a retained list, and the CPU reference renderer to compare its pixels
// with. Windows only.
#pragma once

#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/graphics/gpu/win32/D3D11Device.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/reference/ReferenceScene.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qz::testing {

using SceneFn = std::function<void(DrawList&, reference::SceneAssets&)>;

// The reference renderer's picture of `scene` over opaque white.
inline std::vector<uint8_t> referencePixels(const SceneFn& scene, uint16_t width, uint16_t height) {
    // The thread's render context is put back once the stage, scoped to the block below, is gone,
    // so a test that is drawing with a toolkit's context finds it current again.
    void* previous = threadRenderContext();
    std::vector<uint8_t> pixels;
    {
        reference::ReferenceStage stage;
        // The reference context gets its own assets. A scene takes its assets as an argument for
        // this reason: the same function records against either renderer's context.
        reference::SceneAssets assets;
        reference::makeSceneAssets(stage.context(), assets);
        const uint16_t list = stage.createList();
        {
            // The draw list object ends before the list is rendered.
            DrawList d(list);
            scene(d, assets);
        }
        pixels = stage.render(list, width, height);
    }
    setThreadRenderContext(previous);
    return pixels;
}

// firstX and firstY stay -1 when no pixel is over the tolerance.
struct PixelDiff {
    uint32_t worst = 0; // largest channel difference
    uint32_t over = 0;  // pixels with a channel more than the tolerance off
    int32_t firstX = -1, firstY = -1;
};

// Both pictures hold four bytes a pixel, row after row without padding, and at least width *
// height pixels. A pixel whose channels differ by 0, 2, 5 and 1 counts once, with 5, so at
// tolerance 3 it is over and at tolerance 5 it is not.
inline PixelDiff comparePixels(const std::vector<uint8_t>& a, const uint8_t* b, uint32_t width,
                               uint32_t height, uint32_t tolerance) {
    PixelDiff diff;
    for (uint32_t i = 0; i < width * height; ++i) {
        uint32_t pixelWorst = 0;
        for (int c = 0; c < 4; ++c)
            pixelWorst =
                std::max<uint32_t>(pixelWorst, uint32_t(std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]))));
        diff.worst = std::max(diff.worst, pixelWorst);
        // The count goes up only for a pixel over the tolerance, and its old value 0 marks the
        // first one. Pixel 21 of an 8 wide picture is x 5, y 2.
        if (pixelWorst > tolerance && diff.over++ == 0) {
            diff.firstX = int32_t(i % width);
            diff.firstY = int32_t(i / width);
        }
    }
    return diff;
}

// A plain window on the test display.
class TestWindow {
public:
    TestWindow(int32_t width, int32_t height, DWORD style = WS_OVERLAPPEDWINDOW) {
        static const wchar_t* kClass = L"QzRendererTestWindow";
        // A window class can be registered under a name once per module, so later windows of the
        // process reuse it.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = kClass;
            RegisterClassW(&wc);
            registered = true;
        }
        // width and height are the client area. AdjustWindowRect grows the rectangle outwards by
        // the frame, which can make left and top negative, so the outer size is taken as
        // differences.
        RECT r = {0, 0, width, height};
        AdjustWindowRect(&r, style, FALSE);
        hwnd = CreateWindowW(kClass, L"renderer test", style, 0, 0, r.right - r.left, r.bottom - r.top,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Shown without taking the focus from the window that has it.
        if (hwnd) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    }
    ~TestWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
    HWND hwnd = nullptr;
};

// Parameter: force WARP.
class D3D11Stage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        renderer = std::make_unique<RendererDX11>();
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs,
        // with toolkit still null.
        ASSERT_TRUE(renderer->createDevice(GetParam()));
        // The renderer was built without a device argument and so makes the Direct3D one itself,
        // which is what allows this cast.
        device = static_cast<gpu::D3D11Device*>(renderer->device());
        config = pmw::ContextConfig::toolkitDefaults();
        config.layerSurface = RenderTargetPool::acquireLayer;
        // The layer callback gets the pool as its user pointer, so the pool has to outlive the
        // toolkit's context; as a member of the fixture it does.
        config.layerSurfaceUser = &pool;
        ToolkitStartOptions options;
        options.graphicsConfig = &config;
        toolkit = toolkitContext();
        toolkit->start(&backend, renderer.get(), options);
        renderer->setLayerPool(&pool);
        ui = toolkit->createUIContext(0);
        ASSERT_NE(ui, nullptr);
        ui->start();
        makeUIContextCurrent(ui);
        reference::makeSceneAssets(*toolkit->graphics, assets);
    }
    void TearDown() override {
        if (!toolkit) return;
        // Layers and swap chains go back while the renderer and the toolkit still exist, then the
        // UI context stops before it is destroyed, and the renderer goes last because the toolkit
        // was started with a plain pointer to it.
        pool.releaseAll();
        for (Viewport* v : viewports)
            renderer->releaseSwapChain(v);
        if (ui) {
            ui->stop();
            toolkit->destroyUIContext(ui);
        }
        toolkit->shutdown();
        renderer.reset();
    }

    // A viewport of the UI context showing a fresh retained list with `scene` recorded.
    Viewport* viewportWith(const SceneFn& scene, int32_t width, int32_t height,
                           uint32_t clearColour = 0xFFFFFFFFu) {
        Viewport* v = ui->viewports.allocateViewport(width, height);
        if (!v) return nullptr;
        v->context = ui;
        v->clearColour = clearColour;
        v->paintList = ui->retainedLists.allocate(0);
        record(v, scene);
        viewports.push_back(v);
        return v;
    }
    void record(Viewport* v, const SceneFn& scene) {
        RetainedListEntry* entry = ui->retainedLists.entry(v->paintList);
        // Cleared first, so recording into a viewport again replaces its picture instead of
        // drawing over it.
        entry->list.clear();
        scene(entry->list, assets);
    }
    // readViewport's pixels, empty when it failed.
    std::vector<uint8_t> read(Viewport* v) {
        BitmapData bitmap;
        if (!renderer->readViewport(v, &bitmap)) return {};
        // Ends the frame here because the viewport is read without being presented; layers no
        // longer in use can then be collected from the pool.
        renderer->endFrame();
        pool.collectUnused();
        return std::vector<uint8_t>(bitmap.pixels, bitmap.pixels + bitmap.byteSize());
    }
    // Renders `scene` both ways and expects every channel within `tolerance`.
    void expectMatchesReference(const SceneFn& scene, uint16_t width, uint16_t height,
                                uint32_t tolerance = 3) {
        Viewport* v = viewportWith(scene, width, height);
        ASSERT_NE(v, nullptr);
        const std::vector<uint8_t> gpuPixels = read(v);
        // A failed read gives an empty vector. Stopping here keeps the comparison from indexing
        // past its end.
        ASSERT_EQ(gpuPixels.size(), size_t(width) * height * 4);
        const std::vector<uint8_t> expected = referencePixels(scene, width, height);
        const PixelDiff diff = comparePixels(expected, gpuPixels.data(), width, height, tolerance);
        EXPECT_EQ(diff.over, 0u) << "worst " << diff.worst << ", first at " << diff.firstX << ","
                                 << diff.firstY;
    }

    std::unique_ptr<RendererDX11> renderer;
    gpu::D3D11Device* device = nullptr;
    pmw::ContextConfig config;
    RenderTargetPool pool;
    HeadlessBackend backend;
    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
    reference::SceneAssets assets;
    std::vector<Viewport*> viewports;
};

} // namespace qz::testing
