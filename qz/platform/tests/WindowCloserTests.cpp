// The window closer over the fake window thread: closing the main viewport closes the windows of the
// other viewports first, one at a time, then those of the main viewport, then asks the UI context to
// close; a refusal stops everything, a window that takes its time pauses the sequence.
#include "BackendTestSupport.h"

#include "qz/core/QZViewportRoot.h"
#include "qz/core/WindowCloser.h"
#include "qz/widgets/QZWindow.h"

#include <map>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Runs the window closer through whole close sequences and records which windows were asked, and
// in what order. A window made by the fixture logs its name in `asked` and takes its reply from
// `answers`, so a test scripts a sequence by filling the map before the close. Here 0 and 1 let
// the window close, 2 refuses, and 3 leaves it open with the closer waiting for it. A waiting
// sequence goes on once that window is deleted and the message queue is processed, while a refusal
// ends the sequence at once.
class CloserFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        // The closer's tests need a viewport interface in the context; this is a borrowed pointer,
        // and `backend` keeps the ownership.
        ui->viewportInterface = backend.get();
    }
    // A closable window named `name` whose close query answers `answers[name]` (0 when unset).
    QZWindow* makeWindow(const std::string& name) {
        auto* window = new QZWindow;
        window->setRect({0, 0, 100, 80});
        window->setCloseQueryHandler(
            std::make_unique<QZBaseWindow::CloseQueryHandler>([this, name](CloseRequest& r) {
                asked.push_back(name);
                // Looked up when the query arrives, not when the window is made, so a test can
                // change a window's answer between two closes. count() keeps unset names out of
                // the map.
                r.answer = answers.count(name) ? answers[name] : 0;
            }));
        return window;
    }
    // A window in a viewport of its own.
    Viewport* ownViewport(const std::string& name) {
        QZWindow* window = makeWindow(name);
        // The window first becomes a child of the main root and is then given a viewport of its
        // own, with main passed along. The result can be null, which some callers assert on.
        main->root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        return ui->viewports.createWindowViewport(window, ViewportFlags::NoDecoration, main);
    }
    void inMain(QZWindow* window) { main->root->addChildRelative(window, ChildRelation::Before, nullptr, 0); }
    bool anyMarkedClosing() {
        // Starts at 1, so the result says nothing about the viewport at position 0.
        for (uint16_t p = 1; p < ui->viewports.positionCount(); ++p)
            if (ui->viewports.viewportAtPosition(p)->closing) return true;
        return false;
    }

    std::vector<std::string> asked;
    std::map<std::string, uint8_t> answers;
};

TEST_F(CloserFixture, ClosingTheMainViewportClosesTheOtherViewportsFirst) {
    Viewport* a = ownViewport("a");
    Viewport* b = ownViewport("b");
    ASSERT_TRUE(a && b);
    // Handles are copied now because the viewports are gone after the close, when a and b must no
    // longer be dereferenced.
    const uint16_t ha = a->handle, hb = b->handle;
    inMain(makeWindow("main"));
    handleViewportCloseRequest(ui, main);
    // The viewport made last is asked first. All three answers are collected inside the one call,
    // without processing the message queue.
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "main"}));
    EXPECT_FALSE(ui->viewports.isLive(ha));
    EXPECT_FALSE(ui->viewports.isLive(hb));
    EXPECT_TRUE(ui->closeRequested);
    EXPECT_FALSE(ui->windowCloser.closingAll());
    EXPECT_FALSE(anyMarkedClosing());
}

TEST_F(CloserFixture, ARefusalStopsTheWholeSequenceAndTheNextCloseStartsOver) {
    Viewport* a = ownViewport("a");
    ownViewport("b");
    inMain(makeWindow("main"));
    answers["a"] = 2;
    ui->windowCloser.closeViewport(main);
    // b was asked first and agreed, so its window is gone although the sequence failed; main's
    // window was not reached.
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(ui->closeRequested);
    EXPECT_FALSE(ui->windowCloser.closingAll());
    EXPECT_EQ(ui->windowCloser.closingViewport(), nullptr);
    EXPECT_FALSE(anyMarkedClosing());
    EXPECT_TRUE(ui->viewports.isLive(a->handle));
    // Nothing resumes on its own.
    ui->messageQueue.processMessages();
    EXPECT_EQ(asked.size(), 2u);

    answers["a"] = 1;
    asked.clear();
    ui->windowCloser.closeViewport(main);
    // Starting over means asking the windows that are left: a is asked a second time, b no longer
    // exists.
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "main"}));
    EXPECT_TRUE(ui->closeRequested);
}

