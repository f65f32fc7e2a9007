// The gradient editor panel: its controls' values and disabled states for no selection, the last stop
// and a middle stop; the Insert and Copy positions; opacity and colour edits; the type; the buttons;
// edits refused without a selection; and a live drag in the editor.
#include "qz/widgets/menus/QZGradientEditorPanel.h"

#include "qz/core/InflateContext.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qz::testing {
namespace {

using Action = QZGradientEditorPanel::Action;

// Fixture that records nothing but Changed events, so the expected event strings below stay free
// of focus, pointer and click entries.
class GradientPanels : public ControlsFixture {
public:
    // The base set-up has to run first, because the recorded list belongs to the panel used here.
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded = {EventType::Changed};
    }
    // Starts over with a cleared parent panel. Use the returned pointer from the latest call, not
    // one from before the reset.
    QZGradientEditorPanel* freshPanel() {
        resetPanel();
        return place(new QZGradientEditorPanel, "panel", {0, 0, 400, 300});
    }
};

// Sets an edit quietly and reports its change as typing would.
void typeNumber(QZGradientEditorPanel& p, QZNumberEditFloat& edit, double value) {
    {
        // The inner block ends the quiet scope before the change is sent. If the scope lasted
        // longer, the panel would still be marked as inflating when the event arrives.
        InflatingFlagScope quiet(&p);
        edit.setNumberValue(value, false, false);
    }
    sendChanged(&edit, false);
}

// Dispatches the click directly to the button, so neither layout nor pointer position matters.
void pressButton(QZButton& button) {
    WidgetEvent click(EventType::Click);
    dispatchEvent(&button, click);
}

bool disabled(const QZWidget& w) {
    return (w.state & StateBits::Disabled) != 0;
}

// "position opacity midpoint" as the edits show them, with each control's disabled bit as a trailing
// letter set: p, o, m, c for a disabled position, opacity, mid point and colour button.
std::string controlsOf(QZGradientEditorPanel& p) {
    // Rounds to whole numbers so that float error does not show. The blank after the third number
    // stays when nothing is disabled, which is why expected strings such as "0 100 50 " end in
    // one.
    std::string text = std::to_string(int(std::lround(p.getPositionEdit().getNumber()))) + " " +
                       std::to_string(int(std::lround(p.getOpacityEdit().getNumber()))) + " " +
                       std::to_string(int(std::lround(p.getMidPointEdit().getNumber()))) + " ";
    if (disabled(p.getPositionEdit())) text += "p";
    if (disabled(p.getOpacityEdit())) text += "o";
    if (disabled(p.getMidPointEdit())) text += "m";
    if (disabled(p.getColorButton())) text += "c";
    return text;
}

// Gives the selected index and the stop positions in list order. Colours and midpoints are not
// part of the string and need checks of their own.
std::string stopsOf(QZGradientEditorPanel& p) {
    std::string text = "sel=" + std::to_string(p.getEditor().getSelectedIndex());
    for (const GradientStop& s : p.getEditor().getGradient()) {
        char stop[40];
        // Four significant digits hide float noise: 0.6f prints as 0.6 and 1 prints without
        // decimals.
        std::snprintf(stop, sizeof stop, " %.4g", s.position);
        text += stop;
    }
    return text;
}

// A new panel has its first stop selected, at position 0, with full opacity and the mid point at
// 50.
TEST_F(GradientPanels, NewPanelShowsTheFirstStop) {
    QZGradientEditorPanel* p = freshPanel();
    EXPECT_EQ(controlsOf(*p), "0 100 50 ");
    EXPECT_EQ(p->getColorButton().getColor(), jx::Color(255, 0, 0, 255));
    EXPECT_EQ(p->getTypeCombo().getValue(), 0);
    EXPECT_EQ(p->getChildCount(), 5);
    for (uint32_t a = 0; a < QZGradientEditorPanel::ActionCount; ++a)
        EXPECT_FALSE(disabled(p->getActionButton(Action(a))));
}

