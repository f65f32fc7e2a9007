// The virtual list view following seeded random batches of a string source under each stick mode: inserts,
// removals, content changes, hiding, reorders, resets, batches for other parents and the removal of the
// item the view shows the children of. After every step the rows show the children at their numbers, the
// current, lead and hover rows are the rows of their items or null, and a list that sticks to its top or
// bottom keeps that edge where it was.
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace qz::testing {
namespace {

// A cell whose height follows its item's id, so rows differ.
class ChangeOracleCell : public QZWidget {
public:
    explicit ChangeOracleCell(int32_t h) : height(h) {}
    // The argument is ignored and one height fills all three height fields, so whatever constraint
    // the list passes, a cell keeps the height it was built with.
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 50, kUnboundedSize, height, height, height, 0};
    }
    int32_t height;
};

// Cells are reused only when their height still fits the item, so a row that passes to another
// item gets a cell of that item's height.
class ChangeOracleDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource* source, const ItemIndex& index, int32_t, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = 0;
        // Heights run from 12 to 30: id 40 gives 40 % 19 = 2 and so 14, id 18 gives 30.
        const int32_t h = 12 + int32_t(source->itemId(index) % 19);
        // The cast relies on this delegate making no other kind of cell. The height is set only in
        // the constructor, so a different one needs a new cell.
        if (existing && static_cast<ChangeOracleCell*>(existing)->height == h) return existing;
        return new ChangeOracleCell(h);
    }
};

class ChangeOracleSource : public StringItemSource {
public:
    // The flags come straight from the record, so the test can toggle them there. An invalid index
    // or the root returns 0 before the cast to StringItem.
    uint32_t itemFlags(const ItemIndex& index) const override {
        return index.isValid() && !isRootIndex(index) ? static_cast<StringItem*>(index.item)->flags : 0;
    }
};

// The order matters: mutate() redraws from the first four values, treats Reorder and later ones as
// structural apart from OtherParent, and takes Count as the number of steps. oracleStepName()
// indexes its table by the same values.
enum class OracleStep {
    Insert,
    Remove,
    Change,
    Hide,
    Reorder,
    Reset,
    OtherParent,
    RemoveRoot,
    NewRoot,
    Count
};

const char* oracleStepName(OracleStep s) {
    static const char* const names[] = {"insert", "remove",       "change",      "hide",    "reorder",
                                        "reset",  "other parent", "remove root", "new root"};
    // Count has no name here and must not be passed in. The test runs at least one batch before it
    // asks for a name, and mutate() never returns Count.
    return names[int(s)];
}

struct ChangeOracleMode {
    const char* name;
    bool stickToTop, stickToBottom;
    int startAt; // 0 top, 1 middle, 2 bottom
};

