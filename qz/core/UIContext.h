// qz::UIContext: the state of one toolkit instance (one per editor window, all driven by the application
// thread): its viewports, focus, hover and capture, delayed messages, animation managers, tooltips,
// kinetic scrolling, logger, the signals widget code fires, and the application object. The frame step
// (runFrame) is in UIContextFrame.cpp. The calling thread's current UI context is what the current-context
// accessors below read.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "jx/Signal.h"
#include "qz/base/LogSinkDebugOut.h"
#include "qz/base/LogSinkMemory.h"
#include "qz/base/Logger.h"
#include "qz/core/ActivationList.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/GapDragState.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/LongClickTimer.h"
#include "qz/core/MessageHandler.h"
#include "qz/core/PaintProps.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/RetainedListTable.h"
#include "qz/core/TooltipManager.h"
#include "qz/core/TouchSlotTable.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/UILogSink.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/core/WidgetValue.h"
#include "qz/core/WindowCloser.h"
#include "qz/text/FontDescription.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pmw {
class Context;
}

namespace qz {

namespace css {
class StyleContext;
}
class BackendI;
class BackendViewportI;
class BaseApplication;
class DrawList;
class RendererI;
class ToolkitContext;
class TextSelectArea;
class QZListBoxBase;
class MenuItemSource;
class WidgetEvent;
struct TextAreaPaintScratch;

// The signals widget code fires, in this order.
// One entry of the list-item context stack: the text the rows of an item view highlight and the
// generation that changes with it.
struct ListItemContext {
    jx::ImmutableString text;
    int32_t generation = 0;
};

// The text type-to-search has gathered and when its last key came (seconds on the context's clock).
struct TypeAheadBuffer {
    std::string text;
    double lastKeyTime = -std::numeric_limits<double>::infinity();
};

struct UISignals {
    jx::Signal<QZWidget*> widgetDestroyed;
    // Listeners may take the removal over (to animate the widget out) by setting the flag.
    jx::Signal<QZWidget*, bool&> widgetDying;
    // (parent, child, following sibling, info) before the child is linked.
    jx::Signal<QZWidget*, QZWidget*, QZWidget*, uint32_t> childInserting;
    // (parent, child, info) once it is linked: the child was shown by insertion.
    jx::Signal<QZWidget*, QZWidget*, uint32_t> childInserted;
    jx::Signal<QZWidget*, QZWidget*, uint32_t> childRemoving;
    jx::Signal<QZWidget*, QZWidget*, uint32_t> childRemoved;
    jx::Signal<QZWidget*, bool, int32_t> focusChanged;
    // Every widget event dispatched (widget, event, handled flag).
    jx::Signal<QZWidget*, const WidgetEvent&, bool&> widgetEvent;
    jx::Signal<QZWidget*, bool, int32_t> hoverChanged;
    // (old, new) change counter of the viewport manager.
    jx::Signal<uint32_t, uint32_t> viewportsChanged;
    // (current, previous) active viewport, told at the start of the frame after it changed.
    jx::Signal<Viewport*, Viewport*> viewportChanged;
    // A press raised the viewport.
    jx::Signal<Viewport*> viewportActivated;
    // Once per frame, before layout.
    jx::Signal<> frameCallbacks;
    jx::Signal<DrawList*, Viewport*> afterPaint;
    jx::Signal<UIContext*> closing;
    jx::Signal<> monitorsChanged;
};

// Bits of UIContext::pointerFlags.
namespace PointerFlags {
inline constexpr uint8_t TouchCapture = 0x1;
inline constexpr uint8_t ShowFocus = 0x2;
inline constexpr uint8_t Dragged = 0x4;
inline constexpr uint8_t HoverChainDirty = 0x20;
inline constexpr uint8_t FocusChainDirty = 0x40;
inline constexpr uint8_t PressChainDirty = 0x80;
} // namespace PointerFlags

// Bits of UIContext::keyClickState.
namespace KeyClickState {
inline constexpr uint8_t Released = 0x1;       // a key was released since the last key-click press
inline constexpr uint8_t AlreadyPressed = 0x2; // the widget was pressed already when the key went down
} // namespace KeyClickState

inline constexpr int32_t kKeyCodeCount = 110;

// The repeat timer of a held key of the auto-repeating range, linked in due order.
struct HeldKey {
    int32_t keyCode = -1; // -1: not scheduled
    double dueTime = 0.0; // seconds on the backend's clock
    uint16_t next = 0xFFFF;
};

// The codes the last press of a key carried, which its release takes when it lacks them.
struct KeyPress {
    int32_t extraCode = 0;
    int32_t character = 0;
    int32_t physicalKey = 0;
};

// The auto-repeating keys, whose repeats the toolkit makes itself while they are held.
inline constexpr int32_t kFirstRepeatingKey = 95;
inline constexpr int32_t kLastRepeatingKey = 109;

// The drag flags of a UI context.
struct DragState {
    uint8_t externalDrag = 0; // a platform drag from outside the process is over one of its windows
};

// Application thread only, except the message queue (any thread posts).
class UIContext {
public:
    static constexpr int32_t kMainViewportWidth = 1200;
    static constexpr int32_t kMainViewportHeight = 680;
    static constexpr int kHeldKeySlots = kLastRepeatingKey - kFirstRepeatingKey + 1;
    static constexpr uint32_t kMaxRootFontRetries = 4;

