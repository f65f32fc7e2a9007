// The selector box: the popup scenarios as one table of event scripts, values and keys, the label font
// fitted to the box, and labels that outlive the caller's copies.
#include "qz/audio/widgets/QZSelectorBox.h"

#include "qz/audio/widgets/QZSelector.h"
#include "qz/core/ToolkitContext.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace qz::testing {
namespace {

// Drives a selector box through key, pointer and frame steps, then compares the trace the steps
// leave, the box's value, its text and its label size with expected ones. A step is a closure that
// does its work only when the script runs, so it can act on a popup that an earlier step opened.
// The scenarios share the panel, the backend clock and the trace, so the table loops call
// resetPanel after each case. Label sizes are read only after settle or a frame tick, because
// layout fits them.
const char* const kBoxLabels[] = {"Soft", "Medium", "Hard", "Brick"};

class SelectorBoxes : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Of the panel's events only Changed reaches the trace, so expected strings hold just
        // those and what the steps log. A trailing + marks a pending change, as while hovering;
        // without it the change is final.
        panel->recorded = {EventType::Changed};
    }
    // Four options in four columns, a 120 × 40 box at (10, 10): its centre is (70, 30).
    QZSelectorBox* makeBox() {
        auto* b = place(new QZSelectorBox, "box", {10, 10, 120, 40});
        b->setOptions(kBoxLabels, 4);
        b->setColumns(4);
        return b;
    }
    // The root point inside option i of the open popup's grid.
    jx::Vec2T<int32_t> optionPoint(QZSelectorBox* b, int32_t i) {
        QZSelector* grid = b->getPopupSelector();
        // With the popup closed there is no grid, so the step sends its event to (-1, -1), outside
        // the box, and the trace comparison fails instead of a null pointer being used.
        if (!grid) return {-1, -1};
        const jx::Vec2T<int32_t> cell = grid->cellOrigin(i);
        // Pointer events go in at the root, so the cell's origin is converted from grid
        // coordinates; 6 px inwards keeps the point off the cell's edge.
        return grid->convertToRoot({cell.x + 6, cell.y + 6});
    }
    Step moveToOption(QZSelectorBox* b, int32_t i) {
        // The point must be worked out inside the closure: while the script is being built the
        // popup is not open yet.
        return [=, this] {
            const jx::Vec2T<int32_t> p = optionPoint(b, i);
            root->invokePointerMove(p, 0, false);
        };
    }
    Step releaseOnOption(QZSelectorBox* b, int32_t i) {
        return [=, this] {
            const jx::Vec2T<int32_t> p = optionPoint(b, i);
            root->invokePointerUp(p, 1, 0, false);
        };
    }
    Step isOpen(QZSelectorBox* b) {
        return [=, this] { log(b->getPopup() ? "open" : "closed"); };
    }
    // Lets a closing popup fade out and die, and the box run its layout pass.
    Step closeOut() {
        return [=, this] {
            for (int i = 0; i < 4; ++i) {
                // The clock moves before each tick, so the four frames together cover one second.
                backend.now += 0.25;
                toolkit->frameTick();
            }
        };
    }
};