class ListViewVirtualChangeOracle : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        view = new QZListViewVirtual();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setPadding(0, 3, 0, 5);
        view->setCacheExtent(40);
    }
    void TearDown() override {
        // The view goes first, while the source and delegate it points to are still alive as
        // members of the fixture.
        QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    // Lays out the view and then its container at once, so that the engine's rows can be read
    // straight afterwards.
    void layout() {
        view->invalidate(3, false);
        view->layoutNow();
        view->getContainer().layoutNow();
    }
    StringItem* newItem() {
        // Ids keep counting across seeds and modes while the text comes from the reseeded
        // generator. A seed run on its own therefore gets other ids, and so other row heights,
        // than in the full test.
        const QZID id = nextId++;
        return new StringItem(jx::ImmutableString(std::to_string(rng() % 100000).c_str()), id);
    }
    // Three groups of children at the top level; the view shows the second.
    void fill() {
        for (int g = 0; g < 3; ++g) {
            const ItemIndex group = source.appendItem(newItem());
            for (int i = 0; i < 120; ++i)
                source.appendChild(group, newItem(), true);
        }
        view->setItemSource(&source, source.child(1, source.rootIndex()), &delegate);
    }
    ItemIndex randomChild(const ItemIndex& parent) {
        const int32_t n = source.childCount(parent);
        // The check for no children also avoids a remainder by zero; callers get an invalid index
        // instead.
        return n > 0 ? source.child(int32_t(rng() % uint32_t(n)), parent) : ItemIndex{};
    }
    ItemIndex otherParent() {
        const ItemIndex shown = view->rootIndex();
        // Gives up after four draws, so the result can be invalid even when another group exists:
        // with three groups that happens about once in 81 calls.
        for (int tries = 0; tries < 4; ++tries) {
            ItemIndex candidate = randomChild(source.rootIndex());
            if (candidate.isValid() && candidate != shown) return candidate;
        }
        return {};
    }

    // Applies one random batch to the source and returns the step really run, after any
    // replacement. Apart from NewRoot it leaves the view alone; the test calls syncRows() once the
    // batches are done.
    OracleStep mutate() {
        const ItemIndex parent = view->rootIndex();
        const int32_t n = source.childCount(parent);
        // Each of the nine steps is drawn equally often, then two in three of the four rebuilding
        // ones are redrawn. Reorder ends up at about 1/27 and Insert at 1/9 + 2/27 = 5/27, before
        // the rule for small groups.
        OracleStep step = OracleStep(rng() % uint32_t(OracleStep::Count));
        // The structural steps that rebuild everything come more rarely than the incremental ones.
        if ((step >= OracleStep::Reorder && step != OracleStep::OtherParent) && rng() % 3 != 0)
            step = OracleStep(rng() % 4);
        // Change and Hide write through the item they draw, so they need a child to exist. NewRoot
        // is let through because it moves the view to another group.
        if (n < 6 && step != OracleStep::NewRoot) step = OracleStep::Insert;
        switch (step) {
        case OracleStep::Insert: {
            const int32_t count = 1 + int32_t(rng() % 8);
            const bool append = n == 0 || rng() % 4 == 0;
            ItemIndex at = append ? ItemIndex{} : randomChild(parent);
            // Only the row number of the drawn child is kept, and the child there is looked up
            // again for each insertion. Each new item lands before the previous one, so a batch
            // ends up in reverse order of creation.
            for (int32_t k = 0; k < count; ++k) {
                if (append)
                    source.appendChild(parent, newItem(), false);
                else
                    source.insertBefore(source.child(at.row, parent), newItem(), false);
            }
            break;
        }
        case OracleStep::Remove: {
            // Tries one to ten removals, but reads the child count again on each pass and stops at
            // one child, so the shown group is never emptied here.
            for (int32_t k = 0, count = 1 + int32_t(rng() % 10); k < count && source.childCount(parent) > 1;
                 ++k)
                source.removeItem(randomChild(parent), false);
            break;
        }
        case OracleStep::Change:
        case OracleStep::Hide: {
            const ItemIndex item = randomChild(parent);
            auto* record = static_cast<StringItem*>(item.item);
            if (step == OracleStep::Hide)
                record->flags ^= ItemFlags::kHidden;
            else
                record->text = jx::ImmutableString(std::to_string(rng() % 100000).c_str());
            // The record was written directly, so this call is what announces the change.
            source.notifyItemChanged(item);
            break;
        }
        case OracleStep::Reorder:
            source.sortChildren(source.recordOf(parent), (rng() & 1) ? 1 : -1, 0);
            break;
        case OracleStep::Reset:
            // Nothing changes between the two calls, so the same children must be shown again
            // after the reset.
            source.beginReset();
            source.endReset();
            break;
        case OracleStep::OtherParent: {
            const ItemIndex other = otherParent();
            if (other.isValid() && source.childCount(other) > 2)
                source.removeItem(source.child(1, other), false);
            // With more than two children the group loses its second and gains one, keeping its
            // size; a smaller group only grows.
            if (other.isValid()) source.appendChild(other, newItem(), false);
            break;
        }
        case OracleStep::RemoveRoot:
            // Without a valid root item nothing is removed, yet the step still counts as a rebuild
            // for the test.
            if (view->rootItem.isValid()) source.removeItem(view->rootItem.index(), false);
            break;
        case OracleStep::NewRoot: {
            // Show the children of another group again; refill it when it ran short.
            ItemIndex group = randomChild(source.rootIndex());
            // A short group is not topped up: a new group with 80 children is appended and shown,
            // and the short one stays in the source. The group drawn may also be the one already
            // shown.
            if (!group.isValid() || source.childCount(group) < 10) {
                group = source.appendItem(newItem(), false);
                for (int i = 0; i < 80; ++i)
                    source.appendChild(group, newItem(), false);
            }
            view->setItemSource(&source, group, &delegate);
            break;
        }
        case OracleStep::Count:
            break;
        }
        return step;
    }

    // The view's state fits the source after a layout.
    void expectRowsFitTheSource(const std::string& where) {
        // Walks the container's children and the engine's slots side by side: with firstRow 40,
        // slot 2 must hold the row of child 42. A failed ASSERT leaves only this function, so the
        // caller has to check for it.
        QZListViewVirtualContainer& c = view->getContainer();
        const VirtualRowEngine& e = c.engine;
        const ItemIndex parent = view->rootIndex();
        // The loop below steps through the widgets by the engine's count, so a mismatch has to
        // stop here before it runs off the list.
        ASSERT_EQ(e.rowCount(), c.getChildCount()) << where;
        QZWidget* w = c.firstChild();
        for (int32_t i = 0; i < e.rowCount(); ++i, w = w->nextInList()) {
            auto* row = static_cast<QZVirtualListRow*>(w);
            ASSERT_EQ(e.slot(i).widget, row) << where;
            const ItemIndex expected = source.child(e.firstRow + i, parent);
            ASSERT_TRUE(expected.isValid()) << where << " row " << e.firstRow + i;
            ASSERT_EQ(row->item.item, expected.item) << where << " row " << e.firstRow + i;
            // The row number is checked apart from the item, since an insertion above can leave
            // the right item with an old number.
            ASSERT_EQ(row->item.row, e.firstRow + i) << where;
            // A hidden item keeps its row and slot; the row is only marked gone, so numbers still
            // match the source.
            ASSERT_EQ(row->isGone(),
                      bool(static_cast<StringItem*>(expected.item)->flags & ItemFlags::kHidden))
                << where << " row " << e.firstRow + i;
        }
        struct Pointer {
            const char* name;
            QZVirtualListRow* row;
            const ItemReference& item;
            bool refound; // syncRows looks this one up again
        };
        const Pointer pointers[] = {{"current", view->currentRow, view->currentItem, true},
                                    {"lead", view->selectionLeadRow, view->selectionLeadItem, true},
                                    {"hover", view->hoverRow, view->hoverItem, false}};
        for (const Pointer& p : pointers) {
            if (p.row) {
                ASSERT_TRUE(p.item.isValid()) << where << " " << p.name;
                EXPECT_EQ(p.row->item, p.item.index()) << where << " " << p.name;
                EXPECT_EQ(c.rowForIndex(p.item.index()), p.row) << where << " " << p.name;
            } else if (p.refound && p.item.isValid() &&
                       p.item.index().source->parent(p.item.index()) == parent) {
                // A null row is right only if the item, still a child of the shown parent, has no
                // row at present. Hover is exempt, as it is not looked up again.
                EXPECT_EQ(c.rowForIndex(p.item.index()), nullptr) << where << " " << p.name << " has a row";
            }
        }
    }
    // Makes an existing row current and selected, and another hovered.
    void pickRows() {
        QZListViewVirtualContainer& c = view->getContainer();
        // The two draws below are independent, so the current row and the hovered row can be the
        // same one.
        const int32_t rows = c.engine.rowCount();
        if (rows == 0) return;
        auto* row = static_cast<QZVirtualListRow*>(c.getChildAt(int32_t(rng() % uint32_t(rows))));
        view->getSelection().setCurrentItem(row->item, SelectOpReplace, SelectReasonUnknown, false);
        // Hover a row whose item can be hovered (a hidden or disabled one leaves the hover item empty).
        auto* hovered = static_cast<QZVirtualListRow*>(c.getChildAt(int32_t(rng() % uint32_t(rows))));
        view->setHoverRow(hovered->itemFlags & ItemFlags::kUnselectableMask ? nullptr : hovered, false);
    }

    ChangeOracleSource source;
    ChangeOracleDelegate delegate;
    QZListViewVirtual* view = nullptr;
    std::mt19937 rng;
    QZID nextId = 1;
};

