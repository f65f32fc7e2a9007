// qz::ToolkitContext: the one process-wide record of the toolkit, built on first use (before any host
// call, by the first static initialiser that reaches it) and started on the application thread. It holds
// the platform state shared with the backend, frame timing, the mount table, fonts, the toolkit logger,
// tooltip texts, the worker pool, the wake bytes, the pool of up to 16 UI contexts, the backend and
// renderer, the application object and the style contexts; plus the accessors that reach them.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/FileSystem.h"
#include "qz/base/HandlePool.h"
#include "qz/base/Language.h"
#include "qz/base/QZNodeRefTree.h"
#include "qz/base/ThreadQueue.h"
#include "qz/base/U64HandleMap.h"
#include "qz/base/WakeFlags.h"
#include "qz/core/BackendI.h"
#include "qz/core/InputRecord.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ScrollOptions.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/graphics/image/ImageCache.h"
#include "qz/text/FontRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pmw {
class AllocatorI;
class Context;
} // namespace pmw

namespace qz {

class TextureAtlas;

namespace async {
class ThreadPool;
}
namespace css {
class StyleContext;
}
class BackendI;
class TooltipWindowI;
class QZWidget;
class BackendViewportI;
class BaseApplication;
class Logger;
class RendererI;
class WidgetsReader;
class ToolkitContext;
class UIContext;
struct Viewport;

inline constexpr int32_t kNoWait = 2147483647;
// Input records the router queues before its queue allocates.
inline constexpr size_t kInlineInputRecords = 64;

using ClipboardGetHook = std::function<jx::ImmutableString()>;
using ClipboardSetHook = std::function<void(const jx::ImmutableString& text)>;

// The cursor the platform should show: a kind, a second value and a custom cursor handle.
struct CursorRequest {
    int32_t kind = 0;
    int32_t detail = 0;
    uint64_t custom = 0;
};

// Exchanged between the backend and the toolkit every frame. Application thread only.
struct PlatformState {
    explicit PlatformState(ToolkitContext* toolkit) : toolkit(toolkit) {}

