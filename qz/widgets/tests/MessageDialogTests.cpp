// The message dialog: its content text, the buttons of every set with their default and their translated
// texts, keyboard navigation, Enter from the text input and from a key-clicking button, the "copy" and
// "close" shortcuts, the one callback call of every way it ends (a callback deleting the dialog included),
// the death of the owner or an ancestor of it, placement, the backdrop, and the platform box's button
// mapping with its failure.
#include "qz/base/Language.h"
#include "qz/base/QZNode.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/MessageDialog.h"
#include "qz/widgets/QZBackdrop.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZEditField.h"

#include "jx/Hash.h"

#include <functional>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Shows message dialogs from a request and checks them from outside: the widgets they build, the
// focus, the callback and what happens to the owner. A request is filled in and shown with an
// owner; the dialog then appears as a child of the main root, where the fixture's helpers find it
// and its buttons. Tests end it by click, key, shortcut or the death of a widget, run the clock
// forward until it has left, and count the recorded calls. Requests marked native go to a
// simulated platform instead, whose answer the test supplies by hand.
jx::ImmutableString text(const char* t) {
    return jx::ImmutableString(t);
}

// At file scope because the hook that writes it is a lambda without captures. It is reset in
// set-up, so a test does not see the text of an earlier one.
jx::ImmutableString gClipboard;

bool hasClass(const QZWidget* w, QZID cls) {
    return w->styleKey.hasClass(cls);
}

class MessageDialogTest : public ToolkitFixture {
protected:
    void SetUp() override {
        // The class registration has to be in place before the base sets the toolkit up, because
        // the dialog's content is a text description that names widget classes.
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
        Viewport* main = ui->viewports.getMainViewport();
        // Physical and logical size are equal, so no scaling enters the numbers, and the centre
        // used by the placement test is 400, 300.
        main->width = main->logicalWidth = 800;
        main->height = main->logicalHeight = 600;
        mainRoot()->setRect({0, 0, 800, 600});
        // Owned by the main root once inserted. A test that deletes it sets the pointer to null.
        owner = new QZWidget;
        mainRoot()->insertChildRelative(owner, ChildRelation::Before, nullptr, 0);
        owner->setRect({10, 10, 100, 50});
        toolkit->platform.setClipboardText = [](const jx::ImmutableString& t) { gClipboard = t; };
        // A marker that differs from the empty text, so that copying nothing can be told from not
        // copying.
        gClipboard = text("untouched");
    }
    void TearDown() override {
        // Undone in the reverse order of set-up: the clipboard hook goes while the toolkit still
        // exists, the class registration after the base has finished with it.
        toolkit->platform.setClipboardText = nullptr;
        ToolkitFixture::TearDown();
        toolkitContext()->registerWidgetClasses = nullptr;
    }

    // A request whose callback records "id-name" (or "0") and whether a dialog came with it.
    MessageDialog request(MessageDialog::ButtonSet set) {
        MessageDialog r(set, 0);
        r.title = text("Title");
        r.message = text("Message");
        // Captures the fixture, so the request may not be answered after the test has ended.
        r.callback = [this](QZID id, QZMessageDialog* dialog) {
            calls.push_back(nameOf(id) + (dialog ? "" : " (no dialog)"));
            // Reads the input from inside the callback, which shows that the dialog's content is
            // still there at that moment. A platform box passes no dialog, and typed then keeps
            // its value.
            if (dialog) typed = std::string(dialog->getText().view());
        };
        return r;
    }
    // Turns ids into readable words so that a failed comparison says which button came. An id
    // outside the table shows as "?" and its number instead of passing for a known one.
    static std::string nameOf(QZID id) {
        const std::pair<QZID, const char*> names[] = {{MessageDialog::kOk, "ok"},
                                                      {MessageDialog::kCancel, "cancel"},
                                                      {MessageDialog::kYes, "yes"},
                                                      {MessageDialog::kNo, "no"},
                                                      {MessageDialog::kSave, "save"},
                                                      {MessageDialog::kNoSave, "nosave"},
                                                      {QZID(0), "0"},
                                                      {QZID(77), "custom77"},
                                                      {QZID(78), "custom78"}};
        for (const auto& [value, name] : names)
            if (value == id) return name;
        return "?" + std::to_string(id);
    }
    // The one dialog of the main root.
    QZMessageDialog* dialog() {
        // An answered dialog stays in the list while it fades, so dying ones are skipped; null
        // therefore means that no live dialog is left.
        for (QZWidget* w = mainRoot()->firstChild(); w; w = w->nextInList())
            if (auto* d = typedCast<QZMessageDialog>(w); d && !d->isDying()) return d;
        return nullptr;
    }
    static std::vector<QZButton*> buttonsOf(QZMessageDialog* d) {
        std::vector<QZButton*> out;
        // Found by the id given in the dialog's layout text. The result follows the order on
        // screen, so index 0 is the first button; without the layout the list is empty.
        QZWidget* layout = d->findByID(jx::hashId("button_layout"), nullptr);
        for (QZWidget* w = layout ? layout->firstChild() : nullptr; w; w = w->nextInList())
            if (auto* b = typedCast<QZButton>(w)) out.push_back(b);
        return out;
    }
    // Lets the close and fade animations run to their end.
    void finish() {
        // Ten steps of 0.25 s give 2.5 s in all. Several steps are needed because the later stages
        // of closing begin in a later frame than the first.
        for (int i = 0; i < 10; ++i) {
            backend.now += 0.25;
            settle();
        }
    }
    void key(uint32_t code, bool down) {
        // Enters at the root as a key from the window would, so the focused widget decides where
        // it goes.
        mainRoot()->invokeKey(mainRoot(), int32_t(code), 0, 0, down, 0, 0, 0);
    }
    static void shortcut(QZWidget* w, const char* name) {
        // Sends the finished shortcut by its name, which keeps the tests free of the key
        // combination bound to it.
        WidgetEvent e(EventType::Shortcut);
        e.id = jx::hashId(name);
        dispatchEvent(w, e);
    }
    static void click(QZWidget* w) {
        // A Click without pointer events before it, so hit testing and button positions play no
        // part.
        WidgetEvent e(EventType::Click);
        dispatchEvent(w, e);
    }

