// Painting of styled widget trees, read back from the recorded command streams: opacity and groups,
// absolute placement, child culling, the focus ring, retained lists and pseudo-element order.
#include "StyleTestSupport.h"

#include "qz/core/PaintProps.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/RetainedListTable.h"
#include "qz/core/WidgetServices.h"
#include "qz/css/AnimatedProperties.h"
#include "qz/css/CSSTransitions.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// A widget whose content is one marker rectangle of its own colour, and which keeps the clips it got.
class MarkerWidget : public QZWidget {
public:
    explicit MarkerWidget(uint32_t color) : color(color) {}
    // Every real call adds one entry to clips, so clips.size() doubles as a paint counter. A
    // widget that is culled, replayed from its retained list or copied as a sibling adds nothing,
    // and the tests below rely on that to tell painting from reuse.
    void onPaint(DrawList* list, const PaintProps&, const Rect& clip) override {
        clips.push_back(clip);
        // The rectangle sits at the widget's own origin with a fixed size, so its line in the
        // stream depends on the colour alone. Position shows up only in the Translate lines around
        // it.
        list->fillRect(0, 0, 1, 1, color);
    }
    // Writing this field does not mark the widget for painting. A test that changes it must also
    // call invalidatePaint, or a cached ancestor keeps showing the old colour.
    uint32_t color;
    std::vector<Rect> clips;
};

// Builds a marker, links it into the parent and then gives it its rectangle. Colours should differ
// within one tree, because marker() finds a widget in the stream by its colour only.
MarkerWidget* addMarker(QZWidget* parent, uint32_t color, Rect r, const char* classes = nullptr) {
    auto* child = new MarkerWidget(color);
    if (classes) child->setCssClass(jx::ImmutableString(classes));
    // Before with a null sibling puts the child at the end of the list, so successive calls paint
    // in call order. After with a null sibling, as used further down, puts it at the front.
    parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    child->setRect(r);
    return child;
}

// Draws the child at twice its size through a render transform.
void scaleByTwo(MarkerWidget* child) {
    RenderTransform transform;
    transform.scale = 2.0f;
    // A failing ASSERT returns from this helper only. The calling test goes on, already marked as
    // failed.
    ASSERT_TRUE(child->setRenderTransform(transform));
}

// Gives the exact line that MarkerWidget::onPaint leaves in a printed stream. The colour is padded
// to eight upper-case hex digits, so 0xAA would become 0x000000AA; the text has 27 characters and
// fits the buffer with room to spare.
std::string marker(uint32_t color) {
    char text[64];
    std::snprintf(text, sizeof text, "FillRect 0 0 1 1 0x%08X", color);
    return text;
}