    ToolkitContext* toolkit;
    jx::ImmutableString backendName;
    jx::ImmutableString backendShortName;
    // The renderer the backend draws with: the backend's own name until its renderer exists.
    jx::ImmutableString rendererName;
    // Bit 0x1: the backend supplies its viewport interface; 0x40, 0x80, 0x800: file drags, file
    // dialogs and message boxes may be requested.
    uint32_t capabilities = 0;
    uint32_t rendererCapabilities = 0;
    // How many consecutive frames a viewport is painted after a change.
    uint16_t repaintFrameCount = 1;
    // Empty: the platform clipboard is used.
    ClipboardGetHook getClipboardText;
    ClipboardSetHook setClipboardText;
    // Empty when the backend offers none: whether the clipboard holds an image, and that image as the
    // bytes of a BMP file.
    std::function<bool()> clipboardHasImage;
    std::function<std::vector<uint8_t>()> clipboardImage;
    // The character (lower-cased) that the key of a toolkit key code produces on the current keyboard
    // layout, 0 when none; empty when the backend offers no lookup.
    std::function<int32_t(int32_t keyCode)> keyCharacter;
    // Milliseconds the backend may sleep; each frame step only lowers it.
    int32_t nextWait = kNoWait;
    CursorRequest cursor{};
    Viewport* cursorViewport = nullptr;
    uint64_t hoverUpdatesOff = 0;
    uint8_t continuousFrames = 0;
    int32_t extraFrames = 0;
    // The colour scheme the platform prefers, as the backend last reported it: 0 unknown, 1 light, 2 dark.
    uint8_t colorScheme = 0;
};

namespace PlatformCaps {
inline constexpr uint32_t ViewportInterface = 0x1;
inline constexpr uint32_t FileDrag = 0x40;
inline constexpr uint32_t FileDialog = 0x80;
inline constexpr uint32_t MessageBox = 0x800;
} // namespace PlatformCaps

// The toolkit's option word (ToolkitContext::options).
namespace ToolkitOptions {
// Drag previews get a native window of their own, so they can leave the window the drag started in, when
// the platform allows windows of their own.
inline constexpr uint32_t NativeDragPreviews = 0x1000;
} // namespace ToolkitOptions

// The running average of the frame time over the last 120 frames, kept incrementally.
struct FrameTiming {
    static constexpr int32_t kRingSize = 120;
    double lastTime = 0.0;
    double lastDelta = 1.0 / 60.0;
    double ring[kRingSize] = {};
    double sum = 0.0;
    double average = 1.0 / 60.0;
    int32_t position = 0;
    int32_t count = 0;
};

// Process-wide input settings the widget core reads.
struct ToolkitSettings {
    uint8_t focusAlwaysVisible = 0; // the keyboard focus is shown even after pointer input
    uint8_t mouseDragScroll = 0;    // dragging with the mouse scrolls scrollable widgets, as touch does
    int32_t touchTolerance = 8;     // how far (96-DPI pixels) a touch may move and still click
    float uiScale = 1.0f;
    ScrollOptions defaultScrollOptions{}; // what widgets answer unless they scroll their own way
};

// Frame statistics of the application thread (times in nanoseconds of its CPU time).
struct FrameStats {
    int64_t frames = 0;
    int64_t cpuTotal = 0;
    int64_t cpuMax = 0;
    int64_t over2ms = 0;
    int64_t over8ms = 0;
    int64_t over16ms = 0;
    int64_t excludedTotal = 0;
    int64_t listsTotal = 0;
    int64_t listsMax = 0;
    int64_t rebuildsTotal = 0;
    int64_t rebuildsMax = 0;
    int64_t trianglesTotal = 0;
    int64_t trianglesMax = 0;
    int64_t uploadTotal = 0;
    int64_t uploadMax = 0;
    int64_t residentBytes = 0;
    int64_t cachedMeshBytes = 0;
    int64_t lastStart = -1; // -1: no frame sampled yet
    int64_t excludedThisFrame = 0;
    int64_t lastLists = 0;
    int64_t lastRebuilds = 0;
};

// What a tick measures at its start.
struct FrameSample {
    int64_t cpu = 0;       // the thread's CPU time, ns
    int64_t lists = 0;     // retained lists re-recorded so far
    int64_t rebuilds = 0;  // the renderer's cumulative rebuilds
    int64_t triangles = 0; // triangles of the renderer's last frame
    int64_t upload = 0;    // bytes uploaded in the renderer's last frame
    int64_t residentBytes = 0;
    int64_t cachedMeshBytes = 0;
};

// The render statistics the overlays show, copied each tick: the frame rate, then the drawing context's
// first eight counters of its last frame (command-list bytes allocated and in use, vertex-buffer and
// index-buffer bytes each allocated and uploaded, draw calls, triangles).
struct RenderStats {
    static constexpr int32_t kCounterCount = 8;
    float framesPerSecond = 0.0f;
    int32_t counters[kCounterCount] = {};
};

// A process-wide service of a library above the core that the toolkit context owns: shutdown frees it, so
// a restarted toolkit starts without it.
class ToolkitService {
public:
    virtual ~ToolkitService() = default;
};

// Copied from the backend at start and handed to the application's configure.
struct ToolkitStartOptions {
    // The vector-graphics configuration; null selects the toolkit's default.
    const void* graphicsConfig = nullptr;
};

// Application thread, except the wake bytes (any thread, through wakeUpUIThread).
class ToolkitContext {
public:
    static constexpr uint16_t kMaxUIContexts = 16;

    ToolkitContext();
    // Frees memory only: no join, wait or thread-local clean-up, since it may run under a loader lock.
    ~ToolkitContext();
    ToolkitContext(const ToolkitContext&) = delete;
    ToolkitContext& operator=(const ToolkitContext&) = delete;

    // On the application thread, once per start; `renderer` may be null.
    void start(BackendI* backend, RendererI* renderer, const ToolkitStartOptions& options);
    // After the last UI context is gone; returns every start-time member to its constructed value.
    void shutdown();
    void setCommandLine(int32_t count, char** arguments);
    // Once per frame, before the frame steps.
    void updateFrameTiming();
    // One frame of every UI context: frame number and timing, beginFrame on each, runFrame on each (made
    // current in turn), unused fonts and faces collected, extra frames and the wake bytes. Answers the
    // wait (ms) before the next frame: 0 when work arrived meanwhile, kNoWait for none.
    int32_t frameTick();
    // The text caret the platform's input method follows: that of the first UI context whose focused
    // widget takes text, clipped to its viewport's framebuffer (0 × 0 at its position when outside).
    void updateTextInput();

    // --- Frame statistics (ToolkitContextInput.cpp).
    FrameSample takeFrameSample() const;
    void updateFrameStats(const FrameSample& sample);
    void resetFrameStats();
    // Frame rate and the drawing context's counters into statsSnapshot.
    void updateRenderStats();

