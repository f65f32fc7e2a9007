// The item source: the order in which viewers hear of batches (also when they detach during a walk),
// silent empty batches, attachment, the queries over indexes, and no widgets or editors while no widget
// library has registered its builders (the list views' tests check the builders).
#include "CellSource.h"
#include "ModelTestSupport.h"

#include "qz/core/QZWidget.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/ItemWidgetBuilders.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qz::testing {
namespace {

// The three viewers write into one trace, so its order shows who was called before whom. The trace
// is declared first because the viewers are given its address. Passing false to setSource keeps
// the attachment itself out of the trace.
struct ViewerTrio {
    std::vector<std::string> trace;
    RecordingViewer a{"A", &trace}, b{"B", &trace}, c{"C", &trace};
    void attach(ItemSource& source) {
        for (RecordingViewer* v : {&a, &b, &c})
            v->setSource(&source, nullptr, false);
    }
};

// Each change runs on a fresh source of three strings. Begins go from A to C and ends from C to A,
// so the viewers nest like brackets around the change.
TEST(ItemSourceNotify, BeginsFirstAttachedFirstEndsLastAttachedFirst) {
    struct Case {
        const char* name;
        std::function<void(StringItemSource&)> change;
        std::vector<std::string> expected;
    };
    // The two numbers differ in meaning: an insertion gives row and count, so [3:1] is one item at
    // row 3, while removals and changes give first and last row, so [1:1] is row 1 alone. An item
    // change has no begin and travels in the order of an end.
    const Case cases[] = {
        {"insert",
         [](StringItemSource& s) { s.appendItem(new StringItem("x")); },
         {"A:InsertBegin(root[3:1])", "B:InsertBegin(root[3:1])", "C:InsertBegin(root[3:1])",
          "C:InsertEnd(root[3:1])", "B:InsertEnd(root[3:1])", "A:InsertEnd(root[3:1])"}},
        {"remove",
         [](StringItemSource& s) { s.removeItem(s.child(1, s.rootIndex()), false); },
         {"A:RemoveBegin(root[1:1])", "B:RemoveBegin(root[1:1])", "C:RemoveBegin(root[1:1])",
          "C:RemoveEnd(root[1:1])", "B:RemoveEnd(root[1:1])", "A:RemoveEnd(root[1:1])"}},
        {"reset",
         [](StringItemSource& s) { s.clear(); },
         {"A:ResetBegin", "B:ResetBegin", "C:ResetBegin", "C:ResetEnd", "B:ResetEnd", "A:ResetEnd"}},
        {"reorder",
         [](StringItemSource& s) { s.sort(1, 0); },
         {"A:ReorderBegin(0)", "B:ReorderBegin(0)", "C:ReorderBegin(0)", "C:ReorderEnd(0)", "B:ReorderEnd(0)",
          "A:ReorderEnd(0)"}},
        {"changed",
         [](StringItemSource& s) { s.notifyItemChanged(s.child(2, s.rootIndex())); },
         {"C:ItemsChanged(root[2:2])", "B:ItemsChanged(root[2:2])", "A:ItemsChanged(root[2:2])"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringItemSource source;
        fillStrings(source, {"c", "a", "b"});
        // Attached after the strings are filled in, so the trace holds nothing but the change
        // under test.
        ViewerTrio viewers;
        viewers.attach(source);
        c.change(source);
        EXPECT_EQ(viewers.trace, c.expected);
        EXPECT_EQ(source.batchDepth(), 0);
    }
}

TEST(ItemSourceNotify, ViewersDetachingDuringAWalkAreNotCalledAgain) {
    struct Case {
        const char* name;
        const char* detacher; // the viewer that detaches on its RemoveBegin
        const char* victim;   // the viewer it detaches
        std::vector<std::string> expected;
    };
    // A viewer that leaves during the begin hears no end, whether or not it had its turn. Where A
    // detaches B, B hears nothing at all, and the walk must still go on to C. Where C detaches A,
    // A has heard the begin but gets no end.
    const Case cases[] = {
        {"itself",
         "B",
         "B",
         {"A:RemoveBegin(root[0:0])", "B:RemoveBegin(root[0:0])", "C:RemoveBegin(root[0:0])",
          "C:RemoveEnd(root[0:0])", "A:RemoveEnd(root[0:0])"}},
        {"the next one",
         "A",
         "B",
         {"A:RemoveBegin(root[0:0])", "C:RemoveBegin(root[0:0])", "C:RemoveEnd(root[0:0])",
          "A:RemoveEnd(root[0:0])"}},
        {"one already called",
         "C",
         "A",
         {"A:RemoveBegin(root[0:0])", "B:RemoveBegin(root[0:0])", "C:RemoveBegin(root[0:0])",
          "C:RemoveEnd(root[0:0])", "B:RemoveEnd(root[0:0])"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringItemSource source;
        fillStrings(source, {"x", "y"});
        ViewerTrio viewers;
        viewers.attach(source);
        std::map<std::string, RecordingViewer*> byName{
            {"A", &viewers.a}, {"B", &viewers.b}, {"C", &viewers.c}};
        RecordingViewer* victim = byName[c.victim];
        // The hook receives the event without the viewer's name, and rfind from position 0 matches
        // only at the start of the text. Detaching silently keeps Changing and Changed out of the
        // expected trace.
        byName[c.detacher]->hook = [victim](const std::string& what) {
            if (what.rfind("RemoveBegin", 0) == 0) victim->setSource(nullptr, nullptr, false);
        };
        source.removeItem(source.child(0, source.rootIndex()), false);
        EXPECT_EQ(viewers.trace, c.expected);
        EXPECT_EQ(victim->getSource(), nullptr);
        // Exactly one viewer left, so the detachment in the middle of the walk did not unlink a
        // neighbour.
        EXPECT_EQ(source.viewerCount(), 2);
    }
}

TEST(ItemSourceNotify, EmptyRangeListsTellNobodyAndLeaveTheStack) {
    StringItemSource source;
    fillStrings(source, {"a", "b"});
    ViewerTrio viewers;
    viewers.attach(source);
    // Taken before the empty batches to show that they leave references alone as well: it must
    // still name row 1 at the end.
    ItemReference second = ItemReference::fromIndex(source.child(1, source.rootIndex()));
    source.beginInsertItems(source.rootIndex(), {});
    // An empty batch is silent but still opened, so its end call is required like that of any
    // other batch.
    EXPECT_EQ(source.batchDepth(), 1);
    source.endInsertItems();
    source.beginRemoveItems(source.rootIndex(), {});
    source.endRemoveItems();
    EXPECT_EQ(source.batchDepth(), 0);
    EXPECT_TRUE(viewers.trace.empty());
    EXPECT_EQ(second.index().row, 1);
}

TEST(ItemSourceNotify, NestedBatchesCloseInnermostFirst) {
    StringItemSource source;
    fillStrings(source, {"a"});
    std::vector<std::string> trace;
    RecordingViewer viewer("V", &trace);
    viewer.setSource(&source, nullptr, false);
    // The insertion inside the reset is still announced to the viewer. It is up to the viewer to
    // ignore it until the reset ends, as a view that re-reads everything would.
    source.beginReset();
    source.appendItem(new StringItem("b"));
    // The batch of appendItem has closed again, and the reset is the only one still open.
    EXPECT_EQ(source.batchDepth(), 1);
    source.endReset();
    EXPECT_EQ(trace, (std::vector<std::string>{"V:ResetBegin", "V:InsertBegin(root[1:1])",
                                               "V:InsertEnd(root[1:1])", "V:ResetEnd"}));
}

// A delegate whose answers can be told from having none: it claims decorations and returns 3 as
// flags, so a viewer that reports these must have asked it. The widget and editor methods only
// satisfy the interface.
class SecondDelegate : public ItemWidgetDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget*, ItemSourceViewer*,
                               int32_t*) override {
        return nullptr;
    }
    void updateItemWidget(ItemSource*, uint32_t, const ItemIndex&, QZWidget*, ItemSourceViewer*) override {}
    QZWidget* createEditor(ItemSource*, const ItemIndex&, int32_t, ItemSourceViewer*) override {
        return nullptr;
    }
    bool commitEditor(ItemSource*, const ItemIndex&, int32_t, QZWidget*) override { return false; }
    bool usesDecorations() override { return true; }
    uint32_t decorationFlags(ItemSource*, const ItemIndex&, ItemSourceViewer*) override { return 3; }
    QZWidget* createDecorationWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget*,
                                     ItemSourceViewer*) override {
        return nullptr;
    }
};

TEST(ItemSourceViewerAttach, SamePairIsSilentAnotherDelegateNotifiesWithoutRelinking) {
    StringItemSource source;
    fillStrings(source, {"a"});
    ViewerTrio viewers;
    viewers.attach(source);
    SecondDelegate delegate;
    struct Case {
        ItemSource* source;
        ItemWidgetDelegate* delegate;
        std::vector<std::string> expected;
        int32_t viewerCount;
    };
    // The rows run in order on viewer A and build on one another. A was attached without a
    // delegate, so the first row repeats its state. The second changes only the delegate, which
    // notifies but leaves the count at 3. The last detaches A even though a delegate is passed
    // along.
    const Case cases[] = {
        {&source, nullptr, {}, 3},
        {&source, &delegate, {"A:Changing", "A:Changed"}, 3},
        {&source, &delegate, {}, 3},
        {nullptr, &delegate, {"A:Changing", "A:Changed"}, 2},
    };
    for (const Case& c : cases) {
        viewers.trace.clear();
        viewers.a.setSource(c.source, c.delegate);
        EXPECT_EQ(viewers.trace, c.expected);
        EXPECT_EQ(source.viewerCount(), c.viewerCount);
    }
    // A detached viewer keeps no delegate; with a delegate the widget work goes there.
    EXPECT_EQ(viewers.a.getDelegate(), nullptr);
    // With the delegate gone, the answer falls back to no decorations, although the last call
    // named a delegate that has them.
    EXPECT_FALSE(viewers.a.usesItemDecorations());
    viewers.b.setSource(&source, &delegate, false);
    EXPECT_TRUE(viewers.b.usesItemDecorations());
    EXPECT_EQ(viewers.b.decorationFlags(source.child(0, source.rootIndex())), 3u);
    // B kept its place: it still hears a begin before C.
    viewers.trace.clear();
    // Begins go to the first attached viewer first, and A is gone. Had the change of delegate
    // linked B anew, C would now come before it.
    source.appendItem(new StringItem("b"));
    EXPECT_EQ(viewers.trace.front(), "B:InsertBegin(root[1:1])");
}

TEST(ItemSourceViewerAttach, ViewersAreReachedByPositionMostRecentFirst) {
    StringItemSource source;
    fillStrings(source, {"a"});
    ViewerTrio viewers;
    viewers.attach(source);
    struct Case {
        const char* name;
        RecordingViewer* detach;
        std::vector<ItemSourceViewer*> expected;
    };
    // The cases are cumulative: each detaches one more viewer from the same source. Position 0 is
    // the newest remaining viewer, and removing the middle one must close the gap, so A moves from
    // position 2 to 1.
    const Case cases[] = {
        {"all three", nullptr, {&viewers.c, &viewers.b, &viewers.a}},
        {"the middle one left", &viewers.b, {&viewers.c, &viewers.a}},
        {"the newest left", &viewers.c, {&viewers.a}},
        {"none left", &viewers.a, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.detach) c.detach->setSource(nullptr, nullptr, false);
        const int32_t count = int32_t(c.expected.size());
        ASSERT_EQ(source.viewerCount(), count);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(source.viewerAt(i), c.expected[size_t(i)]) << i;
        // Positions outside the list give null, and for the last case, with no viewer left, this
        // already covers position 0.
        EXPECT_EQ(source.viewerAt(count), nullptr) << "past the end";
        EXPECT_EQ(source.viewerAt(-1), nullptr) << "before the start";
    }
}

TEST(ItemSourceViewerAttach, DestroyingTheSourceDetachesEveryViewer) {
    // The trace, the viewers and the reference are declared outside the block so that they outlive
    // the source and can be examined after its destruction.
    std::vector<std::string> trace;
    RecordingViewer first("A", &trace), second("B", &trace);
    ItemReference kept;
    {
        StringItemSource source;
        fillStrings(source, {"a"});
        first.setSource(&source, nullptr, false);
        second.setSource(&source, nullptr, false);
        kept = ItemReference::fromIndex(source.child(0, source.rootIndex()));
        // The last statement before the source goes out of scope, so the trace afterwards holds
        // only what its destruction sent.
        trace.clear();
    }
    // The list deletes its items first (a reset), then the viewers are detached, last attached first.
    EXPECT_EQ(trace, (std::vector<std::string>{"A:ResetBegin", "B:ResetBegin", "B:ResetEnd", "A:ResetEnd",
                                               "B:Destroyed", "B:Changing", "B:Changed", "A:Destroyed",
                                               "A:Changing", "A:Changed"}));
    EXPECT_EQ(first.getSource(), nullptr);
    EXPECT_EQ(second.getSource(), nullptr);
    EXPECT_FALSE(kept.isValid());
    // Releasing is exercised on a reference whose source no longer exists.
    kept.release();
}

// Items "x" (rows 0..), with children where the tree needs them: a (a0, a1 (a1x)), b.
struct SmallTree {
    // Declared before the indexes, which refer to it. The constructor only appends, so an index
    // taken early keeps its row while the rest of the tree grows.
    StringItemSource source;
    ItemIndex a, a0, a1, a1x, b;
    SmallTree() {
        a = source.appendItem(new StringItem("a"), true);
        b = source.appendItem(new StringItem("b"), true);
        a0 = source.appendChild(a, new StringItem("a0"), true);
        a1 = source.appendChild(a, new StringItem("a1"), true);
        a1x = source.appendChild(a1, new StringItem("a1x"), true);
    }
};

// The root and an invalid index both have depth 0, so depth alone does not tell them apart. The
// foreign item comes from a second source, with which no common ancestor exists.
TEST(ItemSourceQueries, DepthAncestorsAndCommonAncestors) {
    SmallTree t;
    const ItemIndex root = t.source.rootIndex();
    StringItemSource other;
    const ItemIndex foreign = other.appendItem(new StringItem("f"), true);
    struct DepthCase {
        ItemIndex index;
        int32_t depth;
    };
    for (const DepthCase& c : {DepthCase{root, 0}, {t.a, 1}, {t.a1, 2}, {t.a1x, 3}, {ItemIndex{}, 0}})
        EXPECT_EQ(ItemSource::depth(c.index), c.depth);

    struct CommonCase {
        const char* name;
        ItemIndex x, y, expected, childX, childY;
    };
    // The two children are the steps directly below the common ancestor on the way to x and to y.
    // For a0 and a1x the ancestor is a, with a0 and a1 below it. Where x or y is itself the
    // ancestor, its child stays invalid.
    const CommonCase cases[] = {
        {"same", t.a1, t.a1, t.a1, {}, {}},         {"two top-level items", t.a, t.b, root, t.a, t.b},
        {"cousins", t.a0, t.a1x, t.a, t.a0, t.a1},  {"ancestor and descendant", t.a1x, t.a, t.a, t.a1, {}},
        {"other source", t.a, foreign, {}, {}, {}}, {"invalid", t.a, {}, {}, {}, {}},
    };
    for (const CommonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared anew for each case, so that a child left from an earlier case cannot pass for a
        // result.
        ItemIndex childX, childY;
        EXPECT_EQ(ItemSource::commonAncestor(c.x, c.y, childX, childY), c.expected);
        EXPECT_EQ(ItemSource::commonAncestor(c.x, c.y), c.expected);
        EXPECT_EQ(childX, c.childX);
        EXPECT_EQ(childY, c.childY);
    }
    // Gives the child of the second index that leads to the first: from a1x up to a that is a1. As
    // b is not above a1x, the second call yields an invalid index.
    EXPECT_EQ(ItemSource::ancestorUnder(t.a1x, t.a), t.a1);
    EXPECT_EQ(ItemSource::ancestorUnder(t.a1x, t.b), ItemIndex{});
    EXPECT_TRUE(ItemSource::isSameOrDescendant(t.a1x, t.a));
    EXPECT_TRUE(ItemSource::isSameOrDescendant(t.a, t.a));
    EXPECT_FALSE(ItemSource::isSameOrDescendant(t.a, t.a1x));
    EXPECT_FALSE(ItemSource::isSameOrDescendant(t.a, foreign));
}

// Top-level values: the number 12, "", "A", "ABC", "b" (disabled), "c".
class PrefixSource : public CellSource {
public:
    PrefixSource() {
        fillStrings(*this, {"12", "", "A", "ABC", "b", "c"});
        Value number;
        number.setInt(12);
        // Replaces the text "12" in row 0 by the integer 12. The item still displays as "12" but
        // must not be found by a text prefix.
        setCell(0, 0, std::move(number));
        recordOf(child(4, rootIndex()))->flags = ItemFlags::kDisabled;
        // Rows 0 and 5 share an id on purpose, to show that a search by id returns the first
        // match.
        recordOf(child(0, rootIndex()))->id = 70;
        recordOf(child(5, rootIndex()))->id = 70;
    }
};

TEST(ItemSourceQueries, PrefixIdAndSelectableWalks) {
    PrefixSource source;
    struct Case {
        const char* prefix;
        int32_t row; // -1: none
    };
    // Case is ignored, and the first match wins: "a" stops at "A" in row 2, while "ab" needs "ABC"
    // in row 3. An empty prefix skips the number and the empty text and gives row 2. "b" finds row
    // 4 although it is disabled.
    const Case cases[] = {{"ab", 3}, {"AB", 3}, {"a", 2}, {"", 2}, {"1", -1}, {"abcd", -1}, {"b", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(source.findTopLevelByTextPrefix(c.prefix).row, c.row);
        EXPECT_EQ(ItemSource::findChildByTextPrefix(source.rootIndex(), c.prefix).row, c.row);
    }
    EXPECT_EQ(source.findChildById(70).row, 0);
    EXPECT_EQ(source.findChildById(71).row, -1);
    EXPECT_EQ(ItemSource::firstSelectableChild(source.rootIndex()).row, 0);
    // Row 4 is disabled, so the walk from row 3 goes to row 5 and the walk back from row 5 to row
    // 3. From the last row there is nothing further, which gives row -1.
    EXPECT_EQ(ItemSource::nextSelectable(source.child(3, source.rootIndex())).row, 5);
    EXPECT_EQ(ItemSource::previousSelectable(source.child(5, source.rootIndex())).row, 3);
    EXPECT_EQ(ItemSource::nextSelectable(source.child(5, source.rootIndex())).row, -1);
    EXPECT_EQ(std::string(ItemSource::itemText(source.child(0, source.rootIndex()), 0).view()), "12");
    EXPECT_TRUE(ItemSource::itemText({}, 0).empty());
}

// The editor below needs a started UI context.
using ItemSourceWidgetBuilders = ToolkitFixture;

TEST_F(ItemSourceWidgetBuilders, NoneBeforeAWidgetLibraryRegisters) {
    // The premise of the whole test. If a library linked into this program had registered
    // builders, the null results below would not be expected, so the test stops here.
    ASSERT_EQ(itemWidgetBuilders(), nullptr);
    CellSource source;
    fillStrings(source, {"plain"});
    const ItemIndex at = source.child(0, source.rootIndex());
    // Starts at 1 and must still be 1 afterwards: a source that creates no widget leaves the
    // caller's span alone.
    int32_t span = 1;
    EXPECT_EQ(source.createItemWidget(at, 0, nullptr, nullptr, &span), nullptr);
    EXPECT_EQ(span, 1);
    EXPECT_EQ(source.createEditor(at, 0, nullptr), nullptr);
    QZWidget editor;
    // Without builders even a real widget is refused as an editor, and the empty list below shows
    // that no value reached the source.
    EXPECT_FALSE(source.commitEditor(at, 0, &editor));
    EXPECT_TRUE(source.committed.empty());
}

} // namespace
} // namespace qz::testing
