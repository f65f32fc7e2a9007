// qz::WindowCloser: closes the windows of a viewport one at a time before the viewport goes, one UI
// context's sequence at a time. Each window may refuse (which stops the whole sequence) or take its time
// (a close query, a fade-out): the closer then waits for it and resumes with "ContinueClose" once it is
// gone. Closing the main viewport closes every other viewport first and then asks the UI context to close.
#pragma once

#include "qz/core/MessageHandler.h"
#include "qz/core/WidgetListener.h"

#include <cstdint>

namespace qz {

class QZBaseWindow;
class QZWidget;
class UIContext;
struct Viewport;

// Application thread only.
class WindowCloser : public MessageHandler, public WidgetListener {
public:
    explicit WindowCloser(UIContext* context) : MessageHandler(context), context_(context) {}
    ~WindowCloser() override;

    // Starts closing the viewport (every viewport, the main one last, for the main viewport), cancelling
    // a sequence that runs.
    void closeViewport(Viewport* viewport);
    // Stops the sequence: always without a window or while every viewport closes; for a window, only when
    // it is the awaited one or lies in the closing viewport.
    void cancel(QZWidget* window);
    // The viewport manager removes the viewport.
    void forgetViewport(Viewport* viewport);

    // The first window to ask in `widget`'s subtree (not the widget itself): the front-most closable
    // top-level window, a window's owned-free children before it.
    static QZBaseWindow* findClosableWindow(QZWidget* widget);
    // The viewport the sequence goes on with; see closeViewport.
    Viewport* nextViewportToClose();

    QZBaseWindow* awaitedWindow() const noexcept { return awaited_; }
    Viewport* closingViewport() const noexcept { return closing_; }
    bool closingAll() const noexcept { return closeAll_ != 0; }

    void onWidgetDelete(QZWidget* widget) override;
    bool onWidgetDying(QZWidget* widget) override;
    void onMessageReceived(Message& message) override;

private:
    void continueClose(Viewport* viewport);
    void forgetAwaited();

    UIContext* context_;
    QZBaseWindow* awaited_ = nullptr;
    Viewport* closing_ = nullptr;
    uint8_t closeAll_ = 0;
};

// Cancels the current UI context's close sequence for the window (a close query refused, a dialog that
// could not be shown).
void cancelWindowClose(QZWidget* window);

} // namespace qz
