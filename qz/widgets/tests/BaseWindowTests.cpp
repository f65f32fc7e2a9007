// The base window: its settings word and the "docked" class, the close sequence with its query, owned
// windows, the fades' guards and the padding given to a child without a rectangle.
#include "qz/core/QZBaseWindow.h"

#include "ControlsFixture.h"

#include "jx/Hash.h"
#include "qz/core/AnimationManager.h"

#include <memory>
#include <vector>

namespace qz::testing {
namespace {

// Records the old settings word of each change, so the length of the list tells how many changes
// were reported.
class SettingsProbeWindow : public QZBaseWindow {
public:
    void onSettingsChanged(uint32_t old) override { changes.push_back(old); }
    std::vector<uint32_t> changes;
};

// Counts the class instead of testing for it, so that adding it twice would show up as 2.
int32_t countDockedClasses(const QZWidget* w) {
    const QZID docked = jx::hashId("docked");
    int32_t n = 0;
    for (QZID c : w->styleKey.classes)
        if (c == docked) ++n;
    return n;
}

class BaseWindowTest : public ControlsFixture {};

TEST_F(BaseWindowTest, SettingsChangeOnlyWhenDifferentAndKeepTheDockedClass) {
    auto* w = place(new SettingsProbeWindow, "w", {0, 0, 100, 100});
    EXPECT_EQ(w->getWindowSettings(), WindowSettings::Default);
    EXPECT_TRUE(w->acceptsActivation());
    EXPECT_TRUE(w->isFloating());
    w->setWindowSettings(WindowSettings::Default);
    EXPECT_TRUE(w->changes.empty()) << "the same word changes nothing";

    w->setWindowSetting(WindowSettings::Docked, true);
    w->setWindowSetting(WindowSettings::Docked, true);
    // Docked was set twice but only the first call changed the word, so there is one entry, and it
    // holds the word from before the change.
    EXPECT_EQ(w->changes, (std::vector<uint32_t>{WindowSettings::Default}));
    EXPECT_EQ(countDockedClasses(w), 1);
    EXPECT_FALSE(w->isFloating());
    w->setWindowSetting(WindowSettings::Docked, false);
    EXPECT_EQ(countDockedClasses(w), 0);

    w->setAcceptsActivation(false);
    // Activation is kept as a bit of the same settings word, so the setter must clear it there.
    EXPECT_FALSE(w->getWindowSettings() & WindowSettings::CanActivate);
    w->setWindowSetting(WindowSettings::Maximized, true);
    EXPECT_TRUE(w->isMaximized());
}

TEST_F(BaseWindowTest, CloseQueryDecides) {
    struct Case {
        uint8_t answer;
        bool closes;
    };
    // Answers 0 and 1 let the window close, and only 2, given through refuse(), keeps it open.
    const Case cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        auto* w = place(new QZBaseWindow, "w", {0, 0, 100, 100});
        int asked = 0;
        bool closingDuringQuery = false;
        w->setCloseQueryHandler(
            std::make_unique<QZBaseWindow::CloseQueryHandler>([&, w](CloseRequest& request) {
                ++asked;
                // The closing state has to be set before the handler runs. That is what stops the
                // nested close below from asking again, so the count stays at 1.
                closingDuringQuery = w->isClosing();
                QZBaseWindow::close(w); // a repeated request while closing is refused
                if (c.answer == 2)
                    request.refuse();
                else
                    request.answer = c.answer;
            }));
        // The safe pointer turns empty when the window is deleted, which makes it the only thing
        // that may be asked after the close; w itself is used only while it still holds.
        WidgetSafePtrT<QZWidget> alive(w);
        QZBaseWindow::close(w);
        run({wait(0.05), wait(0.3)}); // a closing window may fade out first
        EXPECT_EQ(asked, 1) << int(c.answer);
        EXPECT_TRUE(closingDuringQuery);
        EXPECT_EQ(!alive, c.closes) << int(c.answer);
        if (alive) {
            EXPECT_FALSE(w->isClosing()) << "a refused close clears the closing byte";
            // A refused window stays in the tree, so it is deleted here before the next row places
            // its own.
            delete w;
        }
    }
}

TEST_F(BaseWindowTest, OwnersDeleteTheirWindowsAndRefuseCycles) {
    auto* owner = place(new QZBaseWindow, "owner", {0, 0, 100, 100});
    auto* a = place(new QZBaseWindow, "a", {0, 0, 50, 50});
    auto* b = place(new QZBaseWindow, "b", {0, 0, 50, 50});
    QZBaseWindow::setOwner(a, owner);
    QZBaseWindow::setOwner(b, owner);
    EXPECT_EQ(owner->getFirstOwned(), b) << "linked at the head";
    EXPECT_EQ(b->getNextOwned(), a);
    // The window a already belongs to owner, so this link would make the chain run in a circle.
    // The refused call leaves the owner unset.
    QZBaseWindow::setOwner(owner, a);
    EXPECT_EQ(owner->getOwner(), nullptr) << "a cycle is refused";
    QZBaseWindow::setOwner(owner, owner);
    EXPECT_EQ(owner->getOwner(), nullptr);
    WidgetSafePtrT<QZWidget> aliveA(a), aliveB(b);
    delete owner;
    EXPECT_FALSE(aliveA);
    EXPECT_FALSE(aliveB);
}

TEST_F(BaseWindowTest, FadesAreRefusedWhileSuspendedOrWithNoAnimation) {
    auto* w = place(new QZBaseWindow, "w", {0, 0, 100, 100});
    {
        // The scope ends with this block, so the next refusal comes from the NoAnimation setting
        // alone.
        AnimationSuspendScope quiet(true);
        EXPECT_FALSE(w->animateShow());
    }
    w->setWindowSetting(WindowSettings::NoAnimation, true);
    EXPECT_FALSE(w->animateShow());
    EXPECT_FALSE(w->animateHide());
    w->setWindowSetting(WindowSettings::NoAnimation, false);
    // Compared with the count from before, since other animations may already be running.
    const int32_t before = ui->animations.runningCount();
    EXPECT_TRUE(w->animateShow());
    EXPECT_EQ(ui->animations.runningCount(), before + 1);
}

TEST_F(BaseWindowTest, ChildWithoutRectangleGetsThePaddingRect) {
    auto* w = place(new QZBaseWindow, "w", {0, 0, 100, 80});
    w->setPadding(4, 6, 8, 10);
    auto* child = new QZWidget;
    w->addChildRelative(child, ChildRelation::Before, nullptr, 0);
    // The padding is left, top, right, bottom: the width is 100 - 4 - 8 = 88 and the height 80 - 6
    // - 10 = 64.
    EXPECT_EQ(child->getRect(), (jx::RectT<int32_t>{4, 6, 88, 64}));
    auto* placed = new QZWidget;
    // The rectangle is set before the child is added, so the padding does not replace it.
    placed->setRect({1, 2, 3, 4});
    w->addChildRelative(placed, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(placed->getRect(), (jx::RectT<int32_t>{1, 2, 3, 4}));
}

} // namespace
} // namespace qz::testing