    // Builds the context current on the calling thread (the previous current one is restored when there
    // was one): the main viewport, the style context reference and the application (taken over from the
    // toolkit context, else made by the factory).
    static std::unique_ptr<UIContext> create(ToolkitContext* toolkit, uint16_t handle, uint64_t creatorValue);
    ~UIContext();
    UIContext(const UIContext&) = delete;
    UIContext& operator=(const UIContext&) = delete;

    // The backend calls start once the native window exists and stop before the teardown.
    void start();
    void stop();
    // Part of ToolkitContext::destroyUIContext: closing signal, application deleted, managers stopped,
    // style reference released; the previous current context is restored.
    void teardown();

    // --- Frame (UIContextFrame.cpp).
    // Before the frame steps: advances the clock and the viewport bookkeeping; nothing inside runFrame.
    void beginFrame();
    void repaintAll();
    // The frame step; does nothing when called from inside itself.
    void runFrame(uint32_t frameNumber, bool forceDpi);
    void updateDpiScales(uint32_t frameNumber, bool force);
    void syncRootFontSize();
    void captureRootStyle(QZWidget* widget);
    void layoutViewports();
    // Opens or closes the render statistics window when the defaults' flag and its existence disagree.
    void syncRenderStatsWindow();
    void paintViewports();
    void paintViewport(Viewport* viewport);
    // The paint state a viewport's root starts from.
    PaintProps viewportPaintProps(const Viewport& viewport) const;
    void updateCursorRequest();
    void computeNextWait();

    // --- Held keys (UIContextKeys.cpp).
    // (Re)schedules the repeat timer of a key 95..109 at dueTime, before timers due at the same time.
    void scheduleHeldKey(int32_t keyCode, double dueTime);
    void unlinkHeldKey(int32_t keyCode);
    // Once per frame: each due held key is posted again as a repeat on the main viewport.
    void repeatHeldKeys();

    // --- Platform requests, each guarded by a capability bit of the platform state.
    bool openFileDialog(FileDialogRequest request);
    void showMessageBox(const MessageBoxRequest& request, QZWidget* widget,
                        std::unique_ptr<MessageBoxCompletion> completion);
    void completeMessageBox(int32_t result, int32_t detail, int32_t extra);
    bool startFileDrag(const std::vector<jx::ImmutableString>& paths, QZWidget* widget);

    // The viewport's root keeps the focused widget when it lies in that root (the viewport is left).
    void rememberWindowFocus(Viewport* viewport);

    // Sets the chain-dirty pointer flags of the focus, hover and press chains the widget is on.
    void markChainsDirty(const QZWidget* widget);

    // The platform's colour scheme (0 unknown, 1 light, 2 dark) on every registered style context; when any
    // of them changed, or this context's widgets last styled under another scheme, every widget of every
    // viewport restyles.
    void setColorScheme(uint8_t scheme);

    UIDefaults& defaults() noexcept { return defaults_; }
    uint16_t handle() const noexcept { return handle_; }
    ToolkitContext* toolkit() const noexcept { return toolkit_; }

