// Text selection across widgets: three edit fields and two text-area stand-ins (10 px a character) inside
// a QZTextSelectArea, dragged over forwards and backwards, back into the anchor, from the background,
// across a source hidden meanwhile; copy joining with "\n", a click on a button passing through, and
// "area-active" turned off. The auto-scroll step's saturation is checked on a stalled frame.
#include "EditFieldFixture.h"
#include "TextSelectStandIn.h"

#include "qz/widgets/QZButton.h"
#include "qz/widgets/TextSelectArea.h"

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

// The stand-in's text is what "copy" joins.
class SelectStandIn : public TextSelectStandIn {
public:
    using TextSelectStandIn::TextSelectStandIn;
    jx::ImmutableString getText() const override { return jx::ImmutableString(text.data(), text.size()); }
};

class TextSelectAreas : public EditFieldFixture {
public:
    void build() {
        resetPanel();
        area = place(new QZTextSelectArea, "area", {0, 0, 400, 300});
        background = new QZWidget;
        background->changeFlags2(WidgetFlags2::PressStartsSelection, 0);
        area->insertChildRelative(background, ChildRelation::Before, nullptr, 0);
        background->setRect({0, 0, 400, 300});
        const char* texts[] = {"alpha", "bravo", "charlie", "delta", "echo"};
        for (int i = 0; i < 5; ++i) {
            const jx::RectT<int32_t> r{10, 10 + 40 * i, 200, 24};
            QZWidget* w;
            if (i % 2 == 0) {
                auto* f = field(("f" + std::to_string(i / 2 + 1)).c_str(), r, background);
                f->setText(texts[i]);
                f->setUseSelectArea(true);
                w = f;
            } else {
                auto* s = new SelectStandIn(texts[i]);
                background->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
                s->setRect(r);
                w = s;
            }
            parts[i] = w;
        }
        area->invalidate(3, true);
        settle();
    }
    // "from-to" of a part's selection, "-" without one.
    std::string sel(int i) {
        int32_t a = -1, b = -1;
        auto* source = dynamic_cast<TextSelectSource*>(parts[i]);
        if (!source->getSelection(a, b)) return "-";
        return std::to_string(a) + "-" + std::to_string(b);
    }
    std::string all() {
        std::string out;
        for (int i = 0; i < 5; ++i)
            out += (i ? " " : "") + sel(i);
        return out;
    }
    // Root x of offset n in a part (10 px a character from the part's left edge of 10).
    static int32_t at(int n) { return 10 + 10 * n; }
    static int32_t rowY(int i) { return 10 + 40 * i + 12; }
    Step drag(std::vector<jx::Vec2T<int32_t>> points) {
        return [=, this] {
            backend.now += 2.0;
            toolkit->frameTick();
            root->dispatchPointerAt(points.front(), 1, 1, 0, false);
            for (size_t i = 1; i < points.size(); ++i) {
                root->invokePointerMove(points[i], 0, false);
                toolkit->frameTick();
            }
        };
    }
    Step release(jx::Vec2T<int32_t> p) {
        return [=, this] { root->invokePointerUp(p, 1, 0, false); };
    }

    QZTextSelectArea* area = nullptr;
    QZWidget* background = nullptr;
    QZWidget* parts[5] = {};
};

TEST_F(TextSelectAreas, DragsAcrossSourcesAndCopyJoinsWithNewlines) {
    struct Case {
        const char* name;
        std::vector<jx::Vec2T<int32_t>> path;
        const char* selections;
        const char* copied;
    };
    const Case cases[] = {
        {"forwards",
         {{at(2), rowY(0)}, {at(3), rowY(2)}, {at(3), rowY(4)}},
         "2-5 0-5 0-7 0-5 0-3",
         "pha\nbravo\ncharlie\ndelta\nech"},
        {"backwards",
         {{at(3), rowY(4)}, {at(3), rowY(2)}, {at(2), rowY(0)}},
         "2-5 0-5 0-7 0-5 0-3",
         "pha\nbravo\ncharlie\ndelta\nech"},
        {"back into the anchor", {{at(2), rowY(0)}, {at(3), rowY(4)}, {at(4), rowY(0)}}, "2-4 - - - -", "ph"},
        {"within one source", {{at(1), rowY(2)}, {at(4), rowY(2)}}, "- - 1-4 - -", "har"},
    };
    for (const Case& c : cases) {
        build();
        run({drag(c.path), release(c.path.back())});
        EXPECT_EQ(all(), c.selections) << c.name;
        clipboard.clear();
        EXPECT_TRUE(area->copy()) << c.name;
        EXPECT_EQ(clipboard, c.copied) << c.name;
    }
}

