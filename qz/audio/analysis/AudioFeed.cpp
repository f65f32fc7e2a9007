// The visualizers' per-frame pull from their audio source.
#include "qz/audio/analysis/AudioFeed.h"

#include "qz/audio/analysis/AudioListener.h"
#include "qz/audio/analysis/VisualizerAudioSource.h"

#include <algorithm>
#include <cmath>

namespace qz {

void AudioFeed::setSource(VisualizerAudioSource* source) {
    if (source == source_) return;
    if (source_ != nullptr) source_->removeReader();
    source_ = source;
    primed_ = false;
    if (source_ != nullptr) source_->addReader();
}

void AudioFeed::detach() {
    if (source_ == nullptr) return;
    source_->removeReader();
    source_ = nullptr;
    primed_ = false;
}

double AudioFeed::listenerRate(double sourceRate) {
    return std::isfinite(sourceRate) && sourceRate > 0.0 ? sourceRate : kFallbackRate;
}

AudioFeed::PullResult AudioFeed::pull(AudioListener& listener) {
    if (source_ == nullptr) return PullResult::NoSource;
    const double rate = source_->sampleRate();
    // NaN compares unequal to everything, itself included, so it re-primes.
    if (!primed_ || !(rate == lastSampleRate_)) {
        lastSampleRate_ = rate;
        primed_ = true;
        readPosition_ = source_->writePosition();
        listener.setSampleRate(listenerRate(rate));
        return PullResult::Primed;
    }
    const uint64_t w = source_->writePosition();
    // Unsigned: a write position that went back (a restarted stream) looks like a huge backlog and
    // restarts the reading 8192 frames before it.
    if (w - readPosition_ > kMaxFramesPerPull) readPosition_ = w - kMaxFramesPerPull;
    while (readPosition_ != w) {
        const uint32_t n = uint32_t(std::min<uint64_t>(w - readPosition_, kBlockFrames));
        source_->read(0, buffer0_, readPosition_, n);
        source_->read(1, buffer1_, readPosition_, n);
        readPosition_ += n;
        AudioBlock block;
        block.channel0 = buffer0_;
        block.channel1 = buffer1_;
        block.channelCount = 2;
        block.frameCount = n;
        block.flag = true;
        listener.process(block);
    }
    return PullResult::Delivered;
}

} // namespace qz
