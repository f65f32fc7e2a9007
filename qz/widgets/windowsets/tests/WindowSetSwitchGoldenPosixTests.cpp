// A switch between two saved window sets painted in the default style sheet: three frames of it through
// the command-stream printer (a staying window moving, a leaving one contracting, an arriving one
// growing) and its end through the CPU reference renderer against the committed golden PNG. Only
// QZ_WRITE_REFERENCE_GOLDENS (scripts/regenerate-reference-goldens.sh) rewrites the golden.
#include "WindowSetText.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowSetApplier.h"

#include "jx/Hash.h"

#include <memory>
#include <string>

namespace qz::testing {
namespace {

// Runs a WindowManager over one dock container that fills a root of fixed size and follows a
// switch between two layouts. A test applies the start set, lets it settle, applies the target set
// and then steps the fixture's clock; a step ticks the toolkit, lays out the container and settles
// the tree before anything is read. One test compares rects and printed paint commands at the
// start, in the middle and at the end, and the other renders the settled end to pixels. The
// animation settings are shared state, so setup saves them and teardown restores them.
constexpr uint16_t kSwitchWidth = 480;
constexpr uint16_t kSwitchHeight = 320;

class WindowSetSwitchPicture : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        // A copy, taken before a test changes the time scale. Teardown writes it back; otherwise a
        // scale of 0 would carry over into later tests.
        saved = WindowSetAnimationSettings::current();
        addSheet(defaultStyleSheetText());
        QZWidget* r = makeRoot({0, 0, kSwitchWidth, kSwitchHeight});
        container = new QZDockContainer;
        r->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, kSwitchWidth, kSwitchHeight});
        manager = std::make_unique<WindowManager>();
        manager->rootWidget.set(r);
        manager->mainDockContainer.set(container);
        for (const char* name : {"Mixer", "Browser", "Meter"})
            manager->registry.add(
                name,
                [name]() -> QZWindow* {
                    auto* w = new QZDockWindow;
                    // The title must equal the registered name, because window() finds open
                    // windows by title. Capturing name by value copies a pointer to a string
                    // literal, which outlives the loop.
                    w->setText(name);
                    return w;
                },
                0, 1);
    }
    void TearDown() override {
        root.reset(); // the windows leave before their manager
        manager.reset();
        WindowSetAnimationSettings::current() = saved;
        PaintedTreeFixture::TearDown();
    }
    // Mixer and Browser side by side switch to Browser over Meter: Browser moves, Mixer contracts
    // and Meter grows in.
    void applyStart() { apply("C{M{L{W:Mixer W:Browser}}}"); }
    void applyTarget() { apply("C{M{L:y{W:Browser W:Meter}}}"); }
    void apply(std::string text) {
        // Rewrites readable names into the numeric ids the set text expects: "W:Mixer" becomes
        // "W:i" followed by the decimal hash of "Mixer". The search restarts after each
        // replacement and ends because the new text no longer contains the name. The length of 1 +
        // strlen takes in the colon.
        for (const char* name : {"Mixer", "Browser", "Meter"})
            for (size_t at; (at = text.find(std::string(":") + name)) != std::string::npos;)
                text.replace(at, 1 + std::strlen(name), ":i" + std::to_string(jx::hashId(name)));
        WindowSet set;
        // A failed assert returns from apply alone, and the calling test keeps running.
        ASSERT_TRUE(buildSetText(set, text));
        set.nameHash = jx::hashId(text);
        manager->applySet(set);
    }
    // The order matters: the clock moves first, the tick then advances the animations to that
    // time, and the layout places the windows from the result. With dt 0 a pending switch is set
    // up without progressing.
    void frame(double dt) {
        backend.now += dt;
        toolkit->frameTick();
        container->layoutNow();
        settleTree();
    }
    // 40 steps of 0.05 add up to 2 seconds, which has to be longer than the whole switch. If
    // longer durations were set, the end checks would read a frame still in motion.
    void finishAll() {
        for (int i = 0; i < 40; ++i)
            frame(0.05);
    }
    // The static cast holds because the registry's factories build QZDockWindow objects and
    // nothing else. The result is null when no open window has the title.
    QZWidget* window(const char* title) {
        for (int32_t i = 0; i < manager->openWindowCount(); ++i) {
            auto* w = static_cast<QZDockWindow*>(manager->openWindowAt(i).window);
            if (w->getText().view() == title) return w;
        }
        return nullptr;
    }
    std::string wholeTrace() {
        // Emptied first so that the text covers a single paint of the tree.
        list.clear();
        root->paint(&list, {}, {0, 0, kSwitchWidth, kSwitchHeight}, nullptr);
        return printed();
    }

    QZDockContainer* container = nullptr;
    std::unique_ptr<WindowManager> manager;
    WindowSetAnimationSettings saved;
};