TEST_F(SelectorBoxes, PopupScenarios) {
    struct Case {
        const char* name;
        int32_t start;
        // Takes the box as an argument because each case gets a new one, made in the loop after
        // this table.
        std::function<std::vector<Step>(QZSelectorBox*)> script;
        const char* expected;
        int32_t value;
    };
    const Case cases[] = {
        {"press, drag into the popup, release over the third option", 0,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             // Moving to option 2 already changes the value, as pending; the release makes it
             // final and closes the popup.
             return {down(70, 30),          isOpen(b),  moveToOption(b, 2),
                     releaseOnOption(b, 2), closeOut(), isOpen(b)};
         },
         "open box:Changed+ box:Changed closed", 2},
        {"press and release without entering the popup: it stays open", 0,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             return {down(70, 30), up(70, 30), closeOut(), isOpen(b)};
         },
         "open", 0},
        {"hover another option, then click outside: the value returns", 1,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             // Hovering takes the value from 1 to 3, pending. The outside click puts 1 back and
             // sends a final Changed, so listeners learn of the return.
             return {down(70, 30),    up(70, 30), moveToOption(b, 3), value(b),
                     click(300, 280), closeOut(), isOpen(b)};
         },
         "box:Changed+ box=3 box:Changed closed", 1},
        {"press twice: the second closes, nothing changed, nothing sent", 0,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             return {down(70, 30), up(70, 30), click(70, 30), closeOut(), isOpen(b)};
         },
         "closed", 0},
        {"enter opens with the current option, enter again keeps the hovered one", 1,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             return {focus(b),           press(KeyCode::Enter), isOpen(b),
                     moveToOption(b, 0), press(KeyCode::Enter), closeOut(),
                     isOpen(b)};
         },
         "open box:Changed+ box:Changed closed", 0},
        {"popup closed: down on the last option does nothing", 3,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             return {focus(b), press(KeyCode::Down), value(b)};
         },
         "box=3", 3},
        {"popup closed: up and down step with one Changed each", 1,
         [this](QZSelectorBox* b) -> std::vector<Step> {
             // Three presses give two events: Up goes from 1 to 0, the second Up stays at 0
             // without wrapping, and Down returns to 1.
             return {focus(b), press(KeyCode::Up), press(KeyCode::Up), press(KeyCode::Down), value(b)};
         },
         "box:Changed box:Changed box=1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZSelectorBox* b = makeBox();
        b->setValue(c.start);
        EXPECT_EQ(runScript(c.script(b)), c.expected);
        EXPECT_EQ(b->getValue(), c.value);
        // The second scenario ends with its popup open; close it before the panel is reset.
        if (b->getPopup()) QZBaseWindow::close(b->getPopup());
        resetPanel();
    }
}

TEST_F(SelectorBoxes, ValuesRoundAndClamp) {
    QZSelectorBox* b = makeBox();
    b->setRange(10.0, 13.0);
    EXPECT_EQ(b->getValueKind(), 2);
    struct Case {
        double given;
        int32_t selected;
    };
    // The index is the value less 10, rounded and then held within 0 to 3: 12.5 gives 2.5 and so
    // 3, 11.49 gives 1.49 and so 1. Infinities go to the end options here, whereas QZSelector's
    // own setter ignores them.
    const Case cases[] = {{7.0, 0},
                          {12.5, 3},
                          {11.5, 2},
                          {11.49, 1},
                          {1e300, 3},
                          {-1e300, 0},
                          {std::numeric_limits<double>::infinity(), 3},
                          {-std::numeric_limits<double>::infinity(), 0}};
    for (const Case& c : cases) {
        b->setValueDouble(c.given);
        EXPECT_EQ(b->getValue(), c.selected) << c.given;
        EXPECT_EQ(b->getValueDouble(), 10.0 + c.selected);
    }
    b->setValueDouble(12.0);
    b->setValueDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(b->getValue(), 2) << "a NaN changes nothing";
    EXPECT_EQ(b->getText().view(), "Hard");
    b->setRange(0.0, 1.0);
    b->setValueDouble(-3.0);
    EXPECT_EQ(b->getValue(), 0) << "indices below 0 are not allowed";
    // The range now ends at 1, yet 2 is accepted: the range's upper end does not limit the index.
    b->setValue(2);
    EXPECT_EQ(b->getValue(), 2);

    // An option with an icon shows no text; no options show nothing and open nothing.
    const char* const icons[] = {"", "medium.png"};
    // The icon list may be shorter than the option list; here it covers the first two of four.
    b->setOptions(kBoxLabels, 4, icons, 2);
    b->setValue(1);
    EXPECT_EQ(b->getText().view(), "");
    b->setValue(0);
    EXPECT_EQ(b->getText().view(), "Soft");
    b->setOptions(nullptr, 0);
    EXPECT_EQ(b->getValue(), 0);
    EXPECT_EQ(b->getText().view(), "");
    b->togglePopup();
    EXPECT_EQ(b->getPopup(), nullptr);
}

