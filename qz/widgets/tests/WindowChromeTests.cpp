// The framed window's chrome: its parts and their order, what each settings word does to them, the title
// on each side (padding, preferred size, title layout), content placement, clipping of a window shorter
// than its title, and the title's colour through the default style sheet, active and not.
#include "qz/widgets/QZWindow.h"

#include "ControlsFixture.h"
#include "PaintedControlsFixture.h"

#include "jx/Hash.h"
#include "qz/core/tests/StyleTestSupport.h"

#include <string>
#include <string_view>
#include <vector>

namespace qz::testing {
namespace {

// Style classes are stored as hashed ids, not as text, so the name goes through jx::hashId first
// and the loop compares ids. An empty class list gives false.
bool hasClassNamed(const QZWidget& w, const char* name) {
    const QZID id = jx::hashId(name);
    for (QZID c : w.styleKey.classes)
        if (c == id) return true;
    return false;
}

// An empty subclass, so these tests run under a suite name of their own while the setup stays in
// ControlsFixture.
class WindowChromeTest : public ControlsFixture {};

TEST_F(WindowChromeTest, ChromePartsNestInOrderAndTheGripStaysLast) {
    // Only the title bar and the resizer are direct children of a fresh window. The rest nests one
    // level at a time: title bar, mover, title layout, and then the label and the two buttons in a
    // row. Walking the sibling list, instead of asking for single children, also catches an extra
    // or a swapped part.
    auto* w = place(new QZWindow, "w", {10, 10, 200, 150});
    std::vector<QZWidget*> windowChildren;
    for (QZWidget* c = w->firstChild(); c; c = c->nextInList())
        windowChildren.push_back(c);
    EXPECT_EQ(windowChildren, (std::vector<QZWidget*>{&w->getTitleBar(), &w->getResizer()}));
    EXPECT_EQ(w->getTitleBar().firstChild(), &w->getMover());
    EXPECT_EQ(w->getMover().firstChild(), &w->getTitleLayout());
    std::vector<QZWidget*> row;
    for (QZWidget* c = w->getTitleLayout().firstChild(); c; c = c->nextInList())
        row.push_back(c);
    EXPECT_EQ(row,
              (std::vector<QZWidget*>{&w->getTitleLabel(), &w->getMaximizeButton(), &w->getCloseButton()}));
    EXPECT_EQ(w->getMover().getTarget(), w);
    // A value of 1 means that the bar is shown. The settings test below expects 0 once the title
    // bar is switched off.
    EXPECT_EQ(w->getTitleBar().getValue(), 1);
    EXPECT_EQ(w->getTitleBar().getToggle(), QZToggleContainer::Toggle::DrawerTop);
    EXPECT_TRUE(hasClassNamed(w->getMover(), "mover"));
    EXPECT_TRUE(hasClassNamed(w->getTitleLabel(), "title"));
    EXPECT_TRUE(hasClassNamed(w->getTitleLayout(), "title-layout"));
    EXPECT_TRUE(hasClassNamed(w->getCloseButton(), "close-btn"));
    EXPECT_EQ(w->getCloseButton().id, jx::hashId("QZWindow.close"));
    EXPECT_EQ(w->getMaximizeButton().id, jx::hashId("QZWindow.maximize"));
    EXPECT_TRUE(w->getCloseButton().getFlags() & WidgetFlags::NoActivateOnPress);
    EXPECT_TRUE(w->getTitleLabel().getFlags() & WidgetFlags::IgnoreInput);

    // The last argument tells a permanent insertion (0) from a temporary one (1). Only the
    // permanent one puts the resizer back at the end, so content added this way cannot end up
    // above the grip. The temporary child stays last, is taken out with the same flag, and is then
    // deleted by the test itself.
    auto* content = new QZWidget;
    w->addChildRelative(content, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(w->lastChild(), &w->getResizer()) << "a permanent insertion puts the grip back on top";
    auto* passing = new QZWidget;
    w->insertChildRelative(passing, ChildRelation::Before, nullptr, 1);
    EXPECT_EQ(w->lastChild(), passing) << "a temporary insertion leaves the order alone";
    w->removeChild(passing, 1);
    delete passing;
}

TEST_F(WindowChromeTest, SettingsWordsShapeTheChrome) {
    struct Case {
        uint32_t settings;
        int64_t titleBar;
        bool gripChild;
        uint32_t gripVisibility;
        bool gripEnabled;
        uint32_t closeVisibility;
        uint32_t maximizeVisibility;
        bool moverMoves;
        const char* maximizeClass;
    };
    // The literal words differ from 0x211F by cleared bits: 0x211D lacks 0x2, 0x201F lacks 0x100
    // and 0x2112 lacks 0xD. The rows keep apart three ways of losing the grip: without resizing it
    // leaves the child list, maximised it stays a child with visibility 1, and without animation
    // it stays visible but is disabled.
    const Case cases[] = {
        {WindowSettings::Default, 1, true, 0, true, 0, 0, true, "maximize-btn"},
        {0x211D, 1, false, 1, true, 0, 0, true, "maximize-btn"}, // not resizable: grip gone
        {0x211F | WindowSettings::Maximized, 1, true, 1, true, 0, 0, false, "restore-btn"},
        {0x211F | WindowSettings::NoAnimation, 1, true, 0, false, 0, 0, false, "maximize-btn"},
        {0x211F | WindowSettings::Docked, 1, true, 0, true, 0, 0, false, "maximize-btn"},
        {0x2112, 0, true, 0, true, 2, 2, true, "maximize-btn"},  // no title bar, no buttons
        {0x201F, 1, true, 0, true, 0, 0, false, "maximize-btn"}, // not movable
    };
    for (const Case& c : cases) {
        // Each case starts from a new window, so no chrome state carries over from the settings
        // word before it.
        auto* w = place(new QZWindow, "w", {10, 10, 200, 150});
        w->setWindowSettings(c.settings);
        EXPECT_EQ(w->getTitleBar().getValue(), c.titleBar) << std::hex << c.settings;
        // Comparing the parent yields a bool, which lets one line check both the rows that keep
        // the grip and the row that takes it out.
        EXPECT_EQ(w->getResizer().getParent() == w, c.gripChild) << std::hex << c.settings;
        EXPECT_EQ(w->getResizer().getVisibility(), c.gripVisibility) << std::hex << c.settings;
        EXPECT_EQ(w->getResizer().isEnabled(), c.gripEnabled) << std::hex << c.settings;
        EXPECT_EQ(w->getCloseButton().getVisibility(), c.closeVisibility) << std::hex << c.settings;
        EXPECT_EQ(w->getMaximizeButton().getVisibility(), c.maximizeVisibility) << std::hex << c.settings;
        EXPECT_EQ(w->getMover().isEnabled(), c.moverMoves) << std::hex << c.settings;
        EXPECT_TRUE(hasClassNamed(w->getMaximizeButton(), c.maximizeClass)) << std::hex << c.settings;
        // Unequal bools mean that exactly one of the two classes is set. A button that gained
        // restore-btn without losing maximize-btn would pass the check above but fail here.
        EXPECT_NE(hasClassNamed(w->getMaximizeButton(), "maximize-btn"),
                  hasClassNamed(w->getMaximizeButton(), "restore-btn"));
        // Back to the default: the grip comes back once, as the last child.
        w->addChildRelative(new QZWidget, ChildRelation::Before, nullptr, 0);
        // The child added just before matters for 0x211D, where the grip is out of the list at
        // that moment: returning to the default must put the grip behind that newer child, not
        // merely add it somewhere.
        w->setWindowSettings(WindowSettings::Default);
        EXPECT_EQ(w->lastChild(), &w->getResizer()) << std::hex << c.settings;
        // The count has to be exactly one in the rows where the grip stayed a child as well, so
        // going back to the default must not insert it a second time.
        int32_t grips = 0;
        for (QZWidget* child = w->firstChild(); child; child = child->nextInList())
            grips += child == &w->getResizer();
        EXPECT_EQ(grips, 1);
        resetPanel();
    }
}

TEST_F(WindowChromeTest, TheTitleTakesItsSideOfThePadding) {
    struct Case {
        int32_t position;
        int32_t axis;
        int32_t textDirection;
        uint32_t labelGravity;
        QZToggleContainer::Toggle toggle;
    };
    using Toggle = QZToggleContainer::Toggle;
    // Top and bottom share the horizontal row values (axis 0, text direction 0, label gravity 3),
    // left and right the turned ones (1, 2, 12). Only the drawer's toggle differs on all four
    // sides.
    const Case cases[] = {{QZWindow::kTitleTop, 0, 0, 3, Toggle::DrawerTop},
                          {QZWindow::kTitleLeft, 1, 2, 12, Toggle::DrawerLeft},
                          {QZWindow::kTitleRight, 1, 2, 12, Toggle::DrawerRight},
                          {QZWindow::kTitleBottom, 0, 0, 3, Toggle::DrawerBottom}};
    for (const Case& c : cases) {
        auto* w = place(new QZWindow, "w", {0, 0, 10, 10});
        w->setText(jx::ImmutableString("Title"));
        w->setPadding(3, 4, 5, 6);
        auto* content = new QZWidget;
        w->addChildRelative(content, ChildRelation::Before, nullptr, 0);
        // Gravity 15 makes the content fill the padding rectangle, so its rectangle shows directly
        // which strip the title took away.
        content->setGravity(15);
        w->setTitlePosition(c.position);
        w->setRect({20, 20, 300, 200});
        settle();
        // The title's thickness is read from the window, and the expected rectangles are built
        // from it. It must be above zero, or all four sides would expect the same padding
        // rectangle and the test could not tell them apart.
        const int32_t t = w->getTitleSize();
        ASSERT_GT(t, 0);
        // The padding order is left, top, right, bottom: 3 + 5 comes off the width and 4 + 6 off
        // the height, which leaves {3, 4, 292, 190}. With a title of 20, the top side gives a bar
        // of {3, 4, 292, 20} and content at {3, 24, 292, 170}, and the right side a bar of {275,
        // 4, 20, 190}.
        const jx::RectT<int32_t> base{3, 4, 300 - 8, 200 - 10};
        jx::RectT<int32_t> padded = base, bar{};
        switch (c.position) {
        case QZWindow::kTitleTop:
            padded = {base.x, base.y + t, base.w, base.h - t};
            bar = {base.x, base.y, base.w, t};
            break;
        case QZWindow::kTitleLeft:
            padded = {base.x + t, base.y, base.w - t, base.h};
            bar = {base.x, base.y, t, base.h};
            break;
        case QZWindow::kTitleRight:
            padded = {base.x, base.y, base.w - t, base.h};
            bar = {base.x + base.w - t, base.y, t, base.h};
            break;
        default:
            padded = {base.x, base.y, base.w, base.h - t};
            bar = {base.x, base.y + base.h - t, base.w, t};
            break;
        }
        EXPECT_EQ(w->getPaddingRect(), padded) << c.position;
        EXPECT_EQ(w->getTitleBar().getRect(), bar) << c.position;
        EXPECT_EQ(content->getRect(), padded) << "the content follows the title's side " << c.position;
        EXPECT_EQ(w->getTitleLayout().getAxis(), c.axis);
        EXPECT_EQ(w->getTitleLabel().getTextDirection(), c.textDirection);
        EXPECT_EQ(w->getTitleLabel().getGravity(), c.labelGravity);
        EXPECT_EQ(w->getTitleBar().getToggle(), c.toggle);

        // The preferred size is the content's, the padding and the title on its side.
        content->setLayoutParams({40, 40, 40, 30, 30, 30});
        // Unrestricted space on both axes makes the answer the content's own wish and not a limit.
        // With a title of 20, a top title gives 48 by 60 and a left title 68 by 40, since the
        // thickness counts on one axis only.
        const PreferredSize s = w->getPreferredSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        const bool across = c.position == QZWindow::kTitleTop || c.position == QZWindow::kTitleBottom;
        EXPECT_EQ(s.prefWidth, 40 + 8 + (across ? 0 : t)) << c.position;
        EXPECT_EQ(s.prefHeight, 30 + 10 + (across ? t : 0)) << c.position;
        // The sized rectangle keeps the window's corner at (20, 20) and takes over the preferred
        // size.
        EXPECT_EQ(w->getSizedRect(0), (jx::RectT<int32_t>{20, 20, s.prefWidth, s.prefHeight}));
        resetPanel();
    }
}

TEST_F(WindowChromeTest, GoneTitleBarLeavesNoInsetAndTheGripSitsInTheCorner) {
    auto* w = place(new QZWindow, "w", {0, 0, 200, 100});
    w->setText(jx::ImmutableString("Title"));
    w->getResizer().setLayoutParams({12, 12, 12, 12, 12, 12});
    settle();
    // 200 - 12 and 100 - 12 put the grip flush with the bottom right corner.
    EXPECT_EQ(w->getResizer().getRect(), (jx::RectT<int32_t>{188, 88, 12, 12}));
    w->getTitleBar().setVisibility(2);
    EXPECT_EQ(w->getTitleSize(), 0);
    // The new width moves the expected grip from 188 to 208, so a rectangle left from the earlier
    // layout cannot pass.
    w->setRect({0, 0, 220, 100});
    settle();
    EXPECT_EQ(w->getPaddingRect(), (jx::RectT<int32_t>{0, 0, 220, 100}));
    EXPECT_EQ(w->getResizer().getRect(), (jx::RectT<int32_t>{208, 88, 12, 12}));
}

using WindowPaintTest = PaintedControlsFixture;

TEST_F(WindowPaintTest, AWindowShorterThanItsTitleClipsItsChildren) {
    auto* w = place(new QZWindow, "w", {0, 0, 200, 100});
    w->setText(jx::ImmutableString("Title"));
    settle();
    const int32_t t = w->getTitleSize();
    // The test uses a height of t - 2, which has to stay positive to differ from the zero height
    // case at the end.
    ASSERT_GT(t, 2);
    // The list is cleared before each paint, so a trace holds the commands of that one call and
    // nothing from an earlier height.
    auto paintTrace = [&] {
        list.clear();
        w->paintChildrenOffset(&list, PaintProps{}, {0, 0, 400, 300}, nullptr);
        return pmw::printCommands(*graphics, handle);
    };
    w->setRect({0, 0, 200, t - 2});
    // The reference is made by recording the same clip by hand and printing it, which keeps the
    // test free of the printed format.
    expected.intersectClipI({0, 0, 200, t - 2});
    const std::string clip = drawnByHand();
    // An empty string is found in any text, so without this check the search below would succeed
    // even if nothing was clipped.
    ASSERT_FALSE(clip.empty());
    EXPECT_NE(paintTrace().find(clip), std::string::npos) << "clipped to " << clip;
    w->setRect({0, 0, 200, t});
    EXPECT_EQ(paintTrace().find("IntersectScissor"), std::string::npos) << "a window as tall as its title";
    w->setRect({0, 0, 200, 0});
    EXPECT_EQ(paintTrace(), "") << "nothing without a height";
}

// The title's colour comes from the default sheet: the active colour while the window is active.
using WindowTitleSheet = StyledTreeFixture;

TEST_F(WindowTitleSheet, TheActiveTitleTakesTheActiveColour) {
    const std::string_view sheet = defaultStyleSheetText();
    ASSERT_FALSE(sheet.empty());
    addSheet(sheet);
    QZWidget* r = makeRoot({0, 0, 600, 400});
    auto* other = new QZWindow;
    auto* w = new QZWindow;
    // Both windows share one root, so activating one of them takes the active state from the
    // other.
    r->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    r->insertChildRelative(other, ChildRelation::Before, nullptr, 0);
    w->setRect({0, 0, 300, 200});
    other->setRect({300, 0, 300, 200});
    w->setText(jx::ImmutableString("Title"));
    const uint32_t active = w->getCSSVarColor("--window-title-text", 0);
    const uint32_t inactive = w->getCSSVarColor("--window-title-text-inactive", 0);
    // With equal colours the checks below would hold whether or not the style followed the active
    // state.
    ASSERT_NE(active, inactive);

    QZBaseActivatingWidget::activate(w, 0, FocusReason::None);
    // Activation changes the state, and the styles are read after the tree has settled. The mover
    // is checked beside the label because both have to carry the state and the colour.
    settleTree();
    EXPECT_TRUE(w->getTitleLabel().state & StateBits::Active);
    EXPECT_TRUE(w->getMover().state & StateBits::Active);
    EXPECT_TRUE(hasClassNamed(*w, "active"));
    EXPECT_EQ(w->getTitleLabel().getCurrentStyleEntry()->textColor, active);
    EXPECT_EQ(w->getMover().getCurrentStyleEntry()->textColor, active);

    // Activating the second window is what deactivates the first; nothing is called on the first
    // one itself. The last check shows that the colour moved along with the activation.
    QZBaseActivatingWidget::activate(other, 0, FocusReason::None);
    settleTree();
    EXPECT_FALSE(w->getTitleLabel().state & StateBits::Active);
    EXPECT_FALSE(hasClassNamed(*w, "active"));
    EXPECT_EQ(w->getTitleLabel().getCurrentStyleEntry()->textColor, inactive);
    EXPECT_EQ(w->getMover().getCurrentStyleEntry()->textColor, inactive);
    EXPECT_EQ(other->getTitleLabel().getCurrentStyleEntry()->textColor, active);
}

} // namespace
} // namespace qz::testing
