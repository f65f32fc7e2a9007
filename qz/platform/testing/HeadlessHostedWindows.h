// qz::testing::HeadlessHostedWindows: hosted editor windows without a window thread, for native tests and
// tools. Each window is a UI context of the started toolkit on the calling thread (created with the owner
// as its creator value, its main viewport of the window's size, started at once), so that a plug-in view
// attached in a test builds its editor as the application thread would; the test drives the frames.
#pragma once

#include "qz/platform/HostedWindows.h"

#include <cstdint>
#include <vector>

namespace qz {
class UIContext;
}

namespace qz::testing {

// While it lives, the process's hosted-window calls come here. The toolkit must be started.
class HeadlessHostedWindows final : public platform::HostedWindowStandIn {
public:
    HeadlessHostedWindows();
    // Closes what is still open and puts the default back.
    ~HeadlessHostedWindows() override;
    HeadlessHostedWindows(const HeadlessHostedWindows&) = delete;
    HeadlessHostedWindows& operator=(const HeadlessHostedWindows&) = delete;

    // A window's handle is its UI context.
    void* open(void* parent, int32_t& width, int32_t& height, void* owner) override;
    void close(void* window) override;
    void resize(void* window, int32_t width, int32_t height) override;
    float dpiScale() override { return scale; }

    const std::vector<UIContext*>& openWindows() const { return open_; }
    static UIContext* contextOf(void* window) { return static_cast<UIContext*>(window); }

    float scale = 1.0f;
    int resizes = 0;

private:
    std::vector<UIContext*> open_;
};

} // namespace qz::testing
