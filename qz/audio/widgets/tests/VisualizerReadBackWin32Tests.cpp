// The three visualizers painted whole by the Direct3D 11 renderer (hardware and WARP) and read back,
// against the CPU reference renderer: every pixel within 3/255. The oscilloscope's phosphor trace and the
// spectrogram render into targets of the renderer they run on, so each runs twice on the same audio, once
// on each renderer; the spectrum analyzer draws plain commands, so its one painted state is drawn by both.
// Each run also notes its mean frame time (layout, paint and a read-back that waits for the GPU) in the
// test's properties.
#include "qz/audio/analysis/tests/AnalyzerWorkerWait.h"
#include "qz/audio/widgets/QZOscilloscope.h"
#include "qz/audio/widgets/QZSpectrogram.h"
#include "qz/audio/widgets/QZSpectrumAnalyzer.h"
#include "qz/audio/widgets/tests/ChirpSource.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/gpu/tests/D3D11StageWin32.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <thread>

namespace qz::testing {
namespace {

// Two channels: a sine and a faster, quieter one, or (chirp) the spectrogram tests' chirp.
class ReadBackSource : public ChirpSource {
public:
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override {
        if (chirp) return ChirpSource::read(channel, destination, position, count);
        for (uint32_t j = 0; j < count; ++j)
            destination[j] =
                float((channel ? 0.4 : 0.7) * std::sin(double(position + j) * (channel ? 0.013 : 0.005)));
    }
    bool chirp = false;
};

// Which renderer a session draws with.
enum class ReadBackDevice { Reference, Hardware, Warp };

// One started toolkit drawing through its own renderer, with a UI context, a parentless root and a viewport
// that shows the root's paint. The renderer outlives the toolkit's shutdown, as in the other fixtures.
class ReadBackSession {
public:
    ReadBackSession(ReadBackDevice device, int32_t width, int32_t height) : width_(width), height_(height) {
        config_ = pmw::ContextConfig::toolkitDefaults();
        ToolkitStartOptions options;
        RendererI* renderer = nullptr;
        if (device == ReadBackDevice::Reference) {
            cpu_ = std::make_unique<reference::ReferenceRenderer>();
            renderer = cpu_.get();
        } else {
            direct3d_ = std::make_unique<RendererDX11>();
            if (!direct3d_->createDevice(device == ReadBackDevice::Warp)) return;
            config_.layerSurface = RenderTargetPool::acquireLayer;
            config_.layerSurfaceUser = &pool_;
            options.graphicsConfig = &config_;
            renderer = direct3d_.get();
        }
        toolkit = toolkitContext();
        toolkit->start(&backend_, renderer, options);
        started_ = true;
        if (direct3d_) direct3d_->setLayerPool(&pool_);
        if (cpu_) attachToToolkit(*cpu_);
        ui = toolkit->createUIContext(0);
        if (!ui) return;
        ui->start();
        makeUIContextCurrent(ui);
        ui->frameDelta = 1.0 / 60.0;
        root = std::make_unique<QZWidget>();
        root->styleKey.context = ui->styleContext;
        ui->styleContext->addRef();
        root->rect = {0, 0, width, height};
        viewport_ = ui->viewports.allocateViewport(width, height);
        if (!viewport_) return;
        viewport_->context = ui;
        viewport_->clearColour = 0xFFFFFFFFu;
        viewport_->paintList = ui->retainedLists.allocate(0);
    }
    ~ReadBackSession() {
        root.reset();
        pool_.releaseAll();
        if (direct3d_ && viewport_) direct3d_->releaseSwapChain(viewport_);
        if (ui) {
            ui->stop();
            toolkit->destroyUIContext(ui);
        }
        if (started_) toolkit->shutdown();
    }
    bool ready() const { return ui && viewport_; }
    void addSheet(std::string_view text) {
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(text, *sheet, ui->styleContext);
        ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    }
    // A child of the root over the whole viewport, styled, then placed and laid out (so what reads CSS
    // when its rect changes sees the sheet).
    template <typename T>
    T* add() {
        auto* w = new T;
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        root->resolveStyle(nullptr, {}, 0, 0, 0, 0);
        w->setRect({0, 0, width_, height_});
        root->layoutNow();
        return w;
    }
    // The root's paint as the viewport shows it (no retained lists, so another context can draw it too).
    void paint(DrawList& list) const {
        PaintProps props;
        props.noRetainedLists = 1;
        root->paint(&list, props, {0, 0, width_, height_}, nullptr);
    }
    // Lays out, paints and reads the viewport back; empty when the read failed. Frames after the first two
    // (which create targets and compile programs) count towards the mean frame time.
    std::vector<uint8_t> frame() {
        const auto start = std::chrono::steady_clock::now();
        root->layoutNow();
        RetainedListEntry* entry = ui->retainedLists.entry(viewport_->paintList);
        entry->list.clear();
        paint(entry->list);
        RendererI& renderer = direct3d_ ? static_cast<RendererI&>(*direct3d_) : *cpu_;
        BitmapData bitmap;
        std::vector<uint8_t> pixels;
        if (renderer.readViewport(viewport_, &bitmap))
            pixels.assign(bitmap.pixels, bitmap.pixels + bitmap.byteSize());
        renderer.endFrame();
        pool_.collectUnused();
        if (++frames > 2) {
            frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++timedFrames;
        }
        return pixels;
    }
    double meanFrameMs() const { return timedFrames ? 1000.0 * frameSeconds / timedFrames : 0.0; }

    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
    std::unique_ptr<QZWidget> root;

private:
    // Declared first: gone after the destructor's shutdown.
    std::unique_ptr<reference::ReferenceRenderer> cpu_;
    std::unique_ptr<RendererDX11> direct3d_;
    int32_t width_ = 0, height_ = 0;
    pmw::ContextConfig config_;
    RenderTargetPool pool_;
    HeadlessBackend backend_;
    Viewport* viewport_ = nullptr;
    bool started_ = false;
    int frames = 0, timedFrames = 0;
    double frameSeconds = 0.0;
};

// Distinct colours of a picture, so that a blank or flat read-back cannot pass as a match.
size_t readBackColours(const std::vector<uint8_t>& pixels) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        colours.insert(uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16);
    return colours.size();
}

// What a run left: the last frame and the mean frame time.
struct ReadBackRun {
    std::vector<uint8_t> pixels;
    double frameMs = 0.0;
    bool phosphorShown = false;
};

constexpr int32_t kScopeWidth = 240, kScopeHeight = 120;

// Twelve frames of 735 samples (1/60 s) of the two sines, both channels overlaid.
ReadBackRun runOscilloscope(ReadBackDevice device) {
    ReadBackRun out;
    ReadBackSource source;
    ReadBackSession session(device, kScopeWidth, kScopeHeight);
    EXPECT_TRUE(session.ready());
    if (!session.ready()) return out;
    auto* scope = session.add<QZOscilloscope>();
    scope->phosphor.channelMode = PlotLayerPhosphor::kOverlaid;
    scope->setAudioSource(&source);
    for (int i = 0; i < 12; ++i) {
        source.written += 735;
        out.pixels = session.frame();
    }
    out.phosphorShown = !scope->root.drawWaveform;
    out.frameMs = session.meanFrameMs();
    scope->setAudioSource(nullptr);
    return out;
}

constexpr int32_t kSpectrogramWidth = 240, kSpectrogramHeight = 160;

// A second and a half of the chirp, four hops a frame, each frame waiting until the worker has analysed
// every complete window, so the picture does not depend on the worker's timing.
ReadBackRun runSpectrogram(ReadBackDevice device) {
    ReadBackRun out;
    ReadBackSource source;
    source.chirp = true;
    ReadBackSession session(device, kSpectrogramWidth, kSpectrogramHeight);
    EXPECT_TRUE(session.ready());
    if (!session.ready()) return out;
    auto* spectrogram = session.add<QZSpectrogram>();
    spectrogram->rawPosition = true;
    spectrogram->smoothScroll = false;
    spectrogram->stereoDisplay = true;
    spectrogram->setAudioSource(&source);
    session.root->layoutNow(); // primes
    const int64_t hop = 256;
    int64_t lines = 0, lastStart = -1;
    while (source.written < 66150) {
        source.written = std::min<uint64_t>(source.written + 4 * uint64_t(hop), 66150);
        session.root->layoutNow();
        while (lastStart + hop < int64_t(source.written) - QZSpectrogram::kFFTSize)
            lastStart += hop, ++lines;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (spectrogram->processor.image.linesWritten.load() < lines &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(spectrogram->processor.image.linesWritten.load(), lines) << "at " << source.written;
        out.pixels = session.frame();
    }
    session.root->layoutNow(); // uploads the last lines
    out.pixels = session.frame();
    out.frameMs = session.meanFrameMs();
    spectrogram->setAudioSource(nullptr);
    return out;
}

void expectSamePictures(const ReadBackRun& gpu, const ReadBackRun& cpu, int32_t width, int32_t height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    ASSERT_EQ(cpu.pixels.size(), bytes) << "the reference read-back";
    ASSERT_EQ(gpu.pixels.size(), bytes) << "the Direct3D read-back";
    EXPECT_GT(readBackColours(cpu.pixels), 50u) << "a picture with detail to compare";
    const PixelDiff diff = comparePixels(cpu.pixels, gpu.pixels.data(), uint32_t(width), uint32_t(height), 3);
    EXPECT_EQ(diff.over, 0u) << "worst " << diff.worst << ", first at " << diff.firstX << "," << diff.firstY;
}

void noteFrameTime(const char* key, double ms) {
    ::testing::Test::RecordProperty(key, std::to_string(ms));
    std::printf("%s %.3f ms\n", key, ms);
}

class VisualizerReadBack : public ::testing::TestWithParam<bool> {
protected:
    ReadBackDevice device() const { return GetParam() ? ReadBackDevice::Warp : ReadBackDevice::Hardware; }
    const char* deviceName() const { return GetParam() ? "warp" : "hardware"; }
};

TEST_P(VisualizerReadBack, OscilloscopeWithPhosphorTrace) {
    const ReadBackRun expected = runOscilloscope(ReadBackDevice::Reference);
    EXPECT_TRUE(expected.phosphorShown) << "the reference renderer draws the phosphor image";
    const ReadBackRun got = runOscilloscope(device());
    EXPECT_TRUE(got.phosphorShown) << "Direct3D draws the phosphor image, not the CPU waveform";
    expectSamePictures(got, expected, kScopeWidth, kScopeHeight);
    noteFrameTime((std::string("oscilloscope_frame_ms_") + deviceName()).c_str(), got.frameMs);
}

TEST_P(VisualizerReadBack, SpectrogramOfAChirp) {
    const ReadBackRun expected = runSpectrogram(ReadBackDevice::Reference);
    const ReadBackRun got = runSpectrogram(device());
    expectSamePictures(got, expected, kSpectrogramWidth, kSpectrogramHeight);
    noteFrameTime((std::string("spectrogram_frame_ms_") + deviceName()).c_str(), got.frameMs);
}

// The chirp's spectrum with the grid and the piano strip: frames until the plot shows a spectrum, then, with
// no more audio, the same painted state drawn by Direct3D and by the reference renderer.
TEST_P(VisualizerReadBack, SpectrumAnalyzerWithGridAndKeyboard) {
    constexpr int32_t width = 400, height = 200;
    ReadBackSession session(device(), width, height);
    ASSERT_TRUE(session.ready());
    // A dark ground, where the grid's white lines show.
    session.addSheet(".readback { background-color: #202428; }");
    session.root->setCssClass(jx::ImmutableString("readback"));
    auto* analyzer = session.add<QZSpectrumAnalyzer>();
    analyzer->keyboard.setEnabled(true);
    WaveformStyle& curve = analyzer->root.leftStyle;
    curve.topFillColor = curve.upperLineColor = 0xFFF0A040u;
    curve.bottomFillColor = curve.lowerLineColor = 0x40F0A040u;
    ReadBackSource source;
    source.chirp = true;
    analyzer->setAudioSource(&source);
    // Each frame feeds the worker, which then catches up before the next frame takes its spectrum: the
    // frames needed depend on the audio, not on the machine's speed.
    std::vector<uint8_t> got;
    for (int frames = 0; frames < 600 && analyzer->root.data.frameCount == 0; ++frames) {
        source.written += 735;
        got = session.frame();
        ASSERT_TRUE(awaitWorkerCaughtUp(analyzer->processor)) << "the analyzer's worker stalled";
    }
    ASSERT_GT(analyzer->root.data.frameCount, 0u) << "a spectrum reached the plot";
    const double frameMs = session.meanFrameMs();
    // No more audio: once the worker has looked at all of it, the last spectrum stays.
    ASSERT_TRUE(awaitWorkerCaughtUp(analyzer->processor));
    session.frame();
    got = session.frame();
    const std::vector<uint8_t> expected =
        referencePixels([&](DrawList& d, reference::SceneAssets&) { session.paint(d); }, width, height);
    expectSamePictures({got, 0.0, false}, {expected, 0.0, false}, width, height);
    analyzer->setAudioSource(nullptr);
    noteFrameTime((std::string("spectrum_analyzer_frame_ms_") + deviceName()).c_str(), frameMs);
}

INSTANTIATE_TEST_SUITE_P(HardwareAndWarp, VisualizerReadBack, ::testing::Values(false, true));

} // namespace
} // namespace qz::testing
