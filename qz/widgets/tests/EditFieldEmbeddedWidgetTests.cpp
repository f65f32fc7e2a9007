// Widgets embedded in styled edit-field text: which tags make a host widget in the scroll root and what it
// holds, hosts going with their deleted tag and coming back by undo, and tags the program never set
// (typed, pasted, composed by the input method, or brought back by undo) staying text.
#include "EditFieldFixture.h"

#include "qz/core/InflateContext.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZLabel.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// The resource reader lives above this library; the tests inflate the two class names they use and note
// every resource text a host was given.
std::vector<std::string> embeddedInflated;

bool inflateEmbeddedForTest(QZWidget* host, std::string_view text) {
    embeddedInflated.emplace_back(text);
    QZWidget* child = text == "QZButton" ? static_cast<QZWidget*>(new QZButton)
                      : text == "QZLabel" ? static_cast<QZWidget*>(new QZLabel)
                                          : nullptr;
    if (!child) return false;
    host->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    // 40 × 20, as a resource giving the sizes would make it.
    host->setRect({0, 0, 40, 20});
    child->setRect({0, 0, 40, 20});
    return true;
}

class EditFieldEmbedded : public EditFieldFixture {
protected:
    void SetUp() override {
        EditFieldFixture::SetUp();
        setInflateTextFunction(&inflateEmbeddedForTest);
        embeddedInflated.clear();
    }
    void TearDown() override {
        setInflateTextFunction(nullptr);
        EditFieldFixture::TearDown();
    }
};

// "host:child,child|host:..." of the scroll root's hosts and their children's class names.
std::string embeddedHosts(QZEditFieldCustom* f) {
    std::string out;
    QZEditFieldScrollRoot& view = f->getScrollRoot();
    for (int32_t i = 0; i < view.getChildCount(); ++i) {
        QZWidget* host = view.getChildAt(i);
        out += i ? "|host:" : "host:";
        for (int32_t k = 0; k < host->getChildCount(); ++k)
            out += (k ? "," : "") + std::string(host->getChildAt(k)->getClassName());
    }
    return out;
}

TEST_F(EditFieldEmbedded, WhichTagsMakeWidgets) {
    struct Case {
        const char* text;
        const char* hosts;
        const char* inflated; // the distinct resource texts read, in first-read order, joined with ","
    };
    const Case cases[] = {
        {"a <widget > b", "host:", ""},
        {"a <widget QZButton> b", "host:QZButton", "QZButton"},
        {"<widget QZButton><widget QZLabel>", "host:QZButton|host:QZLabel", "QZButton,QZLabel"},
        {"a <widget QZNothing> b", "host:", "QZNothing"},
        {"a <widgetX QZButton> b", "", ""},
        {"a <widgetQZButton> b", "", ""},
        {"a <widget QZButton b", "", ""}, // never closed
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 300, 40});
        f->setStyling(true);
        f->setText(c.text);
        settle();
        EXPECT_EQ(embeddedHosts(f), c.hosts) << c.text;
        EXPECT_EQ(textOf(f), c.text) << "the tag stays in the text";
        std::string inflated;
        // Each layout that rebuilds the block's fragments makes its hosts again, so a text may be read
        // more than once.
        std::vector<std::string> distinct;
        for (const std::string& t : embeddedInflated)
            if (std::find(distinct.begin(), distinct.end(), t) == distinct.end()) distinct.push_back(t);
        for (const std::string& t : distinct) inflated += (inflated.empty() ? "" : ",") + t;
        EXPECT_EQ(inflated, c.inflated) << c.text;
        embeddedInflated.clear();
    }
}

TEST_F(EditFieldEmbedded, OnlyProgramTagsMakeWidgets) {
    struct Case {
        const char* name;
        std::function<void(QZEditField*)> edit; // on "a <widget QZButton> b", caret at the end, focused
        const char* hosts;
    };
    const char* other = "<widget QZLabel>";
    const Case cases[] = {
        {"typed", [&](QZEditField* f) { (void)f, type(other)(); }, "host:QZButton"},
        {"pasted",
         [&](QZEditField* f) {
             clipboard = other;
             EXPECT_TRUE(runCommand(f, "paste"));
         },
         "host:QZButton"},
        {"composed", [&](QZEditField* f) { f->onImeText(0, other, int32_t(std::string_view(other).size())); },
         "host:QZButton"},
        {"the program's tag deleted",
         [&](QZEditField* f) {
             f->getEngine().selectRange(2, 19);
             EXPECT_TRUE(runCommand(f, "delete"));
         },
         ""},
        {"the program's tag deleted and brought back by undo",
         [&](QZEditField* f) {
             f->getEngine().selectRange(2, 19);
             EXPECT_TRUE(runCommand(f, "delete"));
             settle();
             f->getEngine().undo();
         },
         "host:QZButton"},
        {"a typed tag deleted and brought back by undo",
         [&](QZEditField* f) {
             type(other)();
             f->getEngine().selectRange(21, 21 + int32_t(std::string_view(other).size()));
             EXPECT_TRUE(runCommand(f, "delete"));
             settle();
             f->getEngine().undo();
         },
         "host:QZButton"},
        {"the program's old tag typed after a new text",
         [&](QZEditField* f) {
             f->setTextWithCaret("x ", true);
             type("<widget QZButton>")();
         },
         ""},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 300, 40});
        f->setStyling(true);
        f->setTextWithCaret("a <widget QZButton> b", true);
        QZWidget::setFocus(f, FocusReason::Programmatic, false);
        settle();
        ASSERT_EQ(embeddedHosts(f), "host:QZButton") << c.name;
        c.edit(f);
        settle();
        EXPECT_EQ(embeddedHosts(f), c.hosts) << c.name << ": " << textOf(f);
    }
}

TEST_F(EditFieldEmbedded, AClickOnTheButtonReachesItAndBesideItTheField) {
    auto* f = field("f", {10, 10, 300, 40});
    f->setStyling(true);
    f->setText("ab <widget QZButton> cd");
    settle();
    QZWidget* host = f->getScrollRoot().getChildAt(0);
    ASSERT_NE(host, nullptr);
    QZWidget* button = host->getChildAt(0);
    ASSERT_NE(button, nullptr);
    name(button, "button");
    panel->recorded.insert(EventType::Click);
    const jx::RectT<int32_t> at = button->getRootRect();
    EXPECT_EQ(at.w, 40);
    const int32_t y = at.y + at.h / 2;
    run({wait(2.0)});
    EXPECT_EQ(f->getScrollRoot().getChildAt(0), host) << "a frame keeps the host";
    EXPECT_EQ(runScript({click(at.x + 20, y)}), "button:Click");
    EXPECT_NE(QZWidget::getFocusedWidget(), f) << "the press went to the button, not the text";
    // "cd" follows the button and a space: a click between its letters places the caret there.
    const int32_t c = at.x + at.w + 10 + 10;
    const std::string beside = runScript({click(c, y)});
    EXPECT_EQ(beside.find("button"), std::string::npos) << beside;
    EXPECT_NE(beside.find("f:caret_changed"), std::string::npos) << beside;
    EXPECT_EQ(QZWidget::getFocusedWidget(), f);
    EXPECT_EQ(f->getEngine().getCaretOffset(), 22);
}

} // namespace
} // namespace qz::testing
