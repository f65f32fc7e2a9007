// Inline tags of the engine: which tags the default factory knows, styling off and on, colours, bold
// and italic fonts, the rule, pops without a push, and clicks on inline objects.
#include "StyleEditFixture.h"

#include "qz/core/QZWidget.h"

namespace qz::testing {
namespace {

using TextFragmentContentTags = StyleEditFixture;

TEST_F(TextFragmentContentTags, TheDefaultFactoryKnowsItsTags) {
    struct Case {
        const char* text;
        int32_t length;   // getTagLength
        const char* made; // what create makes: "hr", "u", "color", "bold", "italic", "pop" or "-"
    };
    const Case cases[] = {
        {"<hr>", 4, "hr"},
        {"<u>x", 3, "u"},
        {"<bold>", 6, "bold"},
        {"<italic>", 8, "italic"},
        {"<color #ff0000>", 15, "color"},
        {"</anything>", 11, "pop"},
        {"</>", 3, "pop"},
        {"<b>", 3, "-"},
        {"<hr/>", 5, "-"},
        {"<x>", 3, "-"},
        {"<abc", 0, "-"},
        {"<a\x01>", 0, "-"},
        {"<\xC3\xA9>", 0, "-"},
        {"x<u>", 0, "-"},
        {"", 0, "-"},
    };
    TextFragmentContentFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int32_t length = factory.getTagLength(c.text);
        EXPECT_EQ(length, c.length);
        std::unique_ptr<TextFragmentContent> made(length > 0 ? factory.create(c.text, length) : nullptr);
        std::string kind = "-";
        if (dynamic_cast<TextFragmentContentHR*>(made.get())) kind = "hr";
        if (dynamic_cast<TextFragmentContentUnderline*>(made.get())) kind = "u";
        if (dynamic_cast<TextFragmentContentTextColor*>(made.get())) kind = "color";
        if (dynamic_cast<TextFragmentContentTextBold*>(made.get())) kind = "bold";
        if (dynamic_cast<TextFragmentContentTextItalic*>(made.get())) kind = "italic";
        if (dynamic_cast<TextFragmentContentStylePop*>(made.get())) kind = "pop";
        EXPECT_EQ(kind, c.made);
    }
}

TEST_F(TextFragmentContentTags, StylingOffDrawsTagsAsText) {
    edit->setText("<bold>x</bold>");
    painted();
    std::string drawn;
    for (const auto& d : recorder.drawn)
        drawn += d.text;
    EXPECT_EQ(drawn, "<bold>x</bold>");
}

TEST_F(TextFragmentContentTags, StylingOnStylesTheTextBetweenTags) {
    struct Case {
        const char* text;
        const char* drawn;             // texts joined with "|"
        std::vector<uint32_t> colors;  // of each
        std::vector<uint32_t> weights; // font weight class of each (0: the engine font)
        std::vector<float> xs;
    };
    const Case cases[] = {
        {"a<bold>b</bold>c", "a|b|c", {0xff000000u, 0xff000000u, 0xff000000u}, {0, 8, 0}, {0, 10, 20}},
        {"<italic>i</x>j", "i|j", {0xff000000u, 0xff000000u}, {0x60, 0}, {0, 10}},
        {"<color #ff0000>red</color>", "red", {0xff0000ffu}, {0}, {0}},
        {"<color nonsense>x</x>", "x", {0u}, {0}, {0}},
        {"</x></y>a", "a", {0xff000000u}, {0}, {0}},
        {"<b>x", "<b>|x", {0xff000000u, 0xff000000u}, {0, 0}, {0, 30}}, // an unknown tag stays text
        {"<abc x",
         "<|abc|x",
         {0xff000000u, 0xff000000u, 0xff000000u},
         {0, 0, 0},
         {0, 10, 50}}, // unterminated
        {"<color #00ff00><u>g</u>h</color>k",
         "g|h|k",
         {0xff00ff00u, 0xff00ff00u, 0xff000000u},
         {0, 0, 0},
         {0, 10, 20}},
    };
    edit->setStyling(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit->setText(c.text);
        recorder.drawn.clear();
        painted();
        std::string drawn;
        for (const auto& d : recorder.drawn)
            drawn += (drawn.empty() ? "" : "|") + d.text;
        EXPECT_EQ(drawn, c.drawn);
        ASSERT_EQ(recorder.drawn.size(), c.colors.size());
        for (size_t i = 0; i < c.colors.size(); ++i) {
            const auto& d = recorder.drawn[i];
            EXPECT_EQ(d.color, c.colors[i]) << i;
            EXPECT_EQ(d.x, c.xs[i]) << i;
            const uint32_t word = d.font ? d.font->description.word : 0;
            if (c.weights[i] == 0)
                EXPECT_EQ(d.font, engineFont()) << i;
            else if (c.weights[i] == 0x60)
                EXPECT_EQ(word & FontSpec::kStyleMask, 0x60u) << i;
            else
                EXPECT_EQ(word & FontSpec::kWeightMask, c.weights[i]) << i;
        }
    }
}

TEST_F(TextFragmentContentTags, AnUnderlineRunsUnderSpacesToo) {
    edit->setStyling(true);
    edit->setText("<u>a b</u>c");
    const std::string got = painted();
    // Underline: thickness round(20 / 16) = 1, one pixel under the baseline at 16.
    expectText(0, 0, "a");
    expectRect({0, 17, 10, 1}, 0xff000000u);
    expectRect({10, 17, 10, 1}, 0xff000000u);
    expectText(20, 0, "b");
    expectRect({20, 17, 10, 1}, 0xff000000u);
    expectText(30, 0, "c");
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(TextFragmentContentTags, ARuleCrossesTheViewAndKeepsTheLineHeight) {
    edit->setStyling(true);
    edit->setMultiline(true);
    edit->setText("a\r\n<hr>\r\nb");
    EXPECT_EQ(edit->getBlock(1)->height, 20);
    const std::string got = painted();
    expectText(0, 0, "a");
    expectRect({0, 34, 300, 2}, 0xff000000u);
    expectText(0, 40, "b");
    EXPECT_EQ(got, drawnByHand());
}

class StyleEditClickContent : public TextFragmentContent {
public:
    explicit StyleEditClickContent(int* clicks) : clicks(clicks) {}
    int32_t getWidth(StyleEditBlock*, Font*, StyleEditFragment*) override { return 20; }
    void onClick(StyleEditBlock*, StyleEditFragment*, int32_t button, uint32_t) override {
        *clicks += button;
    }
    int* clicks;
};

class StyleEditClickFactory : public TextFragmentContentFactory {
public:
    TextFragmentContent* create(std::string_view text, int32_t length) override {
        if (text.substr(0, size_t(length)) == "<btn>") return new StyleEditClickContent(&clicks);
        return nullptr;
    }
    int clicks = 0;
};

TEST_F(TextFragmentContentTags, ClickingAnInlineObjectCallsItOnce) {
    StyleEditClickFactory factory;
    edit->setContentFactory(&factory);
    edit->setStyling(true);
    edit->setText("ab<btn>cd");
    edit->onMouseDown({25, 5}, 1, 1, 0, false);
    edit->onMouseUp({25, 5}, 1, 0, false);
    EXPECT_EQ(factory.clicks, 1);
    edit->onMouseDown({25, 5}, 1, 1, 0, false);
    edit->onMouseUp({45, 5}, 1, 0, false);
    EXPECT_EQ(factory.clicks, 1) << "released elsewhere";
    edit->onMouseDown({25, 5}, 1, 1, 0, false);
    QZWidget::setPointerDragged(true);
    edit->onMouseUp({25, 5}, 1, 0, false);
    QZWidget::setPointerDragged(false);
    EXPECT_EQ(factory.clicks, 1) << "dragged away";
    edit->setContentFactory(nullptr);
}

} // namespace
} // namespace qz::testing
