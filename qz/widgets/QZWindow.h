// qz::QZWindow: the framed window. Its chrome is held by value: a title bar (toggle container, mover,
// title layout with the title, maximise and close buttons) and a resize grip kept as the last child. The
// window moves by its mover or body, resizes by its border zones and grip, maximises into its root behind
// an invisible placeholder, and opens by kind with a native window of its own where one suits.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZMover.h"
#include "qz/widgets/QZResizer.h"
#include "qz/widgets/QZToggleContainer.h"

#include <cstdint>
#include <string_view>

namespace qz {

class QZWindow;

enum class WindowKind : uint8_t { Normal = 0, Dialog, Popup, Tooltip, Tool, Overlay };

// Options of WindowDesc: what they add to a kind's settings and viewport flags.
namespace WindowOptions {
inline constexpr uint16_t Resizable = 0x1; // Normal, Dialog and Tool only
inline constexpr uint16_t NoDecoration = 0x2;
inline constexpr uint16_t Transparency = 0x4;
inline constexpr uint16_t TopMost = 0x8;
inline constexpr uint16_t NoTaskBarIcon = 0x10;
inline constexpr uint16_t NoActivate = 0x20;
inline constexpr uint16_t NoInputs = 0x40;
} // namespace WindowOptions

// How QZWindow::open shows a window.
struct WindowDesc {
    uint8_t nativeMode = 0; // 0 a native window unless Popup or Tooltip, 1 always (when possible), else never
    WindowKind kind = WindowKind::Normal;
    uint16_t options = 0;
    jx::ImmutableString title; // empty: no title
    int32_t width = 0;
    int32_t height = 0;
    // Handed unchanged to the native window's settings (0: none).
    jx::Vec2T<int32_t> minSize{};
    jx::Vec2T<int32_t> maxSize{};
    int32_t x = 0;
    int32_t y = 0;
    uint8_t hasSize = 0;
    uint8_t hasPosition = 0;
    QZWidget* parent = nullptr; // null: the current viewport's root
    QZWidget* content = nullptr;
    QZWindow* owner = nullptr;

    static uint32_t viewportFlags(WindowKind kind, uint16_t options);
    static uint32_t windowSettings(WindowKind kind, uint16_t options);
};

// Border zones of QZWindow::hitTestResizeBorder.
namespace ResizeZone {
inline constexpr int32_t None = 0;
inline constexpr int32_t Top = 1;
inline constexpr int32_t Bottom = 2;
inline constexpr int32_t Left = 3;
inline constexpr int32_t Right = 4;
inline constexpr int32_t TopLeft = 5;
inline constexpr int32_t TopRight = 6;
inline constexpr int32_t BottomLeft = 7;
inline constexpr int32_t BottomRight = 8;
} // namespace ResizeZone

// The resize border width for a pointer kind (0 mouse, 1 touch), scaled to the widget's DPI.
int32_t resizeBorderWidth(const QZWidget* widget, int32_t pointerKind);

// What a window keeps of its own user-interface state (a scroll position, a chosen page...) across window
// sets: save answers it as text, restore takes such a text back. Application thread only.
class WindowUIStateHandler {
public:
    virtual ~WindowUIStateHandler() = default;
    virtual jx::ImmutableString saveUIState() = 0;
    virtual void restoreUIState(const jx::ImmutableString& text) = 0;
};

// Application thread only.
class QZWindow : public QZBaseWindow {
    QZOBJECT(QZWindow, QZBaseWindow)

public:
    // The title row: its cross size is fixed to its preferred size.
    class TitleLayout : public QZBoxLayout {
    public:
        TitleLayout() : QZBoxLayout(0) {}
        PreferredSize getPreferredSize(uint32_t available) override;
    };

    static constexpr int32_t kTitleTop = 0, kTitleLeft = 1, kTitleRight = 2, kTitleBottom = 3;

    QZWindow();
    ~QZWindow() override;

    // Applies the kind's settings, title and content, places the window in its parent and gives it a
    // native window of its own when wanted and possible; answers that viewport (null when none).
    static Viewport* open(QZWindow* window, const WindowDesc& desc);
    // Moves the window's own native window to a desktop position.
    void setViewportPosition(jx::Vec2T<int32_t> position);