TEST_F(CloserFixture, AWindowThatTakesItsTimePausesTheSequenceUntilItIsGone) {
    Viewport* a = ownViewport("a");
    const uint16_t handle = a->handle;
    QZWindow* other = makeWindow("main");
    inMain(other);
    answers["a"] = 3; // neither closes nor refuses: the window closes later by itself
    ui->windowCloser.closeViewport(a);
    EXPECT_EQ(asked, (std::vector<std::string>{"a"}));
    QZBaseWindow* awaited = ui->windowCloser.awaitedWindow();
    ASSERT_NE(awaited, nullptr);
    // The closer waits for the window itself, which is still hosted by its viewport, and the
    // viewport stays marked as closing meanwhile.
    EXPECT_EQ(awaited, a->hostedWindow());
    EXPECT_TRUE(a->closing);
    // Cancelling for a window of another viewport leaves the sequence running.
    cancelWindowClose(other);
    EXPECT_EQ(ui->windowCloser.awaitedWindow(), awaited);
    EXPECT_EQ(ui->windowCloser.closingViewport(), a);

    // Deleting the window clears the awaited pointer straight away, but the viewport goes when the
    // queue is next processed.
    delete awaited;
    EXPECT_EQ(ui->windowCloser.awaitedWindow(), nullptr);
    ui->messageQueue.processMessages();
    EXPECT_FALSE(ui->viewports.isLive(handle));
    // Resuming doesn't ask the slow window again, and closing this one viewport neither asks
    // main's window nor closes the context.
    EXPECT_EQ(asked, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(ui->closeRequested);

    // While every viewport closes, the main one waits for the slow window too.
    answers["b"] = 3;
    ownViewport("b");
    asked.clear();
    ui->windowCloser.closeViewport(main);
    // The window made as `other` still sits in the main viewport, but it is not asked until b's
    // window is gone.
    EXPECT_EQ(asked, (std::vector<std::string>{"b"}));
    ASSERT_NE(ui->windowCloser.awaitedWindow(), nullptr);
    delete ui->windowCloser.awaitedWindow();
    ui->messageQueue.processMessages();
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "main"}));
    EXPECT_TRUE(ui->closeRequested);
    // While every viewport closes, any cancel stops the sequence.
    ui->closeRequested = 0;
    // The previous close took main's window with it, so this part needs a new slow viewport and a
    // new main window, and the close flag reset by hand.
    answers["c"] = 3;
    ownViewport("c");
    inMain(makeWindow("main2"));
    ui->windowCloser.closeViewport(main);
    ASSERT_NE(ui->windowCloser.awaitedWindow(), nullptr);
    // Null names no window at all, yet it stops a sequence over every viewport; above, a cancel
    // for a window elsewhere left a single-viewport sequence alone.
    cancelWindowClose(nullptr);
    EXPECT_EQ(ui->windowCloser.awaitedWindow(), nullptr);
    EXPECT_FALSE(ui->windowCloser.closingAll());
    EXPECT_FALSE(anyMarkedClosing());
}

TEST_F(CloserFixture, OnlyFreeClosableWindowsAreAskedAndTheViewportClosesAnyway) {
    struct Case {
        const char* name;
        uint32_t settings;
        bool owned;
        bool asked;
    };
    const Case cases[] = {
        {"closable", WindowSettings::Default, false, true},
        {"docked without a close button",
         (WindowSettings::Default | WindowSettings::Docked) & ~WindowSettings::CloseButton, false, false},
        {"without a title bar", WindowSettings::Default & ~WindowSettings::TitleBar, false, false},
        {"owned by another window", WindowSettings::Default, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        Viewport* panelViewport = ui->viewports.allocateViewport(200, 100);
        ASSERT_NE(panelViewport, nullptr);
        const uint16_t handle = panelViewport->handle;
        QZWindow* owner = makeWindow("owner");
        // Without a close button the owner is not asked itself, so `asked` holds "window" or
        // nothing.
        owner->setWindowSettings(WindowSettings::Default & ~WindowSettings::CloseButton);
        panelViewport->root->addChildRelative(owner, ChildRelation::Before, nullptr, 0);
        QZWindow* window = makeWindow("window");
        window->setWindowSettings(c.settings);
        panelViewport->root->addChildRelative(window, ChildRelation::Before, nullptr, 0);
        // Same settings as the first case, so ownership alone makes the difference.
        if (c.owned) QZBaseWindow::setOwner(window, owner);
        ui->windowCloser.closeViewport(panelViewport);
        EXPECT_EQ(asked, c.asked ? std::vector<std::string>{"window"} : std::vector<std::string>{});
        // The viewport goes within the call even when none of its windows could be asked.
        EXPECT_FALSE(ui->viewports.isLive(handle));
        EXPECT_FALSE(ui->closeRequested);
    }
}

TEST_F(CloserFixture, ACloseRequestOfAWindowsViewportClosesThatWindow) {
    Viewport* a = ownViewport("a");
    const uint16_t handle = a->handle;
    handleViewportCloseRequest(ui, a);
    EXPECT_EQ(asked, (std::vector<std::string>{"a"}));
    // The request marks the viewport as closed but leaves it allocated, so `a` can still be read
    // here; update() then removes it.
    EXPECT_TRUE(a->closed);
    ui->viewports.update();
    EXPECT_FALSE(ui->viewports.isLive(handle));
    // A refusing window keeps its viewport.
    asked.clear();
    answers["b"] = 2;
    Viewport* b = ownViewport("b");
    handleViewportCloseRequest(ui, b);
    EXPECT_EQ(asked, (std::vector<std::string>{"b"}));
    EXPECT_FALSE(b->closed);
}

} // namespace
} // namespace qz::testing
