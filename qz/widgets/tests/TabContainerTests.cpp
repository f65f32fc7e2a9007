// The tab container on the headless clock: pages and their tabs, selection by keys and the overflow menu,
// the overflow modes, scrolling a tab into view, tab sizes and close buttons, the drop marker read back from
// the paint commands, and tab dragging under scripted pointer input.
#include "qz/widgets/QZTabContainer.h"

#include "PaintedControlsFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZWindow.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;
using Point = jx::Vec2T<int32_t>;

// Content of a width given at 96 DPI, scaled with the widget.
class Block : public QZWidget {
public:
    Block(int32_t w, int32_t h) : w(w), h(h) {}
    // Ignores the space on offer. All widths are equal and all heights are equal, so a layout can
    // neither shrink nor stretch the block, and the size of a tab can be worked out from it.
    PreferredSize getPreferredSize(uint32_t) override {
        const int32_t sw = int32_t(std::lround(w * getScaleFactor()));
        const int32_t sh = int32_t(std::lround(h * getScaleFactor()));
        return {sw, sw, sw, sh, sh, sh, 0};
    }
    int32_t w, h;
};

// Tabs whose content is a block of a known width instead of text.
class Tabs : public QZTabContainer {
public:
    // The width is read when the tab is made, so tabWidth has to be set before the first page is
    // added, as makeTabs does. Later changes affect new tabs alone.
    QZTabButton* createTabButton(QZWidget* page) override {
        QZTabButton* tab = QZTabContainer::createTabButton(page);
        tab->getLayout().insertChildRelative(new Block(tabWidth, 24), ChildRelation::Before, nullptr, 0);
        return tab;
    }
    // Records the request whether or not it is granted. With acceptDetach set the base is not
    // asked at all; otherwise its answer counts.
    bool onTabDetach(QZWidget* page, Point position) override {
        detached.push_back(page);
        return acceptDetach || QZTabContainer::onTabDetach(page, position);
    }
    void onTabsReordered() override { ++reorders; }
    // The container's own axis, which the align sets beside the outer layout's.
    void setAxis(int32_t axis) override { ownAxis = axis; }
    int32_t getAxis() const override { return ownAxis; }
    // A value that is no axis, so a test can see that the container has set one.
    int32_t ownAxis = -1;
    int32_t tabWidth = 100;
    bool acceptDetach = false;
    std::vector<QZWidget*> detached;
    int reorders = 0;
};

class TabContainerTest : public PaintedControlsFixture {
protected:
    // Gives back a container at rest: the show animations have run out, the layout is settled, and
    // the trace is cleared last so that take() shows just what the test itself causes.
    Tabs* makeTabs(int pages, Rect r = {0, 0, 400, 300}, int32_t tabWidth = 100) {
        tabs = new Tabs;
        tabs->tabWidth = tabWidth;
        place(tabs, "tabs", r);
        for (int i = 0; i < pages; ++i)
            addPage();
        animate();
        settle();
        trace.clear();
        return tabs;
    }
    // Pages are numbered by the length of the list. A test that builds a second container has to
    // clear pages and pageNames first, or its pages would not start at p0 again.
    QZWidget* addPage() {
        auto* page = new QZWidget;
        auto* field = new QZWidget; // something to focus inside the page
        // The key test focuses this child, so it needs the flag and has to be the page's first
        // child.
        field->changeFlags(WidgetFlags::Focusable, 0);
        field->setRect({10, 10, 50, 20});
        page->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
        const std::string n = "p" + std::to_string(pages.size());
        name(page, n.c_str());
        pageNames[page] = n;
        pages.push_back(page);
        tabs->addChildRelative(page, ChildRelation::Before, nullptr, 0);
        tabs->setTabTitle(page, jx::ImmutableString(n.c_str()));
        return page;
    }
    // The pages in order, and the pages their tabs belong to in strip order.
    std::string pageOrder() {
        std::string out;
        for (int i = 0; i < tabs->getTabCount(); ++i)
            out += pageNames[tabs->getPageAt(i)] + " ";
        out += "/";
        // Walks the tabs until there are no more, instead of counting pages, so a tab without a
        // page or a page without a tab shows up in the string. Three untouched pages give "p0 p1
        // p2 / p0 p1 p2".
        for (int i = 0; QZWidget* tab = tabs->getTabButtonAt(i); ++i)
            out += " " + pageNames[tabs->findPageOfTabButton(tab)];
        return out;
    }
    // Root coordinates, as the pointer helpers need them. The value holds for the current layout,
    // so it has to be read again after tabs have moved.
    Point tabCentre(int index) {
        const Rect r = tabs->getTabButtonAt(index)->getRootRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    // The clock moves first, so the tick already sees the new time.
    void frame(double dt = 1.0 / 60.0) {
        backend.now += dt;
        toolkit->frameTick();
    }
    // Runs the tabs' show and hide animations (half a second) to their ends.
    void animate() {
        // Forty frames of 0.05 s make two seconds, four times the length of an animation.
        for (int i = 0; i < 40; ++i)
            frame(0.05);
    }
    // Counts every child of the strip, including a placeholder or a tab still animating out, which
    // getTabCount does not show.
    int stripChildren() { return tabs->getStrip().getChildCount(); }

    Tabs* tabs = nullptr;
    std::vector<QZWidget*> pages;
    std::map<const QZWidget*, std::string> pageNames;
};

TEST_F(TabContainerTest, TheFirstPageIsCurrentAndLaterPagesArriveGone) {
    // Built by hand because makeTabs would clear the trace, and the message for the first page is
    // what is checked here.
    tabs = new Tabs;
    place(tabs, "tabs", {0, 0, 400, 300});
    settle();
    trace.clear();
    EXPECT_EQ(tabs->getValue(), -1);
    for (int i = 0; i < 3; ++i)
        addPage();
    EXPECT_EQ(take(), "tabs:Changed");
    EXPECT_EQ(tabs->getValue(), 0);
    EXPECT_EQ(tabs->getCurrentPage(), pages[0]);
    // 0 is shown and 2 is gone.
    const uint32_t visibility[] = {0, 2, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[size_t(i)]->getVisibility(), visibility[i]) << i;
        EXPECT_EQ(tabs->getTabButtonAt(i)->getValue(), i == 0 ? 1 : 0) << i;
        EXPECT_EQ(tabs->getTabButtonIndex(tabs->getTabButtonOf(pages[size_t(i)])), i);
        EXPECT_EQ(QZTabContainer::ofPage(pages[size_t(i)]), tabs);
        EXPECT_EQ(QZTabContainer::ofTabButton(tabs->getTabButtonAt(i)), tabs);
    }
    EXPECT_EQ(pageOrder(), "p0 p1 p2 / p0 p1 p2");
    EXPECT_EQ(QZTabContainer::getChildTabTitle(tabs, pages[1]).view(), "p1");
    EXPECT_TRUE(QZTabContainer::setChildTabTitle(tabs, pages[1], "Second"));
    EXPECT_EQ(tabs->getTabTitle(pages[1]).view(), "Second");
    // A widget that was not added to the container: every lookup has to answer with its empty
    // value instead of taking it for a page.
    QZWidget stranger;
    EXPECT_EQ(QZTabContainer::getChildTabTitle(tabs, &stranger).view(), "");
    EXPECT_FALSE(QZTabContainer::setChildTabTitle(tabs, &stranger, "x"));
    EXPECT_EQ(tabs->getPageIndex(&stranger), -1);
}

