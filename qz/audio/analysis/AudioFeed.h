// qz::AudioFeed: the per-frame pull of a visualizer widget: the frames its audio source wrote since the
// previous frame, at most the newest 8192, handed to the widget's listener in blocks of at most 1024.
#pragma once

#include <cstdint>

namespace qz {

class AudioListener;
class VisualizerAudioSource;

// Application thread only. While it has a source the feed holds one reader registration on it.
class AudioFeed {
public:
    static constexpr uint32_t kBlockFrames = 1024;
    static constexpr uint64_t kMaxFramesPerPull = 8192;
    // Given to the listeners for a source rate that is not finite or not above 0.
    static constexpr double kFallbackRate = 44100.0;

    enum class PullResult : uint8_t {
        NoSource,
        Primed,    // the listener heard of the rate; nothing delivered
        Delivered, // zero or more blocks delivered
    };

    AudioFeed() = default;
    ~AudioFeed() { detach(); }
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    // The rule of IAudioVisualizer::setAudioSource: the same source changes nothing; otherwise the old one
    // loses its reader first, the new one (when not null) gains one and the feed is unprimed.
    void setSource(VisualizerAudioSource* source);
    // Drops the source's reader registration and the source.
    void detach();

    // Once per frame. Primes on the first pull after a source change and on every rate change (a NaN rate
    // re-primes every frame); otherwise delivers what was written since, oldest first. Never allocates.
    PullResult pull(AudioListener& listener);

    VisualizerAudioSource* source() const { return source_; }
    uint64_t readPosition() const { return readPosition_; }
    bool primed() const { return primed_; }

    // The rate the listeners hear for a source rate.
    static double listenerRate(double sourceRate);

private:
    VisualizerAudioSource* source_ = nullptr;
    uint64_t readPosition_ = 0;
    double lastSampleRate_ = 0.0;
    bool primed_ = false;
    float buffer0_[kBlockFrames] = {};
    float buffer1_[kBlockFrames] = {};
};

} // namespace qz