    // --- Input router (ToolkitContextInput.cpp). Positions are window-client pixels of the viewport and
    // are queued in its root's coordinates; while queueInput is 0 the input is dispatched at once.
    void addMouseButton(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t button, bool down,
                        uint32_t modifiers);
    void addMouseMove(Viewport* viewport, jx::Vec2T<int32_t> position, uint32_t modifiers);
    void addMouseWheel(Viewport* viewport, jx::Vec2T<int32_t> position, jx::Vec2T<float> delta,
                       uint32_t modifiers);
    void addMouseLeave(Viewport* viewport);
    void addCancelCapture(Viewport* viewport, bool second = false);
    void addKey(Viewport* viewport, int32_t keyCode, bool repeat, uint32_t modifiers, bool down,
                int32_t extraCode, int32_t character, int32_t physicalKey);
    void addChar(Viewport* viewport, int32_t codePoint, bool repeat, uint32_t modifiers);
    // A key named by its physical position (as a test driver gives it): sent with the code of the key
    // whose character that position produces on the current layout.
    void addKeyForPhysicalKey(Viewport* viewport, int32_t keyCode, bool repeat, uint32_t modifiers,
                              bool down);
    void addReleaseHeldKeys(Viewport* viewport);
    // The input method's composition text (UTF-8); never queued. The text-input target hears what changed.
    void setMarkedText(Viewport* viewport, const char* text, int32_t length);
    // The widget typed text goes to: the focused widget when it takes text; with nothing focused, the
    // widget the viewport's root remembers when it is not dying and takes text; else none.
    QZWidget* textInputTarget(Viewport* viewport);
    void addTouchDown(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t id, uint32_t modifiers);
    void addTouchUp(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t id, uint32_t modifiers);
    void addTouchMove(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t id, uint32_t modifiers);
    void addTouchCancel(Viewport* viewport, int32_t id);
    void addPanBegin(Viewport* viewport, jx::Vec2T<int32_t> position, uint32_t modifiers);
    void addPanUpdate(Viewport* viewport, jx::Vec2T<int32_t> delta, uint32_t modifiers);
    void addPanEnd(Viewport* viewport);
    void addZoomBegin(Viewport* viewport, jx::Vec2T<int32_t> position);
    void addZoomUpdate(Viewport* viewport, float scale, jx::Vec2T<int32_t> position);
    void addZoomEnd(Viewport* viewport);
    void addGestureCancel(Viewport* viewport, jx::Vec2T<int32_t> position);
    void addFocusChange(Viewport* viewport, bool focused);
    void addShowStateChange(Viewport* viewport, int32_t state);
    void addWindowMoved(Viewport* viewport);
    void addCloseRequest(Viewport* viewport);
    void addMonitorsChanged();
    void addFileDialogResult(int32_t requestNumber, bool accepted,
                             const std::vector<jx::ImmutableString>& paths);
    void addDragEnter(Viewport* viewport, jx::Vec2T<int32_t> position,
                      const std::vector<jx::ImmutableString>& paths, uint32_t modifiers);
    void addDragOver(Viewport* viewport, jx::Vec2T<int32_t> position, uint32_t modifiers);
    void addDragLeave(Viewport* viewport);
    void addDrop(Viewport* viewport, jx::Vec2T<int32_t> position,
                 const std::vector<jx::ImmutableString>& paths);
    void deliverMessageBoxResult(int32_t result, int32_t detail, int32_t extra);
    void setMouseLock(Viewport* viewport, bool on);
    // Removes the queued records of a viewport that is going away, keeping the order of the rest.
    void purgeQueuedInput(const Viewport* viewport);
    // Dispatches and empties the queue; input arriving meanwhile is dispatched at once.
    void drainInput();
    // The record's dispatch (also for input given while queueInput is 0).
    void dispatchInput(const InputRecord& record);
    // The file paths a record carries.
    std::vector<jx::ImmutableString> stringsOf(const InputRecord& record) const;

    // A new UI context current during its creation; null when 16 exist.
    UIContext* createUIContext(uint64_t creatorValue);
    void destroyUIContext(UIContext* context);
    uint16_t uiContextCount() const noexcept { return uiContextPool.count(); }
    UIContext* uiContextAtPosition(uint16_t position) const {
        return uiContexts[uiContextPool.handleAt(position)].get();
    }

    // The backend reports the platform's colour scheme (0 unknown, 1 light, 2 dark): kept in the platform
    // state and set on every UI context (UIContext::setColorScheme); a UI context started later takes it too.
    void setColorScheme(uint8_t scheme);

    // A new registered style context (no reference taken); the list owns it.
    css::StyleContext* createStyleContext();
    void destroyStyleContext(css::StyleContext* context);

    // Tooltip texts by widget address.
    void setTooltip(const QZWidget* widget, jx::ImmutableString text);
    const jx::ImmutableString* findTooltip(const QZWidget* widget);
    void removeTooltip(const QZWidget* widget);