    QZWidget* owner = nullptr;
    // One entry for each callback call, so its length shows a missing as well as a repeated call.
    std::vector<std::string> calls;
    std::string typed;
};

TEST(MessageDialogContent, TextIsTheLayoutDescription) {
    const std::string_view t = QZMessageDialog::contentText();
    // The exact length catches a stray edit that the searches below would miss.
    EXPECT_EQ(t.size(), 1292u);
    EXPECT_EQ(t.substr(0, 13), "\nQZBoxLayout\n");
    EXPECT_TRUE(t.ends_with("\n\t\t\t\tpref-width 97\n\n\n"));
    // The quoted message keeps the node format's two-character line break.
    EXPECT_NE(t.find("\t\t\t\t\ttext: \"Do you wan to\\nSave?\"\n"), std::string_view::npos);
    // Ids that the layout text must contain; several of them are looked up by the tests further
    // down, and a lookup by a renamed id would come back empty.
    for (const char* id : {"main_layout", "content_layout", "editfield_title_text", "editfield_message_text",
                           "editfield_text_input", "button_layout", "text_layout"})
        EXPECT_NE(t.find(id), std::string_view::npos) << id;
    EXPECT_EQ(t.find("    "), std::string_view::npos) << "indentation is by tabs";
}

TEST_F(MessageDialogTest, ButtonSetsInOrderWithTheirDefault) {
    struct Case {
        MessageDialog::ButtonSet set;
        // Zero asks for no particular default, and the first button takes the part.
        QZID requestedDefault;
        std::vector<std::string> texts;
        std::vector<std::string> ids;
        std::string defaultId;
    };
    const Case cases[] = {
        {MessageDialog::Ok, 0, {"OK"}, {"ok"}, "ok"},
        {MessageDialog::OkCancel, 0, {"OK", "Cancel"}, {"ok", "cancel"}, "ok"},
        {MessageDialog::YesNo, 0, {"Yes", "No"}, {"yes", "no"}, "yes"},
        {MessageDialog::SaveDontSaveCancel,
         0,
         {"Save", "Don't Save", "Cancel"},
         {"save", "nosave", "cancel"},
         "save"},
        {MessageDialog::SaveDontSaveCancel,
         MessageDialog::kCancel,
         {"Save", "Don't Save", "Cancel"},
         {"save", "nosave", "cancel"},
         "cancel"},
        // A default naming no button of the set falls back to the first.
        {MessageDialog::YesNo, MessageDialog::kOk, {"Yes", "No"}, {"yes", "no"}, "yes"},
        {MessageDialog::Custom, 78, {"Alpha", "Beta"}, {"custom77", "custom78"}, "custom78"},
        {MessageDialog::Custom, 99, {"Alpha", "Beta"}, {"custom77", "custom78"}, "custom77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.set));
        MessageDialog r = request(c.set);
        r.defaultButton = c.requestedDefault;
        // Filled for the built-in sets too, where Alpha and Beta must not show up among the
        // buttons.
        r.customButtons = {{77, text("Alpha")}, {78, text("Beta")}};
        r.show(owner);
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        std::vector<std::string> texts, ids;
        // Texts and ids are collected side by side, so a button with the right text and the wrong
        // id fails as well.
        for (QZButton* b : buttonsOf(d)) {
            texts.push_back(std::string(b->getText().view()));
            ids.push_back(nameOf(b->id));
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(nameOf(d->getDefaultButton()), c.defaultId);
        // The default is checked in three places that have to agree: the dialog's own record, the
        // keyboard focus and the style class.
        QZWidget* focused = QZWidget::getFocusedWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(nameOf(focused->id), c.defaultId) << "the default button has the focus";
        // Counted over all buttons, since the class on a second one would show two defaults.
        int defaults = 0;
        for (QZButton* b : buttonsOf(d))
            defaults += hasClass(b, jx::hashId("dialog-btn-default")) ? 1 : 0;
        EXPECT_EQ(defaults, 1);
        // Deleted directly and not closed, which leaves the request unanswered and clears the root
        // for the next case.
        delete d;
        EXPECT_TRUE(calls.empty()) << "a dialog destroyed without dying does not call back";
    }
}

TEST_F(MessageDialogTest, TextsIconAndInputFollowTheRequest) {
    MessageDialog r = request(MessageDialog::OkCancel);
    // An empty text makes its field gone, so it takes no room in the layout.
    r.title = jx::ImmutableString();
    r.icon = jx::hashId("warning");
    r.textInput = 1;
    r.inputPlaceholder = text("Layout Name");
    r.inputText = text("Window Set 3");
    r.show(owner);
    QZMessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->findByID(jx::hashId("editfield_title_text"), nullptr)->isGone());
    QZWidget* message = d->findByID(jx::hashId("editfield_message_text"), nullptr);
    EXPECT_FALSE(message->isGone());
    EXPECT_EQ(message->getText(), text("Message"));
    QZWidget* icon = d->findByID(jx::hashId("icon"), nullptr);
    EXPECT_FALSE(icon->isGone());
    // The requested icon id arrives as a style class on the icon widget, and the style then
    // supplies the picture.
    EXPECT_TRUE(hasClass(icon, jx::hashId("warning")));
    QZEditField* input = d->getTextInput();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getPlaceholder(), text("Layout Name"));
    EXPECT_EQ(d->getText(), text("Window Set 3"));
    // With the suggested text selected on focus, typing replaces it at once.
    EXPECT_TRUE(input->getFocusSelectAll());
    // The input takes the focus that the default button has in a dialog without one.
    EXPECT_EQ(QZWidget::getFocusedWidget(), input);
    // The logical parent differs from the real one: the dialog sits in the root, while its events
    // travel to the owner.
    EXPECT_EQ(d->getLogicalParent(), owner) << "events bubble to the owner";
    delete d;

    MessageDialog plain = request(MessageDialog::Ok);
    plain.message = jx::ImmutableString();
    plain.show(owner);
    d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->findByID(jx::hashId("editfield_message_text"), nullptr)->isGone());
    EXPECT_TRUE(d->findByID(jx::hashId("icon"), nullptr)->isGone());
    EXPECT_TRUE(d->findByID(jx::hashId("editfield_text_input"), nullptr)->isGone());
    // The hidden field is still in the tree, but the dialog reports no input, and its text is
    // empty instead of being left over from the field.
    EXPECT_EQ(d->getTextInput(), nullptr);
    EXPECT_EQ(d->getText(), jx::ImmutableString());
    delete d;
}