TEST_F(TextSelectAreas, FieldCopyCommandCopiesTheWholeAreaSelection) {
    build();
    run({drag({{at(2), rowY(0)}, {at(2), rowY(2)}}), release({at(2), rowY(2)})});
    clipboard.clear();
    WidgetEvent copy(EventType::Shortcut);
    copy.id = jx::hashId("copy");
    EXPECT_TRUE(dispatchEvent(parts[2], copy));
    EXPECT_EQ(clipboard, "pha\nbravo\nch");
}

TEST_F(TextSelectAreas, BackgroundPressStartsAtTheNearestPrecedingSource) {
    build();
    // Between "bravo" (row 1) and "charlie" (row 2), then into "charlie".
    run({drag({{at(2), rowY(1) + 20}, {at(3), rowY(2)}}), release({at(3), rowY(2)})});
    EXPECT_EQ(all(), "- 5-5 0-3 - -");
    clipboard.clear();
    area->copy();
    EXPECT_EQ(clipboard, "\ncha");
}

TEST_F(TextSelectAreas, InvisibleSourcesAreSkipped) {
    build();
    run({drag({{at(2), rowY(0)}, {at(3), rowY(4)}}), release({at(3), rowY(4)})});
    parts[1]->setVisibility(1);
    parts[3]->setVisibility(2);
    settle();
    clipboard.clear();
    area->copy();
    EXPECT_EQ(clipboard, "pha\ncharlie\nech");
}

TEST_F(TextSelectAreas, SourceHiddenMidDragIsLeftOut) {
    build();
    run({drag({{at(2), rowY(0)}, {at(3), rowY(1)}})});
    parts[2]->setVisibility(2);
    run({[this] { area->invalidate(3, true); }, wait(0.02), move(at(3), rowY(4)), wait(0.02),
         release({at(3), rowY(4)})});
    clipboard.clear();
    area->copy();
    EXPECT_EQ(clipboard, "pha\nbravo\ndelta\nech");
}

TEST_F(TextSelectAreas, ClickOnAButtonStillReachesIt) {
    build();
    place(new QZButton, "button", {250, 10, 100, 30}, background);
    settle();
    trace.clear();
    panel->recorded = {EventType::Click};
    run({click(300, 25)});
    EXPECT_EQ(take(), "button:Click");
}

TEST_F(TextSelectAreas, AreaInactiveDetachesEverySourceAndKeepsSelections) {
    build();
    run({drag({{at(2), rowY(0)}, {at(3), rowY(2)}}), release({at(3), rowY(2)})});
    const std::string before = all();
    area->setAreaActive(false);
    for (QZWidget* w : parts)
        EXPECT_EQ(dynamic_cast<TextSelectSource*>(w)->getSelectArea(), nullptr);
    EXPECT_EQ(all(), before);
    settle();
    for (QZWidget* w : parts)
        EXPECT_EQ(dynamic_cast<TextSelectSource*>(w)->getSelectArea(), nullptr) << "stays out";
}

// A widget found by type answers for the area interface and hands out its area part; other widgets do not.
TEST_F(TextSelectAreas, TheHostAnswersForTheAreaInterface) {
    build();
    QZWidget* host = area;
    EXPECT_TRUE(host->isOfTypeIDVirtual(TextSelectArea::staticTypeID()));
    EXPECT_EQ(queryInterfaceAs<TextSelectArea>(host), static_cast<TextSelectArea*>(area));
    EXPECT_FALSE(host->isOfTypeID(TextSelectArea::staticTypeID())) << "an interface, not a class";
    EXPECT_TRUE(host->isOfTypeIDVirtual(QZTextSelectArea::staticTypeID()));
    EXPECT_FALSE(background->isOfTypeIDVirtual(TextSelectArea::staticTypeID()));
    EXPECT_EQ(queryInterfaceAs<TextSelectArea>(background), nullptr);
}

TEST_F(TextSelectAreas, AutoScrollStepSaturatesOnAStalledFrame) {
    struct Case {
        double frameDelta;
        int32_t coordinate;
        int32_t want;
    };
    const Case cases[] = {
        {1.0 / 60.0, 50, 0},     // inside the band
        {1.0 / 60.0, -96, -200}, // one inch below: 12000 / 60
        {1.0 / 60.0, 196, 200},  // one inch above
        {1.0 / 60.0, -1, -1},    // at least one pixel
        {60.0, 6100, 16777216},  // 60-s stall, 6000 px out: saturated at 2^24
        {60.0, -6000, -16777216},
    };
    for (const Case& c : cases) {
        ui->frameDelta = c.frameDelta;
        EXPECT_EQ(autoScrollSpeed(c.coordinate, 0, 100, 96), c.want) << c.coordinate;
    }
}

} // namespace
} // namespace qz::testing