// Selecting a page shows it and its tab and leaves the one before gone, its tab off.
TEST_F(TabContainerTest, SelectingAPageLeavesThePreviousOneGone) {
    makeTabs(3);
    // The first page is current at the start, so each of the three calls really changes the page,
    // once forwards over a gap and once back.
    const int order[] = {2, 0, 1};
    for (int current : order) {
        tabs->setCurrentIndex(current, false);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pages[size_t(i)]->getVisibility(), i == current ? 0u : 2u) << current << " " << i;
            EXPECT_EQ(tabs->getTabButtonAt(i)->getValue(), i == current ? 1 : 0) << current << " " << i;
        }
    }
}

TEST_F(TabContainerTest, RemovalPicksThePreviousPageElseTheNext) {
    struct Case {
        int pages;
        int current;
        int removed;
        const char* after; // the current page's name, "-" for none
        int value;
    };
    // Removing the current page picks the one before it, or the next if it was the first. In the
    // third row p2 stays current but moves from index 2 to 1, and removing the only page leaves
    // -1.
    const Case cases[] = {
        {3, 1, 1, "p0", 0},
        {3, 0, 0, "p1", 0},
        {3, 2, 0, "p2", 1},
        {1, 0, 0, "-", -1},
    };
    for (const Case& c : cases) {
        // Starts every case with an empty panel and with names counted from p0 again.
        resetPanel();
        pages.clear();
        pageNames.clear();
        makeTabs(c.pages);
        tabs->setValue(c.current);
        trace.clear();
        QZWidget* removed = pages[size_t(c.removed)];
        // Takes the page out without deleting it, so the test owns it from here and deletes it
        // below.
        tabs->removePage(removed);
        QZWidget* now = tabs->getCurrentPage();
        EXPECT_EQ(now ? pageNames[now] : std::string("-"), c.after) << c.removed;
        EXPECT_EQ(tabs->getValue(), c.value);
        // The message comes in all rows, also in the one where the page stays the same and just
        // its index changes.
        EXPECT_EQ(take(), "tabs:Changed");
        if (now) {
            EXPECT_EQ(now->getVisibility(), 0u);
            EXPECT_EQ(tabs->getTabButtonOf(now)->getValue(), 1);
        }
        // The tab of a removed page stays in the strip until its hide animation has ended, so the
        // children can be counted only after that.
        animate();
        EXPECT_EQ(stripChildren(), c.pages - 1) << "the removed page's tab is deleted";
        EXPECT_EQ(removed->getParent(), nullptr);
        delete removed;
    }
}

