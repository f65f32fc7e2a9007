// Widgets embedded in edit-field text: "<widget …>" tags that the program set become widgets in the
// field's scroll root; malformed tags, and tags that arrive by typing, pasting or an undo of typed text,
// stay text; deleting a program tag removes its widgets and undo brings them back.
#include "qz/reflection/tests/ReflectionFixture.h"

#include "qz/widgets/QZEditField.h"

#include <string>

namespace qz::testing {
namespace {

class EmbeddedWidgets : public HostedReflectionFixture {
protected:
    QZEditField* makeField() {
        resetHost();
        auto* f = new QZEditField;
        host->insertChildRelative(f, ChildRelation::Before, nullptr, 0);
        f->setRect({0, 0, 400, 60});
        f->setMultiline(true);
        f->setStyling(true);
        return f;
    }
    // "count:class,class" of the hosts in the scroll root and the classes of their children.
    static std::string hostsOf(QZEditField* f) {
        QZEditFieldScrollRoot& root = f->getScrollRoot();
        std::string out = std::to_string(root.getChildCount()) + ":";
        for (int32_t i = 0; i < root.getChildCount(); ++i) {
            QZWidget* h = root.getChildAt(i);
            for (int32_t j = 0; j < h->getChildCount(); ++j)
                out += std::string(j || i ? "," : "") + h->getChildAt(j)->getClassName();
        }
        return out;
    }
};

TEST_F(EmbeddedWidgets, ProgramTagsBecomeWidgetsOthersStayText) {
    struct Case {
        const char* text;
        const char* hosts;
    };
    const Case cases[] = {
        {"ab<widget QZButton>cd", "1:QZButton"},
        {"<widget QZLabel>x<widget QZButton>", "2:QZLabel,QZButton"},
        {"<widget >", "1:"}, // an empty host
        {"<widgetX QZButton>", "0:"},
        {"<widget", "0:"},
        {"<widget NoSuchClass>", "1:"},
        {"plain text", "0:"},
    };
    for (const Case& c : cases) {
        QZEditField* f = makeField();
        f->setText(c.text);
        EXPECT_EQ(hostsOf(f), c.hosts) << c.text;
        EXPECT_EQ(f->getText().view(), c.text) << "the tag stays in the text";
    }
}

// The inside of a program tag is read by the resource reader: one line of a node and its same-line pairs
// gives the embedded widget its keys.
TEST_F(EmbeddedWidgets, ATagsResourceTextGivesTheWidgetItsKeys) {
    struct Case {
        const char* text;
        const char* className;
        const char* id;
        const char* widgetText;
    };
    const Case cases[] = {
        {"ab<widget QZButton: text:\"Go\" id:\"go\">cd", "QZButton", "go", "Go"},
        {"<widget QZLabel: id:\"name\" text:\"Name\">", "QZLabel", "name", "Name"},
        {"x <widget QZButton: text:\"two words\" id:\"spaced\"> y", "QZButton", "spaced", "two words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZEditField* f = makeField();
        f->setText(c.text);
        EXPECT_EQ(hostsOf(f), std::string("1:") + c.className);
        QZEditFieldScrollRoot& root = f->getScrollRoot();
        ASSERT_EQ(root.getChildCount(), 1);
        QZWidget* hosted = root.getChildAt(0);
        ASSERT_EQ(hosted->getChildCount(), 1);
        QZWidget* widget = hosted->getChildAt(0);
        EXPECT_EQ(widget->getText().view(), c.widgetText);
        EXPECT_EQ(hosted->findByID(jx::hashId(c.id), QZWidget::staticTypeID()), widget);
        EXPECT_EQ(f->getText().view(), c.text) << "the tag stays in the text";
    }
}

TEST_F(EmbeddedWidgets, TagsNotSetByTheProgramStayText) {
    const std::string tag = "<widget QZButton>";
    struct Case {
        const char* name;
        void (*act)(QZEditField* f, const std::string& tag);
        const char* hosts;
    };
    const Case cases[] = {
        {"typed",
         [](QZEditField* f, const std::string& t) {
             for (char ch : t)
                 f->getEngine().insertChar(uint8_t(ch), 0);
         },
         "0:"},
        {"pasted", [](QZEditField* f, const std::string& t) { f->getEngine().insertText(t); }, "0:"},
        {"composed",
         [](QZEditField* f, const std::string& t) { f->onImeText(0, t.data(), int32_t(t.size())); }, "0:"},
        {"typed, deleted and undone",
         [](QZEditField* f, const std::string& t) {
             f->getEngine().insertText(t);
             f->getEngine().selectAll();
             f->getEngine().deleteSelection();
             f->getEngine().undo();
         },
         "0:"},
        {"the program's tag deleted",
         [](QZEditField* f, const std::string&) {
             f->setText("a<widget QZButton>b");
             f->getEngine().selectRange(1, 18);
             f->getEngine().deleteSelection();
         },
         "0:"},
        {"the program's tag deleted and undone",
         [](QZEditField* f, const std::string&) {
             f->setText("a<widget QZButton>b");
             f->getEngine().selectRange(1, 18);
             f->getEngine().deleteSelection();
             f->getEngine().undo();
         },
         "1:QZButton"},
        {"a later setText forgets the old tags",
         [](QZEditField* f, const std::string& t) {
             f->setText("a<widget QZButton>b");
             f->setText("c");
             f->getEngine().insertText(t);
         },
         "0:"},
    };
    for (const Case& c : cases) {
        QZEditField* f = makeField();
        c.act(f, tag);
        EXPECT_EQ(hostsOf(f), c.hosts) << c.name;
    }
}

TEST_F(EmbeddedWidgets, ScrollRootIsHitOnlyOnItsWidgets) {
    QZEditField* f = makeField();
    f->setText("ab<widget QZButton>cd");
    QZEditFieldScrollRoot& root = f->getScrollRoot();
    ASSERT_EQ(root.getChildCount(), 1);
    // The plain host prefers no size of its own here; give it one as a laid-out host would have.
    root.getChildAt(0)->setRect({20, 0, 40, 20});
    const jx::RectT<int32_t> r = root.getChildAt(0)->getRect();
    EXPECT_NE(root.hitTest({r.x + r.w / 2, r.y + r.h / 2}, false), 0) << "on the embedded widget";
    EXPECT_EQ(root.hitTest({r.x + r.w + 30, r.y + r.h / 2}, false), 0) << "beside it: the field";
}

TEST_F(EmbeddedWidgets, HundredsOfTags) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "w<widget QZWidget>";
    QZEditField* f = makeField();
    f->setText(text.c_str());
    EXPECT_EQ(f->getScrollRoot().getChildCount(), 300);
    f->setText("");
    EXPECT_EQ(f->getScrollRoot().getChildCount(), 0);
}

} // namespace
} // namespace qz::testing