TEST_F(MessageDialogTest, EnterInTheInputClicksTheDefaultAndTheCallbackReadsTheText) {
    MessageDialog r = request(MessageDialog::OkCancel);
    r.textInput = 1;
    r.show(owner);
    QZMessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    d->getTextInput()->setText(text("My Layout"));
    // The key below goes to the focused widget, so without this the test could press Enter on the
    // button and prove nothing about the input.
    ASSERT_EQ(QZWidget::getFocusedWidget(), d->getTextInput());
    key(KeyCode::Enter, true);
    key(KeyCode::Enter, false);
    // Checked before the closing animation runs: the answer comes with the key, not with the end
    // of the fade.
    EXPECT_EQ(calls, std::vector<std::string>{"ok"});
    EXPECT_EQ(typed, "My Layout");
    finish();
    EXPECT_EQ(dialog(), nullptr) << "the answered dialog closes";
    // Closing must not report a second time, for instance with 0, after the button has answered.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MessageDialogTest, EnterOnAnotherKeyClickingButtonClicksThatButtonOnly) {
    MessageDialog r = request(MessageDialog::SaveDontSaveCancel);
    r.show(owner);
    QZMessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    // Index 1 is Don't Save, while the default of this set is Save, so a click on the wrong one
    // shows in the id.
    QZButton* dontSave = buttonsOf(d)[1];
    ASSERT_TRUE(QZWidget::setFocus(dontSave, FocusReason::None, false));
    // The focused button clicks on release. If the dialog took the press for its default, Save
    // would answer first.
    key(KeyCode::Enter, true);
    EXPECT_TRUE(calls.empty()) << "the key down does not click the default";
    // The release completes the click of the focused button, and the single entry shows that the
    // default did not answer as well.
    key(KeyCode::Enter, false);
    EXPECT_EQ(calls, std::vector<std::string>{"nosave"});
}