TEST_F(SelectorBoxes, LabelsOutliveTheCallersCopies) {
    QZSelectorBox* b = makeBox();
    {
        std::vector<std::unique_ptr<char[]>> owned;
        std::vector<const char*> texts;
        for (const char* label : kBoxLabels) {
            owned.emplace_back(new char[std::strlen(label) + 1]);
            std::strcpy(owned.back().get(), label);
            texts.push_back(owned.back().get());
        }
        // Both the pointer array and the strings are freed at the end of this block, so the box
        // must have copied the characters, not just the pointers. The popup's grid is filled later
        // and relies on those copies too.
        b->setOptions(texts.data(), int32_t(texts.size()));
    }
    b->setValue(3);
    EXPECT_EQ(b->getText().view(), "Brick");
    settle();
    b->togglePopup();
    ASSERT_NE(b->getPopupSelector(), nullptr);
    EXPECT_EQ(b->getPopupSelector()->getOptionCount(), 4);
    QZBaseWindow::close(b->getPopup());
}

TEST_F(SelectorBoxes, LabelFontFollowsTheHeight) {
    struct Case {
        int32_t height;
        float size;
    };
    // The sizes match 0.26 of the height, held within 7 to 40: 40 gives 10.4, 200 would give 52
    // and 20 would give 5.2.
    for (const Case& c : {Case{40, 10.4f}, Case{200, 40.0f}, Case{20, 7.0f}}) {
        SCOPED_TRACE(c.height);
        auto* b = place(new QZSelectorBox, "box", {10, 10, 120, c.height});
        b->setOptions(kBoxLabels, 4);
        settle();
        // Stored in quarter pixels.
        EXPECT_NEAR(b->labelFontSize(), c.size, 0.25f);
        resetPanel();
    }
}

TEST_F(SelectorBoxes, ShrinkToFitStepsOnePixelPerLayout) {
    // Rows are measured with Roboto from the build's product fonts, inherited from the panel.
    toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
    FontDescription roboto;
    roboto.family = toolkit->fonts.findFamily("Roboto");
    ASSERT_LT(roboto.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
    roboto.setSizePx(12.0f);
    // The label takes its family from here but not its size: 10.4 is expected below, from the
    // height of 40, not 12.
    panel->setFont(roboto);
    const char* const longLabel[] = {"a label long enough to wrap over several rows of this narrow box"};
    auto* b = place(new QZSelectorBox, "box", {10, 10, 60, 40});
    b->setOptions(longLabel, 1);
    settle();
    const float fitted = b->labelFontSize();
    EXPECT_NEAR(fitted, 10.4f, 0.25f);
    b->setShrinkToFit(true);
    std::vector<float> sizes{b->labelFontSize()};
    for (int i = 0; i < 12; ++i) {
        backend.now += 0.1;
        toolkit->frameTick();
        // Only changes are recorded, so neighbouring entries are one shrink step apart even if
        // some frames leave the size alone.
        if (b->labelFontSize() != sizes.back()) sizes.push_back(b->labelFontSize());
    }
    ASSERT_GE(sizes.size(), 2u) << "the wrapped label did not fit at the height-derived size: "
                                << b->getRowCount() << " rows of " << b->lineHeight();
    // The tolerance is one quarter pixel, the unit in which sizes are stored.
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_NEAR(sizes[i - 1] - sizes[i], 1.0f, 0.25f) << i;
    // Shrinking may stop for two reasons: the rows fit the box's 40 px, or the size is near its
    // lower limit. From 10.4 the steps lead to about 9.4, 8.4 and 7.4, which the 7.5 bound admits.
    const bool fits = float(b->getRowCount()) * b->lineHeight() <= 40.0f;
    EXPECT_TRUE(fits || b->labelFontSize() <= 7.5f);
}

} // namespace
} // namespace qz::testing