TEST_F(TabContainerTest, KeysStepThroughThePages) {
    struct Case {
        int start;
        uint32_t key;
        uint32_t modifiers;
        bool wrap;
        int expected;
    };
    // Key 101 steps back and 102 forward, and Shift turns 102 round. Ctrl+Tab does the same as
    // 102, but with Alt held as well it is ignored. Without wrapping, a step past either end stays
    // where it is.
    const Case cases[] = {
        {1, KeyCode::Tab, KeyModifier::Ctrl, false, 2},
        {2, KeyCode::Tab, KeyModifier::Ctrl, false, 2},
        {2, KeyCode::Tab, KeyModifier::Ctrl, true, 0},
        {1, KeyCode::Tab, KeyModifier::Ctrl | KeyModifier::Shift, false, 0},
        {0, KeyCode::Tab, KeyModifier::Ctrl | KeyModifier::Shift, true, 2},
        {1, KeyCode::Tab, KeyModifier::Ctrl | KeyModifier::Alt, false, 1},
        {1, 101, 0, false, 0},
        {0, 101, 0, false, 0},
        {0, 101, 0, true, 2},
        {1, 102, 0, false, 2},
        {1, 102, KeyModifier::Shift, false, 0},
        {2, 102, 0, true, 0},
    };
    makeTabs(3);
    for (const Case& c : cases) {
        tabs->setWrapNavigation(c.wrap);
        tabs->setValue(c.start);
        // The key goes to the focused widget, so the focus has to be inside the container for it
        // to see the key at all.
        QZWidget::setFocus(tabs->getCurrentPage()->firstChild(), FocusReason::None, false);
        key(c.key, true, c.modifiers)();
        EXPECT_EQ(tabs->getValue(), c.expected)
            << c.start << " key " << c.key << " mods " << c.modifiers << " wrap " << c.wrap;
        if (c.expected != c.start) {
            EXPECT_EQ(QZWidget::getFocusedWidget(), tabs->getCurrentPage()->firstChild())
                << "the focus moves into the page";
        }
    }
    // The page and the key are ones that would move to the next page while the navigation is on.
    tabs->setKeyboardNavigation(false);
    tabs->setValue(0);
    QZWidget::setFocus(tabs->getCurrentPage()->firstChild(), FocusReason::None, false);
    key(102, true)();
    EXPECT_EQ(tabs->getValue(), 0);
}

TEST_F(TabContainerTest, ShrinkModeKeepsTheDistributionForItsReturn) {
    makeTabs(2);
    QZTabButtonLayout& strip = tabs->getStrip();
    EXPECT_EQ(strip.getDistribution(), LayoutDistribution::Equal);
    tabs->setTabDistribution(LayoutDistribution::Preferred);
    tabs->setTabOverflow(TabOverflowMode::Shrink);
    // Shrinking needs its own distribution in the strip, so the one chosen by the caller is kept
    // aside and comes back with the next mode.
    EXPECT_EQ(strip.getDistribution(), LayoutDistribution::EqualAvailable);
    tabs->setTabOverflow(TabOverflowMode::Scroll);
    EXPECT_EQ(strip.getDistribution(), LayoutDistribution::Preferred);
    tabs->setTabOverflow(TabOverflowMode::Shrink);
    // Set during Shrink, the new value is stored and reported by the getter, while the strip keeps
    // its own until the mode changes.
    tabs->setTabDistribution(LayoutDistribution::Available);
    EXPECT_EQ(strip.getDistribution(), LayoutDistribution::EqualAvailable);
    EXPECT_EQ(tabs->getTabDistribution(), LayoutDistribution::Available);
    tabs->setTabOverflow(TabOverflowMode::Dropdown);
    EXPECT_EQ(strip.getDistribution(), LayoutDistribution::Available);
}

TEST_F(TabContainerTest, DropdownShowsTheOverflowButtonOnlyWhileTabsOverflow) {
    makeTabs(2);
    tabs->setTabOverflow(TabOverflowMode::Dropdown);
    settle();
    QZButton& button = tabs->getOverflowButton();
    QZTabButtonLayout& strip = tabs->getStrip();
    // Read before any overflow, as the base for both checks: the button's width is added to it and
    // has to be taken off completely later.
    const int16_t rightBefore = strip.padding[2];
    EXPECT_TRUE(button.isGone());
    // Two tabs with blocks of 100 fit into the width of 400; six do not.
    for (int i = 0; i < 4; ++i)
        addPage();
    animate();
    settle();
    ASSERT_GT(strip.getOverflowRange(), 0);
    EXPECT_FALSE(button.isGone());
    const int32_t width =
        button.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).prefWidth;
    EXPECT_EQ(strip.padding[2], rightBefore + width);
    const Rect s = strip.getRect();
    const Rect root = tabs->getRootLayout().getRect();
    // The button is placed beside the strip's parent and not inside it, so the offset of the root
    // layout is added to that of the strip. It covers the right end, which the padding keeps free
    // of tabs.
    EXPECT_EQ(button.getRect(), (Rect{root.x + s.x + s.w - width, root.y + s.y, width, s.h}));

    // Removes from the back until two pages are left, which fit again. Each page is deleted here
    // because removePage hands it over.
    for (int i = 5; i >= 2; --i) {
        tabs->removePage(pages[size_t(i)]);
        delete pages[size_t(i)];
    }
    animate();
    settle();
    EXPECT_TRUE(button.isGone());
    EXPECT_EQ(strip.padding[2], rightBefore);
}