    // Members, in the order the backend and the rest of the toolkit rely on.
    PlatformState platform;
    FrameTiming timing;
    pmw::AllocatorI* allocator;
    int32_t argumentCount = 0;
    char** arguments = nullptr;
    FileSystem mountTable;
    Language translationTable;
    FontRegistry fonts;
    uint8_t applicationSetUp = 0;
    Logger* logger; // "Null" at level 0; never freed, so threads may log during exit
    QZNodeRefRegistry nodeReferences;
    GrowableHandlePool<jx::ImmutableString> tooltipTexts;
    U64HandleMap tooltipOwners;
    async::ThreadPool* pool; // owned; shutdown stops it, and its next task starts it again
    uint32_t frameNumber = 0;
    uint32_t styleCheckFrame = 0;
    WakeFlags wake;
    HandlePool<kMaxUIContexts> uiContextPool;
    std::unique_ptr<UIContext> uiContexts[kMaxUIContexts];
    BackendI* backend = nullptr;
    RendererI* renderer = nullptr;
    BackendViewportI* viewportInterface = nullptr;
    pmw::Context* graphics = nullptr;
    TextureAtlas* atlas = nullptr;
    // Images loaded for widgets, shared by name and DPI; their textures go before the context's do.
    ImageCache images;
    uint8_t started = 0;
    // The product's embedded resources are mounted: set by the first editor's application, cleared when
    // the last editor view has gone and at shutdown (which unmounts every file system).
    uint8_t resourcesMounted = 0;
    ToolkitStartOptions startOptions{};
    std::unique_ptr<BaseApplication> application;
    // The GUI test driver, while one runs (only a process started with "--gui-driver" has one).
    std::unique_ptr<ToolkitService> guiDriver;
    std::vector<WidgetSafePtrT<QZWidget>> focusScratch;
    std::vector<WidgetSafePtrT<QZWidget>> hoverScratch;
    std::vector<WidgetSafePtrT<QZWidget>> pressScratch;
    css::StyleContext* rootStyleContext;
    std::vector<std::unique_ptr<css::StyleContext>> styleContexts;
    ToolkitSettings settings;
    uint32_t options = 0; // ToolkitOptions bits

    // Input router: queued records (the first 64 without allocation), the file paths they carry, and
    // the state of the last dispatched pointer or key input.
    std::vector<InputRecord> inputQueue;
    std::vector<jx::ImmutableString> inputStrings;
    uint8_t queueInput = 1;
    jx::Vec2T<int32_t> lastPointer{};
    uint32_t lastModifiers = 0;
    uint16_t cursorContext = 0xFFFF; // the UI context that last received pointer input
    Viewport* mouseLockViewport = nullptr;
    uint8_t warpPending = 0;
    jx::Vec2T<int32_t> warpPosition{};

    // The monitors as the backend last enumerated them.
    std::vector<MonitorInfo> monitors;

    // Frame tick results the backend reads.
    FrameStats frameStats;
    RenderStats statsSnapshot;
    uint8_t keepAwake = 0;     // anyone may set it during a frame to get the next one at once
    int32_t closeRequests = 0; // UI contexts that asked to close in the last tick
    uint8_t quit = 0;          // every UI context asked to close
    uint8_t vsync = 1;
    uint8_t idle = 0;
    uint8_t textInputActive = 0;
    jx::RectT<int32_t> textInputRect{};
    int64_t repaintRequests = 0;

    // Widget classes by name: registered once per process by the function the toolkit's user sets
    // (start calls it after the application is configured, before any user interface is built), kept
    // until the context is torn down. The resource reader is owned by the reflection library.
    WidgetClassRegistry widgetClasses;
    void (*registerWidgetClasses)() = nullptr;
    WidgetsReader* widgetsReader = nullptr;
    // Makes the tooltip window the tooltip manager shows for a widget; set by the toolkit's user with the
    // window widgets (QZTooltip::create). Without it no tooltip opens.
    TooltipWindowI* (*createTooltip)(QZWidget* target) = nullptr;
};

// The one toolkit context, built on first use.
ToolkitContext* toolkitContext();

// The toolkit context's image cache.
ImageCache* imageCache();
RendererI* renderer();
TextureAtlas* textureAtlas();
struct CommandLine {
    int32_t count = 0;
    char** arguments = nullptr;
};
CommandLine commandLineArgs();
// The render statistics of the last tick.
const RenderStats& renderStats();
// The backend's time in seconds; 0 without a backend.
double currentTimeSeconds();
// 1 / the average frame delta, 0 when the average is not positive.
double frameRate(const FrameTiming& timing);

// Closes the current UI context's main window as the user would (the application may refuse); a context
// without a main window is marked closing at once. The backend ends its run once every context closed.
void requestQuit();

// Any thread: ends the application thread's wait when it announced one (at most one wake per wait).
void wakeUpUIThread();
// Marks the current UI context as needing a frame and wakes the backend.
void requestRepaint();

// The clipboard text (the hook's when set, else the platform clipboard's); empty on any failure.
jx::ImmutableString getClipboardText();
void setClipboardText(const jx::ImmutableString& text);

} // namespace qz