bool within(int32_t v, int32_t a, int32_t b) {
    // The ends may come in either order, since a coordinate can shrink as well as grow during the
    // switch. Both ends count as inside.
    return v >= std::min(a, b) && v <= std::max(a, b);
}

TEST_F(WindowSetSwitchPicture, ThreeFramesShowTheMovesOfTheSwitch) {
    // The end state drawn at once, with the switch's animations scaled to nothing, is what the
    // animated switch must arrive at.
    WindowSetAnimationSettings::current().timeScale = 0.0;
    applyStart();
    finishAll();
    applyTarget();
    finishAll();
    const std::string atOnce = wholeTrace();
    const jx::RectT<int32_t> browserEnd = window("Browser")->getRootRect();
    const jx::RectT<int32_t> meterEnd = window("Meter")->getRootRect();
    // Back to normal speed, then back to the start layout and at rest, so the measured switch
    // begins from a settled state.
    WindowSetAnimationSettings::current().timeScale = 1.0;
    applyStart();
    finishAll();
    ASSERT_NE(window("Mixer"), nullptr);
    const jx::RectT<int32_t> browserStart = window("Browser")->getRootRect();
    const jx::RectT<int32_t> mixerStart = window("Mixer")->getRootRect();
    // Without a real move, the checks on the middle frame could not tell a running animation from
    // a window standing still.
    ASSERT_NE(browserStart, browserEnd) << "the staying window has somewhere to go";

    // Mixer is destroyed during the switch, so it is held weakly. Browser and Meter stay open to
    // the end, which makes plain pointers enough for them.
    WidgetSafePtrT<QZWidget> mixer(window("Mixer"));
    applyTarget();
    // No time passes in this frame, so the rects must still be those of the old layout although
    // the new set is already applied.
    frame(0.0);
    const std::string first = wholeTrace();
    QZWidget* browser = window("Browser");
    QZWidget* meter = window("Meter");
    ASSERT_TRUE(browser && meter && mixer);
    // Each window paints its own commands, at its own place, inside the whole trace.
    auto paintsItself = [&](const std::string& trace, QZWidget* w) {
        // Paints the widget on its own and looks for that text inside the trace of the whole tree,
        // so both the commands and their positions have to agree.
        return trace.find(painted(w)) != std::string::npos;
    };
    EXPECT_EQ(browser->getRootRect(), browserStart) << "nothing has moved in the first frame";
    EXPECT_EQ(mixer->getRootRect(), mixerStart);
    EXPECT_TRUE(paintsItself(first, browser)) << first;
    EXPECT_TRUE(paintsItself(first, mixer.get())) << first;

    // Half of the contraction, so that Mixer is still alive and visibly smaller.
    frame(WindowSetAnimationSettings::current().contractDuration / 2);
    const std::string middle = wholeTrace();
    ASSERT_TRUE(mixer) << "still contracting";
    const jx::RectT<int32_t> b = browser->getRootRect(), m = mixer->getRootRect(), g = meter->getRootRect();
    // The rect as a whole must differ from both ends, but a single coordinate may equal them when
    // it does not change during the move.
    EXPECT_NE(b, browserStart);
    EXPECT_NE(b, browserEnd);
    EXPECT_TRUE(within(b.x, browserStart.x, browserEnd.x) && within(b.y, browserStart.y, browserEnd.y) &&
                within(b.w, browserStart.w, browserEnd.w) && within(b.h, browserStart.h, browserEnd.h))
        << "between its places: " << b.x << " " << b.y << " " << b.w << " " << b.h;
    EXPECT_LT(m.w * m.h, mixerStart.w * mixerStart.h) << "the leaving window contracts";
    EXPECT_LT(g.w * g.h, meterEnd.w * meterEnd.h) << "the arriving window grows";
    for (QZWidget* w : {browser, mixer.get()})
        EXPECT_TRUE(paintsItself(middle, w)) << middle;
    EXPECT_NE(middle, first);

    finishAll();
    const std::string last = wholeTrace();
    EXPECT_FALSE(mixer) << "gone at the end";
    EXPECT_EQ(browser->getRootRect(), browserEnd);
    // Compares the paint commands of the whole tree, which also covers Meter and the container,
    // not just the rect of Browser.
    EXPECT_EQ(last, atOnce) << "the animated switch ends where the immediate one does";
}

TEST_F(WindowSetSwitchPicture, TheEndOfTheSwitchMatchesTheGolden) {
    applyStart();
    finishAll();
    applyTarget();
    finishAll();
    // Rendered after the switch has settled, so the picture does not depend on how far an
    // animation has come.
    const std::vector<uint8_t> pixels = referenceFrame(kSwitchWidth, kSwitchHeight);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(
        matchesGolden(pixels, kSwitchWidth, kSwitchHeight, QZ_WINDOWSETS_GOLDENS, "window-set-switch.png"));
}

} // namespace
} // namespace qz::testing