TEST_F(GradientPanels, ControlsFollowTheSelection) {
    struct Case {
        const char* name;
        int32_t select;
        const char* controls;
    };
    // The cases share one panel, so their order counts. With no valid selection the edits keep the
    // numbers of the last stop, 100 100 50, and are merely disabled; the final case shows that the
    // disabled bits are cleared again.
    const Case cases[] = {
        {"middle stop", 1, "50 100 50 "},        {"last stop: no mid point", 2, "100 100 50 m"},
        {"no selection", -1, "100 100 50 pomc"}, {"beyond the count", 3, "100 100 50 pomc"},
        {"back to the first", 0, "0 100 50 "},
    };
    QZGradientEditorPanel* p = freshPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One Changed event is expected for each selection, including -1 and the index past the
        // end.
        EXPECT_EQ(runScript({[&] { p->getEditor().setSelectedIndex(c.select); }}), "panel:Changed");
        EXPECT_EQ(controlsOf(*p), c.controls);
    }
}

// Insert goes halfway to the next stop: 0 and 0.5 give 0.25. After the last stop it adds 0.1 up to
// a limit of 1, so 0.6 gives 0.7 and 0.9 gives 1. Without a valid selection the new stop lands at
// 0.5, behind the one already there. Copy adds 0.05 with the same limit, so 0.97 becomes 1. The
// new stop ends up selected.
TEST_F(GradientPanels, InsertAndCopyPositions) {
    struct Case {
        const char* name;
        Action action;
        // Runs before the script starts, so the events it causes are not in the expected ones.
        std::function<void(QZGradientEditor&)> prepare;
        const char* stops;
        const char* events;
    };
    // A copy usually reports twice, once for the added stop and once for its colour. The second
    // event is absent where the new stop already shows the right colour.
    const Case cases[] = {
        {"insert after the first", Action::Insert, [](QZGradientEditor&) {}, "sel=1 0 0.25 0.5 1",
         "panel:Changed"},
        {"insert after the middle", Action::Insert, [](QZGradientEditor& e) { e.setSelectedIndex(1); },
         "sel=2 0 0.5 0.75 1", "panel:Changed"},
        {"insert after the last at 1", Action::Insert, [](QZGradientEditor& e) { e.setSelectedIndex(2); },
         "sel=3 0 0.5 1 1", "panel:Changed"},
        {"insert after a last stop at 0.6", Action::Insert,
         [](QZGradientEditor& e) { e.setStopPosition(2, 0.6f), e.setSelectedIndex(2); },
         "sel=3 0 0.5 0.6 0.7", "panel:Changed"},
        {"insert after a last stop at 0.9", Action::Insert,
         [](QZGradientEditor& e) { e.setStopPosition(2, 0.9f), e.setSelectedIndex(2); }, "sel=3 0 0.5 0.9 1",
         "panel:Changed"},
        {"insert without a selection", Action::Insert, [](QZGradientEditor& e) { e.setSelectedIndex(-1); },
         "sel=2 0 0.5 0.5 1", "panel:Changed"},
        {"insert beyond the count", Action::Insert, [](QZGradientEditor& e) { e.setSelectedIndex(7); },
         "sel=2 0 0.5 0.5 1", "panel:Changed"},
        {"copy the first", Action::Copy, [](QZGradientEditor&) {}, "sel=1 0 0.05 0.5 1",
         "panel:Changed panel:Changed"},
        {"copy a stop at 0.97 lands after the stop at 1", Action::Copy,
         [](QZGradientEditor& e) { e.insertStopAt(0.97f); }, "sel=4 0 0.5 0.97 1 1",
         "panel:Changed panel:Changed"},
        {"copy a last stop at 0.95", Action::Copy,
         [](QZGradientEditor& e) { e.setStopPosition(2, 0.95f), e.setSelectedIndex(2); },
         "sel=3 0 0.5 0.95 1", "panel:Changed"}, // the colour at 1 is already the copied stop's
        {"copy without a selection", Action::Copy, [](QZGradientEditor& e) { e.setSelectedIndex(-1); },
         "sel=2 0 0.5 0.5 1", "panel:Changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZGradientEditorPanel* p = freshPanel();
        c.prepare(p->getEditor());
        // A real copy of the list, since pressing the button changes the editor's own. The colour
        // comparison below needs the gradient as it was before the new stop.
        const GradientStopList before = p->getEditor().getGradient();
        const int32_t s = p->getEditor().getSelectedIndex();
        EXPECT_EQ(runScript({[&] { pressButton(p->getActionButton(c.action)); }}), c.events);
        EXPECT_EQ(stopsOf(*p), c.stops);
        const GradientStopList& after = p->getEditor().getGradient();
        const int32_t added = p->getEditor().getSelectedIndex();
        // The sign is tested before the cast to unsigned, because -1 would otherwise become a huge
        // index. When the selection is not valid, Copy is expected to behave as Insert does.
        const bool copied = c.action == Action::Copy && s >= 0 && uint32_t(s) < before.size();
        // A copy keeps the copied colour; an insert takes the colour the gradient showed there.
        const uint32_t expected =
            copied ? before[uint32_t(s)].color : before.colorAt(after[uint32_t(added)].position);
        EXPECT_EQ(after[uint32_t(added)].color, expected);
        EXPECT_EQ(after[uint32_t(added)].midpoint, 0.5f);
    }
}

TEST_F(GradientPanels, OpacityAndColourEditsKeepEachOther) {
    QZGradientEditorPanel* p = freshPanel();
    p->getEditor().setSelectedIndex(1);
    EXPECT_EQ(runScript({[&] { typeNumber(*p, p->getOpacityEdit(), 40); }}), "panel:Changed");
    // The packed colour has alpha in the top byte, then blue, green and red. 0x66 is the 102 from
    // the opacity and 0xC8 is the unchanged green of 200.
    EXPECT_EQ(p->getEditor().getGradient()[1].color, 0x6600C800u); // 0.4 × 255 rounds to 102
    EXPECT_EQ(controlsOf(*p), "50 40 50 ");
    // The button keeps showing the colour at full alpha; the opacity appears in its own edit.
    EXPECT_EQ(p->getColorButton().getColor(), jx::Color(0, 200, 0, 255));

    // A colour from the button takes the Opacity edit's alpha.
    EXPECT_EQ(runScript({[&] {
                  {
                      InflatingFlagScope quiet(p);
                      p->getColorButton().setColor(jx::Color(10, 20, 30, 255));
                  }
                  sendChanged(&p->getColorButton(), false);
              }}),
              "panel:Changed");
    // Blue 30, green 20 and red 10 are 1E, 14 and 0A. The alpha stays 0x66 although the button's
    // colour carried 255.
    EXPECT_EQ(p->getEditor().getGradient()[1].color, 0x661E140Au);

    struct Case {
        const char* name;
        // Pointer to the getter of the edit under test, so one loop can drive different edits.
        QZNumberEditFloat& (QZGradientEditorPanel::*edit)();
        double typed;
        const char* stops;
        float midpoint0;
    };
    // The cases build on each other: position 80 is held at the neighbour's 0.5, and the mid point
    // cases then expect the first stop still there. Typed mid points of 0 and 150 end just inside
    // the range, at 0.0001 and 0.9999.
    const Case cases[] = {
        {"position 30 moves the first stop", &QZGradientEditorPanel::getPositionEdit, 30, "sel=0 0.3 0.5 1",
         0.5f},
        {"position 80 stops at the neighbour", &QZGradientEditorPanel::getPositionEdit, 80, "sel=0 0.5 0.5 1",
         0.5f},
        {"mid point 0", &QZGradientEditorPanel::getMidPointEdit, 0, "sel=0 0.5 0.5 1", 0.0001f},
        {"mid point 150 is clamped to 100", &QZGradientEditorPanel::getMidPointEdit, 150, "sel=0 0.5 0.5 1",
         0.9999f},
    };
    p->getEditor().setSelectedIndex(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript({[&] { typeNumber(*p, (p->*c.edit)(), c.typed); }}), "panel:Changed");
        EXPECT_EQ(stopsOf(*p), c.stops);
        EXPECT_EQ(p->getEditor().getGradient()[0].midpoint, c.midpoint0);
    }
}