TEST_F(TabContainerTest, ScrollingATabIntoViewEasesOverAFifthOfASecond) {
    makeTabs(8);
    QZTabButtonLayout& strip = tabs->getStrip();
    ASSERT_GT(strip.getOverflowRange(), 0);
    ASSERT_EQ(strip.getScrollOffset(), 0);
    frame();
    tabs->scrollTabIntoView(7);
    // Taken before the clock moves on, so it is the time at which the animation starts.
    const double start = backend.now;
    const Rect last = tabs->getTabButtonAt(7)->getRect();
    const Rect pad = strip.getPaddingRect();
    // The distance between the right edge of the tab and that of the visible area. A tab ending at
    // 800 in an area ending at 400 would need an offset of 400.
    const int32_t target = last.x - pad.x + last.w - pad.w;
    ASSERT_GT(target, 0);
    EXPECT_EQ(strip.getScrollOffset(), 0);
    for (int i = 0; i < 12; ++i) {
        frame();
        // The animation takes 0.18 s. Twelve frames of a sixtieth make 0.2 s, so the last ones are
        // past the end and the share has to be held at 1.
        const double p = std::min((backend.now - start) / 0.18, 1.0);
        // Quick at first and slow at the end: half of the time covers three quarters of the way.
        const double eased = 1.0 - (1.0 - p) * (1.0 - p);
        EXPECT_EQ(strip.getScrollOffset(), int32_t(std::lround(target * eased))) << p;
    }
    EXPECT_EQ(strip.getScrollOffset(), target);
    tabs->scrollTabIntoView(0);
    tabs->setScrollTabIntoViewAnimated(false);
    EXPECT_EQ(strip.getScrollOffset(), 0) << "turning the animation off jumps to its target";
}

TEST_F(TabContainerTest, TheAlignPlacesTheStripOnItsSide) {
    struct Case {
        int32_t align;
        const char* placement;
        int32_t rootAxis;
        bool reverse;
        int32_t stripAxis;
        uint32_t gravity;
    };
    // The strip runs across the root axis, so the two axes differ in every row. Its gravity holds
    // the docked side and both ends of its run. Left and top reverse the root's order, which
    // brings the strip in front of the content.
    const Case cases[] = {
        {QZTabContainer::AlignLeft, "tab-left", 0, true, 1,
         GravityBits::Left | GravityBits::Top | GravityBits::Bottom},
        {QZTabContainer::AlignTop, "tab-top", 1, true, 0,
         GravityBits::Left | GravityBits::Right | GravityBits::Top},
        {QZTabContainer::AlignRight, "tab-right", 0, false, 1,
         GravityBits::Right | GravityBits::Top | GravityBits::Bottom},
        {QZTabContainer::AlignBottom, "tab-bottom", 1, false, 0,
         GravityBits::Left | GravityBits::Right | GravityBits::Bottom},
    };
    makeTabs(2);
    for (const Case& c : cases) {
        tabs->setAlign(c.align);
        EXPECT_STREQ(tabs->getPlacementClass(), c.placement);
        EXPECT_EQ(tabs->getAxis(), c.rootAxis) << c.placement;
        EXPECT_EQ(tabs->getRootLayout().getAxis(), c.rootAxis) << c.placement;
        EXPECT_EQ(tabs->getRootLayout().getReverseOrder(), c.reverse) << c.placement;
        EXPECT_EQ(tabs->getStrip().getAxis(), c.stripAxis) << c.placement;
        EXPECT_EQ(tabs->getStrip().getGravity(), c.gravity) << c.placement;
        settle();
        const Rect strip = tabs->getStrip().getRect();
        const Rect content = tabs->getContent().getRect();
        // Positions are compared along the root axis, since that is where strip and content follow
        // each other.
        const bool before = c.rootAxis == 0 ? strip.x < content.x : strip.y < content.y;
        EXPECT_EQ(before, c.reverse) << c.placement << ": the strip comes first for left and top";
    }
    // The same side again puts back the axes and gravities changed behind the container's back.
    tabs->ownAxis = -1;
    tabs->getRootLayout().setAxis(0);
    tabs->getStrip().setAxis(1);
    tabs->getStrip().setGravity(0);
    // The last row has already chosen this side, so the call would fail the checks below if it
    // returned early on an unchanged value.
    tabs->setAlign(QZTabContainer::AlignBottom);
    EXPECT_EQ(tabs->getAxis(), 1);
    EXPECT_EQ(tabs->getRootLayout().getAxis(), 1);
    EXPECT_EQ(tabs->getStrip().getAxis(), 0);
    EXPECT_EQ(tabs->getStrip().getGravity(), GravityBits::Left | GravityBits::Right | GravityBits::Bottom);
    EXPECT_STREQ(tabs->getPlacementClass(), "tab-bottom");
}

