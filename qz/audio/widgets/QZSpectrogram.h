// qz::QZSpectrogram: the audio tap's recent spectrum history as a scrolling image, time along one axis,
// frequency along the other, level as colour. Its processor's worker writes one line per hop into a
// 2000 × 2000 history image the widget owns; each frame the widget uploads the new lines into a texture and
// runs one GPU program that decodes, ranges, tilts and colours the visible window into a render target,
// which its paint draws. Application thread only, except the history lines the worker writes.
#pragma once

#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/ScrollSmoother.h"
#include "qz/audio/analysis/SpectrogramProcessor.h"
#include "qz/audio/widgets/IAudioVisualizer.h"
#include "qz/core/QZWidget.h"
#include "qz/graphics/render/RendererI.h"

#include <cstdint>
#include <memory>

namespace qz {

// The post program's uniform record.
struct SpectrogramUniforms {
    float v0 = 0.0f;      // window start, a fraction of the image height
    float winFrac = 1.0f; // window height, a fraction of the image height
    float vmin = 0.0f;    // dB at the palette's start
    float vrange = 0.0f;  // dB across the palette
    float tilt = 0.0f;    // dB added at the top of the frequency axis
    float encFloor = 0.0f;
    float encRange = 0.0f;
    float stereo = 0.0f;
    float direction = 0.0f;
    float pad0 = 0.0f, pad1 = 0.0f, pad2 = 0.0f;
};
static_assert(sizeof(SpectrogramUniforms) == 48);

class QZSpectrogram : public QZWidget, public IAudioVisualizer {
    QZOBJECT(QZSpectrogram, QZWidget)
    QZOBJECT_INTERFACE(IAudioVisualizer)

public:
    static constexpr int32_t kImageSize = 2000;
    static constexpr int32_t kFFTSize = 1024;
    static constexpr double kLowestHz = 100.0;
    // Seconds per line when columnInterval is not above 0.
    static constexpr double kDefaultInterval = (1.0 / 120.0) / (0.5 * 0.5 * 0.5 * 69.0 + 1.0);
    static constexpr float kEncodingFloorDb = -180.0f;
    static constexpr float kEncodingRangeDb = 192.0f;
    static constexpr uint16_t kNoHandle = 0xFFFF;

    // The post program as the widget creates it: text, entries, textures, uniform size, blending and target
    // kind, with the program tag the CPU reference renderer runs in place of the text.
    static CustomShaderDesc postProgramDesc();

    QZSpectrogram();
    ~QZSpectrogram() override;

    void setAudioSource(VisualizerAudioSource* source) override;
    // Feeds the processor, takes its settings, uploads the new lines, renders and asks for the next frame.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    // The rendered image, then the keyboard strip.
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;

    // The hop and the window for a source rate (0 or less: 44100): at most three quarters of the FFT size
    // overlap, so the view always spans kImageSize lines of the wanted interval.
    void reconfigure(double rate);
    // Runs the post program into the target of the padding rect's size.
    void renderImage();
    // The fractional line position the window ends at, predicted from the frame time and smoothed.
    double scrollPosition(double frameDelta);
    // Another colour map (an index outside the maps gives map 0); rebuilds the palette texture.
    void setColorMap(int32_t index);
    // The uniforms for a line position (the window's newest edge).
    SpectrogramUniforms uniformsAt(double position) const;

    // Settings.
    double rangeMinDb = -120.0;
    double rangeDb = 90.0;
    double tiltDbPerOctave = 0.0;
    bool scrollContinuous = true;
    bool stereoDisplay = false;
    bool rawPosition = false;
    bool showKeyboard = false;
    int32_t scrollDirection = 0; // 0 newest right, 1 newest left, 2 newest top, 3 newest bottom
    bool smoothScroll = true;
    double columnInterval = 0.0;
    int32_t colorMap = 0; // read at construction

    // State.
    SpectrogramProcessor processor;
    AudioFeed feed;
    std::unique_ptr<uint8_t[]> historyImage; // written by the processor's worker
    int32_t width = kImageSize, height = kImageSize;
    uint16_t historyTexture = kNoHandle;
    uint16_t paletteTexture = kNoHandle;
    uint16_t postTarget = kNoHandle;
    int32_t targetWidth = 0, targetHeight = 0;
    uint16_t postProgram = kNoHandle;
    double octaveSpan = 0.0;
    double columnPeriod = 0.0;
    double visibleFraction = 1.0;
    int64_t newestColumn = 0;
    double predictedPosition = 0.0;
    double lastFrameTime = 0.0;
    int64_t columnBase = 0;
    int32_t resetFrames = 2;
    ScrollSmoother errorSmoother, positionSmoother;

private:
    void uploadLines(int64_t uploaded, int64_t written);
    void paintKeyboard(DrawList& list, const jx::RectT<int>& r);
};

} // namespace qz
