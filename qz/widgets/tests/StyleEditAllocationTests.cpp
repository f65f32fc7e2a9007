// Once warm, the engine's caret moves, hit tests, mouse selection and the paint of an unchanged view
// take nothing from the heap.
#include "StyleEditFixture.h"

#include "testsupport/AllocationHooks.h"

namespace qz::testing {
namespace {

// Answers every request and draws nothing, so that only the engine's own allocations count.
class StyleEditQuietListener : public StyleEditListener {
public:
    void invalidate(const jx::RectT<int>&) override {}
    // Text and selection fills are counted, so that the test can tell that a paint really produced
    // output. A plain integer is used because recording the calls in a container would itself
    // allocate.
    void drawText(DrawList*, jx::Vec2T<float>, Font*, uint32_t, std::string_view) override { ++draws; }
    void drawCaretText(DrawList*, jx::Vec2T<float>, Font*, std::string_view) override {}
    void strokeRect(DrawList*, const jx::RectT<int>&, uint32_t, float) override {}
    void fillRect(DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void fillSelection(DrawList*, const jx::RectT<int>&, uint32_t) override { ++draws; }
    void fillHighlight(DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void paintGutterBackground(DrawList*, const jx::RectT<int>&) override {}
    void paintCaret(DrawList*, const jx::RectT<int>&) override {}
    void scrollBy(jx::Vec2T<int32_t>, bool) override {}
    void onLayoutChanged() override {}
    void startCaretBlink() override {}
    void stopCaretBlink() override {}
    void onMouseSelectionStart(bool) override {}
    int draws = 0;
};

using StyleEditAllocations = StyleEditFixture;

// Runs the same round of input three times and counts heap allocations during the last one only.
// Buffers and caches may grow in the first two.
TEST_F(StyleEditAllocations, WarmMovesHitTestsDragsAndPaintsAllocateNothing) {
    StyleEditQuietListener quiet;
    edit->setListener(&quiet);
    edit->setMultiline(true);
    // At 20 px a line this view shows 60 of the 300 lines, which leaves PageDown room to move.
    edit->setViewSize(600, 1200);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + ": the quick, brown fox (jumps)\r\n";
    edit->setText(jx::ImmutableString::fromView(text));
    edit->caretVisible = true;
    using K = StyleEdit::Keys;
    auto round = [&] {
        for (int i = 0; i < 5; ++i)
            edit->handleKey(K::Right, 0, 0);
        for (int i = 0; i < 5; ++i)
            edit->handleKey(K::Right, StyleEdit::Modifiers::Ctrl, 0);
        edit->handleKey(K::Left, StyleEdit::Modifiers::Ctrl, 0);
        edit->handleKey(K::Down, 0, 0);
        edit->handleKey(K::PageDown, 0, 0);
        edit->handleKey(K::PageUp, 0, 0);
        edit->handleKey(K::Up, 0, 0);
        edit->handleKey(K::End, 0, 0);
        edit->handleKey(K::Home, 0, 0);
        edit->handleKey(K::Right, StyleEdit::Modifiers::Shift, 0);
        // The x values scatter over the width, for example 259 at y = 37 and 118 at y = 74, so the
        // hits fall on different lines and columns.
        for (int y = 0; y < 1200; y += 37)
            edit->getOffsetAtPoint({(y * 7) % 400, y});
        edit->onMouseDown({30, 30}, 1, 1, 0, false);
        edit->onMouseMove({200, 400});
        edit->onMouseMove({90, 700});
        edit->onMouseUp({90, 700}, 1, 0, false);
        edit->onMouseDown({30, 30}, 1, 2, 0, false);
        edit->onMouseMove({250, 90});
        edit->onMouseUp({250, 90}, 1, 0, false);
        // A null draw list works because the quiet listener never touches the list it is handed.
        edit->paint(nullptr, {0, 0, 600, 1200}, description, 0xff000000u);
    };
    round();
    // The first round starts from the caret that setText left, the later ones from where a round
    // ends, so this second one warms up the state the measured round begins in.
    round();
    const int drawsBefore = quiet.draws;
    // Counting begins with the construction, so this has to come after the warm-up.
    test::ScopedAllocationCounter counter;
    round();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(quiet.draws, drawsBefore) << "the paint drew its 60 lines";
    // The quiet listener is a local and the engine outlives it, so the fixture's recorder has to
    // be put back before the test returns.
    edit->setListener(&recorder);
}

} // namespace
} // namespace qz::testing
