// Inflation of ".qzr" text into widgets: class lookup and placement, the keys every widget reads, the
// inflating flag, attached keys read by the container, nested inflation into a named child, refusals of
// bad input (unknown classes, values that do not parse, bare identifier words, runaway nesting, a
// constructor that throws) without losing the rest of the tree.
#include "jx/Hash.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/TooltipManager.h"
#include "qz/core/WidgetConnection.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using qz::QZWidget;
using qz::testing::RecordingContainer;
using qz::testing::ValueProbe;
using IntProbe = ValueProbe<qz::WidgetValueKind::Integer>;
using DoubleProbe = ValueProbe<qz::WidgetValueKind::Continuous>;
using TextProbe = ValueProbe<qz::WidgetValueKind::Text>;

class Inflation : public qz::testing::HostedReflectionFixture {
protected:
    // The host's direct child at the given position in list order, found by walking the sibling
    // links. Gives null when there are too few children, so callers check the result before using
    // it.
    QZWidget* child(int32_t index) const {
        QZWidget* w = host->firstChild();
        for (int32_t i = 0; w && i < index; ++i)
            w = w->nextInList();
        return w;
    }
};

// One snippet per case, inflated into a fresh 400 x 300 host, and the state it must leave.
TEST_F(Inflation, CommonKeysSetTheWidgetsState) {
    // The check receives the host as well as its first child, for the cases whose result shows in
    // the number or order of children.
    struct Case {
        const char* name;
        const char* text;
        std::function<void(QZWidget* host, QZWidget* first)> check;
    };
    const Case cases[] = {
        {"id text", "QZWidget\n\tid main\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->id, jx::hashId("main")); }},
        {"id number", "QZWidget\n\tid 42\n\tgroup-id 7\n",
         [](QZWidget*, QZWidget* w) {
             // A numeric id is stored as the number itself, while the word in the case above is
             // stored as its hash.
             EXPECT_EQ(w->id, 42u);
             EXPECT_EQ(w->groupId, 7u);
         }},
        {"integer value", "TestIntWidget\n\tvalue 12\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(static_cast<IntProbe*>(w)->value, 12); }},
        {"text kind reads value as an integer", "TestTextWidget\n\tvalue: 1.7\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(static_cast<TextProbe*>(w)->value, 1); }},
        {"continuous kind reads value as a double", "TestDoubleWidget\n\tvalue: 1.7\n",
         [](QZWidget*, QZWidget* w) { EXPECT_DOUBLE_EQ(static_cast<DoubleProbe*>(w)->valueDouble, 1.7); }},
        {"data", "QZWidget\n\tdata 1 2 3\n",
         [](QZWidget*, QZWidget* w) {
             // Several numbers on one line become one array value. The fatal check protects the
             // count() call below it.
             ASSERT_NE(w->data.getArray(), nullptr);
             EXPECT_EQ(w->data.getArray()->count(), 3);
         }},
        {"flag keys",
         "QZWidget\n\tfocusable true\n\tno-background true\n\tno-key-focus true\n\tparent-background true\n",
         [](QZWidget*, QZWidget* w) {
             // The four keys land in two separate flag words. KeyClick, which the snippet does not
             // mention, is the control: it must stay off.
             EXPECT_TRUE(w->getFlags() & qz::WidgetFlags::Focusable);
             EXPECT_TRUE(w->getFlags() & qz::WidgetFlags::NoBackground);
             EXPECT_TRUE(w->getFlags2() & qz::WidgetFlags2::NoKeyFocus);
             EXPECT_TRUE(w->getFlags2() & qz::WidgetFlags2::ParentBackground);
             EXPECT_FALSE(w->getFlags() & qz::WidgetFlags::KeyClick);
         }},
        {"inherit-font false", "QZWidget\n\tinherit-font false\n",
         [](QZWidget*, QZWidget* w) { EXPECT_FALSE(w->getInheritFont()); }},
        {"css-class, text, tooltip", "TestTextWidget\n\tcss-class big red\n\ttext Hello\n\ttooltip Tip\n",
         [](QZWidget*, QZWidget* w) {
             // The value runs to the end of the line, so "big red" is one string holding both
             // class names.
             EXPECT_EQ(w->getCssClass(), "big red");
             EXPECT_EQ(static_cast<TextProbe*>(w)->text, "Hello");
             qz::TooltipInfo tip;
             EXPECT_TRUE(w->getTooltip(&tip));
             EXPECT_EQ(tip.text, "Tip");
         }},
        {"opacity clamps", "QZWidget\n\topacity: 1.5\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->opacity, 1.0f); }},
        {"enumeration names", "TestIntWidget\n\ttext-align center\n\taxis y\n\tvisibility gone\n",
         [](QZWidget*, QZWidget* w) {
             // The names become numbers on the way to the setters: center gives 2, y gives 1 and
             // gone gives 2. The probe keeps what the virtual setters receive, so the numbers can
             // be read back directly.
             EXPECT_EQ(static_cast<IntProbe*>(w)->align, 2);
             EXPECT_EQ(static_cast<IntProbe*>(w)->axis, 1);
             EXPECT_EQ(w->getVisibility(), 2u);
         }},
        {"names match case-sensitively", "TestIntWidget\n\ttext-align Center\n\tvisibility Gone\n",
         [](QZWidget*, QZWidget* w) {
             // Center and Gone differ from the known names only in their capital letter and select
             // nothing: both settings end at 0, against 2 and 2 in the case above.
             EXPECT_EQ(static_cast<IntProbe*>(w)->align, 0);
             EXPECT_EQ(w->getVisibility(), 0u);
         }},
        {"gravity words", "QZWidget\n\tgravity left top\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->getGravity(), 5u); }},
        {"gravity with a bogus word", "QZWidget\n\tgravity left bogus\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->getGravity(), 1u); }},
        {"gravity all bogus keeps it", "QZWidget\n\tgravity right\nQZWidget\n\tgravity bogus\n",
         [](QZWidget* h, QZWidget* w) {
             // Gravity words combine as bits: these cases give left 1 and right 2, and "left top"
             // gives 5, so top adds 4. An unknown word adds nothing, which is why "left bogus" is
             // 1. When no word is known, the second widget here keeps the gravity of a newly built
             // one.
             EXPECT_EQ(w->getGravity(), 2u);
             EXPECT_EQ(w->nextInList()->getGravity(), QZWidget().getGravity());
             EXPECT_EQ(h->getChildCount(), 2);
         }},
        {"state disabled", "QZWidget\n\tstate hovered disabled\n",
         [](QZWidget*, QZWidget* w) {
             // The state is masked and compared with the whole Disabled value, so the check also
             // holds if that constant covers more than one bit, and "hovered" does not affect it.
             EXPECT_EQ(w->state & qz::StateBits::Disabled, qz::StateBits::Disabled);
         }},
        {"state enabled changes nothing", "QZWidget\n\tstate enabled\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->state, 0u); }},
        {"lp width", "QZWidget\n\tlp\n\t\twidth 100\n",
         [](QZWidget*, QZWidget* w) {
             ASSERT_NE(w->getLayoutParams(), nullptr);
             const qz::LayoutParams& lp = *w->getLayoutParams();
             // A lone width fixes all three horizontal sizes at 100. The vertical ones stay unset,
             // as the last check shows for the minimum height.
             EXPECT_EQ(lp.minWidth, 100);
             EXPECT_EQ(lp.prefWidth, 100);
             EXPECT_EQ(lp.maxWidth, 100);
             EXPECT_EQ(lp.minHeight, qz::kUnsetSize);
         }},
        {"lp width then max-width", "QZWidget\n\tlp\n\t\tmax-width 200\n\t\twidth 100\n",
         [](QZWidget*, QZWidget* w) {
             ASSERT_NE(w->getLayoutParams(), nullptr);
             EXPECT_EQ(w->getLayoutParams()->prefWidth, 100);
             // The snippet gives max-width before width, yet 200 survives. The more specific key
             // wins even when the general one, which would set the maximum to 100, comes later in
             // the text.
             EXPECT_EQ(w->getLayoutParams()->maxWidth, 200);
         }},
        {"lp text that does not parse", "QZWidget\n\tlp\n\t\tpref-height wide\n",
         [](QZWidget*, QZWidget* w) {
             // A value that does not parse still leaves the widget with layout parameters; just
             // the height inside them stays unset.
             ASSERT_NE(w->getLayoutParams(), nullptr);
             EXPECT_EQ(w->getLayoutParams()->prefHeight, qz::kUnsetSize);
         }},
        {"padding pair", "QZWidget\n\tpadding 4 8\n",
         [](QZWidget*, QZWidget* w) {
             // left, top, right, bottom
             EXPECT_EQ(w->padding[0], 8);
             // In a pair the first number is for top and bottom, the second for left and right: "4
             // 8" puts 4 at indices 1 and 3, and 8 at 0 and 2.
             EXPECT_EQ(w->padding[1], 4);
             EXPECT_EQ(w->padding[2], 8);
             EXPECT_EQ(w->padding[3], 4);
         }},
        {"padding number", "QZWidget\n\tpadding 3\n",
         [](QZWidget*, QZWidget* w) {
             for (int16_t side : w->padding)
                 EXPECT_EQ(side, 3);
         }},
        {"padding node", "QZWidget\n\tpadding\n\t\tleft 2\n",
         [](QZWidget*, QZWidget* w) {
             EXPECT_EQ(w->padding[0], 2);
             EXPECT_EQ(w->padding[1] + w->padding[2] + w->padding[3], 0);
         }},
        {"render transform",
         "QZWidget\n\trender-transform\n\t\ttranslate 5 6\n\t\trotate 30\n\t\tscale: 2.5\n",
         [](QZWidget*, QZWidget* w) {
             const qz::RenderTransform* t = w->getRenderTransform();
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->translate.x, 5.0f);
             EXPECT_EQ(t->translate.y, 6.0f);
             EXPECT_EQ(t->rotation, 30.0f);
             EXPECT_EQ(t->scale, 2.5f);
             // The snippet does not set the relative centre, so it keeps its default of 0.5 while
             // the other fields change.
             EXPECT_EQ(t->relativeCenter.x, 0.5f);
         }},
        {"render transform with a text scale", "QZWidget\n\trender-transform\n\t\tscale big\n",
         [](QZWidget*, QZWidget* w) {
             // The transform is created even though its one key does not parse, and the scale
             // stays at 1, which leaves the size unchanged.
             ASSERT_NE(w->getRenderTransform(), nullptr);
             EXPECT_EQ(w->getRenderTransform()->scale, 1.0f);
         }},
        {"font", "QZWidget\n\tfont\n\t\tsize 20000\n\t\tbold true\n\t\titalic true\n\t\tunderline true\n",
         [](QZWidget*, QZWidget* w) {
             // The size 20000 is over the limit and comes back as 16383.75. At the other end, the
             // next case shows -4 becoming 0.
             EXPECT_EQ(w->explicitFont.sizePixels(), 16383.75f);
             EXPECT_EQ(qz::FontSpec::weight(w->explicitFont.word), 8u);
             // Italic is part of the packed font word, like the weight. Underline is not: it is
             // read from the widget's style word by mask and shift.
             EXPECT_EQ(qz::FontSpec::style(w->explicitFont.word), 3u);
             EXPECT_EQ((w->styleWord & qz::StyleWordBits::DecorationMask) >>
                           qz::StyleWordBits::DecorationShift,
                       qz::StyleWordBits::Underline);
         }},
        {"font with a negative size", "QZWidget\n\tfont\n\t\tsize -4\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->explicitFont.sizePixels(), 0.0f); }},
        {"rect by gravity", "QZWidget\n\trect 10 20 110 70\n",
         [](QZWidget*, QZWidget* w) {
             // The four numbers are left, top, right and bottom edges, while the stored rectangle
             // holds a position and a size: the width is 110 - 10 = 100 and the height 70 - 20 =
             // 50.
             EXPECT_EQ(w->getRect(), (jx::RectT<int32_t>{10, 20, 100, 50}));
         }},
        {"rect with three items is ignored", "QZWidget\n\tgravity left top\n\trect 10 20 110\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->getRect().x, 0); }},
        {"z back", "QZWidget\n\tid first\nQZWidget\n\tid second\n\tz back\n",
         [](QZWidget* h, QZWidget* w) {
             // The widget written second is now the host's first child, so the start of the child
             // list is the back of the stacking order.
             EXPECT_EQ(w->id, jx::hashId("second"));
             EXPECT_EQ(h->getChildCount(), 2);
         }},
        {"z front keeps the order", "QZWidget\n\tid first\nQZWidget\n\tid second\n\tz front\n",
         [](QZWidget*, QZWidget* w) { EXPECT_EQ(w->id, jx::hashId("first")); }},
        {"unknown classes create nothing and the rest still inflates",
         "QZWidgit\n\tid lost\nQZWidget\n\tid kept\n",
         [](QZWidget* h, QZWidget* w) {
             EXPECT_EQ(h->getChildCount(), 1);
             EXPECT_EQ(w->id, jx::hashId("kept"));
         }},
        {"content root", "TestContentHost\n\tQZWidget\n\t\tid inner\n",
         [](QZWidget*, QZWidget* w) {
             auto* contentHost = static_cast<qz::testing::ContentHost*>(w);
             // The host still has its content widget as its single child: the inflated widget was
             // sent on by getContentRoot() and is found one level further down.
             EXPECT_EQ(contentHost->getChildCount(), 1);
             ASSERT_EQ(contentHost->content->getChildCount(), 1);
             EXPECT_EQ(contentHost->content->firstChild()->id, jx::hashId("inner"));
         }},
        {"named child", "TestHeaderHost\n\theader\n\t\tQZWidget\n\t\t\tid title\n",
         [](QZWidget*, QZWidget* w) {
             auto* headerHost = static_cast<qz::testing::HeaderHost*>(w);
             // The "header" node adds no widget of its own. HeaderHost::onInflate passes the
             // node's children to the reader with the existing header widget as their parent, so
             // the count stays at 1.
             EXPECT_EQ(headerHost->getChildCount(), 1);
             ASSERT_EQ(headerHost->header->getChildCount(), 1);
             EXPECT_EQ(headerHost->header->firstChild()->id, jx::hashId("title"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same host object serves all cases and loses only its children here, so a case must
        // not depend on, or leave behind, changes to the host itself.
        host->deleteAllChildren();
        ASSERT_TRUE(inflate(c.text));
        // A case must therefore leave at least one child, even when its subject is a refused node;
        // the unknown class case adds a valid widget for this.
        ASSERT_NE(child(0), nullptr);
        c.check(host.get(), child(0));
    }
}

TEST_F(Inflation, ABareIdentifierWordWarnsAndKeepsTheId) {
    // The expectation has to be in place before the snippet is inflated, so that the warning falls
    // within its lifetime.
    qz::test::ExpectLogWarning expect("`id` in a resource carries no value. A bare word after a colon is a "
                                      "child, not a value: write `id name` or "
                                      "`id: \"name\"`.");
    ASSERT_TRUE(inflate("QZWidget\n\tid: main\n"));
    ASSERT_NE(child(0), nullptr);
    // The word was not taken as a value, so the id is still 0, and inflation as a whole succeeded.
    EXPECT_EQ(child(0)->id, 0u);
}

// The recorder's fields start at the opposite of what is expected (false, true, -1), so the checks
// fail if a hook never runs. The weights are gathered per child: 3 from the first, and -1, the
// fallback passed to getValueInt, from the second, which has no such key.
TEST_F(Inflation, TheInflatingFlagIsSetOnlyWhileChildrenAreCreated) {
    ASSERT_TRUE(inflate("TestRecorder\n\tQZWidget\n\t\tweight 3\n\tQZWidget\n"));
    auto* recorder = static_cast<RecordingContainer*>(child(0));
    ASSERT_NE(recorder, nullptr);
    EXPECT_TRUE(recorder->flagWhileChildren);
    EXPECT_FALSE(recorder->flagWhenFinished);
    EXPECT_EQ(recorder->finishedWithChildren, 2);
    // The container reads its children's attached keys when each reports.
    EXPECT_EQ(recorder->weights, (std::vector<int32_t>{3, -1}));
    EXPECT_FALSE(host->getFlags() & qz::WidgetFlags::EventsSuspended);
}

TEST_F(Inflation, AConnectionWithAValueDoesNotBubbleIntoTheContainerBeingBuilt) {
    ASSERT_TRUE(inflate("TestRecorder\n\tTestIntWidget\n\t\tvalue 7\n\t\tconnection\n\t\t\tname shared\n"));
    auto* recorder = static_cast<RecordingContainer*>(child(0));
    ASSERT_NE(recorder, nullptr);
    QZWidget* probe = recorder->firstChild();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->getConnection().name, jx::hashId("shared"));
    // The value from the snippet must still be there after the widget joined the shared
    // connection.
    EXPECT_EQ(static_cast<IntProbe*>(probe)->value, 7);
    EXPECT_EQ(recorder->changedEvents, 0);

    // Once built, a change does reach the container.
    qz::WidgetEvent changed(qz::EventType::Changed);
    // This guards the zero above: the same probe now sends a Changed event by hand, and the count
    // of 1 proves that such events do travel from it to the container.
    qz::dispatchEvent(probe, changed);
    EXPECT_EQ(recorder->changedEvents, 1);
}

TEST_F(Inflation, AutofocusFocusesTheWidgetAfterItsChildrenExist) {
    QZWidget* root = mainRoot();
    ASSERT_NE(root, nullptr);
    // The snippet goes straight to the reader with the main root as parent, not into the fixture's
    // host.
    ASSERT_TRUE(
        qz::widgetsReader()->inflateData(root, "QZWidget\n\tfocusable true\n\tautofocus 1\n\tQZWidget\n"));
    QZWidget* focused = QZWidget::getFocusedWidget();
    ASSERT_NE(focused, nullptr);
    // A viewport's root hands its children to its content panel.
    EXPECT_EQ(focused->getParent(), root->getContentRoot(focused));
    // Tells the two nested widgets apart: the outer one, which carries the autofocus key, has one
    // child, and the inner one has none.
    EXPECT_EQ(focused->getChildCount(), 1);
}

TEST_F(Inflation, RunawayNestingStopsAtTheDepthLimitWithOneError) {
    std::string text;
    // Level n is indented by n tabs, which makes each node the only child of the one before: a
    // single chain 300 deep, well past the 256 named in the message.
    for (int level = 0; level < 300; ++level)
        text += std::string(static_cast<size_t>(level), '\t') + "QZWidget\n";
    qz::test::ExpectLogWarning expect("nested deeper than 256");
    // Inflation still reports success: the chain is cut at the limit, and what was built above it
    // stays.
    ASSERT_TRUE(inflate(text));
    EXPECT_EQ(expect.matched(), 1);
    int32_t depth = 0;
    // With one child per level, following the first children measures the depth. The host is not
    // counted, so the limit applies to the inflated widgets alone.
    for (QZWidget* w = child(0); w; w = w->firstChild())
        ++depth;
    EXPECT_EQ(depth, qz::WidgetsReader::kMaxDepth);
}

TEST_F(Inflation, AFailingCreatorDropsItsNodeOnly) {
    qz::test::ExpectLogWarning expect("could not be built");
    ASSERT_TRUE(inflate("TestThrowing\n\tQZWidget\nQZWidget\n\tid after\n"));
    // One child means that the widget nested in the failing node was dropped with it, not moved up
    // to the host, and that the exception did not stop the next sibling.
    ASSERT_EQ(host->getChildCount(), 1);
    EXPECT_EQ(child(0)->id, jx::hashId("after"));
}

// Records the order in which widgets are reported. The widget pointers are not owned, while the
// node names are copied into strings and do not depend on the node tree.
class CountingListener : public qz::WidgetsReaderListener {
public:
    void onWidgetCreated(QZWidget* widget, int32_t, qz::QZNode* node) override {
        created.push_back(widget);
        names.emplace_back(node->name());
    }
    std::vector<QZWidget*> created;
    std::vector<std::string> names;
};

TEST_F(Inflation, InflateChildrenTellsTheListenerAboutEveryWidgetAfterItsChildren) {
    qz::QZNode root;
    ASSERT_TRUE(root.readData("QZWidget\n\tTestIntWidget\nbogus\nQZGridWidget\n"));
    CountingListener listener;
    // The reader takes the address of a listener pointer, not the listener itself, so the pointer
    // needs a variable that lives through the call.
    qz::WidgetsReaderListener* slot = &listener;
    QZWidget* first = qz::widgetsReader()->inflateChildren(host.get(), &root, &slot);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, child(0));
    // Two, because TestIntWidget is nested inside the first QZWidget and "bogus" names no class.
    // That node is missing from the listener's names as well.
    EXPECT_EQ(host->getChildCount(), 2);
    // The host itself first, then children before their parents.
    EXPECT_EQ(listener.names, (std::vector<std::string>{"", "TestIntWidget", "QZWidget", "QZGridWidget"}));
    EXPECT_EQ(listener.created.front(), host.get());
}

} // namespace