    // Members, in declaration order.
    ToolkitContext* toolkit_;
    MessageQueue messageQueue;
    AnimationManager animations{this};
    WidgetAnimationManager widgetAnimations{&animations};
    UIDefaults defaults_{};
    ViewportManager viewports{this};
    uint16_t nextHeldKey = 0xFFFF;
    HeldKey heldKeys[kHeldKeySlots];
    WindowCloser windowCloser{this};
    FileDialogRequest fileDialog; // the pending one, completed by the backend's answer
    std::unique_ptr<MessageBoxCompletion> pendingMessageBox;
    KineticScrollPool kineticScroll;
    GapDragState gapDrag;
    TooltipManager tooltips{this};
    RetainedListTable retainedLists{this};
    Logger logger;
    UILogSink memorySink;
    LogSinkDebugOut debugSink;
    TouchSlotTable touchSlots;
    // Shared widget values not scoped by a group root.
    ConnectionTable connectionTable;
    jx::Vec2T<int32_t> lastPointerPosition{};
    WidgetSafePtrT<QZWidget> dragSource;
    // The handler of the platform file drag over one of the context's windows.
    WidgetSafePtrT<QZWidget> activeDragHandler;
    DragState dragState;
    FontDescription currentFont{};
    float currentScale = 1.0f;
    QZWidget* focused = nullptr;
    QZWidget* hovered = nullptr;
    QZWidget* captured = nullptr;
    uint8_t pointerFlags = 0;
    int32_t focusLock = 0;
    FocusNavigationRecord focusNavigation;
    // --- Pointer, key and chain bookkeeping of focus, hover, capture and the input entry points.
    uint8_t captureButton = 0; // 1 primary, 3 secondary, others; 0 without capture
    uint8_t keyClickState = KeyClickState::Released;
    jx::Vec2T<int32_t> pressPosition{}; // in the captured widget's coordinates
    jx::Vec2T<int32_t> pressRootPosition{};
    jx::Vec2T<int32_t> pointerPosition{}; // in the pointer target's coordinates
    jx::Vec2T<int32_t> pointerRootPosition{};
    jx::Vec2T<int32_t> previousRootPosition{};
    jx::Vec2T<int32_t> pointerTravel{}; // largest |dx| and |dy| since the press
    int64_t pointerTravelSquared = 0;   // largest squared distance since the press
    jx::Vec2T<float> wheelAccumulated{};
    // Type-to-search: the text typed so far, shared by every combo box of the context.
    TypeAheadBuffer typeAhead;
    jx::Vec2T<int32_t> lastWheelPoint{};
    std::vector<WidgetSafePtrT<QZWidget>> focusChain;
    std::vector<WidgetSafePtrT<QZWidget>> hoverChain;
    std::vector<WidgetSafePtrT<QZWidget>> pressChain;
    // The widget that received each key code's key-down.
    WidgetSafePtrT<QZWidget> keyTargets[kKeyCodeCount];
    LongClickTimer longClickTimer{this};
    // The active window (a QZBaseActivatingWidget) and the activating widgets in activation order.
    WidgetSafePtrT<QZWidget> activeActivating;
    ActivationList activationList;
    // A widget about to become hovered; a callback that sets the flag keeps it from being hovered.
    jx::Signal<QZWidget*, bool&> hoverVeto;
    UISignals signals;
    BackendI* backend = nullptr;
    RendererI* renderer = nullptr;
    BackendViewportI* viewportInterface = nullptr;
    pmw::Context* graphics = nullptr;
    std::unique_ptr<BaseApplication> application;
    // The context menus' item sources that every edit field, and every text area, of this context share.
    // Their type belongs to the item models above this library: the menus library makes them on first use
    // and gives each its deleter.
    using OwnedMenuSource = std::unique_ptr<MenuItemSource, void (*)(MenuItemSource*)>;
    OwnedMenuSource editFieldMenu{nullptr, nullptr};
    OwnedMenuSource textAreaMenu{nullptr, nullptr};
    // The text areas' paint segments, kept between paints so that a grown vector is reused; the widgets
    // library makes them on first paint and gives them their deleter.
    using OwnedTextAreaScratch = std::unique_ptr<TextAreaPaintScratch, void (*)(TextAreaPaintScratch*)>;
    OwnedTextAreaScratch textAreaScratch{nullptr, nullptr};
    uint64_t creatorValue = 0;
    css::StyleContext* styleContext = nullptr;
    float largestViewportScale = 0.0f;
    float lastGivenScale = 0.0f;
    int64_t styleGenerationSeen = -1;
    int64_t rootFontFixGeneration = -1;
    uint32_t rootFontRetries = 0;
    uint8_t colorScheme = 0; // the scheme this context's widgets last restyled for
    double now = 0.0;
    double frameDelta = 1.0 / 60.0;
    uint64_t frameNumber = 0;
    uint32_t remainingRepaintFrames = 0;
    int32_t liveWidgetCount = 0;
    uint8_t repaintAllFlag = 0;
    uint8_t layoutAnimating = 0;
    uint8_t paintedAgain = 0;
    uint8_t started = 0;
    uint8_t inFrame = 0;
    uint8_t needsFrame = 0;
    uint8_t hoverSuppressed = 0;
    uint8_t treeChangeGuard = 0;
    uint8_t closeRequested = 0;
    int32_t buildNesting = 0;
    uint16_t viewportUnderPointer = 0xFFFF; // the viewport that last received pointer input
    // Input router state: pressed buttons (bit per button number 0..5) and their count, whether pointer
    // input arrived this frame, and the double-click and context-menu tracking.
    uint8_t pressedButtons = 0;
    uint8_t pressedButtonCount = 0;
    uint8_t inputThisFrame = 0;
    WidgetSafePtrT<QZWidget> clickRoot;
    double clickTime = 0.0;
    jx::Vec2T<int32_t> clickPosition{};
    int32_t clickCount = 0;
    WidgetSafePtrT<QZWidget> rightPressRoot;
    jx::Vec2T<int32_t> rightPressPosition{};
    // Touch-pad gesture: mode (GestureMode), the widget it drives, where it began (root coordinates and,
    // for zooms, the target's), and whether a pan or zoom runs.
    int32_t gestureMode = 0;
    WidgetSafePtrT<QZWidget> gestureTarget;
    jx::Vec2T<int32_t> gesturePosition{};
    jx::Vec2T<int32_t> gestureStartPosition{};
    uint8_t gestureActive = 0;
    // The key table, per toolkit key code: down and repeat flags, the modifiers of its last event and
    // the codes of its last press.
    uint8_t keyDown[kKeyCodeCount] = {};
    uint8_t keyRepeat[kKeyCodeCount] = {};
    uint32_t keyDownModifiers[kKeyCodeCount] = {};
    KeyPress keyPresses[kKeyCodeCount] = {};
    double keyRepeatDelay = 0.5;    // seconds from a press to its first repeat
    double keyRepeatInterval = 0.1; // seconds between repeats
    // The text the input method currently marks (UTF-8).
    jx::ImmutableString composition;
    // The text-select areas laying out now, innermost last (sources join the innermost one).
    std::vector<TextSelectArea*> textSelectAreas;
    // The list boxes being measured or laid out, innermost last: nested row layouts align to the top one.
    std::vector<QZListBoxBase*> listBoxLayouts;
    // The highlight contexts of the item views painting now, innermost last.
    std::vector<ListItemContext> listItemContexts;
    // The render statistics window the frame step opened; forgotten when it dies.
    WidgetSafePtrT<QZWidget> renderStatsWindow;
    int32_t extraFrames = 0;

private:
    UIContext(ToolkitContext* toolkit, uint16_t handle, uint64_t creatorValue);
    uint16_t handle_;
};

// Makes the context the calling thread's current one (and its logger the thread's logger); null clears.
void makeUIContextCurrent(UIContext* context);

// Current-context accessors (a current UI context is required unless stated).
UISignals& currentEventSignal();
// 0 without a current context.
uint64_t currentFrameNumber();
double currentFrameTime();
double currentFrameDelta();
uint64_t currentCreatorValue();
UIDefaults& currentDefaults();
// The current context's defaults record; without a current context, a record with the initial values.
const UIDefaults& currentOrInitialDefaults();
std::vector<TextSelectArea*>& currentTextSelectAreaStack();
std::vector<QZListBoxBase*>& currentListBoxLayoutStack();
std::vector<ListItemContext>& currentListItemContextStack();
AnimationManager& currentAnimationManager();
// Null without a current context.
AnimationManager* currentAnimationManagerOrNull();
WidgetAnimationManager& currentWidgetAnimationManager();
ViewportManager& currentViewportManager();
TooltipManager& currentTooltipManager();
KineticScrollPool& currentKineticScrollPool();
GapDragState& currentGapDragState();
TouchSlotTable& currentWidgetSlotTable();
RetainedListTable& currentWidgetHandleTable();
RetainedListTable& widgetHandleTableOf(UIContext* context);
ConnectionTable& currentConnectionTable();
DragState& currentDragState();
// The main viewport and its root (null without one).
Viewport* currentViewport();
QZWidget* currentViewportRoot();

// The backend's answer to a native close request of a viewport.
void handleViewportCloseRequest(UIContext* context, Viewport* viewport);

// A scope that counts one more build in progress in the current UI context.
class BuildScope {
public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
};

} // namespace qz
