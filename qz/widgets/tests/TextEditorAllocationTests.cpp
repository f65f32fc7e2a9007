// Warm paths of the code editor's pieces allocate nothing: filtering the completion model again once its
// buffers have grown, and painting the gutter, the guides, the caret line and markers.
#include "StyleEditFixture.h"

#include "qz/widgets/CompletionModel.h"
#include "qz/widgets/TextEditorDecorators.h"
#include "testsupport/AllocationHooks.h"

namespace qz::testing {
namespace {

// Counts fills and texts and draws nothing.
class EditorQuietListener : public StyleEditListener {
public:
    void invalidate(const jx::RectT<int>&) override {}
    void drawText(DrawList*, jx::Vec2T<float>, Font*, uint32_t, std::string_view) override { ++texts; }
    void drawCaretText(DrawList*, jx::Vec2T<float>, Font*, std::string_view) override {}
    void strokeRect(DrawList*, const jx::RectT<int>&, uint32_t, float) override {}
    void fillRect(DrawList*, const jx::RectT<int>&, uint32_t) override { ++fills; }
    void fillSelection(DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void fillHighlight(DrawList*, const jx::RectT<int>&, uint32_t) override {}
    void paintGutterBackground(DrawList*, const jx::RectT<int>&) override { ++fills; }
    void paintCaret(DrawList*, const jx::RectT<int>&) override {}
    void scrollBy(jx::Vec2T<int32_t>, bool) override {}
    void onLayoutChanged() override {}
    void startCaretBlink() override {}
    void stopCaretBlink() override {}
    void onMouseSelectionStart(bool) override {}
    // Both counters only grow. The paint test compares them with values noted after its warm-up,
    // so a paint that drew nothing cannot pass as one that allocated nothing.
    int texts = 0;
    int fills = 0;
};

// Every third line's "b" as a marker.
class EditorEveryThirdMarker final : public decorators::AbstractMarkerHighlighter {
public:
    void onCaretMoved(StyleEdit*) override {}
    void updateMarkers(StyleEdit* edit) override {
        for (StyleEditBlock* b = edit->firstBlock(); b; b = b->nextInList()) {
            if (b->index % 3) continue;
            const size_t at = b->view().find('b');
            if (at == std::string_view::npos) continue;
            const int32_t offset = int32_t(at);
            markers.push_back({{b, offset}, {b, offset + 1}, edit->toOffset({b, offset})});
        }
    }
};

TEST(TextEditorAllocations, ARepeatedFilterAllocatesNothing) {
    CompletionModel model;
    CompletionUseMemory memory;
    memory.recordUse("label 7");
    model.useMemory = &memory;
    CompletionList list;
    for (int i = 0; i < 3000; ++i) {
        CompletionItem item;
        item.label = "label " + std::to_string(i);
        // Items 0, 5, 10 and so on get a sort text, the others an empty one, and some are
        // preselected: item 485 has "sort 9" and is preselected, as 485 is 5 x 97.
        item.sortText = i % 5 ? "" : "sort " + std::to_string(i % 17);
        item.preselect = i % 97 == 0;
        list.push_back(std::move(item));
    }
    model.merge(list);
    const char* words[] = {"l7", "LA", "b1", "", "lbl9", "label 12"};
    for (const char* w : words)
        model.filter(w); // grows the buffers and the entries once
    // Summed so that the last check can rule out a run that allocated nothing because no item
    // passed.
    size_t passed = 0;
    // Built after the first round of filters, so that buffer growth stays out of the count; the
    // loop below repeats the same words and adds only integers.
    test::ScopedAllocationCounter counter;
    for (int round = 0; round < 3; ++round)
        for (const char* w : words) {
            model.filter(w);
            passed += model.getEntries().size();
        }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(passed, 0u);
}

using TextEditorPaintAllocations = StyleEditFixture;

TEST_F(TextEditorPaintAllocations, ASteadyDecoratedPaintAllocatesNothing) {
    EditorQuietListener quiet;
    edit->setListener(&quiet);
    edit->setMultiline(true);
    edit->setViewSize(600, 1200);
    std::string text;
    // The leading tabs go 0, 1, 2, 3 and round again, so guides of three depths open and close
    // throughout the text.
    for (int i = 0; i < 300; ++i)
        text += std::string(size_t(i % 4), '\t') + "line " + std::to_string(i) + " b\n";
    edit->setText(jx::ImmutableString::fromView(text));
    decorators::LineHighlighter line;
    decorators::IndentGuideHighlighter guides;
    decorators::LineNumberDecorator numbers;
    decorators::GutterPadding padding;
    padding.width = 20;
    padding.fillColor = 0xff000000u;
    EditorEveryThirdMarker markers;
    edit->addSyntaxHighlighter(&line, true);
    edit->addSyntaxHighlighter(&guides, false);
    edit->addSyntaxHighlighter(&markers, false);
    edit->addGutterDecorator(&numbers, true);
    edit->addGutterDecorator(&padding, false);
    // Called by hand because the text was set before this highlighter was attached.
    markers.onTextChanged(edit.get());
    edit->placeCaretAtOffset(30, false, true);
    auto paint = [&] {
        for (int32_t y : {0, 400, 2000}) {
            edit->scrollY = y;
            // The list may be null because the quiet listener's overrides do not touch it.
            edit->paint(nullptr, {0, 0, 600, 1200}, description, 0xff000000u);
        }
    };
    paint();
    paint();
    const int textsBefore = quiet.texts, fillsBefore = quiet.fills;
    test::ScopedAllocationCounter counter;
    paint();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(quiet.texts, textsBefore);
    // Of the 60 rows in view at each position 20 have a marker, so markers alone give 60 fills and
    // guides are needed to pass 100.
    EXPECT_GT(quiet.fills - fillsBefore, 100) << "gutter, guides, caret line and markers were painted";
    // The quiet listener is a local, so the engine gets the fixture's recorder back before it goes
    // out of scope.
    edit->setListener(&recorder);
}

} // namespace
} // namespace qz::testing