// The edits still send their own Changed events, but the panel must pass none on and leave the
// gradient as it was.
TEST_F(GradientPanels, EditsWithoutASelectionAreRefused) {
    QZGradientEditorPanel* p = freshPanel();
    p->getEditor().setSelectedIndex(-1);
    const std::string before = stopsOf(*p);
    // Colours are saved separately because stopsOf reports positions only, and an opacity or
    // colour edit would not show there.
    const uint32_t colors[3] = {p->getEditor().getGradient()[0].color, p->getEditor().getGradient()[1].color,
                                p->getEditor().getGradient()[2].color};
    EXPECT_EQ(runScript({[&] { typeNumber(*p, p->getPositionEdit(), 20); },
                         [&] { typeNumber(*p, p->getOpacityEdit(), 10); },
                         [&] { typeNumber(*p, p->getMidPointEdit(), 10); },
                         [&] {
                             p->getColorButton().setColor(jx::Color(1, 2, 3, 255));
                             sendChanged(&p->getColorButton(), false);
                         },
                         [&] { pressButton(p->getActionButton(Action::Delete)); }}),
              "");
    EXPECT_EQ(stopsOf(*p), before);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(p->getEditor().getGradient()[i].color, colors[i]);
}

TEST_F(GradientPanels, TypeDeleteAndReverse) {
    QZGradientEditorPanel* p = freshPanel();
    // Choosing a row in the type combo sets the gradient type: row 1 is radial and row 0 linear.
    EXPECT_EQ(runScript({[&] { p->getTypeCombo().setSelectedIndex(1, true); }}), "panel:Changed");
    EXPECT_EQ(p->getEditor().getGradient().getType(), GradientStopList::kRadial);
    EXPECT_EQ(runScript({[&] { p->getTypeCombo().setSelectedIndex(0, true); }}), "panel:Changed");
    EXPECT_EQ(p->getEditor().getGradient().getType(), GradientStopList::kLinear);

    // With the last stop selected, Reverse must carry the selection to index 0. The positions 0,
    // 0.5 and 1 are symmetric and look the same afterwards, so the first stop's colour is what
    // proves the reversal.
    p->getEditor().setSelectedIndex(2);
    EXPECT_EQ(runScript({[&] { pressButton(p->getActionButton(Action::Reverse)); }}), "panel:Changed");
    EXPECT_EQ(stopsOf(*p), "sel=0 0 0.5 1");
    EXPECT_EQ(p->getEditor().getGradient()[0].color, 0xFFFFDC00u);
    EXPECT_EQ(runScript({[&] { pressButton(p->getActionButton(Action::Delete)); }}), "panel:Changed");
    // Index 0 stays selected and now means the stop at 0.5, which the controls have to show.
    EXPECT_EQ(stopsOf(*p), "sel=0 0.5 1");
    EXPECT_EQ(controlsOf(*p), "50 100 50 ");
    // Two stops are left, and Delete must refuse to go below that: no event and no change.
    EXPECT_EQ(runScript({[&] { pressButton(p->getActionButton(Action::Delete)); }}), "");
    EXPECT_EQ(stopsOf(*p), "sel=0 0.5 1");
}

