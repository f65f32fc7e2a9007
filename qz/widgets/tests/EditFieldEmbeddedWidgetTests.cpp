// Widgets embedded in styled edit-field text: which tags make a host widget in the scroll root and what it
// holds, hosts going with their deleted tag and coming back by undo, and tags the program never set
// (typed, pasted, composed by the input method, or brought back by undo) staying text.
#include "EditFieldFixture.h"

#include "qz/core/InflateContext.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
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
    QZWidget* child = text == "QZButton"      ? static_cast<QZWidget*>(new QZButton)
                      : text == "QZLabel"     ? static_cast<QZWidget*>(new QZLabel)
                      : text == "QZCheckBox"  ? static_cast<QZWidget*>(new QZCheckBox)
                      : text == "QZEditField" ? static_cast<QZWidget*>(new QZEditField)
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
        // Each tag is read once: later layouts of the block keep its host.
        std::string inflated;
        for (const std::string& t : embeddedInflated)
            inflated += (inflated.empty() ? "" : ",") + t;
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

// State set inside embedded widgets (a check box checked, an edit field's text) lives as long as its tag
// stays at its place: layouts, width changes and scrolling keep the hosts; a changed, moved or deleted tag
// gets a new host or none.
TEST_F(EditFieldEmbedded, StateInEmbeddedWidgetsSurvivesRelayout) {
    const std::string text =
        "a <widget QZCheckBox> b <widget QZEditField> cdefghijklmnopqrstuvwxyz0123456789";
    struct Case {
        const char* name;
        std::function<void(QZEditField*)> change;
        bool kept;        // both hosts and their state survive
        int32_t inflated; // tags read by the change
        const char* hosts;
    };
    const Case cases[] = {
        {"settling again", [](QZEditField*) {}, true, 0, "host:QZCheckBox|host:QZEditField"},
        {"a wider field",
         [](QZEditField* f) {
             f->setRect({10, 10, 500, 40});
         },
         true, 0, "host:QZCheckBox|host:QZEditField"},
        {"a narrower field",
         [](QZEditField* f) {
             f->setRect({10, 10, 120, 40});
         },
         true, 0, "host:QZCheckBox|host:QZEditField"},
        {"scrolled",
         [](QZEditField* f) {
             f->applyScrollPosition({60, 0}, true, true);
         },
         true, 0, "host:QZCheckBox|host:QZEditField"},
        {"letter spacing relays out every fragment",
         [](QZEditField* f) { f->getEngine().setLetterSpacing(2.0f); }, true, 0,
         "host:QZCheckBox|host:QZEditField"},
        {"another font",
         [this](QZEditField* f) {
             FontDescription bigger = mono;
             bigger.setSizePx(24.0f);
             f->setFont(bigger);
         },
         true, 0, "host:QZCheckBox|host:QZEditField"},
        {"typing after the tags",
         [](QZEditField* f) {
             const int32_t end = int32_t(f->getText().view().size());
             f->getEngine().placeCaretAtOffset(end, false, true);
             f->getEngine().insertText("x");
         },
         true, 0, "host:QZCheckBox|host:QZEditField"},
        {"typing before the tags moves them",
         [](QZEditField* f) {
             f->getEngine().placeCaretAtOffset(0, false, true);
             f->getEngine().insertText("x");
         },
         false, 2, "host:QZCheckBox|host:QZEditField"},
        {"typing inside the first tag",
         [](QZEditField* f) {
             f->getEngine().placeCaretAtOffset(20, false, true); // before its ">"
             f->getEngine().insertText("x");
         },
         false, 1, "host:QZEditField"},
        {"a new text with other tags",
         [](QZEditField* f) { f->setText("a <widget QZLabel> b <widget QZEditField> c"); }, false, 2,
         "host:QZLabel|host:QZEditField"},
        {"the tags deleted", [](QZEditField* f) { f->setText("a b"); }, false, 0, ""},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* f = field("f", {10, 10, 300, 40});
        f->setStyling(true);
        embeddedInflated.clear();
        f->setText(text.c_str());
        settle();
        ASSERT_EQ(embeddedHosts(f), "host:QZCheckBox|host:QZEditField") << c.name;
        EXPECT_EQ(embeddedInflated.size(), 2u) << c.name << ": one read per tag for a text set and settled";
        QZWidget* box = f->getScrollRoot().getChildAt(0)->getChildAt(0);
        auto* inner = static_cast<QZEditField*>(f->getScrollRoot().getChildAt(1)->getChildAt(0));
        box->setValue(1);
        inner->setText(jx::ImmutableString::fromView("kept"));
        embeddedInflated.clear();

        c.change(f);
        settle();
        EXPECT_EQ(embeddedHosts(f), c.hosts) << c.name;
        EXPECT_EQ(int32_t(embeddedInflated.size()), c.inflated) << c.name;
        if (f->getScrollRoot().getChildCount() < 2) continue;
        QZWidget* boxAfter = f->getScrollRoot().getChildAt(0)->getChildAt(0);
        QZWidget* innerAfter = f->getScrollRoot().getChildAt(1)->getChildAt(0);
        EXPECT_EQ(boxAfter->getValue(), c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(textOf(innerAfter), c.kept ? "kept" : "") << c.name;
        // The kept host still sits where layout puts its fragment.
        EXPECT_GT(f->getScrollRoot().getChildAt(0)->getRect().x, 0) << c.name;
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
