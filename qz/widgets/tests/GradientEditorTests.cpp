// The gradient editor's pointer, key and programmatic edits with the in-progress bytes of their Changed
// events, its hit test of close stops, the selection after removal and mirroring, preferred sizes, and
// the swatch's setter.
#include "ControlsFixture.h"
#include "qz/widgets/QZGradientEditor.h"

#include <gtest/gtest.h>

#include <limits>

namespace qz::testing {
namespace {

// The colours of a new editor's three stops, from left to right. The green one is also written
// back to the middle stop to show that setting an equal colour reports nothing.
constexpr uint32_t kEditorRed = 0xFF0000FFu;
constexpr uint32_t kEditorGreen = 0xFF00C800u;
constexpr uint32_t kEditorSky = 0xFFFFDC00u;

// Runs scripts of steps against one editor and compares a single trace text. Changed events and
// the output of state() steps land in it in the order they happen, so a test sees which event came
// before which state. In that text "ed:Changed+" is an edit still in progress and "ed:Changed" a
// finished one.
class GradientEditors : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Limits the trace to Changed events, so the expected texts need not list pointer, focus
        // or other events.
        panel->recorded = {EventType::Changed};
    }
    // A fresh editor over {0, 0, 200, 40}: stops at x 0, 100 and 200 on the centre line y 20.
    QZGradientEditor* editorAt(jx::RectT<int32_t> r = {0, 0, 200, 40}) {
        resetPanel();
        return place(new QZGradientEditor, "ed", r);
    }
    // The editor is read when the step runs, not when the script is built, so one script can hold
    // several snapshots. Each stop is written as position/midpoint with four significant digits,
    // enough to tell the midpoint limits 0.0001 and 0.9999 from 0 and 1.
    Step state(QZGradientEditor* ed) {
        return [=, this] {
            std::string text = "sel=" + std::to_string(ed->getSelectedIndex()) + " [";
            for (const GradientStop& s : ed->getGradient()) {
                char stop[48];
                std::snprintf(stop, sizeof stop, " %.4g/%.4g", s.position, s.midpoint);
                text += stop;
            }
            trace.push_back(text + " ]");
        };
    }
    Step doubleClick(int32_t x, int32_t y) {
        return [=, this] {
            // Moves the clock on and runs a frame first, to set this pair apart from earlier
            // presses. The click count, 1 and then 2, is passed in directly.
            backend.now += 2.0;
            toolkit->frameTick();
            for (int32_t count = 1; count <= 2; ++count) {
                root->dispatchPointerAt({x, y}, 1, count, 0, false);
                root->invokePointerUp({x, y}, 1, 0, false);
            }
        };
    }
};

// The defaults are checked on an editor that was never placed in a panel; the scripts of the other
// tests start from these stops.
TEST_F(GradientEditors, NewEditorHoldsThreeStopsWithTheFirstSelected) {
    QZGradientEditor ed;
    const GradientStopList& g = ed.getGradient();
    ASSERT_EQ(g.size(), 3u);
    const uint32_t colors[3] = {kEditorRed, kEditorGreen, kEditorSky};
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g[i].color, colors[i]);
        EXPECT_EQ(g[i].position, positions[i]);
        EXPECT_EQ(g[i].midpoint, 0.5f);
    }
    EXPECT_EQ(ed.getSelectedIndex(), 0);
    EXPECT_EQ(g.getType(), GradientStopList::kLinear);
    EXPECT_TRUE(ed.getFlags() & WidgetFlags::Focusable);
}