    // --- Moving, resizing, maximising and raising.
    virtual void toggleMaximize(bool maximize);
    void setMaximized(bool maximized) override { toggleMaximize(maximized); }
    // The same minimum for both sides: the title with the window's vertical chrome, else 50 (scaled).
    jx::Vec2T<int32_t> getMinResizeSize() override;
    virtual void applyResizeRect(const jx::RectT<int32_t>& r) { setRect(r); }
    virtual int32_t hitTestResizeBorder(jx::Vec2T<int32_t> point, int32_t pointerKind) const;
    // Ordinary windows go below the run of TopMost siblings at the end; TopMost ones to the very end.
    void bringToFront() override;
    bool isResizable() const noexcept { return (settings & 0x882) == WindowSettings::Resizable; }

    // --- Title and chrome.
    void setText(const jx::ImmutableString& text) override;
    jx::ImmutableString getText() const override { return title.getText(); }
    void setTitlePosition(int32_t position);
    int32_t getTitlePosition() const noexcept { return titlePosition; }
    // The title bar's extent across its side; 0 while the title bar is gone.
    int32_t getTitleSize();
    // The window's position with its preferred (0), minimum (1) or clamped current (2) size.
    jx::RectT<int32_t> getSizedRect(int32_t mode);
    void resizeToMode(int32_t mode) { setOuterRect(getSizedRect(mode)); }
    void setActiveState(bool active) override;

    QZToggleContainer& getTitleBar() noexcept { return titleBar; }
    QZMover& getMover() noexcept { return mover; }
    TitleLayout& getTitleLayout() noexcept { return titleLayout; }
    QZLabel& getTitleLabel() noexcept { return title; }
    QZWidget& getMaximizeButton() noexcept { return maximizeButton; }
    QZWidget& getCloseButton() noexcept { return closeButton; }
    QZResizer& getResizer() noexcept { return resizer; }
    QZWindow* getPlaceholder() const noexcept { return placeholder.get(); }
    int32_t getResizeZone() const noexcept { return resizeZone; }

    // --- Resources.
    // Inflates ".qzr" text into the window (its "WindowInfo" applied), then tells onContentLoaded how it
    // went; answers the same.
    bool loadFromText(std::string_view text);
    // "title-position" by name (top, left, right, bottom); the window's keys are QZWidget's otherwise.
    void onInflate(InflateContext& context) override;
    // The handler of the window's UI state, owned by the window; null (a plain window keeps none).
    virtual WindowUIStateHandler* getUIStateHandler() { return nullptr; }

    // --- Widget operations.
    bool onEvent(const WidgetEvent& event) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    MouseCursor getMouseCursor() const override;
    jx::RectT<int32_t> getPaddingRect() const override;
    PreferredSize getPreferredSize(uint32_t available) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    void onDie() override;
    bool animateHide() override;

protected:
    void onSettingsChanged(uint32_t oldSettings) override;
    QZWidget* getTitleBarContainer() override { return &titleBar; }

private:
    bool isChrome(const QZWidget* child) const noexcept { return child == &titleBar || child == &resizer; }
    void updateChrome();
    void deletePlaceholder();
    void maximizeIntoRoot();
    void finishRestore(const WidgetEvent& event);
    bool handlePointer(const WidgetEvent& event);
    // The border zone under the pointer for the cursor: the running one while capturing, else the hovered.
    int32_t cursorZone() const;

    QZToggleContainer titleBar;
    QZMover mover;
    TitleLayout titleLayout;
    QZLabel title;
    QZWidget maximizeButton;
    QZWidget closeButton;
    QZResizer resizer;
    WidgetSafePtrT<QZWindow> placeholder;
    jx::RectT<int32_t> contentRect{};
    int32_t resizeZone = ResizeZone::None;
    int32_t titlePosition = kTitleTop;
    int16_t titleSize = 0;
    uint8_t chromeDirty = 1;
    uint8_t contentRectValid = 0;
};

} // namespace qz
