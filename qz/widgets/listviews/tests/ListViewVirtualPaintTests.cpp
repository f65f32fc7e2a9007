// The virtual list's highlight text read back from the recorded command stream: every cell paints a mark
// whose colour tells which highlight text it saw, so the trace shows the context pushed before the first
// row, held across all of them and popped before the widget painted after the list.
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Paints a small tree into a command list and compares the fills with the rows the list holds.
// Each cell turns the top of the highlight context stack into one of four colours, so the order
// and colours of the fills show what was pushed and for how long. A sibling cell painted after the
// view has to see an empty stack again. Every case builds its own tree and drops it at the end,
// while source, proxy and delegate are shared and must outlive each view.
constexpr uint32_t kTraceNoText = 0xFF0000AAu;
constexpr uint32_t kTraceNeedle = 0xFF00AA00u;
constexpr uint32_t kTraceFilter = 0xFFAA0000u;
// Stands for a text that no case sets, so a wrong context shows up as a mismatch.
constexpr uint32_t kTraceOther = 0xFFAAAAAAu;

// Fills itself in the colour of the highlight text on top of the context stack.
class HighlightTraceCell : public QZWidget {
public:
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, 20, 20, 20, 0};
    }
    // Reads the stack at paint time and only its top entry. The fill starts at 0 0 in the cell's
    // own coordinates, which is what the test later filters by.
    void onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) override {
        const auto& stack = currentListItemContextStack();
        uint32_t color = kTraceNoText;
        if (!stack.empty())
            color = stack.back().text.view() == "needle" ? kTraceNeedle
                    : stack.back().text.view() == "it"   ? kTraceFilter
                                                         : kTraceOther;
        list->fillRect(0, 0, float(rect.w), float(rect.h), color);
    }
};

class HighlightTraceDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 0;
        return existing ? existing : new HighlightTraceCell();
    }
};

// Builds the line that the printed command list must contain, so its wording, spacing and
// eight-digit hex colour have to follow that output exactly.
std::string traceFill(const QZWidget* w, uint32_t color) {
    char line[96];
    std::snprintf(line, sizeof line, "FillRect 0 0 %d %d 0x%08X", w->rect.w, w->rect.h, color);
    return line;
}

using ListViewVirtualPaint = PaintedTreeFixture;

TEST_F(ListViewVirtualPaint, HighlightContextIsHeldAcrossTheRowsOnly) {
    StringItemSource items;
    // The filter text "it" occurs in kit, hit and split, so the filtered cases still have several
    // rows to paint.
    for (const char* text : {"kit", "snare", "hit", "tom", "ride", "split"})
        items.appendItem(new StringItem(jx::ImmutableString(text)), true);
    ProxySourceFilterSort proxy;
    proxy.setInput(&items);
    HighlightTraceDelegate delegate;
    struct Case {
        const char* name;
        const char* explicitText;
        const char* filter; // of the proxy; null: the plain source
        uint32_t rowColor;
    };
    const Case cases[] = {
        {"no text pushes nothing", "", nullptr, kTraceNoText},
        {"the explicit text", "needle", nullptr, kTraceNeedle},
        {"the proxy's filter text", "", "it", kTraceFilter},
        {"the explicit text before the filter", "needle", "it", kTraceNeedle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* r = makeRoot({0, 0, 300, 300});
        auto* view = new QZListViewVirtual();
        r->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setGravity(GravityBits::Default);
        view->setRect({0, 0, 200, 200});
        auto* after = new HighlightTraceCell();
        r->insertChildRelative(after, ChildRelation::Before, nullptr, 0);
        after->setRect({200, 0, 50, 20});
        // The proxy keeps its filter text between cases, but a case without a filter takes the
        // plain source and does not see it.
        if (c.filter) proxy.setFilterText(jx::ImmutableString(c.filter));
        view->setItemSource(c.filter ? static_cast<ItemSource*>(&proxy) : &items, {}, &delegate);
        view->setHighlightText(jx::ImmutableString(c.explicitText));
        for (int i = 0; i < 4; ++i)
            settleTree();
        QZListViewVirtualContainer& container = view->getContainer();
        // With a single row, a context popped after the first row would go unnoticed.
        ASSERT_GT(container.engine.rowCount(), 1);

        list.clear();
        r->paint(&list, PaintProps{}, {0, 0, 300, 300}, nullptr);
        std::vector<std::string> expected;
        // Expected fills come from the rows actually kept, in child order, so the test does not
        // depend on how many fit.
        for (QZWidget* row = container.firstChild(); row; row = row->nextInList())
            expected.push_back(traceFill(row->firstChild(), c.rowColor));
        // The sibling was inserted after the view and is painted last; its no-text colour shows
        // that the context was popped.
        expected.push_back(traceFill(after, kTraceNoText));
        EXPECT_EQ(linesStarting(printed(), {"FillRect 0 0"}), expected);
        EXPECT_TRUE(currentListItemContextStack().empty());
        // Destroys the view before the next case builds its tree and, after the last case, before
        // the local source, proxy and delegate go.
        root.reset();
    }
}

} // namespace
} // namespace qz::testing