TEST_F(GradientEditors, PointerScriptsEditStopsAndMidpoints) {
    struct Case {
        const char* name;
        // A function rather than a ready list, because the steps need the editor, which is made
        // anew for each case.
        std::function<std::vector<Step>(QZGradientEditor*)> steps;
        const char* expected;
    };
    const Case cases[] = {
        {"press on a stop selects it; the release ends the drag",
         [&](QZGradientEditor* ed) {
             // The press reports a change in progress although no stop moves, because the
             // selection changes; the release sends the final event.
             return std::vector<Step>{down(100, 20), state(ed), up(100, 20), state(ed)};
         },
         "ed:Changed+ sel=1 [ 0/0.5 0.5/0.5 1/0.5 ] ed:Changed sel=1 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"a middle stop stops at its right neighbour",
         [&](QZGradientEditor* ed) {
             // The strip is 200 wide, so x 150 is 0.75: the stop goes to the pointer and the 2 px
             // offset of the press is not kept. At 390 it stops at its neighbour's 1. The move to
             // 395 changes nothing more and sends no event, which leaves one Changed+ for the
             // press and one for each effective move.
             return std::vector<Step>{down(102, 22), move(150, 20), state(ed),   move(390, 20),
                                      state(ed),     move(395, 20), up(395, 20), state(ed)};
         },
         "ed:Changed+ ed:Changed+ sel=1 [ 0/0.5 0.75/0.5 1/0.5 ] ed:Changed+ sel=1 [ 0/0.5 1/0.5 1/0.5 ] "
         "ed:Changed "
         "sel=1 [ 0/0.5 1/0.5 1/0.5 ]"},
        {"a middle stop stops at its left neighbour",
         [&](QZGradientEditor* ed) {
             return std::vector<Step>{down(100, 20), move(-50, 20), up(-50, 20), state(ed)};
         },
         "ed:Changed+ ed:Changed+ ed:Changed sel=1 [ 0/0.5 0/0.5 1/0.5 ]"},
        {"midpoint tick to the far left, then the far right",
         [&](QZGradientEditor* ed) {
             // The tick of the first segment sits at x 50, halfway between stops 0 and 100.
             // Pressing it sends nothing, as neither selection nor midpoint changes. Dragging
             // beyond the segment holds the midpoint at 0.0001 or 0.9999, never quite at a stop,
             // and the further move to 160 has no effect.
             return std::vector<Step>{down(50, 20), state(ed),     move(-20, 20), state(ed), move(150, 20),
                                      state(ed),    move(160, 20), up(160, 20),   state(ed)};
         },
         "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ] ed:Changed+ sel=0 [ 0/0.0001 0.5/0.5 1/0.5 ] ed:Changed+ "
         "sel=0 [ 0/0.9999 0.5/0.5 1/0.5 ] ed:Changed sel=0 [ 0/0.9999 0.5/0.5 1/0.5 ]"},
        {"second segment's tick, 10 px off the line",
         [&](QZGradientEditor* ed) {
             // The tick is at x 150, so the press is 3 px beside it. A midpoint is a fraction of
             // its own segment: x 125 lies 25 px into the 100 px from the middle stop, giving
             // 0.25. The selection stays on the first stop.
             return std::vector<Step>{down(153, 30), move(125, 10), up(125, 10), state(ed)};
         },
         "ed:Changed+ ed:Changed sel=0 [ 0/0.5 0.5/0.25 1/0.5 ]"},
        {"a single press on the empty strip changes nothing",
         [&](QZGradientEditor* ed) {
             return std::vector<Step>{click(30, 35), state(ed)};
         },
         "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"a double click at a quarter inserts and selects a stop",
         [&](QZGradientEditor* ed) {
             // x 50 is a quarter of the width, and y 35 is far enough below the centre line to
             // miss the tick at the same x. The single event shows that the first press of the
             // pair changes nothing.
             return std::vector<Step>{doubleClick(50, 35), state(ed)};
         },
         "ed:Changed sel=1 [ 0/0.5 0.25/0.5 0.5/0.5 1/0.5 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZGradientEditor* ed = editorAt();
        EXPECT_EQ(runScript(c.steps(ed)), c.expected);
    }
}

TEST_F(GradientEditors, DoubleClickTakesTheShownColour) {
    QZGradientEditor* ed = editorAt();
    // Read before the insertion, while the colour at a quarter still comes from blending the two
    // original stops.
    const uint32_t shown = ed->getGradient().colorAt(0.25f);
    run({doubleClick(50, 35)});
    ASSERT_EQ(ed->getGradient().size(), 4u);
    EXPECT_EQ(ed->getGradient()[1].color, shown);
    EXPECT_EQ(ed->getGradient()[1].position, 0.25f);
    EXPECT_EQ(ed->getSelectedIndex(), 1);
}

TEST_F(GradientEditors, HitTestPrefersTheNearerStopAndTheEarlierOnTies) {
    QZGradientEditor* ed = editorAt();
    ed->insertStopAt(0.52f); // x 104, selected: radius 11 against 9 for the others
    struct Case {
        int32_t x, y, expected;
    };
    // At x 102 both middle stops are 2 px away and the earlier wins; at 103 the later is nearer.
    // At (100, 29) stop 1 is 9 px away, just within its radius. One pixel lower it is out of
    // reach, while the selected stop, about 10.8 px away, still falls within its 11.
    const Case cases[] = {
        {101, 20, 1},  {102, 20, 1}, {103, 20, 2},  {100, 29, 1}, {100, 30, 2},  {104, 31, 2},
        {104, 32, -1}, {209, 20, 3}, {210, 20, -1}, {-9, 20, 0},  {150, 20, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ed->stopAtPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
    // A press resolves the tie like stopAtPoint does, and so moves the selection from the inserted
    // stop to the earlier one.
    EXPECT_EQ(runScript({down(102, 20), state(ed), up(102, 20)}),
              "ed:Changed+ sel=1 [ 0/0.5 0.5/0.5 0.52/0.5 1/0.5 ] ed:Changed");
    QZGradientEditor scaled;
    scaled.scale = 2.0f;
    EXPECT_EQ(scaled.stopAtPoint(21, 0), 0); // (8 + 3) × 2 for the selected first stop
    EXPECT_EQ(scaled.stopAtPoint(23, 0), -1);
}

TEST_F(GradientEditors, DeleteAndBackspaceRemoveTheSelectionDownToTwoStops) {
    struct Case {
        const char* name;
        uint32_t key;
        float extra;    // a fourth stop's position, or none below 0
        int32_t select; // pressed first
        const char* expected;
    };
    // The three events are the press, the release and the removal. The selection keeps its index
    // where it can, so removing the middle stop selects the one that moved into its place, and
    // removing the last steps back to index 1.
    const Case cases[] = {
        {"delete the last of three", KeyCode::Delete, -1, 199,
         "ed:Changed+ ed:Changed ed:Changed sel=1 [ 0/0.5 0.5/0.5 ]"},
        {"backspace the middle of three", KeyCode::Backspace, -1, 100,
         "ed:Changed+ ed:Changed ed:Changed sel=1 [ 0/0.5 1/0.5 ]"},
        {"delete the first of four", KeyCode::Delete, 0.75f, 0,
         "ed:Changed+ ed:Changed ed:Changed sel=0 [ 0.5/0.5 0.75/0.5 1/0.5 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZGradientEditor* ed = editorAt();
        // Done before the script runs; the event of this insertion is not part of the expected
        // text.
        if (c.extra >= 0) ed->insertStopAt(c.extra);
        EXPECT_EQ(runScript({click(c.select, 20), key(c.key, true), state(ed)}), c.expected);
    }
    // With two stops the key is left to others and nothing changes.
    QZGradientEditor* ed = editorAt();
    ed->removeSelected();
    ASSERT_EQ(ed->getGradient().size(), 2u);
    settle();
    for (uint32_t code : {KeyCode::Delete, KeyCode::Backspace}) {
        WidgetEvent event(EventType::KeyDown);
        event.specialKey = code;
        // False tells the caller that the key was not used, so it can go on to other handlers.
        EXPECT_FALSE(ed->onEvent(event));
    }
    // The limit of two stops holds for a direct call too, not just for the keys.
    ed->removeSelected();
    EXPECT_EQ(ed->getGradient().size(), 2u);
    // Any other key is not taken.
    QZGradientEditor* three = editorAt();
    WidgetEvent other(EventType::KeyDown);
    other.specialKey = KeyCode::Insert;
    EXPECT_FALSE(three->onEvent(other));
}

TEST_F(GradientEditors, ProgrammaticEditsReportOnceAndRefuseBadIndices) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(QZGradientEditor*)> edit;
        const char* expected;
    };
    // NaN is treated in two ways: as a midpoint it becomes the lower limit 0.0001 and reports a
    // change, as a position it is ignored. A position of 1e30 is held at the right neighbour's 1.
    // Edits that leave everything as it was, such as making a linear gradient linear, report
    // nothing, and neither do indices out of range.
    const Case cases[] = {
        {"colour", [](QZGradientEditor* ed) { ed->setStopColor(1, 0x80FFFFFFu); },
         "ed:Changed sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"same colour", [](QZGradientEditor* ed) { ed->setStopColor(1, kEditorGreen); },
         "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"colour -1", [](QZGradientEditor* ed) { ed->setStopColor(-1, 0); }, "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"colour at the count", [](QZGradientEditor* ed) { ed->setStopColor(3, 0); },
         "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"midpoint NaN", [=](QZGradientEditor* ed) { ed->setStopMidpoint(0, nan); },
         "ed:Changed sel=0 [ 0/0.0001 0.5/0.5 1/0.5 ]"},
        {"position NaN", [=](QZGradientEditor* ed) { ed->setStopPosition(1, nan); },
         "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"position 1e30", [](QZGradientEditor* ed) { ed->setStopPosition(1, 1e30f); },
         "ed:Changed sel=0 [ 0/0.5 1/0.5 1/0.5 ]"},
        {"radial", [](QZGradientEditor* ed) { ed->setType(true); },
         "ed:Changed sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"linear again", [](QZGradientEditor* ed) { ed->setType(false); }, "sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]"},
        {"insert", [](QZGradientEditor* ed) { ed->insertStopAt(0.75f); },
         "ed:Changed sel=2 [ 0/0.5 0.5/0.5 0.75/0.5 1/0.5 ]"},
        {"reverse keeps the selected stop",
         [](QZGradientEditor* ed) {
             // The inserted stop is selected at index 2 of four. Reversing moves it to index 3 - 2
             // = 1 and its position from 0.75 to 0.25, and the selection follows it.
             ed->insertStopAt(0.75f);
             ed->reverse();
         },
         "ed:Changed ed:Changed sel=1 [ 0/0.5 0.25/0.5 0.5/0.5 1/0.5 ]"},
        {"remove the last selects the new last",
         [](QZGradientEditor* ed) {
             ed->insertStopAt(1.0f);
             ed->removeSelected();
         },
         "ed:Changed ed:Changed sel=2 [ 0/0.5 0.5/0.5 1/0.5 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZGradientEditor* ed = editorAt();
        EXPECT_EQ(runScript({[&] { c.edit(ed); }, state(ed)}), c.expected);
    }
    QZGradientEditor* ed = editorAt();
    ed->insertStopAt(0.75f);
    // Copied, because reversing rewrites the list. The trace shows no colours, so the colour is
    // compared here to prove that the selection still means the same stop.
    const GradientStop chosen = ed->getGradient()[2];
    ed->reverse();
    ASSERT_EQ(ed->getSelectedIndex(), 1);
    EXPECT_EQ(ed->getGradient()[1].color, chosen.color);
    EXPECT_EQ(ed->getGradient()[1].position, 1.0f - chosen.position);
}

TEST_F(GradientEditors, LosingTheCaptureEndsADragWithOneFinalEvent) {
    QZGradientEditor* ed = editorAt();
    // Losing the capture in the middle of a drag finishes it as a release would. The second call
    // finds no drag and must add no event.
    EXPECT_EQ(runScript({down(0, 20), [=] { ed->onCaptureChanged(false); }, state(ed),
                         [=] { ed->onCaptureChanged(false); }}),
              "ed:Changed+ ed:Changed sel=0 [ 0/0.5 0.5/0.5 1/0.5 ]");
    EXPECT_EQ(ed->getDragMode(), QZGradientEditor::DragMode::None);
    EXPECT_FALSE(ed->isInProgress());
}

TEST_F(GradientEditors, GeometryAndPreferredSizes) {
    // The padding rect is in the widget's own coordinates.
    QZGradientEditor* ed = editorAt({10, 0, 201, 40});
    EXPECT_EQ(ed->xOfPosition(0.5f), 101); // 100.5 rounds away from zero
    EXPECT_EQ(ed->positionAt(0), 0.0f);
    EXPECT_EQ(ed->positionAt(201), 1.0f);
    EXPECT_EQ(ed->positionAt(-500), 0.0f);
    EXPECT_EQ(ed->positionAt(5000), 1.0f);
    // A strip without width has no scale to divide by, so any x answers 0.
    QZGradientEditor* narrow = editorAt({0, 0, 0, 40});
    EXPECT_EQ(narrow->positionAt(30), 0.0f);

    struct Case {
        float scale;
        int32_t prefW, prefH, swatchMinW, swatchW, swatchMinH, swatchH;
    };
    // At scale 2 each size doubles exactly. The large maximums checked below let a layout stretch
    // the editor far beyond its preferred size.
    for (const Case& c : {Case{1.0f, 240, 48, 60, 120, 14, 16}, Case{2.0f, 480, 96, 120, 240, 28, 32}}) {
        SCOPED_TRACE(c.scale);
        QZGradientEditor e;
        e.scale = c.scale;
        const PreferredSize size = e.getPreferredContentSize(0);
        EXPECT_EQ(size.prefWidth, c.prefW);
        EXPECT_EQ(size.prefHeight, c.prefH);
        EXPECT_GE(size.maxWidth, 10000);
        EXPECT_GE(size.maxHeight, 10000);
        QZGradientSwatch s;
        s.scale = c.scale;
        const PreferredSize swatch = s.getPreferredContentSize(0);
        EXPECT_EQ(swatch.minWidth, c.swatchMinW);
        EXPECT_EQ(swatch.prefWidth, c.swatchW);
        EXPECT_EQ(swatch.minHeight, c.swatchMinH);
        EXPECT_EQ(swatch.prefHeight, c.swatchH);
    }
}

TEST_F(GradientEditors, SwatchTakesACopyOfTheGradient) {
    QZGradientSwatch swatch;
    EXPECT_TRUE(swatch.getGradient().empty());
    GradientStopList g;
    // Each colour carries its index in the lowest byte, so the first colour seen at the end shows
    // whether the stop removed from g is still in the swatch.
    for (int i = 0; i < 9; ++i)
        g.insertStop(float(i) / 8.0f, 0xFF000000u | uint32_t(i), 0.5f);
    swatch.setGradient(g);
    g.removeStop(0);
    ASSERT_EQ(swatch.getGradient().size(), 9u);
    EXPECT_EQ(swatch.getGradient()[0].color, 0xFF000000u);
}

} // namespace
} // namespace qz::testing