TEST_F(ListViewVirtualChangeOracle, RandomBatchesUnderEachStickMode) {
    // A sticking list starts at its own edge; the one without starts halfway, with children both
    // above and below the shown rows.
    const ChangeOracleMode modes[] = {
        {"top", true, false, 0},
        {"bottom", false, true, 2},
        {"none", false, false, 1},
    };
    for (const ChangeOracleMode& m : modes) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(m.name) + " seed " + std::to_string(seed));
            rng.seed(seed);
            source.clear();
            // Detaches the view so that fill() builds the groups first and then attaches them in
            // one go.
            view->setItemSource(nullptr, {}, nullptr);
            view->setStickToTop(m.stickToTop);
            view->setStickToBottom(m.stickToBottom);
            fill();
            layout();
            for (int step = 0; step < 60; ++step) {
                const int64_t maximum = view->scrollInfo.maxY;
                // Steps 0, 15, 30 and 45 scroll back to the starting place, since the batches in
                // between can move the list away from it.
                if (step % 15 == 0)
                    view->setScrollPosition(0,
                                            m.startAt == 0   ? 0
                                            : m.startAt == 2 ? maximum
                                                             : maximum / 2,
                                            true);
                layout();
                pickRows();
                // Picking needs rows from the layout before it, and may change them, so the values
                // below are read after a second one.
                layout();
                QZListViewVirtualContainer& c = view->getContainer();
                // Read before the batches, because the checks concern the edge the list held at
                // that moment.
                const StickMode mode = c.engine.stickMode();
                const int32_t rowsBefore = c.engine.rowCount();
                // The sum is compared, not its parts, as the origin may move: origin 0 with y 3 is
                // the same place as origin -40 with y 43.
                const int64_t topBefore = rowsBefore ? c.engine.rowOrigin + c.engine.slot(0).y : 0;
                const int32_t firstBefore = c.engine.firstRow;
                // One to three batches before the view looks at them.
                OracleStep last = OracleStep::Count;
                bool rebuilt = false;
                for (int k = 0, batches = 1 + int(rng() % 3); k < batches; ++k) {
                    last = mutate();
                    // Gathered over all batches, since last keeps only the final one: a Reorder
                    // followed by an Insert must still skip the edge checks.
                    rebuilt |= last == OracleStep::Reorder || last == OracleStep::Reset ||
                               last == OracleStep::RemoveRoot || last == OracleStep::NewRoot;
                }
                const std::string where = "step " + std::to_string(step) + " (" + oracleStepName(last) + ")";
                view->syncRows();
                layout();
                expectRowsFitTheSource(where);
                // Ends the whole test, as the slot reads below depend on the rows having passed.
                if (HasFatalFailure()) return;
                const int32_t rows = c.engine.rowCount();
                // After a rebuild, or with no rows before or after, there is no earlier edge to
                // compare with.
                if (rebuilt || rows == 0 || rowsBefore == 0) continue;
                // Applies only if child 0 had a row before. Whatever was inserted above it, the
                // new child 0 must now sit at the same place.
                if (mode == StickMode::Top && firstBefore == 0) {
                    EXPECT_EQ(c.engine.firstRow, 0) << where;
                    EXPECT_EQ(c.engine.rowOrigin + c.engine.slot(0).y, topBefore) << where;
                } else if (mode == StickMode::Bottom && view->scrollInfo.maxY > 0) {
                    const VirtualRowSlot& s = c.engine.slot(rows - 1);
                    EXPECT_EQ(c.engine.lastRow, source.childCount(view->rootIndex()) - 1) << where;
                    // The 5 is the last padding value from SetUp(): in a viewport 300 high the
                    // last row must end at 295.
                    EXPECT_EQ(c.engine.rowOrigin + s.y + s.height, c.engine.viewportHeight() - 5) << where;
                }
            }
        }
    }
}

} // namespace
} // namespace qz::testing
