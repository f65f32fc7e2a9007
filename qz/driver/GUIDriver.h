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
#include "qz/base/ByteBuffer.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/ToolkitContext.h"
#include "qz/driver/DriverPlatform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

class DrawList;
class QZWidget;
class UIContext;
class WidgetEvent;
struct BitmapData;
struct Viewport;

// Application thread only; nothing in it is locked.
class GUIDriver : public ToolkitService {
public:
    // TOUCHPAD_PAN refuses more pan moves than this in one command: far beyond any gesture a script
    // means, it only stops a typo from queueing billions of records on the application thread.
    static constexpr int32_t kMaxPanSteps = 1000000;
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

    // One entry of the event log. The texts are the program's static strings, so a record outlives its
    // widget.
    struct EventRecord {
        uint32_t sequence = 0; // the log's record count once this record was added; the first is 1
        uint8_t kind = 0;      // 0 widget event, 1 focus gained, 2 focus lost
        uint16_t typeOrReason = 0;
        uint32_t widgetIdHash = 0;
        const char* widgetClass = nullptr;  // null without a widget
        const char* widgetIdText = nullptr; // "(unavailable)" for an id, "" for none, null without a widget
    };
    static constexpr uint32_t kEventLogSize = 1024;

    // Appends one record to the event log (the widget may be null).
    void recordEvent(uint8_t kind, uint32_t typeOrReason, const QZWidget* widget);
    uint32_t eventCount() const noexcept { return eventCount_; }

    // A captured screenshot on its way to a PNG (SCREENSHOT writes a file, SCREENSHOT_B64 answers Base64).
    struct ScreenshotJob {
        ScreenshotJob() = default;
        ScreenshotJob(ScreenshotJob&& other) noexcept;
        ScreenshotJob& operator=(ScreenshotJob&&) = delete;
        ~ScreenshotJob();
        uint8_t* pixels = nullptr; // RGBA rows, owned: freed by whoever encodes them
        int32_t width = 0;
        int32_t height = 0;
        int32_t logicalWidth = 0;
        int32_t logicalHeight = 0;
        double dpr = 1.0;
        bool toFile = false;
        char path[512] = {};
    };
    // Encodes the job's PNG (and writes its file or Base64 text) and frees its pixels: the reply bytes.
    // Any thread.
    static std::string buildScreenshotReply(ScreenshotJob& job);
    // Hands a capture to the task pool (path null: Base64); the reply follows when the encoding ends.
    void dispatchScreenshot(BitmapData& bitmap, Viewport* viewport, const char* path);
    // A screenshot is being encoded: no command is read until its reply is written.
    bool screenshotPending() const noexcept { return screenshotPending_; }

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

    // The viewport commands address: the one SELECT_VIEWPORT chose while it lives, else the current UI
    // context's main viewport; null without one.
    Viewport* targetViewport() const;
    bool pointerOverlayShown() const noexcept { return overlayShown_; }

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

    // The event log (GUIDriverEvents.cpp).
    void onWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool& handled);
    void onFocusChanged(QZWidget* widget, bool focused, int32_t reason);
    void dispatchEvents(std::string_view rest);

    // Viewports, windows, overlays and frame statistics (GUIDriverViewports.cpp).
    void dispatchCursor(std::string_view rest);
    void dispatchFps(std::string_view rest);
    void dispatchFrames(std::string_view rest);
    void dispatchListViewports(std::string_view rest);
    void dispatchSelectViewport(std::string_view rest);
    void dispatchOsWindow(std::string_view rest);
    void dispatchWindowMaximize(std::string_view rest);
    void writeWindowModeReply(const char* mode, const char* was);

    // Inspection and picking (GUIDriverWidgetQueries.cpp).
    void dispatchInspect(std::string_view rest);
    void dispatchPick(std::string_view rest);
    void dispatchStyles(std::string_view rest);

    // Screenshots (GUIDriverScreenshots.cpp).
    void screenshot(std::string_view rest);
    void screenshotBase64(std::string_view rest);
    void captureAndDispatch(const char* path);
    // On the application thread, once a job's encoding ended: its reply joins the batch of its command file.
    static void completeScreenshot(GUIDriver* driver, int32_t jobId, int64_t requestId, std::string reply);
    // Drops this driver's screenshots still being encoded: their replies are never written.
    void forgetScreenshots();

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
    // Before key and text input: the viewport's text-input widget, when there is one whose parent is not
    // dying either, takes the focus. Nothing else moves the focus.
    void focusKeyboardTarget(Viewport* viewport);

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
    jx::Slot<QZWidget*, const WidgetEvent&, bool&> eventSlot_;
    jx::Slot<QZWidget*, bool, int32_t> focusSlot_;
    ByteBuffer commands_; // the command file being performed
    ByteBuffer replies_;  // the replies of that file, published together
    int32_t waitFrames_ = 0;
    bool enabled_ = false;
    bool stopReading_ = false; // WAIT or CLOSE ended the current file
    bool closeAfterPoll_ = false;
    int64_t requestId_ = -1;
    bool pointerKnown_ = false;
    bool buttonDown_ = false;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
    bool screenshotPending_ = false;
    bool overlayShown_ = true;
    uint16_t selectedViewport_ = 0; // 0: none, the main viewport is the target
    EventRecord events_[kEventLogSize];
    uint32_t eventCount_ = 0;
};

// The condition PICK searches by: kind 0 class name (or a base class's), 1 text, 2 CSS class, 3 id,
// 4 a window; -1 matches nothing.
struct WidgetPredicate {
    int32_t kind = -1;
    std::string_view text;
    uint32_t hash = 0; // kinds 2 and 3: the FNV-1a hash of the value, 0 for an empty one
    bool matches(const QZWidget* widget) const;
};
// Depth first, the root first: the nth (from 0) widget of the subtree that matches; `by` names the kind
// ("type", "text", "class", "id", "window", ignoring case), any other gives null.
QZWidget* findWidgetByPredicate(QZWidget* root, std::string_view by, std::string_view val, int32_t nth);
QZWidget* findNthMatchingWidget(QZWidget* widget, const WidgetPredicate& predicate, int32_t& remaining);

// The first window of the subtree, parent before children; null when none.
QZWidget* findFirstWindow(QZWidget* widget);
// The viewport as LIST_VIEWPORTS and SELECT_VIEWPORT describe it; "null" for none.
void appendViewportJson(ByteBuffer& out, Viewport* viewport);

// Appends the JSON object of one event record.
void appendEventJson(ByteBuffer& out, const GUIDriver::EventRecord& record);

} // namespace qz