TEST_F(GradientPanels, DraggingAStopUpdatesPositionLive) {
    QZGradientEditorPanel* p = freshPanel();
    settle();
    // Root coordinates, as the pointer steps below use them.
    const jx::RectT<int32_t> r = p->getEditor().getPaddingRectInRoot();
    // From 100 pixels on, one pixel is at most one percent of the width.
    ASSERT_GE(r.w, 100);
    const int32_t cy = r.y + r.h / 2;
    // The x of the middle stop, so that pressing there picks up stop 1.
    const int32_t x1 = r.x + int32_t(std::lround(r.w * 0.5));
    std::vector<std::string> positions;
    // Runs as a step between the pointer steps, so it reads the edit in the middle of the drag and
    // not just after it.
    const auto seen = [&] {
        positions.push_back(std::to_string(int(std::lround(p->getPositionEdit().getNumber()))));
    };
    // The press and both moves send intermediate events, and the release sends the final one.
    EXPECT_EQ(runScript({down(x1, cy), seen, move(r.x + r.w / 4, cy), seen, move(r.x + r.w * 3 / 4, cy), seen,
                         up(r.x + r.w * 3 / 4, cy), seen}),
              "panel:Changed+ panel:Changed+ panel:Changed+ panel:Changed");
    // Repeats the integer division of the move, so the expected value comes from the same pixel.
    // For a width of 390 that is pixel 97, or 24.87 percent, shown as 25.
    const std::string quarter = std::to_string(int(std::lround(100.0 * (r.w / 4) / r.w)));
    const std::string threeQuarters = std::to_string(int(std::lround(100.0 * (r.w * 3 / 4) / r.w)));
    EXPECT_EQ(positions, (std::vector<std::string>{"50", quarter, threeQuarters, threeQuarters}));
    EXPECT_EQ(p->getEditor().getSelectedIndex(), 1);
}

} // namespace
} // namespace qz::testing