TEST_F(TabContainerTest, ATabStillAnimatingInIsFollowedUntilItsAnimationEnds) {
    makeTabs(8);
    QZTabButtonLayout& strip = tabs->getStrip();
    // No animate() follows, so the ninth tab is still growing when the strip is told to scroll to
    // it.
    addPage();
    QZWidget* tab = tabs->getTabButtonAt(8);
    ASSERT_TRUE(strip.hasChildAnimation(tab));
    tabs->scrollTabIntoView(8);
    int32_t last = strip.getScrollOffset();
    // Twenty frames of 0.05 s make one second, longer than the half second of the show animation.
    for (int i = 0; i < 20; ++i) {
        frame(0.05);
        EXPECT_GE(strip.getScrollOffset(), last) << "frame " << i << ": the offset follows the growing tab";
        last = strip.getScrollOffset();
    }
    EXPECT_FALSE(strip.hasChildAnimation(tab));
    // It is the last tab, so showing its right edge means scrolling to the very end.
    EXPECT_EQ(strip.getScrollOffset(), strip.getOverflowRange());
}

TEST_F(TabContainerTest, TabsMeasureAgainstTheTabWidths) {
    struct Case {
        float scale;
        int32_t maxWidth;
        TabOverflowMode mode;
        int32_t need;
        int32_t expected;
    };
    // The widths are scaled with the widget: a need of 260 and a limit of 200 give 400 at factor
    // 2. A limit of 0 means none. Shrink also lifts a tab to at least 80, unless the limit is
    // lower, as in the last row, where 50 wins. Scroll has no such floor.
    const Case cases[] = {
        {1.0f, 200, TabOverflowMode::Scroll, 260, 200}, {1.0f, 0, TabOverflowMode::Scroll, 260, 260},
        {2.0f, 200, TabOverflowMode::Scroll, 260, 400}, {2.0f, 0, TabOverflowMode::Scroll, 260, 520},
        {1.0f, 200, TabOverflowMode::Shrink, 30, 80},   {1.0f, 200, TabOverflowMode::Scroll, 30, 30},
        {2.0f, 200, TabOverflowMode::Shrink, 30, 160},  {2.0f, 200, TabOverflowMode::Scroll, 30, 60},
        {1.0f, 50, TabOverflowMode::Shrink, 30, 50},
    };
    for (const Case& c : cases) {
        resetPanel();
        pages.clear();
        pageNames.clear();
        makeTabs(1, {0, 0, 400, 300}, c.need);
        tabs->setScaleFactor(c.scale, true);
        tabs->setMaxTabWidth(c.maxWidth);
        tabs->setTabOverflow(c.mode);
        QZWidget* tab = tabs->getTabButtonAt(0);
        tabs->setTabTitle(pages[0], ""); // the block alone sets the need
        const PreferredSize size = tab->getPreferredSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        EXPECT_EQ(size.prefWidth, c.expected) << c.scale << " " << c.maxWidth << " " << c.need;
        // With the minimum equal to the preferred width, the tab does not report that it could be
        // narrower.
        EXPECT_EQ(size.minWidth, c.expected);
        EXPECT_GE(size.maxWidth, c.expected);
    }
}

TEST_F(TabContainerTest, CloseButtonsComeOnceAndGoOnDemand) {
    makeTabs(3);
    // Looks through the layout of every tab for children with the close button's id, so a second
    // button in one tab would raise the count.
    auto closeButtons = [this] {
        int n = 0;
        for (int i = 0; QZWidget* tab = tabs->getTabButtonAt(i); ++i)
            for (QZWidget* w = static_cast<QZButton*>(tab)->getLayout().firstChild(); w; w = w->nextInList())
                if (w->id == jx::hashId("tab-close")) ++n;
        return n;
    };
    tabs->setTabsClosable(true);
    tabs->setTabsClosable(true);
    // The third request for the same buttons, this time directly for each tab; the count must
    // still be one per tab.
    for (int i = 0; QZWidget* tab = tabs->getTabButtonAt(i); ++i)
        tabs->addCloseButton(tab);
    EXPECT_EQ(closeButtons(), 3);
    addPage();
    EXPECT_EQ(closeButtons(), 4) << "a new tab comes with its close button";
    // The new tab has to reach its full size first, or the tabs would still be moving when the
    // click is aimed.
    animate();
    settle();
    // A click on the second tab's close button removes its page.
    QZWidget* close = nullptr;
    for (QZWidget* w = static_cast<QZButton*>(tabs->getTabButtonAt(1))->getLayout().firstChild(); w;
         w = w->nextInList())
        if (w->id == jx::hashId("tab-close")) close = w;
    ASSERT_NE(close, nullptr);
    // A fixed size gives the button an area that can be hit, whatever it would measure by itself.
    close->setLayoutParams({12, 12, 12, 12, 12, 12});
    settle();
    const Rect r = close->getRootRect();
    ASSERT_GT(r.w, 0);
    run({click(r.x + r.w / 2, r.y + r.h / 2)});
    EXPECT_EQ(tabs->getTabCount(), 3);
    // Closing takes the page out and leaves it to its owner, here the test.
    EXPECT_EQ(pages[1]->getParent(), nullptr);
    delete pages[1];
    tabs->setTabsClosable(false);
    EXPECT_EQ(closeButtons(), 0);
}

