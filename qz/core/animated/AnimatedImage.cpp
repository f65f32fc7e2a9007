// qz::AnimatedImage: loading, frame scheduling and texture uploads.
#include "qz/core/animated/AnimatedImage.h"

#include "qz/core/QZWidget.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/image/TextureGeneration.h"
#include "qz/graphics/render/Graphics.h"

namespace qz {

namespace {

constexpr uint32_t kFrameTextureFlags = 0x56;

} // namespace

AnimatedImage::~AnimatedImage() {
    stop();
    if (isTextureHandleValid(texture_)) releaseTexture(texture_);
}

// Deleting the queued messages keeps an old frame message from firing after a restart and doubling
// the pace. The early return is enough when not running, since frames are scheduled only while
// running.
void AnimatedImage::stop() {
    if (!running_) return;
    running_ = false;
    deleteAllMessages();
}

bool AnimatedImage::load(std::string_view path) {
    stop();
    ByteBuffer file;
    // A file that cannot be read leaves the animation stopped but keeps the earlier frames and
    // texture; a failed decode in loadFromMemory leaves the image empty.
    if (!file.appendFile(path)) return false;
    return loadFromMemory(file.data(), file.size());
}

bool AnimatedImage::loadFromMemory(const uint8_t* data, int64_t length) {
    stop();
    // The old content goes before decoding, so on failure the frame count stays 0 and start does
    // nothing.
    if (isTextureHandleValid(texture_)) releaseTexture(texture_);
    texture_ = 0xFFFF;
    frames_.reset();
    delays_.clear();
    width_ = height_ = frameCount_ = currentFrame_ = 0;

    AnimatedFrames decoded;
    // The size limit matters because createFrameTexture narrows both dimensions to 16 bits.
    if (decodeAnimatedImage(data, length, decoded, 0) != kImageDecoded || decoded.frameCount < 2 ||
        decoded.width > 0xFFFF || decoded.height > 0xFFFF)
        return false;
    frames_ = std::move(decoded.pixels);
    delays_ = std::move(decoded.delays);
    width_ = decoded.width;
    height_ = decoded.height;
    frameCount_ = decoded.frameCount;
    if (width_ > 0 && height_ > 0 && frames_.size() > 0)
        createFrameTexture(); // a refused texture does not fail the load
    return true;
}

void AnimatedImage::createFrameTexture() {
    // Four bytes per pixel: a 100 x 50 frame takes 20,000 bytes, so frame 3 starts at byte 60,000.
    // Widening to size_t first keeps large products from overflowing 32 bits.
    const size_t frameBytes = size_t(width_) * height_ * 4;
    texture_ = createTexture(uint16_t(width_), uint16_t(height_),
                             frames_.data() + size_t(currentFrame_) * frameBytes, 1, kFrameTextureFlags);
    textureGeneration_ = currentTextureGeneration();
}

void AnimatedImage::start(QZWidget* target) {
    if (running_ || frameCount_ < 2) return;
    target_ = target;
    running_ = true;
    scheduleNextFrame();
}

void AnimatedImage::scheduleNextFrame() {
    if (!running_ || frameCount_ <= 1) return;
    const int32_t delay = delays_[size_t(currentFrame_)];
    // Delays are milliseconds and the message takes seconds: 40 becomes 0.04. A delay of zero or
    // less counts as 100, which keeps such frames from being posted back to back.
    postMessageDelayed(kFrameMessage, nullptr, (delay < 1 ? 100 : delay) * 0.001);
}

void AnimatedImage::onMessageReceived(Message& message) {
    if (message.id != kFrameMessage || !running_) return;
    // Wraps to the start: three frames run 0, 1, 2, 0. It advances before the upload, so the
    // texture receives the new frame.
    currentFrame_ = (currentFrame_ + 1) % frameCount_;
    // Without a valid texture both branches are skipped, yet frames keep advancing and repaints
    // are still requested.
    if (isTextureHandleValid(texture_) && textureGeneration_ != currentTextureGeneration()) {
        // The device was lost with the texture: make it again, already showing the new frame.
        releaseTexture(texture_);
        createFrameTexture();
    } else if (isTextureHandleValid(texture_)) {
        const size_t frameBytes = size_t(width_) * height_ * 4;
        updateTexture(texture_, 0, 0, width_, height_, frames_.data() + size_t(currentFrame_) * frameBytes);
    }
    if (target_) target_->invalidatePaint();
    // The next message is posted only after this one is handled, so one frame message is pending
    // at a time.
    scheduleNextFrame();
}

} // namespace qz