TEST_F(MessageDialogTest, KeyboardNavigationKeepsUnhandledKeysFromTheOwner) {
    // With navigation on, the dialog moves the focus itself and the key goes no further; with it off,
    // the unhandled key bubbles on to the owner.
    struct KeyListener : QZWidget {
        int keyDowns = 0;
        bool onEvent(const WidgetEvent& e) override {
            if (e.type == EventType::KeyDown) ++keyDowns;
            // Answers false, so counting the key does not change its way.
            return false;
        }
    };
    struct Case {
        bool keyboardNavigation;
        bool ownerHearsTheKey;
    };
    const Case cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboardNavigation);
        auto* listener = new KeyListener;
        mainRoot()->insertChildRelative(listener, ChildRelation::Before, nullptr, 0);
        MessageDialog r = request(MessageDialog::YesNo);
        r.keyboardNavigation = c.keyboardNavigation ? 1 : 0;
        // The listener is the owner here, which puts it on the path of events leaving the dialog.
        r.show(listener);
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_NE(QZWidget::getFocusedWidget(), nullptr);
        // The focus starts on the default, so a Tab that is handled has to land on the second
        // button.
        ASSERT_EQ(nameOf(QZWidget::getFocusedWidget()->id), "yes");
        key(KeyCode::Tab, true);
        key(KeyCode::Tab, false);
        // Tested as more than zero, since what matters is whether the key arrived and not how
        // often.
        EXPECT_EQ(listener->keyDowns > 0, c.ownerHearsTheKey);
        if (c.keyboardNavigation) {
            ASSERT_NE(QZWidget::getFocusedWidget(), nullptr);
            EXPECT_EQ(nameOf(QZWidget::getFocusedWidget()->id), "no");
        }
        // Moving the focus is no answer.
        EXPECT_TRUE(calls.empty());
        // The dialog goes before its owner, because an owner that dies first would close the
        // dialog and call back with 0.
        delete d;
        delete listener;
    }
}

TEST_F(MessageDialogTest, ButtonTextsComeFromTheLanguageTableBeforeTheirDefaults) {
    QZNode entries;
    // Just one of the two texts gets a translation, so the same dialog shows the table's text for
    // one button and the built-in default for the other.
    ASSERT_TRUE(entries.readData("MessageDialog.yes Ja\n"));
    translations().addEntries(entries);
    request(MessageDialog::YesNo).show(owner);
    // The table is shared by the tests and emptied at once. The texts are read afterwards and
    // still say "Ja", so they are fetched when the dialog is shown.
    translations().clear();
    QZMessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> texts;
    for (QZButton* b : buttonsOf(d))
        texts.push_back(std::string(b->getText().view()));
    EXPECT_EQ(texts, (std::vector<std::string>{"Ja", "No"}));
}