// --- Dragging.

class TabDragTest : public TabContainerTest {
protected:
    Tabs* makeMovable(int n, bool animation = true, Rect r = {0, 0, 400, 300}) {
        makeTabs(n, r);
        tabs->setMovableTabs(true);
        tabs->setMovableTabsAnimation(animation);
        return tabs;
    }
    // Presses the tab's centre and moves the pointer by (dx, dy) in one step.
    void pressAndMove(int index, int32_t dx, int32_t dy) {
        // The centre is read before the press, because a lifted tab leaves the strip and the index
        // then names another tab.
        const Point c = tabCentre(index);
        down(c.x, c.y)();
        move(c.x + dx, c.y + dy)();
    }
    // Paints just the strip's children and returns the last FillRect command up to the end of its
    // line, which is where the marker is looked for. Without such a command the result is empty.
    std::string paintedMarker() {
        list.clear();
        QZTabButtonLayout& strip = tabs->getStrip();
        strip.paintChildrenOffset(&list, PaintProps{}, {0, 0, strip.getRect().w, strip.getRect().h}, nullptr);
        const std::string text = pmw::printCommands(*graphics, handle);
        const size_t at = text.rfind("FillRect");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    }
    // Prints the same rectangle through the same printer, so the two strings can be compared
    // without knowing the command's text format.
    std::string drawnMarker(const Rect& r, uint32_t color) {
        expected.clear();
        expected.fillRectI(r, color);
        const std::string text = drawnByHand();
        const size_t at = text.find("FillRect");
        return text.substr(at, text.find('\n', at) - at);
    }
};

TEST_F(TabDragTest, FivePixelsDoNotLiftATabAndSixDo) {
    for (int32_t distance : {5, 6}) {
        resetPanel();
        pages.clear();
        pageNames.clear();
        makeMovable(3);
        pressAndMove(0, distance, 0);
        // The threshold is crossed at 6, so a shaky click of up to 5 does not start a drag.
        EXPECT_EQ(tabs->getTabDrag().lifted, distance == 6 ? 1 : 0) << distance;
        up(tabCentre(0).x, tabCentre(0).y)();
        frame();
        EXPECT_EQ(pageOrder(), "p0 p1 p2 / p0 p1 p2");
        // The release has to forget the pressed tab in both cases, also when no drag came of it.
        EXPECT_EQ(tabs->getTabDrag().pressedTab.get(), nullptr);
    }
}

TEST_F(TabDragTest, DraggingTheFirstTabPastTheThirdReordersPagesAndTabs) {
    makeMovable(3);
    const Point start = tabCentre(0);
    // Five pixels beyond the centre of the third tab, so the drop goes behind it and not in front.
    const int32_t past = tabCentre(2).x - start.x + 5;
    pressAndMove(0, 10, 0);
    ASSERT_TRUE(tabs->getTabDrag().lifted);
    QZWidget* lifted = tabs->getTabDrag().pressedTab.get();
    EXPECT_EQ(lifted->getParent(), tabs) << "a lifted tab floats above the strip";
    EXPECT_EQ(lifted->opacity, 0.5f);
    move(start.x + past, start.y)();
    // The index counts the tabs left in the strip. With p0 lifted these are p1 and p2, and 2 is
    // the place behind both.
    EXPECT_EQ(tabs->getTabDrag().dropIndex, 2);
    // Leaves just the messages of the release for the check below.
    trace.clear();
    up(start.x + past, start.y)();
    EXPECT_EQ(pageOrder(), "p1 p2 p0 / p1 p2 p0");
    EXPECT_EQ(tabs->getCurrentPage(), pages[0]);
    // The current page stays the same and its index follows it from 0 to 2, which is not reported
    // as a change.
    EXPECT_EQ(tabs->getValue(), 2);
    EXPECT_EQ(lifted->opacity, 1.0f);
    EXPECT_EQ(tabs->reorders, 1);
    EXPECT_EQ(take(), "") << "the release neither clicks nor changes the page";
    animate();
    EXPECT_EQ(stripChildren(), 3) << "the placeholder is gone after its animation";
}

