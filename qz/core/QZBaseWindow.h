// qz::QZBaseWindow: the base of every top-level widget that can float, be docked, own other windows and be
// closed through a close query (windows, popups, tooltips, menus), with its settings word.
#pragma once

#include "jx/Function.h"
#include "qz/core/QZBaseActivatingWidget.h"

#include <cstdint>
#include <memory>

namespace qz {

struct Viewport;

namespace WindowSettings {
inline constexpr uint32_t TitleBar = 0x1;
inline constexpr uint32_t Resizable = 0x2;
inline constexpr uint32_t CloseButton = 0x4;
inline constexpr uint32_t MaximizeButton = 0x8;
inline constexpr uint32_t CanActivate = 0x10;
inline constexpr uint32_t Docked = 0x20; // docked into a container: not floating
inline constexpr uint32_t Centered = 0x40;
inline constexpr uint32_t Maximized = 0x80;
inline constexpr uint32_t Movable = 0x100;
inline constexpr uint32_t DragMoves = 0x200;
inline constexpr uint32_t TopMost = 0x400;
inline constexpr uint32_t NoAnimation = 0x800;
// The window sits in a native window that draws its own frame (bit 0 of the viewport's frame word).
inline constexpr uint32_t NativeFrame = 0x1000;
inline constexpr uint32_t RaiseWithOwner = 0x2000;
inline constexpr uint32_t Default = 0x211F;
} // namespace WindowSettings

class QZBaseWindow;

// A close query: handlers and subclasses answer 1 (close) or 2 (refuse); 0 leaves it undecided (closes).
struct CloseRequest {
    QZBaseWindow* window = nullptr;
    uint8_t flag = 0;
    uint8_t answer = 0;
    void refuse() noexcept {
        if (answer == 0) answer = 2;
    }
};

// Application thread only.
// Run-time class chains are at most this long.
inline constexpr int kMaxClassChain = 32;
// A QZWindow, or of a class derived from it. By name: the window class lives above the core.
bool isWindowWidget(const QZWidget* widget);

class QZBaseWindow : public QZBaseActivatingWidget {
    QZOBJECT(QZBaseWindow, QZBaseActivatingWidget)

public:
    static constexpr uint16_t kNoViewport = 0xFFFF;
    // The opacity a fading window starts from and ends at: not 0, which would drop it from hit tests.
    static constexpr float kHiddenOpacity = 0.001f;
    using CloseQueryHandler = jx::Function<void(CloseRequest&)>;

    QZBaseWindow() = default;
    // Deletes the owned windows and leaves the owner's list.
    ~QZBaseWindow() override;

    void setAcceptsActivation(bool accepts) override {
        setWindowSetting(WindowSettings::CanActivate, accepts);
    }
    bool acceptsActivation() const override { return (settings & WindowSettings::CanActivate) != 0; }
    bool isFloating() const override { return !(settings & WindowSettings::Docked); }
    bool isMaximized() const override { return (settings & WindowSettings::Maximized) != 0; }

    // Stores the word (nothing when equal), keeps the "docked" class in step, tells onSettingsChanged and
    // lays the window out again.
    void setWindowSettings(uint32_t value);
    uint32_t getWindowSettings() const noexcept { return settings; }
    void setWindowSetting(uint32_t flag, bool on) {
        setWindowSettings(on ? (settings | flag) : (settings & ~flag));
    }
    // Opens or closes the title bar. Instant: the bar jumps to its new state and the content moves at once,
    // without the rest of onSettingsChanged; otherwise as setWindowSetting (TitleBar).
    void setTitleBarShown(bool on, bool instant);

    // The close sequence: a close query, then doClose (answer 0 or 1) or the window closer's cancel (2).
    // Nothing on a dying window or while a close runs.
    static void close(QZBaseWindow* window);
    void setCloseQueryHandler(std::unique_ptr<CloseQueryHandler> handler) {
        closeQueryHandler = std::move(handler);
    }
    bool isClosing() const noexcept { return closing != 0; }

    // The window's own viewport, null while it is shown inside another viewport's tree.
    Viewport* getViewport() const;
    uint16_t getViewportHandle() const noexcept { return viewportHandle; }
    void setViewportHandle(uint16_t handle) noexcept { viewportHandle = handle; }

    // Owner relation: cycles are refused silently.
    static void setOwner(QZBaseWindow* window, QZBaseWindow* owner);
    QZBaseWindow* getOwner() const noexcept { return owner; }
    QZBaseWindow* getFirstOwned() const noexcept { return firstOwned; }
    QZBaseWindow* getNextOwned() const noexcept { return nextOwned; }
    // Makes every owned window die (QZWidget::die) that is not dying and whose parent is not dying; `die`
    // runs it on a window before the window's own hooks.
    void closeOwnedWindows();
    // Every owned window shown inside a viewport's tree (no viewport of its own, not docked, not dying nor
    // inside a dying widget) is appended to `container` and raised, its own owned windows first.
    void moveOwnedWindowsInto(QZWidget* container);

    // A child with an all-zero rect first gets the window's padding rect.
    void addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override;

    // Fades in (from 0.001) and out (deleting the window at the end) over 0.2 s; refused while animations
    // are suspended or with NoAnimation.
    bool animateShow() override;
    bool animateHide() override;

    // The smallest size (pixels of the root) a native resize may give the window; negative: none of its
    // own, the root's minimum applies. Framed windows (QZWindow) answer their chrome's minimum.
    virtual jx::Vec2T<int32_t> getMinResizeSize() { return {-1, -1}; }

protected:
    virtual void onSettingsChanged(uint32_t oldSettings) { (void)oldSettings; }
    // The container that opens and closes the title bar; null for windows without one.
    virtual QZWidget* getTitleBarContainer() { return nullptr; }
    // The base asks the close-query handler.
    virtual void onCloseQuery(CloseRequest& request);
    // The base deletes the window (QZWidget::die).
    virtual void doClose();
    // Whether the fades may run now.
    bool mayAnimate() const;

    uint32_t settings = WindowSettings::Default;

private:
    void unlinkFromOwner();

    uint16_t viewportHandle = kNoViewport;
    QZBaseWindow* owner = nullptr;
    QZBaseWindow* firstOwned = nullptr;
    QZBaseWindow* nextOwned = nullptr;
    std::unique_ptr<CloseQueryHandler> closeQueryHandler;
    uint8_t closing = 0;
};

} // namespace qz
