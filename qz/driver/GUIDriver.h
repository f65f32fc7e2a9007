// qz::GUIDriver: the one test driver of a process. Once per frame, on the application thread, it reads the
// command file an outside test program wrote into the user's private driver folder, deletes it, performs
// its commands (synthetic input, widget queries, WAIT, CLOSE, QUIT) and publishes their replies, in order,
// as one reply file written to a temporary name and renamed into place. It also paints a small pointer
// overlay where the last pointer command left the synthetic pointer.
//
// It exists only in a process whose arguments after the first hold "--gui-driver"; the toolkit context
// owns it from its start to the toolkit's shutdown, which removes its registry file.
#pragma once

#include "jx/Signal.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/base/ByteBuffer.h"
#include "qz/core/base/PlatformFileSystem.h"
#include "qz/driver/DriverPlatform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

class DrawList;
class QZWidget;
class UIContext;
struct Viewport;

// Application thread only; nothing in it is locked.
class GUIDriver : public ToolkitService {
public:
    // TOUCHPAD_PAN refuses more pan moves than this in one command.
    static constexpr int32_t kMaxPanSteps = 1000;
    // Pointer positions and pan deltas are clamped to this many pixels either way, so the toolkit's
    // coordinate arithmetic never overflows.
    static constexpr int32_t kMaxCoordinate = 1 << 24;

    // The process's driver: the existing one (its callbacks moved to the current UI context), a new one
    // when the switch is present and the private folder is usable, else null. Needs a current UI context.
    static GUIDriver* start();
    // The running driver, or null.
    static GUIDriver* instance();
    // Whether an argument after the first of qz::commandLineArgs() is exactly "--gui-driver".
    static bool hasDriverArgument();

    // Stops the driver and removes its registry file.
    ~GUIDriver() override;
    GUIDriver(const GUIDriver&) = delete;
    GUIDriver& operator=(const GUIDriver&) = delete;

    // Disconnects the callbacks, removes the registry file and switches the frame overlay and continuous
    // frames off; the driver stays idle until start connects it again.
    void stop();
    // Connects the per-frame and paint callbacks to the current UI context's signals.
    void connectSignals();

    // Per frame: polls, unless disabled or counting down a WAIT.
    void onFrame();
    // Reads, deletes and performs the command file, then publishes the replies of its commands.
    void poll();
    // Performs one command line, writing its one reply (a blank line writes none).
    void dispatchCommand(std::string_view line);
    // The paint callback: the pointer overlay, in the target viewport only.
    void onPaintOverlay(DrawList* list, Viewport* viewport);

    // Append a reply to the batch the poll publishes: a text reply gets its request line and a final
    // "\n"; a byte reply is taken as it is, with the request line of `requestId` (none when negative).
    void writeReply(std::string_view text);
    void writeReplyBytes(std::string_view bytes, int64_t requestId);
    // The registry file: one JSON line telling test programs where this process's files are.
    bool writeAppRegistry(std::string_view instanceId);

    // The viewport commands address: the current UI context's main viewport; null without one.
    Viewport* targetViewport() const;

    const std::string& folder() const noexcept { return folder_; }
    const std::string& commandPath() const noexcept { return commandPath_; }
    const std::string& replyPath() const noexcept { return replyPath_; }
    const std::string& registryPath() const noexcept { return registryPath_; }
    bool enabled() const noexcept { return enabled_; }
    int32_t waitFrames() const noexcept { return waitFrames_; }
    int64_t requestId() const noexcept { return requestId_; }

private:
    using Handler = void (GUIDriver::*)(std::string_view rest);
    struct Command {
        const char* keyword;
        Handler handler;
    };
    static const Command kCommands[];

    GUIDriver(std::string folder, std::string instanceId);

    void performLines(std::string_view text);
    void handleDirective(std::string_view line);
    // Writes the batch under the reply path and empties it.
    void publishReplies();
    bool publishFile(const std::string& path, std::string_view bytes);

    // Commands (GUIDriverCommands.cpp).
    void queryWidget(std::string_view rest);
    void queryWidgetAt(std::string_view rest);
    void queryTree(std::string_view rest);
    void queryFocused(std::string_view rest);
    void queryText(std::string_view rest);
    void queryValue(std::string_view rest);
    void queryRect(std::string_view rest);
    void wait(std::string_view rest);
    void close(std::string_view rest);
    void quit(std::string_view rest);
    // The widget a query names: replies the error and answers null when there is none.
    QZWidget* widgetNamedBy(std::string_view rest);

    // Input commands (GUIDriverInput.cpp).
    void mouseMove(std::string_view rest);
    void mouseDown(std::string_view rest);
    void mouseUp(std::string_view rest);
    void mouseClick(std::string_view rest);
    void mouseDoubleClick(std::string_view rest);
    void mouseWheel(std::string_view rest);
    void touchpadPan(std::string_view rest);
    void touchpadPanStart(std::string_view rest);
    void touchpadPanMove(std::string_view rest);
    void touchpadPanRelease(std::string_view rest);
    void keyDown(std::string_view rest);
    void keyUp(std::string_view rest);
    void keyPress(std::string_view rest);
    void keyChar(std::string_view rest);
    void type(std::string_view rest);
    void touchDown(std::string_view rest);
    void touchUp(std::string_view rest);
    void touchMove(std::string_view rest);
    void touchCancel(std::string_view rest);
    // The target viewport of an input command; replies "ERROR no target viewport" when there is none.
    Viewport* inputViewport();
    void mouseButtons(std::string_view rest, int32_t presses, int32_t releases);
    void key(std::string_view rest, bool press, bool release);
    void touch(std::string_view rest, int32_t kind);
    void setPointer(int32_t x, int32_t y);

    std::string folder_;
    std::string instanceId_;
    std::string commandPath_;
    std::string replyPath_;
    std::string replyTempPath_;
    std::string registryPath_;
    driver_platform::FileProbe commandProbe_;
    PlatformFileSystem files_{""};
    UIContext* connectedContext_ = nullptr; // valid while the slots are connected
    jx::Slot<> frameSlot_;
    jx::Slot<DrawList*, Viewport*> paintSlot_;
    ByteBuffer commands_; // the command file being performed
    ByteBuffer replies_;  // the replies of that file, published together
    int32_t waitFrames_ = 0;
    bool enabled_ = false;
    bool stopReading_ = false;  // WAIT or CLOSE ended the current file
    bool closeAfterPoll_ = false;
    int64_t requestId_ = -1;
    bool pointerKnown_ = false;
    bool buttonDown_ = false;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
};

} // namespace qz