TEST_F(TabDragTest, ADropInPlaceChangesNothingAndTheNextClickSelects) {
    makeMovable(3);
    const Point start = tabCentre(0);
    pressAndMove(0, 20, 0);
    ASSERT_TRUE(tabs->getTabDrag().lifted);
    move(start.x + 2, start.y)();
    // The tab stays lifted on the way back, and the position where it came from counts as a drop
    // position of its own.
    EXPECT_EQ(tabs->getTabDrag().dropIndex, 0);
    up(start.x + 2, start.y)();
    EXPECT_EQ(pageOrder(), "p0 p1 p2 / p0 p1 p2");
    EXPECT_EQ(tabs->reorders, 0);
    animate();
    settle();
    const Point second = tabCentre(1);
    // The release of a drag must not click, but this must not swallow the next real click.
    run({click(second.x, second.y)});
    EXPECT_EQ(tabs->getValue(), 1);
}

TEST_F(TabDragTest, AReleaseOutsideTheContainerIsFinishedByTheLayoutPass) {
    makeMovable(3);
    const Point start = tabCentre(0);
    // Five pixels past the centre of the second tab, which sets the drop between p1 and p2.
    pressAndMove(0, tabCentre(1).x - start.x + 5, 0);
    QZWidget* lifted = tabs->getTabDrag().pressedTab.get();
    ASSERT_TRUE(tabs->getTabDrag().lifted);
    QZWidget::releaseCapture(lifted); // the release went to another window
    // No release event arrives, so the frame has to notice the lost capture. It finishes the drag
    // with the last drop position instead of cancelling it.
    frame();
    EXPECT_FALSE(tabs->getTabDrag().lifted);
    EXPECT_EQ(lifted->getParent(), &tabs->getStrip());
    EXPECT_EQ(pageOrder(), "p1 p0 p2 / p1 p0 p2");
}

TEST_F(TabDragTest, TurningMovableTabsOffMidDragPutsTheTabBack) {
    makeMovable(3);
    const Point start = tabCentre(0);
    pressAndMove(0, tabCentre(2).x - start.x + 5, 0);
    // The drop would reorder the tabs at this moment, so the unchanged order below shows that the
    // drag was cancelled and not finished.
    ASSERT_EQ(tabs->getTabDrag().dropIndex, 2);
    QZWidget* lifted = tabs->getTabDrag().pressedTab.get();
    tabs->setMovableTabs(false);
    EXPECT_FALSE(tabs->getTabDrag().lifted);
    EXPECT_EQ(lifted->getParent(), &tabs->getStrip());
    EXPECT_EQ(pageOrder(), "p0 p1 p2 / p0 p1 p2");
    // The drag's flag on the button must be gone as well, or the tab would keep behaving as a
    // dragged one.
    EXPECT_FALSE(static_cast<QZButton*>(lifted)->hasButtonFlag(QZButton::kNoGroupSlide));
    up(start.x, start.y)();
}

TEST_F(TabDragTest, TheStripAutoScrollsInItsEndZones) {
    makeMovable(8);
    QZTabButtonLayout& strip = tabs->getStrip();
    // Leaves room for several steps of 8, so the end of the range does not cut one short.
    ASSERT_GT(strip.getOverflowRange(), 40);
    const Point start = tabCentre(1);
    const Rect s = strip.getRootRect();
    pressAndMove(1, 10, 0);
    ASSERT_TRUE(tabs->getTabDrag().lifted);
    move(s.x + s.w - 10, start.y)(); // inside the right end zone
    frame();
    const int32_t first = strip.getScrollOffset();
    // The count of steps taken by now is left open; that each is 8 wide is checked here, and the
    // loop below then checks one step per frame.
    EXPECT_EQ(first % 8, 0);
    EXPECT_GT(first, 0);
    for (int i = 1; i <= 3; ++i) {
        frame();
        EXPECT_EQ(strip.getScrollOffset(), first + 8 * i);
    }
    move(s.x + s.w / 2, start.y)(); // outside both zones
    frame();
    // Read after the pointer has left the zone, and compared with the next frame to show that the
    // scrolling has stopped.
    const int32_t rest = strip.getScrollOffset();
    frame();
    EXPECT_EQ(strip.getScrollOffset(), rest);
    move(s.x + 10, start.y)(); // the left zone
    frame();
    EXPECT_EQ(strip.getScrollOffset(), rest - 8);
    up(s.x + 10, start.y)();
}

TEST_F(TabDragTest, APressedTabDeletedMidDragLeavesNoPlaceholder) {
    for (bool animation : {false, true}) {
        resetPanel();
        pages.clear();
        pageNames.clear();
        makeMovable(3, animation);
        pressAndMove(1, 20, 0);
        ASSERT_TRUE(tabs->getTabDrag().lifted);
        ASSERT_NE(tabs->getTabDrag().placeholder.get(), nullptr);
        // Deletes the tab while the drag still refers to it. The next frame has to see that it is
        // gone, end the drag and clear away the placeholder, with and without animation.
        delete tabs->getTabDrag().pressedTab.get();
        frame();
        EXPECT_FALSE(tabs->getTabDrag().lifted) << animation;
        EXPECT_EQ(tabs->getTabDrag().placeholder.get(), nullptr) << animation;
        animate();
        EXPECT_EQ(stripChildren(), 2) << animation;
    }
}