// The line index of the first line that starts with `prefix`, or -1.
int lineOf(const std::string& stream, const std::string& prefix) {
    int line = 0;
    // The comparison is made only at the start of a line, so "Translate 10 20" is not found inside
    // another command. For "A\nB\n" and "B" the loop tries offset 0, then offset 2, and returns 1.
    // An empty stream, or one whose last newline has been passed, ends the loop with -1.
    for (size_t at = 0; at < stream.size(); ++line) {
        const size_t end = stream.find('\n', at);
        if (stream.compare(at, prefix.size(), prefix) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return -1;
}

// The colour of the first "FillRect 0 0 w h" line of a stream, or 0 without one.
uint32_t fillColorOf(const std::string& stream, int w, int h) {
    // The size is part of the prefix, which lets a caller pick the box of a widget or of a
    // pseudo-element by its dimensions. strtoul stops at the end of the line. A result of 0 can
    // mean either no such line or a colour of zero.
    const std::string prefix = "FillRect 0 0 " + std::to_string(w) + " " + std::to_string(h) + " 0x";
    const size_t at = stream.find(prefix);
    return at == std::string::npos ? 0
                                   : uint32_t(std::strtoul(stream.c_str() + at + prefix.size(), nullptr, 16));
}

// The stream with the font pointer of each glyph run written as "font".
std::string withoutFontAddresses(std::string stream) {
    // The search text ends in "0x", and the replacement starts two characters before its end so
    // that the prefix goes too: "GlyphRun 0x7f10 0 24" becomes "GlyphRun font 0 24". The step of
    // run.size() then lands inside the word "font", past the header just handled, so the loop
    // moves forward each time.
    const std::string run = "GlyphRun 0x";
    for (size_t at = stream.find(run); at != std::string::npos; at = stream.find(run, at)) {
        const size_t end = stream.find(' ', at + run.size());
        stream.replace(at + run.size() - 2, end - (at + run.size() - 2), "font");
        at += run.size();
    }
    return stream;
}

// Adds to the fixture one call that takes a tree from changed styles to printed commands. Tests
// alter widgets, sheets or the clock between calls and compare the returned streams or the paint
// counters.
class WidgetPaint : public PaintedTreeFixture {
protected:
    // Styles the tree, lays it out and paints it with the clip of the root; answers the stream.
    std::string paintTree(PaintProps props = {}) {
        // The order matters: layout reads the computed styles, and painting reads the rectangles
        // that layout produced. Restyling on each call is what makes a state, class or sheet
        // changed since the last paint take effect.
        restyle();
        root->layoutNow();
        // Without this the printed stream would still hold the commands of the previous paint, and
        // the line searches would find those first.
        list.clear();
        root->paintCached(&list, props);
        // A depth of zero means each Save got its Restore. This is an EXPECT, so the stream is
        // still returned and the caller's own checks can show where the two went apart.
        EXPECT_EQ(list.saveDepth, 0);
        return pmw::printCommands(*graphics, handle);
    }
};

TEST_F(WidgetPaint, OpacityMultipliesAlphaOrOpensAGroup) {
    struct Case {
        const char* name;
        float opacity;
        bool fade;
        uint32_t state;
        const char* expectedAlpha; // the MultiplyAlpha line, or null for none
        bool group;
    };
    // Partial opacity is a plain alpha factor unless the fade flag asks for a group, which then
    // carries the 0.5 itself, so no MultiplyAlpha may appear beside it. The last case shows that
    // the flag alone opens no group when the widget is fully opaque.
    const Case cases[] = {
        {"opacity 0.5", 0.5f, false, 0, "MultiplyAlpha 0.5", false},
        {"opacity 0.5 with the fade flag", 0.5f, true, 0, nullptr, true},
        {"disabled", 1.0f, false, StateBits::Disabled, "MultiplyAlpha 0.3", false},
        {"opaque", 1.0f, true, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case keeps the opacity, flag and state of one case out of the
        // next.
        makeRoot();
        MarkerWidget* child = addMarker(root.get(), 0xFF0000FF, {10, 10, 50, 50});
        child->setOpacity(c.opacity);
        child->setFadeFlag(c.fade);
        child->setState(c.state);
        const std::string stream = paintTree();
        // With an expected factor the search is for that exact line. Without one it is for any
        // MultiplyAlpha at all, so that the check for -1 rules out every factor and not just one.
        const int alphaLine =
            c.expectedAlpha ? lineOf(stream, c.expectedAlpha) : lineOf(stream, "MultiplyAlpha");
        const int markerLine = lineOf(stream, marker(0xFF0000FF));
        ASSERT_GE(markerLine, 0) << stream;
        if (c.expectedAlpha) {
            EXPECT_GE(alphaLine, 0) << stream;
            EXPECT_LT(alphaLine, markerLine);
        } else {
            EXPECT_EQ(alphaLine, -1) << stream;
        }
        const int groupLine = lineOf(stream, "BeginGroup");
        EXPECT_EQ(groupLine >= 0, c.group) << stream;
        // The group's bounds are in the child's own coordinates and reach one pixel beyond its 50
        // x 50 box on each side: the origin is -1 -1 and the size 50 + 2 = 52.
        if (c.group) {
            // Bounds, the second rectangle, then the opacity.
            EXPECT_EQ(lineOf(stream, "BeginGroup -1 -1 52 52 0 0 0 0 0.5 "), groupLine) << stream;
            EXPECT_GE(lineOf(stream, "EndGroup"), markerLine);
        }
    }
}

TEST_F(WidgetPaint, AbsolutePlacementAgainstTheParent) {
    struct Case {
        const char* sheet;
        Rect expected;
    };
    // The root is 200 wide: left and right of 10 leave 180, and half the width against the right
    // edge gives x = 100. In the third case the widget's rectangle is the area inside the border,
    // so 5 + 2 = 7 and 6 + 2 = 8 for the position, and 30 - 4 = 26 by 40 - 4 = 36 for the size.
    const Case cases[] = {
        {".a{position:absolute;left:10px;right:10px;top:0;height:20px}", {10, 0, 180, 20}},
        {".a{position:absolute;width:50%;right:0;height:10px}", {100, 0, 100, 10}},
        {".a{position:absolute;left:5px;top:6px;width:30px;height:40px;border:2px solid "
         "red;box-sizing:border-box}",
         {7, 8, 26, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        makeRoot();
        // The 1 x 1 rectangle is only a placeholder. The layout in paintTree replaces it with the
        // one computed from the insets.
        MarkerWidget* child = addMarker(root.get(), 0xFF00FF00, {0, 0, 1, 1}, "a");
        paintTree();
        EXPECT_EQ(child->rect, c.expected);
    }
}

TEST_F(WidgetPaint, ChildrenOutsideTheClipAreCulledBeyondOneInch) {
    makeRoot({0, 0, 100, 100});
    MarkerWidget* near = addMarker(root.get(), 0xFF000001, {150, 0, 20, 20});   // 50 px right of the clip
    MarkerWidget* far = addMarker(root.get(), 0xFF000002, {300, 0, 20, 20});    // 200 px right
    MarkerWidget* inside = addMarker(root.get(), 0xFF000003, {90, 90, 20, 20}); // half inside
    paintTree();
    // A child just outside the clip still gets its onPaint call, but with an empty clip. At 50 px
    // the near child is inside the one-inch margin (96 CSS pixels) and at 200 px the far one is
    // beyond it.
    ASSERT_EQ(near->clips.size(), 1u);
    EXPECT_EQ(near->clips[0].w, 0);
    EXPECT_EQ(near->clips[0].h, 0);
    EXPECT_TRUE(far->clips.empty());
    ASSERT_EQ(inside->clips.size(), 1u);
    // The clip reaches a widget in its own coordinates. The child covers 90 to 110 in both
    // directions and the root ends at 100, which leaves the first 10 x 10 pixels.
    EXPECT_EQ(inside->clips[0], (Rect{0, 0, 10, 10}));

    PaintProps everything;
    // The far child had no entry after the first paint, so the single one expected below must come
    // from this second paint.
    everything.paintEverything = 1;
    paintTree(everything);
    EXPECT_EQ(far->clips.size(), 1u) << "painting everything culls nothing";
}

TEST_F(WidgetPaint, TheFocusRingFollowsTheLaterSiblings) {
    struct Case {
        const char* name;
        const char* classes;
        bool noDefaultFocus;
        bool ring;
    };
    // The default ring appears only for a focused widget that neither opts out by flag nor has an
    // outline from its own style.
    const Case cases[] = {
        {"focused child", nullptr, false, true},
        {"no-default-focus", nullptr, true, false},
        {"an outline of its own", "o", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceSheets(".o{outline:1px solid blue}");
        makeRoot();
        MarkerWidget* focused = addMarker(root.get(), 0xFF000011, {10, 10, 20, 20}, c.classes);
        addMarker(root.get(), 0xFF000022, {40, 10, 20, 20});
        focused->changeFlags(WidgetFlags::Focusable, 0);
        if (c.noDefaultFocus) focused->changeFlags2(WidgetFlags2::NoDefaultFocus, 0);
        QZWidget::setShowFocus(true);
        ASSERT_TRUE(QZWidget::setFocus(focused, FocusReason::Tab, true));
        const std::string stream = paintTree();
        const int later = lineOf(stream, marker(0xFF000022));
        ASSERT_GE(later, 0) << stream;
        // The cut at the later sibling's marker is what tests the order. A Stroke in the tail was
        // written after that sibling, while an outline painted along with the focused child falls
        // before the cut and is not counted as the ring.
        const std::string tail = stream.substr(stream.find(marker(0xFF000022)));
        const bool stroked = lineOf(tail, "Stroke") >= 0;
        EXPECT_EQ(stroked, c.ring) << stream;
        // The focused widget is held statically by QZWidget, not by the tree. It is cleared before
        // the next case calls makeRoot, so that no focus is carried over to the new tree.
        QZWidget::setFocus(nullptr, FocusReason::None, true);
    }
}

// A relatively positioned focused widget gets its ring where it paints: at its position moved by its insets.
TEST_F(WidgetPaint, TheFocusRingFollowsRelativePositioning) {
    struct Case {
        const char* sheet;
        const char* translate; // the ring's and the box's move into the widget
    };
    // The child lies at 10,10. Left and top are added, giving 10 + 7 = 17 and 10 + 3 = 13; right
    // and bottom are subtracted, giving 10 - 4 = 6 and 10 - 6 = 4.
    const Case cases[] = {
        {".f{}", "Translate 10 10"},
        {".f{position:relative;left:7px;top:3px}", "Translate 17 13"},
        {".f{position:relative;right:4px;bottom:6px}", "Translate 6 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        makeRoot();
        MarkerWidget* focused = addMarker(root.get(), 0xFF000011, {10, 10, 20, 20}, "f");
        addMarker(root.get(), 0xFF000022, {40, 10, 20, 20});
        focused->changeFlags(WidgetFlags::Focusable, 0);
        QZWidget::setShowFocus(true);
        ASSERT_TRUE(QZWidget::setFocus(focused, FocusReason::Tab, true));
        const std::string stream = paintTree();
        const size_t later = stream.find(marker(0xFF000022));
        ASSERT_NE(later, std::string::npos) << stream;
        // The part before the focused marker holds the move for the box, and the part from the
        // later sibling on holds the move for the ring. Searching them separately keeps one from
        // standing in for the other. The undo of a move has negative numbers and does not match.
        const std::string head = stream.substr(0, stream.find(marker(0xFF000011)));
        const std::string tail = stream.substr(later);
        EXPECT_GE(lineOf(head, c.translate), 0) << "the box: " << stream;
        const int ringMove = lineOf(tail, c.translate);
        const int ring = lineOf(tail, "Stroke");
        ASSERT_GE(ring, 0) << stream;
        EXPECT_GE(ringMove, 0) << "the ring: " << stream;
        // The move has to come before the stroke, otherwise the ring would be drawn at the
        // parent's origin.
        EXPECT_LT(ringMove, ring) << stream;
        QZWidget::setFocus(nullptr, FocusReason::None, true);
    }
}

// Records the text decoration its paint state hands it.
class DecorationProbe : public QZWidget {
public:
    void onPaint(DrawList*, const PaintProps& props, const Rect&) override {
        lines = props.textDecoration.lines;
    }
    // Starts at a value that no case expects, so a probe that was never painted fails even where
    // the expected lines are 0.
    uint8_t lines = 0xFF;
};

// The widget's own text decoration is kept in its style word (bits 22-28), where the resource reader and the
// property table write it; the font word's high bits are no decoration.
TEST_F(WidgetPaint, TheWidgetsOwnTextDecorationComesFromItsStyleWord) {
    struct Case {
        const char* name;
        uint32_t decoration; // the style word's field
        uint32_t fontHighBits;
        uint8_t lines;
    };
    // The expected values are the line bits added up: underline is 2, overline 4 and line-through
    // 8, so the last two together give 12 and all three give 14, which is 0xE.
    const Case cases[] = {
        {"underline", StyleWordBits::Underline, 0, 2},
        {"overline and line-through", StyleWordBits::Overline | StyleWordBits::Strikethrough, 0, 12},
        {"all three", 0xE, 0, 14},
        {"none: the inherited decoration stays", 0, 0, 0},
        {"bits 27-31 of the font word", 0, 0xF8000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is empty on purpose. The class then brings no decoration of its own, and the
        // style word is the only source that can set the lines.
        replaceSheets(".d{}");
        makeRoot();
        auto* probe = new DecorationProbe;
        probe->setCssClass(jx::ImmutableString("d"));
        root->insertChildRelative(probe, ChildRelation::Before, nullptr, 0);
        probe->setRect({0, 0, 20, 20});
        // This assigns the whole style word, so everything outside the decoration field becomes
        // zero. The font word below is changed with an OR and keeps its other bits.
        probe->styleWord = c.decoration << StyleWordBits::DecorationShift;
        probe->explicitFont.word |= c.fontHighBits;
        paintTree();
        EXPECT_EQ(probe->lines, c.lines);
    }
}

TEST_F(WidgetPaint, ACachedWidgetReplaysUntilItOrItsClipChanges) {
    makeRoot();
    MarkerWidget* cached = addMarker(root.get(), 0xFF000033, {10, 10, 50, 50});
    cached->setPaintCached(true);
    // The counter is a running total shared by all widgets, so the test compares differences from
    // this value and never absolute numbers.
    const uint64_t before = QZWidget::reRecordedListCount();
    std::string stream = paintTree();
    EXPECT_EQ(QZWidget::reRecordedListCount(), before + 1);
    // 0xFFFF stands for no retained list. The ASSERT shows that the first paint of a caching
    // widget has made one.
    ASSERT_NE(cached->retainedListHandle, 0xFFFF);
    const std::string replay = "NestedList";
    EXPECT_GE(lineOf(stream, replay), 0) << stream;
    EXPECT_EQ(lineOf(stream, marker(0xFF000033)), -1) << "the content lives in the retained list";

    stream = paintTree();
    EXPECT_EQ(QZWidget::reRecordedListCount(), before + 1) << "unchanged: replayed, not recorded";
    EXPECT_GE(lineOf(stream, replay), 0);
    // Still one entry after two paints: the replay wrote the nested list into the stream without
    // calling onPaint.
    EXPECT_EQ(cached->clips.size(), 1u);

    // The root now ends at 40 and the child starts at 10, so its clip drops from 50 x 50 to 30 x
    // 30. The child itself has no mark; the different clip alone makes its list stale.
    root->setRect({0, 0, 40, 40}); // the child's clip shrinks
    paintTree();
    EXPECT_EQ(QZWidget::reRecordedListCount(), before + 2);
    ASSERT_EQ(cached->clips.size(), 2u);
    EXPECT_EQ(cached->clips[1], (Rect{0, 0, 30, 30}));

    cached->invalidatePaint();
    paintTree();
    EXPECT_EQ(QZWidget::reRecordedListCount(), before + 3) << "a paint mark re-records";
}

// A widget that fills itself through a gradient paint, whose handle belongs to the list it is recorded in.
class GradientSwatchWidget : public QZWidget {
public:
    void onPaint(DrawList* list, const PaintProps&, const Rect&) override {
        // Counts real paints as the clips of MarkerWidget do. For this widget the count is
        // expected to rise with each new recording of its owner, because it cannot be copied.
        ++paints;
        const uint32_t paint = list->linearGradient(0, 0, 4, 0, 0xFF000000, 0xFFFFFFFF);
        list->beginPath();
        list->rect(0, 0, 4, 4);
        list->fillPaint(paint, 0);
    }
    int paints = 0;
};

TEST_F(WidgetPaint, AChangeAmongCachedSiblingsPaintsItAndCopiesTheUnchangedOnes) {
    makeRoot();
    MarkerWidget* panel = addMarker(root.get(), 0xFF101010, {0, 0, 120, 120});
    panel->setPaintCached(true);
    std::vector<MarkerWidget*> leaves;
    for (int i = 0; i < 6; ++i)
        leaves.push_back(addMarker(panel, 0xFF200000u + uint32_t(i), {i * 10, 0, 8, 8}));
    auto* swatch = new GradientSwatchWidget;
    panel->insertChildRelative(swatch, ChildRelation::Before, nullptr, 0);
    swatch->setRect({0, 20, 4, 4});
    // The handle is read from the widget at each call and not kept, so the printout is of the list
    // the panel holds at that moment.
    auto panelList = [&] {
        return pmw::printCommands(*graphics,
                                  ui->retainedLists.entry(panel->retainedListHandle)->list.listHandle);
    };
    auto paints = [&] {
        std::vector<size_t> counts;
        for (MarkerWidget* leaf : leaves)
            counts.push_back(leaf->clips.size());
        return counts;
    };
    // Marks one leaf and paints the whole tree. The mark must also reach the caching panel above
    // it, since otherwise the old list would be replayed and the leaf never visited.
    auto changeBelow = [&](MarkerWidget* leaf) {
        leaf->invalidatePaint();
        paintTree();
    };
    paintTree();
    // The panel is recorded a second time before the baselines are taken, so the counts below
    // describe a later recording and not the very first one.
    changeBelow(leaves[5]);

    std::vector<size_t> before = paints();
    const uint64_t copied = ChildSegmentRecording::copiedCount();
    const uint64_t recorded = QZWidget::reRecordedListCount();
    const int swatchPaints = swatch->paints;
    leaves[2]->color = 0xFF00FF00;
    changeBelow(leaves[2]);
    // One list is recorded again, the panel's. The leaves do not cache, so they have no lists of
    // their own to count.
    EXPECT_EQ(QZWidget::reRecordedListCount(), recorded + 1);
    // Of the six leaves one is painted and 6 - 1 = 5 are copied. The gradient swatch is painted
    // and counts as neither.
    EXPECT_EQ(ChildSegmentRecording::copiedCount(), copied + 5) << "the other leaves";
    for (size_t i = 0; i < leaves.size(); ++i)
        EXPECT_EQ(paints()[i], before[i] + (i == 2 ? 1 : 0)) << "leaf " << i;
    EXPECT_EQ(swatch->paints, swatchPaints + 1) << "a gradient cannot be copied into another place";
    const std::string withCopies = panelList();
    EXPECT_NE(withCopies.find(marker(0xFF00FF00)), std::string::npos) << withCopies;

    // The owner's own mark paints its own content again and copies the unchanged children; a refresh
    // paints everything and records what the copies did.
    before = paints();
    const size_t ownerPaints = panel->clips.size();
    panel->invalidatePaint();
    paintTree();
    EXPECT_EQ(panel->clips.size(), ownerPaints + 1);
    EXPECT_EQ(ChildSegmentRecording::copiedCount(), copied + 5 + 6) << "every leaf";
    // The leaves' own counters have not moved, which shows that all six came from copies. The
    // printed list is also unchanged, since only the panel was marked and nothing about its look
    // differs.
    EXPECT_EQ(paints(), before);
    EXPECT_EQ(panelList(), withCopies);
    PaintProps refresh;
    // A refresh gives the reference result: each widget in the panel is painted, and the copies
    // made before must have left the same commands.
    refresh.refreshRetainedLists = 1;
    paintTree(refresh);
    EXPECT_EQ(ChildSegmentRecording::copiedCount(), copied + 5 + 6) << "a refresh copies nothing";
    EXPECT_EQ(paints()[0], before[0] + 1);
    EXPECT_EQ(panelList(), withCopies);

    // A moved child is painted at its new place, the others are copied; a child whose clip the owner's
    // new clip cuts is painted again.
    changeBelow(leaves[5]);
    before = paints();
    leaves[4]->setRect({40, 30, 8, 8});
    changeBelow(leaves[4]);
    EXPECT_EQ(paints()[4], before[4] + 1);
    EXPECT_EQ(paints()[0], before[0]) << "copied";
    // The root is now 4 wide. Leaf 0 lies at x = 0 with a width of 8, so its clip is cut from 8 to
    // 4 pixels and its old commands can no longer be copied, although the leaf has not changed
    // itself.
    root->setRect({0, 0, 4, 100});
    paintTree();
    EXPECT_EQ(paints()[0], before[0] + 1) << "its clip changed with the owner's";
}

// Copies of neighbouring siblings go into the list as runs. Two recordings in a row copy (the second from
// the ranges the first one copied); each time the owner's list holds the bytes a full refresh records,
// with a caching child's replay and a painted gradient standing between the runs.
TEST_F(WidgetPaint, CopiedRunsOfSiblingsHoldTheBytesOfAFullRefresh) {
    makeRoot();
    MarkerWidget* panel = addMarker(root.get(), 0xFF101010, {0, 0, 120, 120});
    panel->setPaintCached(true);
    std::vector<MarkerWidget*> leaves;
    // Twelve leaves are made in two groups, 0 to 7 here and 8 to 11 after the caching child and
    // the swatch. Those two stand between the groups, so the copied leaves cannot form one
    // unbroken run.
    for (int i = 0; i < 8; ++i)
        leaves.push_back(addMarker(panel, 0xFF200000u + uint32_t(i), {i * 10, 0, 8, 8}));
    MarkerWidget* cached = addMarker(panel, 0xFF300000, {0, 40, 8, 8});
    cached->setPaintCached(true);
    auto* swatch = new GradientSwatchWidget;
    panel->insertChildRelative(swatch, ChildRelation::Before, nullptr, 0);
    swatch->setRect({0, 60, 4, 4});
    for (int i = 8; i < 12; ++i)
        leaves.push_back(addMarker(panel, 0xFF200000u + uint32_t(i), {(i - 8) * 10, 80, 8, 8}));
    auto panelList = [&] { return ui->retainedLists.entry(panel->retainedListHandle)->list.listHandle; };
    auto panelBytes = [&] {
        const pmw::DrawListRecord* record = graphics->list(panelList());
        // The bytes are copied out of the record because the next paint may write the list anew,
        // and the test compares the state before and after that paint.
        return std::vector<uint8_t>(record->commands, record->commands + record->commandUsed);
    };
    auto recolour = [](MarkerWidget* leaf) {
        // The XOR flips the same bits each time, so the colour differs after every call, even when
        // one leaf is recoloured more than once.
        leaf->color ^= 0x00000F0Fu;
        leaf->invalidatePaint();
    };
    // Takes the leaf out and puts the same widget back as the first child. Its content stays as it
    // was and only its place in the paint order changes.
    auto toFront = [&](MarkerWidget* leaf) {
        panel->removeChild(leaf, 0);
        panel->insertChildRelative(leaf, ChildRelation::After, nullptr, 0);
    };

    struct Case {
        const char* name;
        std::function<void()> first, second;
        uint64_t copied; // by the second recording
    };
    // The counts cover the twelve leaves: one painted leaves 11 copied, and a mark on the owner
    // alone leaves all 12. The caching child is replayed and the swatch painted, so neither adds
    // to them. In the last case the hidden leaf was absent from the first recording, has no range
    // to copy from and is painted, which again leaves 11.
    const Case cases[] = {
        {"the first leaf, then the last", [&] { recolour(leaves[0]); }, [&] { recolour(leaves[11]); }, 11},
        {"two leaves of one run", [&] { recolour(leaves[2]); }, [&] { recolour(leaves[5]); }, 11},
        {"the caching child, then a leaf after the gradient", [&] { recolour(cached); },
         [&] { recolour(leaves[9]); }, 11},
        {"the owner itself twice", [&] { panel->invalidatePaint(); }, [&] { panel->invalidatePaint(); }, 12},
        {"a leaf moved to the front, then a neighbour", [&] { toFront(leaves[6]); },
         [&] { recolour(leaves[7]); }, 11},
        {"a leaf hidden, then shown", [&] { leaves[3]->setVisibility(1); },
         [&] { leaves[3]->setVisibility(0); }, 11},
    };
    paintTree();
    // All cases run on one tree and build on each other. Leaf 6 stays at the front after its case
    // and the colours stay flipped, so reordering the cases changes the starting point of the
    // later ones but not the expected counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.first();
        paintTree();
        c.second();
        // Read after the first recording and just before the second, so only the copies of the
        // second are counted.
        const uint64_t copied = ChildSegmentRecording::copiedCount();
        paintTree();
        EXPECT_EQ(ChildSegmentRecording::copiedCount(), copied + c.copied);
        const std::vector<uint8_t> withCopies = panelBytes();
        PaintProps refresh;
        refresh.refreshRetainedLists = 1;
        paintTree(refresh);
        // EXPECT_TRUE is used so that a failure prints the readable commands and not two long byte
        // vectors.
        EXPECT_TRUE(panelBytes() == withCopies) << pmw::printCommands(*graphics, panelList());
        // An ordinary paint follows the refresh, so each case starts from the same kind of paint
        // as the first one did.
        paintTree();
    }
}

// A widget that fills itself in the icon colour its parent hands it.
class IconColorWidget : public QZWidget {
public:
    // The colour comes from the props the parent passes down, not from the widget's own style. The
    // recorded list therefore depends on something that can change without any mark on this
    // widget.
    void onPaint(DrawList* list, const PaintProps& props, const Rect&) override {
        list->fillRect(0, 0, 2, 2, props.iconColor);
    }
};

TEST_F(WidgetPaint, ACachedChildIsRecordedAgainWhenItsParentHandsItAnotherIconColour) {
    addSheet(".p{icon-color:#0000ff}.p:hover{icon-color:#ff0000}");
    makeRoot();
    MarkerWidget* parent = addMarker(root.get(), 0xFF101010, {0, 0, 50, 50}, "p");
    auto* icon = new IconColorWidget;
    parent->insertChildRelative(icon, ChildRelation::Before, nullptr, 0);
    icon->setRect({0, 0, 10, 10});
    icon->setPaintCached(true);
    paintTree();
    auto iconList = [&] {
        return pmw::printCommands(*graphics,
                                  ui->retainedLists.entry(icon->retainedListHandle)->list.listHandle);
    };
    // Colours are kept with red in the low byte.
    EXPECT_NE(iconList().find("FillRect 0 0 2 2 0xFFFF0000"), std::string::npos) << iconList();
    // Only the parent's state changes. The icon caches and keeps its clip, so the handed-down
    // colour is the one difference that can make its list stale. #0000ff was recorded as
    // 0xFFFF0000, and #ff0000 must now appear as 0xFF0000FF.
    parent->setState(StateBits::Hovered);
    paintTree();
    EXPECT_NE(iconList().find("FillRect 0 0 2 2 0xFF0000FF"), std::string::npos) << iconList();
}

// The pointer moves between the leaves of two caching boxes and onto a box itself. A box that enters or
// leaves the hover chain is recorded again; its leaves that do not change are copied, unless a rule on the
// box's hover (".box:hover > .y") gives them another look. Each recording equals a full refresh.
TEST_F(WidgetPaint, HoverIntoAnotherBoxCopiesTheLeavesItsStateDoesNotReach) {
    // The .y rule depends on the state of the box and not on that of the leaf. It is the one way
    // in which a leaf can change its look while the pointer is not on it.
    addSheet(".box{background-color:#101010}"
             ".leaf{background-color:#202020}"
             ".leaf:hover{background-color:#404040}"
             ".box:hover > .y{background-color:#00ff00}");
    makeRoot();
    MarkerWidget* boxes[2];
    std::vector<MarkerWidget*> leaves; // a0 a1 a2 a3 b0 b1 b2 b3; a2 and b2 are also .y
    for (int b = 0; b < 2; ++b) {
        boxes[b] = addMarker(root.get(), 0xFF100000u + uint32_t(b), {b * 60, 0, 50, 50}, "box");
        boxes[b]->setPaintCached(true);
        for (int i = 0; i < 4; ++i)
            leaves.push_back(addMarker(boxes[b], 0xFF200000u + uint32_t(b * 4 + i), {i * 10, 0, 8, 8},
                                       i == 2 ? "leaf y" : "leaf"));
    }
    auto boxList = [&](int b) {
        return pmw::printCommands(*graphics,
                                  ui->retainedLists.entry(boxes[b]->retainedListHandle)->list.listHandle);
    };
    auto paints = [&] {
        std::vector<size_t> counts;
        for (MarkerWidget* leaf : leaves)
            counts.push_back(leaf->clips.size());
        return counts;
    };
    const std::string green = "0xFF00FF00";
    paintTree();

    struct Case {
        const char* name;
        int hovered;              // a leaf, or -1 and -2 for box a and box b themselves
        std::vector<int> painted; // the leaves painted again
        uint64_t copied;          // the leaves copied: the others of the boxes recorded again
        int greenBox;             // the box whose .y leaf shows the box's hover, -1 none
    };
    // Each case starts where the one before left the pointer. "Into a1" records box a alone: 4
    // leaves, 1 painted, 3 copied. Moving to b2 records both boxes: a1 loses its look and b2 gains
    // one, so 8 - 2 = 6 are copied. "Onto a3 within box a" stays in one box, where a2 loses the
    // green and a3 takes the hover, leaving 4 - 2 = 2. The green is expected only while a box
    // itself is the target, not one of its leaves.
    const Case cases[] = {
        {"into a1", 1, {1}, 3, -1},
        {"into b2, leaving box a", 6, {1, 6}, 6, -1},
        {"onto box a: a2 takes the look", -1, {2, 6}, 6, 0},
        {"onto a3 within box a", 3, {2, 3}, 2, -1},
        {"onto box b from box a", -2, {3, 6}, 6, 1},
        {"into a0 from box b", 0, {0, 6}, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* target =
            c.hovered >= 0 ? static_cast<QZWidget*>(leaves[size_t(c.hovered)]) : boxes[-c.hovered - 1];
        // Taken anew in each round, because the refresh at the end of the previous round has
        // painted all the leaves once more.
        const std::vector<size_t> before = paints();
        const uint64_t copied = ChildSegmentRecording::copiedCount();
        QZWidget::setHoveredWidget(target, 0);
        ASSERT_EQ(QZWidget::getHoveredWidget(), target);
        paintTree();
        std::vector<size_t> expected = before;
        for (int leaf : c.painted)
            ++expected[size_t(leaf)];
        EXPECT_EQ(paints(), expected);
        EXPECT_EQ(ChildSegmentRecording::copiedCount(), copied + c.copied);
        // Both printouts are saved before the refresh replaces the lists, so that the result with
        // copies can be held against a full paint.
        const std::string a = boxList(0), b = boxList(1);
        EXPECT_EQ(a.find(green) != std::string::npos, c.greenBox == 0) << a;
        EXPECT_EQ(b.find(green) != std::string::npos, c.greenBox == 1) << b;
        PaintProps refresh;
        refresh.refreshRetainedLists = 1;
        paintTree(refresh);
        EXPECT_EQ(boxList(0), a) << "box a as a full paint records it";
        EXPECT_EQ(boxList(1), b) << "box b as a full paint records it";
        paintTree();
    }
}

TEST_F(WidgetPaint, NegativeZPseudoElementsPaintBeforeTheContentInZOrder) {
    // Each pseudo-element can be told by its fill: ::before is 4 wide and red, printed as
    // 0xFF0000FF, while ::after has no width of its own and fills the full 50 x 50 box in green.
    addSheet(".p::before{content:'a';z-index:-2;background-color:#ff0000;width:4px}"
             ".p::after{content:'b';z-index:-1;background-color:#00ff00}"
             ".q::before{content:'a';z-index:1;background-color:#ff0000;width:4px}"
             ".q::after{content:'b';background-color:#00ff00}");
    makeRoot();
    addMarker(root.get(), 0xFF000044, {10, 10, 50, 50}, "p");
    addMarker(root.get(), 0xFF000055, {70, 10, 50, 50}, "q");
    const std::string stream = paintTree();
    // The stream is cut at the second widget's marker, so that the line numbers below refer to the
    // first widget. The two use the same sizes and colours, and a search in the whole stream could
    // mix them up.
    const std::string first = stream.substr(0, stream.find(marker(0xFF000055)));
    const int content = lineOf(first, marker(0xFF000044));
    const int before = lineOf(first, "FillRect 0 0 4 50 0xFF0000FF");
    const int after = lineOf(first, "FillRect 0 0 50 50 0xFF00FF00");
    ASSERT_GE(content, 0) << stream;
    EXPECT_GE(before, 0) << stream;
    EXPECT_LT(before, after) << stream;
    EXPECT_LT(after, content) << stream;

    // z 0 after the content, positive z after the children.
    const std::string second = stream.substr(stream.find(marker(0xFF000055)));
    EXPECT_GT(lineOf(second, "FillRect 0 0 50 50 0xFF00FF00"), 0) << stream;
    EXPECT_GT(lineOf(second, "FillRect 0 0 4 50 0xFF0000FF"),
              lineOf(second, "FillRect 0 0 50 50 0xFF00FF00"));
}

// The icon painter draws the content after the box: the glyph of a code point, or the text of the
// attribute the pseudo-element names.
TEST_F(WidgetPaint, PseudoElementContentIsPaintedAsGlyphsAfterItsBox) {
    // The doubled backslash reaches the CSS parser as \f00c, a single code point and so one glyph.
    // The second rule takes its text from the title attribute, where "abc" gives three.
    addSheet(".g::before{content:'\\f00c';width:10px;background-color:#ff0000}"
             ".h::before{content:attr(title);width:10px;background-color:#ff0000}");
    makeRoot();
    addMarker(root.get(), 0xFF000044, {10, 10, 50, 50}, "g");
    MarkerWidget* named = addMarker(root.get(), 0xFF000055, {70, 10, 50, 50}, "h");
    ASSERT_TRUE(named->setAttribute(jx::hashId("title"), jx::ImmutableString("abc")));
    const std::string stream = paintTree();
    const std::string first = stream.substr(0, stream.find(marker(0xFF000055)));
    const std::string second = stream.substr(stream.find(marker(0xFF000055)));
    struct Case {
        const std::string* part;
        const char* glyphs;
    };
    for (const Case& c : {Case{&first, "glyphs 1"}, Case{&second, "glyphs 3"}}) {
        const int box = lineOf(*c.part, "FillRect 0 0 10 50 0xFF0000FF");
        const size_t run = c.part->find("GlyphRun");
        ASSERT_GE(box, 0) << stream;
        ASSERT_NE(run, std::string::npos) << stream;
        // The glyph count is searched from the GlyphRun onwards, so that the number belongs to a
        // run of this pseudo-element and not to an earlier part of the stream.
        EXPECT_NE(c.part->find(c.glyphs, run), std::string::npos) << stream;
        EXPECT_LT(box, lineOf(*c.part, "GlyphRun")) << stream;
    }
}

TEST_F(WidgetPaint, AHoverChangeStartsItsTransitionsOnceAndPaintsThemUntilTheTarget) {
    addSheet(
        ".t{background-color:#ff0000;transition:background-color 1000ms linear}"
        ".t:hover{background-color:#0000ff}"
        ".t::before{content:'a';width:4px;background-color:#00ff00;transition:background-color 1000ms linear}"
        ".t:hover::before{background-color:#000000}");
    makeRoot();
    MarkerWidget* child = addMarker(root.get(), 0xFF000066, {10, 10, 50, 50}, "t");
    // The clock counts in seconds and the transitions last 1000 ms, so later values of ui->now
    // between 0 and 1 are also the progress of the runs.
    ui->now = 0.0;
    // Both resting colours are read from painted streams. Painting twice without a state change
    // must start nothing, which the next two checks confirm.
    const uint32_t red = fillColorOf(paintTree(), 50, 50), green = fillColorOf(paintTree(), 4, 50);
    EXPECT_EQ(child->transitionHandle, 0xFFFF) << "the first paint has no state to change from";
    EXPECT_EQ(ui->animations.runningCount(), 0);

    child->setState(StateBits::Hovered);
    std::string stream = paintTree();
    EXPECT_EQ(ui->animations.runningCount(), 2) << "the box and its ::before";
    EXPECT_EQ(fillColorOf(stream, 50, 50), red) << "no frame has run yet";
    paintTree();
    EXPECT_EQ(ui->animations.runningCount(), 2) << "the same state starts nothing again";

    // Brings the style entry up to the hovered state before it is read. The targets are taken from
    // the computed variants, so they have the same colour format as the painted values.
    restyle();
    const css::ComputedStyle* hovered = child->getCurrentStyleEntry();
    ASSERT_NE(hovered, nullptr);
    const uint32_t blue = hovered->backgroundColor;
    const uint32_t black =
        QZWidget::findVariant(child->styleKey.styleNode->before, StateBits::Hovered)->backgroundColor;
    // Runs a frame while the clock is still at 0, so that the runs begin there and the progress at
    // time t is t itself.
    ui->animations.update();
    for (double t : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(t);
        ui->now = t;
        ui->animations.update();
        stream = paintTree();
        EXPECT_EQ(fillColorOf(stream, 50, 50), css::lerpColor(red, blue, t)) << stream;
        EXPECT_EQ(fillColorOf(stream, 4, 50), css::lerpColor(green, black, t)) << stream;
        // Painting again at the same time must give the same colour. If a repaint restarted the
        // run, the box would jump back towards red.
        EXPECT_EQ(fillColorOf(paintTree(), 50, 50), css::lerpColor(red, blue, t))
            << "a repaint keeps the run";
    }
    // At the full duration the runs end: the paint shows the exact target, nothing is counted as
    // running, and the handle goes back to 0xFFFF.
    ui->now = 1.0;
    ui->animations.update();
    stream = paintTree();
    EXPECT_EQ(fillColorOf(stream, 50, 50), blue);
    EXPECT_EQ(fillColorOf(stream, 4, 50), black);
    EXPECT_EQ(ui->animations.runningCount(), 0);
    EXPECT_EQ(child->transitionHandle, 0xFFFF) << "a set with nothing running is released";
}

TEST_F(WidgetPaint, AFontSizeTransitionMovesTheCssFontOverItsFrames) {
    addSheet(".f{font-size:10px;transition:font-size 1000ms linear}.f:hover{font-size:20px}");
    makeRoot();
    MarkerWidget* child = addMarker(root.get(), 0xFF000077, {10, 10, 50, 50}, "f");
    ui->now = 0.0;
    paintTree();
    const float from = child->cssFont.sizePixels();
    child->setState(StateBits::Hovered);
    paintTree();
    ASSERT_EQ(ui->animations.runningCount(), 1);
    const float to = css::fontSizeOf(child->getCurrentStyleEntry()->fontWord);
    // If both sizes were equal, the interpolation below would hold without anything moving.
    ASSERT_NE(from, to);
    for (double t : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(t);
        ui->now = t;
        ui->animations.update();
        // No paint happens in this loop. The animation frame and the restyle alone must move the
        // CSS font; between sizes of 10 and 20, for example, the step at 0.5 gives 10 + 0.5 * 10 =
        // 15.
        restyle();
        EXPECT_FLOAT_EQ(child->cssFont.sizePixels(), from + float(t) * (to - from));
        EXPECT_FALSE(child->getFlags() & WidgetFlags::FontResolved)
            << "a moving CSS font asks for a new font";
        // Sets the flag again by hand, so that finding it clear in the next round is the work of
        // that round's frame.
        child->changeFlags(WidgetFlags::FontResolved, 0);
    }
}

TEST_F(WidgetPaint, AKeyframeAnimationStartsOnTheFirstPaintAndMovesThePaintedBox) {
    addSheet("@keyframes pulse{from{background-color:#ff0000}to{background-color:#0000ff}}"
             ".k{background-color:#00ff00;animation:pulse 1000ms linear}");
    makeRoot();
    MarkerWidget* child = addMarker(root.get(), 0xFF000099, {10, 10, 50, 50}, "k");
    ui->now = 0.0;
    paintTree();
    ASSERT_NE(child->animationHandle, 0xFFFF) << "the first paint builds the animation";
    ASSERT_EQ(ui->animations.runningCount(), 1);
    // This is the colour in the computed style, which the animation leaves alone. It serves both
    // as the value that must not show during the run and as the one that must return after it.
    const uint32_t resting = child->getCurrentStyleEntry()->backgroundColor;
    // fillColorOf answers 0 when there is no such box, so starting from 0 makes a missing fill
    // fail in the first round.
    uint32_t previous = 0;
    for (double t : {0.0, 0.5, 0.9}) {
        SCOPED_TRACE(t);
        ui->now = t;
        ui->animations.update();
        const uint32_t painted = fillColorOf(paintTree(), 50, 50);
        EXPECT_NE(painted, resting) << "the animation overrides the box colour";
        EXPECT_NE(painted, previous) << "and moves it from frame to frame";
        previous = painted;
    }
    ui->now = 1.0;
    ui->animations.update();
    EXPECT_EQ(fillColorOf(paintTree(), 50, 50), resting) << "without a fill mode the style shows again";
}

TEST_F(WidgetPaint, ReuseReturnsTheTransitionSetAndThePaintedPadding) {
    // The universal selector reaches the child although it has no class. The two padding values
    // let the test see whether reuse also restores what the hovered variant had moved.
    addSheet("*{padding:4px;background-color:#ff0000;transition:background-color 1000ms linear}"
             "*:hover{padding:8px;background-color:#0000ff}");
    makeRoot();
    MarkerWidget* child = addMarker(root.get(), 0xFF000088, {10, 10, 50, 50});
    ui->now = 0.0;
    paintTree();
    const int16_t restingPadding = child->padding[1];
    child->setState(StateBits::Hovered);
    paintTree();
    ASSERT_NE(child->transitionHandle, 0xFFFF);
    ASSERT_NE(child->padding[1], restingPadding) << "the hovered variant moved the padding";
    // Read while the child still holds its transition set, so giving the set back must lower the
    // number by exactly one.
    const uint16_t live = css::liveTransitionStates();

    resetForReuse(child);
    EXPECT_EQ(child->transitionHandle, 0xFFFF);
    EXPECT_FALSE(child->getFlags() & WidgetFlags::OwnsTransitions);
    EXPECT_EQ(css::liveTransitionStates(), live - 1) << "the set went back to its pool";
    EXPECT_EQ(ui->animations.runningCount(), 0);
    EXPECT_FALSE(child->paintedKeyValid);
    EXPECT_EQ(child->padding[1], restingPadding);
    // The look goes from hovered back to resting here, which would normally start a transition.
    // With the painted key no longer valid there is no earlier state to change from, so none may
    // start.
    paintTree();
    EXPECT_EQ(child->transitionHandle, 0xFFFF) << "a first paint after reuse changes no state";
}

// What each rotated part of a 30 x 40 child pushes for its rotation of 90 degrees about the centre.
#define ROTATED_ABOUT_CENTRE "Save\nTranslate 15 20\nRotate 1.5708\nTranslate -15 -20\n"

// The whole stream of one child in each paint phase, so the order of every push and its undo is held:
// position, render transform, opacity and groups, the parent's background, the CSS box, the overflow
// clip, pseudo-elements, rotation, text indent, children, the focus ring and retained lists.
TEST_F(WidgetPaint, EachPhaseWritesItsCommandsAndUndoesThemInReverse) {
    struct Case {
        const char* name;
        const char* sheet;
        // A plain function pointer, or null when the sheet alone makes the case. The lambdas must
        // not capture, so they reach everything through the child, including its parent.
        void (*build)(MarkerWidget* child);
        const char* expected; // the root's stream inside its own zero offset, one command a line
    };
    // The child lies at 10,20 and measures 30 x 40, and each expected stream follows from that. A
    // 2 px border is stroked along its middle line, -1 -1 32 42, and the background below it
    // covers -2 -2 34 44. A radius of 6 becomes 5 on that middle line and 4 at the inner edge,
    // where the rounded clip is given as centre 15 20 and half size 15 20.
    const Case cases[] = {
        {"plain", "", nullptr,
         "Translate 10 20\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate -10 -20\n"},
        {"translated", ".c{transform:translate(5px,6px)}", nullptr,
         "Translate 15 26\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate -15 -26\n"},
        {"relatively placed", ".c{position:relative;left:3px;top:4px}", nullptr,
         "Translate 13 24\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate -13 -24\n"},
        {"render transform", "", scaleByTwo,
         "Translate 10 20\n"
         "Save\n"
         "Transform 2 0 -0 2 0 0 1\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"widget opacity", "", [](MarkerWidget* child) { child->setOpacity(0.5f); },
         "Translate 10 20\n"
         "Save\n"
         "MultiplyAlpha 0.5\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"widget and style opacity", ".c{opacity:0.5}", [](MarkerWidget* child) { child->setOpacity(0.5f); },
         "Translate 10 20\n"
         "Save\n"
         "MultiplyAlpha 0.5\n"
         "MultiplyAlpha 0.5\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"disabled", "", [](MarkerWidget* child) { child->setState(StateBits::Disabled); },
         "Translate 10 20\n"
         "Save\n"
         "MultiplyAlpha 0.3\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"fading group", "",
         [](MarkerWidget* child) {
             // Both settings are needed. With the fade flag the 0.5 moves into the group, whose
             // bounds are the box grown by one pixel per side, 32 x 42, and the Save with
             // MultiplyAlpha disappears.
             child->setOpacity(0.5f);
             child->setFadeFlag(true);
         },
         "Translate 10 20\n"
         "BeginGroup -1 -1 32 42 0 0 0 0 0.5 0 0x0 0x00000000 0 224 -1 0 0 0\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "EndGroup\n"
         "Translate -10 -20\n"},
        {"will-change group under a render transform", ".c{will-change:transform}", scaleByTwo,
         "Translate 10 20\n"
         "Save\n"
         "Transform 2 0 -0 2 0 0 1\n"
         "BeginGroup -1 -1 32 42 0 0 0 0 1 0 0x0 0x00000000 0 288 -1 0 0 0\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "EndGroup\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"backdrop group", ".c{backdrop-filter:blur(8px);border:2px solid #ff0000}", nullptr,
         "Translate 10 20\n"
         "BeginGroup -13 -13 56 66 -3 -3 36 46 1 4 0x0 0x00000001 0 304 -1 0 0 0\n"
         "BeginPath\n"
         "Rect -1 -1 32 42\n"
         "Stroke 2 0x00000010 0xFF0000FF\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "EndGroup\n"
         "Translate -10 -20\n"},
        {"blurred group", ".c{filter:blur(4px)}", nullptr,
         "Translate 10 20\n"
         "BeginGroup -7 -7 44 54 0 0 0 0 1 2 0x0 0x00000000 0 224 -1 0 0 0\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "EndGroup\n"
         "Translate -10 -20\n"},
        {"parent background", "",
         [](MarkerWidget* child) { child->getParent()->changeFlags2(WidgetFlags2::ParentBackground, 0); },
         "FillRect 0 0 100 100 0xFF123456\n"
         "Translate 10 20\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate -10 -20\n"},
        {"box", ".c{background-color:#ff0000;border:2px solid #00ff00}", nullptr,
         "Translate 10 20\n"
         "FillRect -2 -2 34 44 0xFF0000FF\n"
         "BeginPath\n"
         "Rect -1 -1 32 42\n"
         "Stroke 2 0x00000010 0xFF00FF00\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate -10 -20\n"},
        {"square overflow clip", ".c{overflow:hidden}", nullptr,
         "Translate 10 20\n"
         "Save\n"
         "IntersectScissor 0 0 30 40\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"rounded overflow clip", ".c{overflow:hidden;border-radius:6px;border:2px solid #ff0000}", nullptr,
         "Translate 10 20\n"
         "BeginPath\n"
         "RoundedRectVarying -1 -1 32 42 5 5 5 5\n"
         "Stroke 2 0x00000010 0xFF0000FF\n"
         "Save\n"
         "IntersectScissor 0 0 30 40\n"
         "PushRoundedClip 15 20 15 20 4 4 4 4\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "PopRoundedClip\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"pseudo-elements around the children",
         ".c::before{content:'a';z-index:-1;width:4px;background-color:#ff0000}"
         ".c::after{content:'b';z-index:1;background-color:#00ff00}",
         [](MarkerWidget* child) {
             // The inner child is placed at 1,2 but painted at 5,2, because the 4 px wide ::before
             // takes up space ahead of it. The ::after with z-index 1 comes after the child's
             // undo.
             addMarker(child, 0xFF0000BB, {1, 2, 3, 4});
         },
         "Translate 10 20\n"
         "FillRect 0 0 4 40 0xFF0000FF\n"
         "GlyphRun font 0 24 0x00000000 glyphs 1 0 0 0\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate 5 2\n"
         "FillRect 0 0 1 1 0xFF0000BB\n"
         "Translate -5 -2\n"
         "FillRect 0 0 30 40 0xFF00FF00\n"
         "GlyphRun font 0 24 0x00000000 glyphs 1 0 0 0\n"
         "Translate -10 -20\n"},
        {"rotation around content and children", ".c{transform:rotate(90deg)}",
         [](MarkerWidget* child) {
             // The content and the children are rotated in two separate Save and Restore pairs,
             // each about the centre 15,20. The child's own offset of 1,2 is applied inside the
             // second rotation.
             addMarker(child, 0xFF0000BB, {1, 2, 3, 4});
         },
         "Translate 10 20\n" ROTATED_ABOUT_CENTRE "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n" ROTATED_ABOUT_CENTRE "Translate 1 2\n"
         "FillRect 0 0 1 1 0xFF0000BB\n"
         "Translate -1 -2\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"text indent of the children", ".c{text-indent:5px}",
         [](MarkerWidget* child) {
             // The indent encloses the children only: the parent's marker is written before the
             // move of 5, and the undo follows the child's own undo.
             addMarker(child, 0xFF0000BB, {1, 2, 3, 4});
         },
         "Translate 10 20\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate 5 0\n"
         "Translate 1 2\n"
         "FillRect 0 0 1 1 0xFF0000BB\n"
         "Translate -1 -2\n"
         "Translate -5 0\n"
         "Translate -10 -20\n"},
        {"focus ring of a child", "",
         [](MarkerWidget* child) {
             // The parent draws the ring after the child has undone its move, so the ring repeats
             // the offset 1,2 inside its own Save. Its rectangle is the 3 x 4 child grown by 2 on
             // each side, 7 x 8.
             MarkerWidget* focused = addMarker(child, 0xFF0000BB, {1, 2, 3, 4});
             focused->changeFlags(WidgetFlags::Focusable, 0);
             QZWidget::setShowFocus(true);
             ASSERT_TRUE(QZWidget::setFocus(focused, FocusReason::Tab, true));
         },
         "Translate 10 20\n"
         "FillRect 0 0 1 1 0xFF0000AA\n"
         "Translate 1 2\n"
         "FillRect 0 0 1 1 0xFF0000BB\n"
         "Translate -1 -2\n"
         "Save\n"
         "Translate 1 2\n"
         "BeginPath\n"
         "Rect -2 -2 7 8\n"
         "Stroke 2 0x00000010 0xFF3139F8\n"
         "Restore\n"
         "Translate -10 -20\n"},
        {"retained list", "", [](MarkerWidget* child) { child->setPaintCached(true); }, "NestedList 1\n"},
        {"everything at once",
         ".c{transform:translate(5px,6px) rotate(90deg);opacity:0.5;overflow:hidden;border-radius:6px;"
         "background-color:#ff0000;text-indent:5px}"
         ".c::before{content:'a';z-index:-1;width:4px;background-color:#0000ff}",
         [](MarkerWidget* child) {
             // The widget's 0.5 and the style's 0.5 are pushed as two factors under one Save, so
             // the content is drawn at a quarter of its alpha.
             child->setOpacity(0.5f);
             scaleByTwo(child);
             // The child lands at 5,2 for its own x of 1 plus the 4 px ::before, after a separate
             // move of 5 for the indent. Background, content and children are each rotated on
             // their own, while the clip and the ::before between them are not.
             addMarker(child, 0xFF0000BB, {1, 2, 3, 4});
         },
         "Translate 15 26\n"
         "Save\n"
         "Transform 2 0 -0 2 0 0 1\n"
         "Save\n"
         "MultiplyAlpha 0.5\n"
         "MultiplyAlpha 0.5\n" ROTATED_ABOUT_CENTRE "BeginPath\n"
         "RoundedRectVarying 0 0 30 40 6 6 6 6\n"
         "Fill 0x00000004 0xFF0000FF\n"
         "Restore\n"
         "Save\n"
         "IntersectScissor 0 0 30 40\n"
         "PushRoundedClip 15 20 15 20 6 6 6 6\n"
         "BeginPath\n"
         "Rect 0 0 4 40\n"
         "Fill 0x00000004 0xFFFF0000\n"
         "GlyphRun font 0 24 0x00000000 glyphs 1 0 0 0\n" ROTATED_ABOUT_CENTRE "FillRect 0 0 1 1 0xFF0000AA\n"
         "Restore\n" ROTATED_ABOUT_CENTRE "Translate 5 0\n"
         "Translate 5 2\n"
         "FillRect 0 0 1 1 0xFF0000BB\n"
         "Translate -5 -2\n"
         "Translate -5 0\n"
         "Restore\n"
         "PopRoundedClip\n"
         "Restore\n"
         "Restore\n"
         "Restore\n"
         "Translate -15 -26\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceSheets(c.sheet);
        makeRoot({0, 0, 100, 100});
        MarkerWidget* child = addMarker(root.get(), 0xFF0000AA, {10, 20, 30, 40}, "c");
        if (c.build) c.build(child);
        PaintProps props;
        // A colour that no sheet here uses. It shows in the stream only where the
        // parent-background flag makes the root fill its 100 x 100 area with it.
        props.fillColor = 0xFF123456;
        const std::string stream = paintTree(props);
        // The whole text is compared, so an extra, missing or misplaced command fails. The root's
        // own move wraps each case, and its undo prints as -0 because it is the negated offset.
        EXPECT_EQ(withoutFontAddresses(stream),
                  std::string("Translate 0 0\n") + c.expected + "Translate -0 -0\n");
        // One case gives focus to a widget inside the tree. It is cleared after every case, before
        // the next makeRoot, so that no ring turns up in a later stream.
        QZWidget::setFocus(nullptr, FocusReason::None, true);
    }
}

} // namespace
} // namespace qz::testing
