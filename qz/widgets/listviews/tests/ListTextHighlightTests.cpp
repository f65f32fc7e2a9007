// The highlight context of item views: the explicit text first, else a filter-and-sort proxy's filter
// text, pushed with a generation that moves only when the text changes.
#include "qz/widgets/listviews/ListTextHighlight.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "qz/models/StringItemSource.h"

namespace qz::testing {
namespace {

using ListTextHighlightTest = ToolkitFixture;

// One highlight and one proxy serve the whole table, so the steps depend on their order. When the
// plain source is pushed, the text becomes empty but the generation stays at 1. The next push of
// the proxy finds "ab" different from that empty text and moves it to 2.
TEST_F(ListTextHighlightTest, PushesTheExplicitTextElseTheProxysFilterText) {
    ProxySourceFilterSort proxy;
    StringItemSource plain;
    ListTextHighlight highlight;
    std::vector<ListItemContext>& stack = currentListItemContextStack();
    struct Step {
        const char* name;
        const char* explicitText; // null: leave it
        const char* filter;       // null: leave it
        ItemSource* source;
        bool pushed;
        const char* text;
        int32_t generation;
    };
    // An empty explicit text is passed to setText, unlike null, so it takes back "xy" and lets the
    // filter "q" through. The last step then has neither text, which pushes nothing and leaves the
    // generation at 4.
    const Step steps[] = {
        {"nothing to highlight", nullptr, nullptr, &proxy, false, "", 0},
        {"the proxy's filter", nullptr, "ab", &proxy, true, "ab", 1},
        {"the same filter keeps the generation", nullptr, nullptr, &proxy, true, "ab", 1},
        {"another source has no filter", nullptr, nullptr, &plain, false, "", 1},
        {"the filter again is a change", nullptr, nullptr, &proxy, true, "ab", 2},
        {"the explicit text wins", "xy", nullptr, &proxy, true, "xy", 3},
        {"even without a source", nullptr, nullptr, nullptr, true, "xy", 3},
        {"an empty explicit text gives way to the filter", "", "q", &proxy, true, "q", 4},
        {"an empty filter clears the text", nullptr, "", &proxy, false, "", 4},
    };
    for (const Step& s : steps) {
        if (s.explicitText) highlight.setText(jx::ImmutableString(s.explicitText));
        if (s.filter) proxy.setFilterText(jx::ImmutableString(s.filter));
        const bool pushed = highlight.pushContext(s.source);
        EXPECT_EQ(pushed, s.pushed) << s.name;
        EXPECT_EQ(highlight.currentText.view(), s.text) << s.name;
        EXPECT_EQ(highlight.generation, s.generation) << s.name;
        // This has to stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(stack.size(), pushed ? 1u : 0u) << s.name;
        if (pushed) {
            EXPECT_EQ(stack.back().text.view(), s.text) << s.name;
            EXPECT_EQ(stack.back().generation, s.generation) << s.name;
        }
        // The pop gets the push's own result, so a step that pushed nothing also takes nothing off
        // the stack.
        ListTextHighlight::popContext(pushed);
        EXPECT_TRUE(stack.empty()) << s.name;
    }
    // The table left the explicit text empty, so "new" is a change the first time and none the
    // second.
    EXPECT_TRUE(highlight.setText(jx::ImmutableString("new")));
    EXPECT_FALSE(highlight.setText(jx::ImmutableString("new")));
}

} // namespace
} // namespace qz::testing