TEST_F(MessageDialogTest, CopyPutsTheVisibleTitleAndMessageOnTheClipboard) {
    struct Case {
        const char* title;
        const char* message;
        const char* copied;
    };
    // The line break joins title and message when both are there; with one of them empty no blank
    // line is left. With both empty the copy still happens and puts an empty text in place of the
    // marker.
    const Case cases[] = {
        {"Delete Window Layout", "Are you sure?", "Delete Window Layout\nAre you sure?"},
        {"", "Only the message", "Only the message"},
        {"Only the title", "", "Only the title"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        MessageDialog r = request(MessageDialog::Ok);
        r.title = text(c.title);
        r.message = text(c.message);
        r.show(owner);
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        // Set again for each case, since the previous one left its own text behind.
        gClipboard = text("untouched");
        shortcut(d, "copy");
        EXPECT_EQ(std::string(gClipboard.view()), c.copied);
        // Copying leaves the dialog open and unanswered.
        EXPECT_TRUE(calls.empty());
        delete d;
    }
}

TEST_F(MessageDialogTest, EveryWayOfEndingCallsBackExactlyOnce) {
    struct Case {
        const char* name;
        // How the case ends the dialog. It gets the live dialog and may leave it dying on return.
        std::function<void(QZMessageDialog*)> end;
        std::vector<std::string> calls;
        // A button's Click bubbles on to the owner, while the other ways of ending answer the
        // callback alone.
        bool ownerHearsClick;
    };
    std::vector<std::string> ownerClicks;
    struct ClickListener : QZWidget {
        std::vector<std::string>* seen = nullptr;
        bool onEvent(const WidgetEvent& e) override {
            // Returning false keeps the owner from consuming the Click; it just notes the id.
            if (e.type == EventType::Click) seen->push_back(MessageDialogTest::nameOf(e.id));
            return false;
        }
    };
    auto* listener = new ClickListener;
    listener->seen = &ownerClicks;
    mainRoot()->insertChildRelative(listener, ChildRelation::Before, nullptr, 0);
    // The fixture's own owner is put aside while the listener stands in for it and is restored at
    // the end.
    QZWidget* saved = owner;
    owner = listener;
    const Case cases[] = {
        {"second button", [this](QZMessageDialog* d) { click(buttonsOf(d)[1]); }, {"cancel"}, true},
        {"first button", [this](QZMessageDialog* d) { click(buttonsOf(d)[0]); }, {"ok"}, true},
        {"close shortcut", [](QZMessageDialog* d) { shortcut(d, "close"); }, {"0"}, false},
        {"close button", [](QZMessageDialog* d) { click(&d->getCloseButton()); }, {"0"}, false},
        {"die", [](QZMessageDialog* d) { QZWidget::die(d); }, {"0"}, false},
        {"owner dies", [](QZMessageDialog* d) { QZWidget::die(d->getOwner()); }, {"0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        ownerClicks.clear();
        // A case that ended its owner leaves null here, so a new listener is made and such a case
        // can stand at any place in the table.
        if (!owner) {
            auto* again = new ClickListener;
            again->seen = &ownerClicks;
            mainRoot()->insertChildRelative(again, ChildRelation::Before, nullptr, 0);
            owner = again;
        }
        request(MessageDialog::OkCancel).show(owner);
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        // Watches the owner through the case, since one of them ends it and the plain pointer
        // would not show that.
        WidgetSafePtrT<QZWidget> ownerAlive(owner);
        c.end(d);
        // Runs to the end before counting, so a late second call from the closing would be caught.
        finish();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(ownerClicks.size(), c.ownerHearsClick ? 1u : 0u);
        if (c.ownerHearsClick && !ownerClicks.empty()) {
            // The Click that reaches the owner carries the same button id as the callback.
            EXPECT_EQ(ownerClicks[0], c.calls[0]);
        }
        if (!ownerAlive) owner = nullptr;
    }
    owner = saved;
}

TEST_F(MessageDialogTest, OwnerDeletedClosesTheDialogWithZero) {
    request(MessageDialog::YesNo).show(owner);
    ASSERT_NE(dialog(), nullptr);
    // Deleted outright, without the dying phase of the case above, so the dialog has to learn of
    // it from the destruction itself.
    delete owner;
    owner = nullptr;
    finish();
    EXPECT_EQ(calls, std::vector<std::string>{"0"});
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(MessageDialogTest, AnOwnersAncestorStartingToDieClosesTheDialogWithZero) {
    // The ancestor takes its own deletion over, so the owner stays alive while it dies.
    struct Lingering : QZWidget {
        // Answering true tells the toolkit that the widget takes care of its own end, so it stays
        // allocated until the test deletes it.
        bool animateHide() override { return true; }
    };
    auto* ancestor = new Lingering;
    mainRoot()->insertChildRelative(ancestor, ChildRelation::Before, nullptr, 0);
    auto* inner = new QZWidget;
    ancestor->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    // The owner is one level below the widget that dies, so watching the owner alone would not
    // close the dialog.
    request(MessageDialog::OkCancel).show(inner);
    ASSERT_NE(dialog(), nullptr);
    QZWidget::die(ancestor);
    finish();
    // A single entry even though the ancestor is still there: the start of its dying is what
    // counts.
    EXPECT_EQ(calls, std::vector<std::string>{"0"});
    EXPECT_EQ(dialog(), nullptr);
    // Freed by the test, as the widget put off its own deletion; the inner widget goes with it.
    delete ancestor;
}

TEST_F(MessageDialogTest, CallbackThatDeletesTheDialogLeavesItAlone) {
    // Under ASan a touch of the deleted dialog after the callback fails this test.
    for (const bool viaDie : {false, true}) {
        SCOPED_TRACE(viaDie ? "die" : "delete");
        int count = 0;
        // Built without the fixture's helper, because this callback has to destroy the dialog and
        // not record it.
        MessageDialog r(MessageDialog::OkCancel, 0);
        r.callback = [&count, viaDie](QZID, QZMessageDialog* d) {
            // Counted before the dialog goes. The closures hold the count by reference, and it
            // lives until the end of this pass.
            ++count;
            if (viaDie)
                QZWidget::die(d);
            else
                delete d;
        };
        r.show(owner);
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        // The button's click is still being handled when the callback destroys the dialog, so the
        // code after the callback must not use the dialog or that button.
        click(buttonsOf(d)[0]);
        // Gives work put off to later frames the chance to run, where a second call or a use of
        // the deleted dialog would appear.
        finish();
        EXPECT_EQ(count, 1);
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(MessageDialogTest, NothingWithoutALiveOwner) {
    // A widget that takes its own deletion over stays allocated while it dies.
    struct Lingering : QZWidget {
        bool animateHide() override { return true; }
    };
    MessageDialog r = request(MessageDialog::Ok);
    // Without an owner the request does nothing and makes no call, so a caller cannot count on the
    // callback then.
    r.show(nullptr);
    EXPECT_EQ(dialog(), nullptr);
    auto* dying = new Lingering;
    mainRoot()->insertChildRelative(dying, ChildRelation::Before, nullptr, 0);
    QZWidget::die(dying);
    // Confirms that the widget is dying yet still allocated; otherwise the next request would be
    // made with a deleted owner.
    ASSERT_TRUE(dying->isDying());
    r.show(dying);
    EXPECT_EQ(dialog(), nullptr);
    // The owner is checked before the platform is asked, so the native way does nothing either.
    r.native = 1;
    r.show(nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(backend.messageBoxRequests, 0);
    delete dying;
}

TEST_F(MessageDialogTest, PlacedCentredInTheRootWithItsBackdropBehind) {
    MessageDialog r = request(MessageDialog::OkCancel);
    // Modal is what brings the backdrop, a separate widget beside the dialog in the root and not
    // inside it.
    r.modal = 1;
    r.show(owner, jx::hashId("my_dialog"));
    QZMessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, jx::hashId("my_dialog"));
    EXPECT_EQ(d->getParent(), mainRoot());
    const jx::RectT<int32_t> r0 = d->getRect();
    EXPECT_GT(r0.w, 0);
    EXPECT_GT(r0.h, 0);
    // Halving an odd width loses a pixel, as does halving the space around it, hence the tolerance
    // of 2.
    EXPECT_NEAR(r0.x + r0.w / 2, 400, 2);
    EXPECT_NEAR(r0.y + r0.h / 2, 300, 2);
    QZWidget* cover = d->getBackdrop();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(typedCast<QZBackdrop>(cover));
    EXPECT_EQ(cover->getParent(), mainRoot());
    // Later children lie in front, so directly before the dialog in the list means that the
    // backdrop covers everything except the dialog.
    EXPECT_EQ(cover->nextInList(), d) << "the backdrop lies just behind the dialog";
    // A weak guard, because the backdrop is deleted together with the dialog and its pointer may
    // not be read after that.
    WidgetSafePtrT<QZWidget> coverAlive(cover);
    click(buttonsOf(d)[1]);
    finish();
    EXPECT_FALSE(coverAlive) << "the backdrop goes with the dialog";
    EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
}

// Notes the pointer events that reach it.
class PointerNotingParent : public QZWidget {
public:
    bool onEvent(const WidgetEvent& e) override {
        // Notes the type of whatever arrives, in order, and answers that it is handled, so the
        // event goes no further.
        types.push_back(e.type);
        return true;
    }
    std::vector<uint32_t> types;
};

TEST_F(MessageDialogTest, PointerEventsGoToTheParentFromAWindowOfItsOwnWhileTheCaptureIsInside) {
    auto* parent = new PointerNotingParent;
    mainRoot()->insertChildRelative(parent, ChildRelation::Before, nullptr, 0);
    parent->setRect({0, 0, 800, 600});
    // Created directly and not through a request, so that it can sit in a parent which takes notes
    // instead of in the root.
    auto* d = new QZMessageDialog(owner, jx::hashId("pointer_dialog"));
    parent->insertChildRelative(d, ChildRelation::Before, nullptr, 0);
    d->setRect({100, 100, 200, 100});
    auto* inside = new QZWidget;
    d->insertChildRelative(inside, ChildRelation::Before, nullptr, 0);
    auto* outside = new QZWidget;
    mainRoot()->insertChildRelative(outside, ChildRelation::Before, nullptr, 0);
    struct Case {
        const char* what;
        bool ownWindow; // window setting 0x800
        QZWidget* captured;
        bool forwarded;
    };
    // Just the first row meets both conditions; the others drop one at a time, so a check that
    // forgot either of them would fail.
    const Case cases[] = {
        {"a window of its own with the capture inside", true, inside, true},
        {"no window of its own", false, inside, false},
        {"the capture elsewhere", true, outside, false},
        {"no capture", true, nullptr, false},
    };
    const uint32_t pointer[] = {EventType::MouseDown, EventType::MouseMove, EventType::MouseUp,
                                EventType::TouchMove};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->setWindowSetting(WindowSettings::NoAnimation, c.ownWindow);
        QZWidget::setCapturedWidget(c.captured, 1, false);
        // Settling may itself produce events, so the notes are cleared afterwards and hold just
        // the four sent below.
        settle();
        parent->types.clear();
        for (uint32_t type : pointer) {
            WidgetEvent e(type);
            // The target is the inner widget, as if the event had bubbled up from there to the
            // dialog.
            e.target = inside;
            // Handed straight to the dialog without dispatching, so the parent hears of it through
            // the dialog's forwarding and not through ordinary bubbling.
            d->onEvent(e);
        }
        // All four have to arrive in the order sent, or none at all.
        EXPECT_EQ(parent->types, c.forwarded ? std::vector<uint32_t>(std::begin(pointer), std::end(pointer))
                                             : std::vector<uint32_t>{});
        // Released after each case, since a capture left in place would decide the next one.
        QZWidget::setCapturedWidget(nullptr, 0, false);
    }
    QZWidget::die(d);
    settle();
}

TEST_F(MessageDialogTest, GrowsAboutItsCentreWhileItsFirstLayoutsFindItTooSmall) {
    request(MessageDialog::Ok).show(owner);
    QZMessageDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    const jx::RectT<int32_t> placed = d->getRect();
    // Ensures that the smaller rect below keeps a positive width and height.
    ASSERT_GT(placed.w, 40);
    ASSERT_GT(placed.h, 20);
    // Moving the corner by half of what the size loses keeps the centre: x + 20 with w - 40, y +
    // 10 with h - 20. No frame has run since the dialog was shown, so its first layouts meet this
    // smaller size.
    d->setRect({placed.x + 20, placed.y + 10, placed.w - 40, placed.h - 20});
    finish();
    const jx::RectT<int32_t> grown = d->getRect();
    EXPECT_EQ(grown.w, placed.w);
    EXPECT_EQ(grown.h, placed.h);
    // Growing from a fixed corner would move the centre by 20 and 10 pixels, far beyond the
    // tolerance of 1.
    EXPECT_NEAR(grown.x + grown.w / 2, placed.x + placed.w / 2, 1);
    EXPECT_NEAR(grown.y + grown.h / 2, placed.y + placed.h / 2, 1);
}

TEST(MessageDialogNative, ButtonIdsMapToPlatformAnswersAndBack) {
    struct Case {
        QZID id;
        MessageBoxButton answer;
    };
    // The last two rows have no platform button: an id that is no standard one, and 0.
    const Case cases[] = {
        {MessageDialog::kOk, MessageBoxButton::Ok},
        {MessageDialog::kCancel, MessageBoxButton::Cancel},
        {MessageDialog::kYes, MessageBoxButton::Yes},
        {MessageDialog::kNo, MessageBoxButton::No},
        {MessageDialog::kSave, MessageBoxButton::Save},
        {MessageDialog::kNoSave, MessageBoxButton::NoSave},
        {jx::hashId("MessageDialog.other"), MessageBoxButton::None},
        {0, MessageBoxButton::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageDialog::nativeButtonOf(c.id), c.answer) << c.id;
        // The way back is checked for real answers alone. Several ids map to None, so None cannot
        // lead back to one of them and gives 0.
        if (c.answer != MessageBoxButton::None) {
            EXPECT_EQ(MessageDialog::buttonIdOf(c.answer), c.id);
        }
    }
    EXPECT_EQ(MessageDialog::buttonIdOf(MessageBoxButton::None), 0u);
    // The platform's answers end at 6, so 7 stands for a value outside the enumeration, which
    // gives 0 as None does.
    EXPECT_EQ(MessageDialog::buttonIdOf(static_cast<MessageBoxButton>(7)), 0u);
    // The platform lists Save, Don't Save and Cancel as its set 4.
    const std::pair<MessageDialog::ButtonSet, int32_t> sets[] = {{MessageDialog::Ok, 0},
                                                                 {MessageDialog::OkCancel, 1},
                                                                 {MessageDialog::YesNo, 2},
                                                                 {MessageDialog::SaveDontSaveCancel, 4},
                                                                 {MessageDialog::Custom, -1}};
    // Sets are translated one by one because the numbers do not simply carry over; -1 says that
    // the platform has no such set.
    for (const auto& [set, native] : sets)
        EXPECT_EQ(MessageDialog::nativeButtonSetOf(set), native) << int(set);
}

TEST_F(MessageDialogTest, NativeRequestGoesToThePlatformAndItsAnswerComesBack) {
    struct Case {
        int32_t answer;
        std::vector<std::string> calls;
    };
    // Answers 1 to 6 are the buttons. 0 brings no call at all, while the unknown 9 does call back,
    // with id 0.
    const Case cases[] = {
        {1, {"ok (no dialog)"}},
        {2, {"cancel (no dialog)"}},
        {3, {"yes (no dialog)"}},
        {4, {"no (no dialog)"}},
        {5, {"save (no dialog)"}},
        {6, {"nosave (no dialog)"}},
        {0, {}},
        {9, {"0 (no dialog)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        calls.clear();
        MessageDialog r = request(MessageDialog::SaveDontSaveCancel);
        r.native = 1;
        r.nativeKind = 2;
        r.defaultButton = MessageDialog::kNoSave;
        // The backend's count runs on through the cases, so the check compares with the value from
        // before the request.
        const int before = backend.messageBoxRequests;
        r.show(owner);
        EXPECT_EQ(dialog(), nullptr) << "no toolkit dialog";
        EXPECT_EQ(backend.messageBoxRequests, before + 1);
        // The set goes out under the platform's number, 4, and not under the toolkit's own value.
        EXPECT_EQ(backend.lastMessageBox.buttons, 4);
        EXPECT_EQ(backend.lastMessageBox.icon, 2);
        EXPECT_EQ(backend.lastMessageBox.title, text("Title"));
        EXPECT_EQ(backend.lastMessageBox.mainText, text("Message"));
        EXPECT_TRUE(backend.lastMessageBox.detail.empty());
        // The default travels as the platform's button number, translated from the toolkit's id.
        EXPECT_EQ(backend.lastMessageBox.defaultResult, int32_t(MessageBoxButton::NoSave));
        // Showing does not wait for the answer; it arrives later through this call, and the
        // callback runs from here.
        ui->completeMessageBox(c.answer, 0, 0);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(MessageDialogTest, NativeBoxThatCannotBeShownLeavesTheCallbackUncalled) {
    // Makes the simulated platform refuse the box.
    backend.acceptDialogs = false;
    MessageDialog r = request(MessageDialog::OkCancel);
    r.native = 1;
    r.show(owner);
    // The platform was asked once, and its refusal is neither answered with 0 nor replaced by a
    // toolkit dialog.
    EXPECT_EQ(backend.messageBoxRequests, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(MessageDialogTest, NativeRequestsThePlatformCannotShowUseTheToolkitDialog) {
    struct Case {
        const char* name;
        MessageDialog::ButtonSet set;
        uint8_t textInput;
    };
    // Each row has one thing that the platform box does not offer: a text field, or buttons with
    // texts of their own.
    const Case cases[] = {{"text input", MessageDialog::OkCancel, 1},
                          {"custom buttons", MessageDialog::Custom, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageDialog r = request(c.set);
        r.native = 1;
        r.textInput = c.textInput;
        // Given for both rows, but used just by the custom set.
        r.customButtons = {{77, text("Alpha")}};
        r.show(owner);
        // Decided before the platform is asked, so unlike a refused box the request still ends in
        // a visible dialog.
        EXPECT_EQ(backend.messageBoxRequests, 0);
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        delete d;
    }
}

} // namespace
} // namespace qz::testing
