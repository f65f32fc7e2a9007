// qz::AnimatedImage plays a multi-frame GIF for a widget: all frames are decoded into memory once, one
// texture of the frame size shows the current frame, and a delayed message per frame delay copies the
// next frame into it and asks the widget to repaint. Application thread only; the image posts to the
// message queue of the UI context current when it was made.
#pragma once

#include "qz/base/ByteBuffer.h"
#include "qz/core/MessageHandler.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class QZWidget;

class AnimatedImage : public MessageHandler {
public:
    // The identifier of the frame message (it carries no data).
    static constexpr uint32_t kFrameMessage = 0x261c1ceb;

    AnimatedImage() = default;
    // Stops the animation (no frame message is left behind) and releases the texture.
    ~AnimatedImage() override;

    // Stops a running animation and loads the file through the virtual file system; false for a file
    // that cannot be read or is not an animated GIF of at least two frames.
    bool load(std::string_view path);
    // The same from bytes in memory.
    bool loadFromMemory(const uint8_t* data, int64_t length);
    // Starts playing with `target` as the widget to repaint (not owned; it must outlive the animation).
    // Nothing happens when already running or with fewer than two frames.
    void start(QZWidget* target);

    void onMessageReceived(Message& message) override;

    uint16_t texture() const { return texture_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t frameCount() const { return frameCount_; }
    int32_t currentFrame() const { return currentFrame_; }
    bool isRunning() const { return running_; }

private:
    void stop();
    void scheduleNextFrame();
    // Makes the texture from the current frame, under the context's current texture generation.
    void createFrameTexture();

    ByteBuffer frames_;           // frame after frame, each width x height x 4 bytes RGBA
    std::vector<int32_t> delays_; // milliseconds
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frameCount_ = 0;
    int32_t currentFrame_ = 0;
    uint16_t texture_ = 0xFFFF;
    uint32_t textureGeneration_ = 0;
    QZWidget* target_ = nullptr;
    bool running_ = false;
};

} // namespace qz