TEST_F(TabDragTest, TheMarkerSitsAtTheDropPosition) {
    struct Case {
        float scale;
        int32_t thickness;
        int32_t offset;
    };
    // The thickness of 3 grows with the scale, and the marker is moved back by half of it, rounded
    // down: 3 / 2 = 1 and 6 / 2 = 3. So it sits centred on the edge between two tabs.
    for (const Case& c : {Case{1.0f, 3, 1}, Case{2.0f, 6, 3}}) {
        resetPanel();
        pages.clear();
        pageNames.clear();
        makeMovable(3, true, {0, 0, 1000, 300}); // wide enough for three tabs at 192 DPI
        tabs->setScaleFactor(c.scale, true);
        // The tabs were measured at the old scale and have to be laid out again before their
        // rectangles are read.
        tabs->getStrip().invalidate(3, true);
        animate();
        settle();
        QZTabButtonLayout& strip = tabs->getStrip();
        const Rect t1 = tabs->getTabButtonAt(1)->getRect();
        const Rect t2 = tabs->getTabButtonAt(2)->getRect();
        // An index inside the strip puts the marker at the left edge of that tab. An index past
        // the last tab uses the right edge of the last one, and -1 gives an empty rectangle.
        EXPECT_EQ(strip.getDropMarker(1), (Rect{t1.x - c.offset, t1.y, c.thickness, t1.h})) << c.scale;
        EXPECT_EQ(strip.getDropMarker(3), (Rect{t2.x + t2.w - c.offset, t2.y, c.thickness, t2.h})) << c.scale;
        EXPECT_EQ(strip.getDropMarker(-1), Rect{});
        EXPECT_EQ(paintedMarker(), "") << "no marker without a lifted tab";

        pressAndMove(0, tabCentre(2).x - tabCentre(0).x + 5, 0);
        ASSERT_TRUE(tabs->getTabDrag().lifted);
        ASSERT_EQ(tabs->getTabDrag().dropIndex, 2);
        // After the lift the strip holds the second and third tabs; index 2 is past the last.
        const Rect last = tabs->getTabButtonAt(1)->getRect();
        EXPECT_EQ(paintedMarker(),
                  drawnMarker({last.x + last.w - c.offset, last.y, c.thickness, last.h}, 0xDCFFFFFF));
        up(tabCentre(1).x, tabCentre(1).y)();
    }
}

TEST_F(TabDragTest, DetachingWithTheBaseRefusalBringsTheTabBack) {
    makeMovable(3);
    tabs->setDetachableTabs(true);
    const Point start = tabCentre(0);
    pressAndMove(0, 10, 0);
    // The tab is lifted by a sideways move first; pulling it 200 down then takes it away from the
    // strip and starts the detaching.
    move(start.x + 10, start.y + 200)();
    EXPECT_TRUE(tabs->getTabDrag().detaching);
    QZWindow* preview = tabs->getTabDrag().preview.get();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getParent(), tabs->getRoot());
    // Neither shown nor gone: the tab itself is hidden while the preview window stands in for it.
    EXPECT_EQ(tabs->getTabDrag().pressedTab->getVisibility(), 1u);
    // A plain pointer could not tell whether the window still exists; the guard becomes null when
    // it is deleted.
    WidgetSafePtrT<QZWidget> previewGuard(preview);
    up(start.x + 10, start.y + 200)();
    // The container was asked once, and since acceptDetach is off the refusal of the base counts.
    EXPECT_EQ(tabs->detached.size(), 1u);
    EXPECT_EQ(previewGuard.get(), nullptr) << "the preview is deleted";
    EXPECT_EQ(tabs->getTabCount(), 3);
    EXPECT_EQ(tabs->getTabButtonOf(pages[0])->getParent(), &tabs->getStrip());
    EXPECT_EQ(tabs->getTabButtonOf(pages[0])->getVisibility(), 0u);
}

TEST_F(TabDragTest, DetachingIntoASubclassTakesThePage) {
    makeMovable(3);
    tabs->setDetachableTabs(true);
    tabs->acceptDetach = true;
    // The dragged page is also the current one, so the container has to choose another when it
    // leaves.
    tabs->setValue(1);
    const Point start = tabCentre(1);
    pressAndMove(1, 10, 0);
    move(start.x + 10, start.y + 200)();
    up(start.x + 10, start.y + 200)();
    ASSERT_EQ(tabs->detached.size(), 1u);
    EXPECT_EQ(tabs->detached[0], pages[1]);
    EXPECT_EQ(pages[1]->getParent(), nullptr) << "taken out, not deleted";
    EXPECT_EQ(tabs->getTabCount(), 2);
    // Index 1 now belongs to p2. A plain removePage of the same page would fall back to p0
    // instead.
    EXPECT_EQ(tabs->getCurrentPage(), pages[2]) << "the page at the start index is chosen again";
    EXPECT_EQ(pageOrder(), "p0 p2 / p0 p2");
    animate();
    EXPECT_EQ(stripChildren(), 2);
    // The page was handed over with the detaching, so the test has to delete it.
    delete pages[1];
}

} // namespace
} // namespace qz::testing
