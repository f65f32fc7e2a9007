// Dock tab groups: qz::QZDockTabContainer holds docked windows as pages and turns back into a plain docked
// window when one page is left; its qz::QZDockTabButton carries a close glyph and tears its page out as a
// floating window when dragged out of the strip.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZTabContainer.h"

#include <cstdint>

namespace qz {

class QZDockWindow;

// Application thread only.
class QZDockTabContainer : public QZTabContainer {
    QZOBJECT(QZDockTabContainer, QZTabContainer)

public:
    // Tabs along the bottom edge, packed at the start of the strip.
    QZDockTabContainer();

    // Makes the window the group's last page and its current one, marked docked.
    static void addTab(QZDockTabContainer* container, QZDockWindow* window);

    // Styled as a tab container.
    QZID getClassID() const override;
    QZTabButton* createTabButton(QZWidget* page) override;
    // A group left with one page gives its place to that page; one left with none dies.
    void onPageRemovedDone(QZWidget* page) override;
    PreferredSize getPreferredSize(uint32_t available) override;
};

// Application thread only.
class QZDockTabButton : public QZTabButton {
    QZOBJECT(QZDockTabButton, QZTabButton)

public:
    QZDockTabButton();
    ~QZDockTabButton() override;

    // Styled as a button.
    QZID getClassID() const override;
    bool onEvent(const WidgetEvent& event) override;
    // The close glyph takes the pointer; the label never does.
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    bool animateHide() override;
    void onCaptureChanged(bool captured) override;

    QZButton& getCloseButton() noexcept { return closeButton; }
    QZWidget* getDragWindow() const noexcept { return dragWindow.get(); }

private:
    bool startTearOut(const WidgetEvent& event);
    void endTearOut();
    // Whether some tab container still shows a page with this tab.
    bool isSomePagesTab() const;

    jx::Vec2T<int32_t> dragOffset{};
    WidgetSafePtrT<QZWidget> dragWindow;
    QZButton closeButton;
};

} // namespace qz
