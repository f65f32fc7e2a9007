// The Delete and Move questions of the file browser, answered through the message dialog's callback: the
// one-item and several-items texts, Yes and No, items removed meanwhile, and answers that come after the
// browser was destroyed.
#include "FileBrowserViewFixture.h"

#include "qz/core/DragData.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/MessageDialog.h"

namespace {

using namespace qz;

// A browser that also keeps the answer callbacks it hands to its dialogs, so that a test can answer after
// the browser and its dialogs are gone.
class KeepingBrowser : public QZFileBrowser {
public:
    using QZFileBrowser::QZFileBrowser;
    // The callback is copied into the list before it is moved on to the base class; the other way
    // round would store an emptied function. The copy and the one the dialog holds are separate
    // objects, so the copy can still be called once the dialog is gone.
    void askQuestion(const FileBrowserQuestion& question, std::function<void(QZID)> onAnswer) override {
        kept->push_back(onAnswer);
        QZFileBrowser::askQuestion(question, std::move(onAnswer));
    }
    // Not owned. askQuestion uses it without a null check, so a test sets it before the browser
    // asks its first question, and the vector has to outlive the browser.
    std::vector<std::function<void(QZID)>>* kept = nullptr;
};

class FileBrowserQuestions : public fbtest::FileBrowserViewFixture {
protected:
    void SetUp() override {
        // The dialog's content is inflated from its layout text, which names widget classes.
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        FileBrowserViewFixture::SetUp();
        registerExtendedWidgetClasses();
    }
    // Mirrors SetUp: the hook was set before the base set-up ran and is cleared after the base
    // teardown, so it is in place for the whole life of the fixture's widgets.
    void TearDown() override {
        FileBrowserViewFixture::TearDown();
        toolkitContext()->registerWidgetClasses = nullptr;
    }
    // Looks through the direct children of the main root and skips dialogs that are dying, since
    // one already closed can still be linked there. With two questions open it returns the first
    // in list order, so a test that needs the other one has to search for itself.
    QZMessageDialog* dialog() {
        for (QZWidget* w = mainRoot()->firstChild(); w; w = w->nextInList())
            if (auto* d = typedCast<QZMessageDialog>(w); d && !d->isDying()) return d;
        return nullptr;
    }
    static std::string textOf(QZWidget* d, const char* id) {
        QZWidget* w = d->findByID(jx::hashId(id), nullptr);
        return w ? std::string(w->getText().view()) : std::string("<none>");
    }
    void selectAll(QZFileBrowser* b, const std::vector<std::string>& relatives) {
        bool first = true;
        for (const std::string& r : relatives) {
            // The item must already be listed, so callers wait for idle first. A failed assertion
            // leaves this helper only; the calling test runs on.
            const ItemIndex index = indexOf(b, pathOf(r));
            ASSERT_TRUE(index.isValid()) << r;
            // The first item replaces whatever was selected before and the later ones are added to
            // it. For a, b and c that is Replace, Union, Union, which leaves three items selected.
            b->selection.setCurrentItem(index, first ? SelectOpReplace : SelectOpUnion, SelectReasonUnknown,
                                        false);
            first = false;
        }
    }
    // Drops `relatives`, dragged from the browser itself, onto the row of its "dst/" folder.
    bool dropOntoDst(QZFileBrowser* b, const std::vector<std::string>& relatives) {
        // The drop event carries a plain pointer to this local object, so the data is valid only
        // until dispatchEvent returns.
        DragDataObject drag;
        auto list = std::make_unique<DragFileList>();
        for (const std::string& r : relatives)
            list->paths.push_back(jx::ImmutableString::fromView(pathOf(r)));
        drag.data.payload = std::move(list);
        drag.data.source.set(b);
        WidgetEvent drop(EventType::DragDrop);
        // The row is used unchecked: "dst/" has to exist, be listed and have a row by now. The
        // trailing slash belongs to the path, as the browser's folder paths end with one.
        drop.target = &b->rowForItem(indexOf(b, pathOf("dst/")))->innerRow;
        drop.payload = &drag;
        return dispatchEvent(drop.target, drop);
    }
};

TEST_F(FileBrowserQuestions, DeleteAsksWithTheNameOrTheCountAndHonoursTheAnswer) {
    struct Case {
        std::vector<std::string> selected;
        QZID answer;
        const char* message;
    };
    const Case cases[] = {
        {{"one.txt"}, MessageDialog::kYes, "Permanently delete 'one.txt'? This cannot be undone."},
        {{"one.txt"}, MessageDialog::kNo, "Permanently delete 'one.txt'? This cannot be undone."},
        {{"a.txt", "b.txt", "c.txt"},
         MessageDialog::kYes,
         "Permanently delete 3 items? This cannot be undone."},
        {{"a.txt", "b.txt", "c.txt"},
         MessageDialog::kNo,
         "Permanently delete 3 items? This cannot be undone."},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.selected)
            writeFile(name);
        QZFileBrowser* b = makeBrowser();
        // The cases with three files need more than one item selected at a time.
        b->setSelectMode(ItemSelectMode::Multi);
        ASSERT_TRUE(idle());
        selectAll(b, c.selected);
        b->deleteSelection();
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(textOf(d, "editfield_title_text"), "Delete");
        EXPECT_EQ(textOf(d, "editfield_message_text"), c.message);
        for (const std::string& name : c.selected)
            EXPECT_TRUE(exists(name)) << "nothing goes before the answer";
        d->invokeCallback(c.answer);
        ASSERT_TRUE(idle());
        // With Yes the right side is false, so the file must be gone; with No it is true, so the
        // file must still be there.
        for (const std::string& name : c.selected)
            EXPECT_EQ(exists(name), c.answer != MessageDialog::kYes) << name;
        QZBaseWindow::close(d);
        QZWidget::die(b);
        settle();
        ASSERT_TRUE(idle());
        // After Yes the file is already gone and remove just returns false. After No this clears
        // it, so that the next case starts without leftovers.
        for (const std::string& name : c.selected)
            std::filesystem::remove(dir / name);
    }
}

TEST_F(FileBrowserQuestions, AnswersAfterTheBrowserWentDoNothing) {
    writeFile("gone.txt");
    writeFile("stays.txt");
    writeFile("src/moved.txt");
    makeDir("dst");
    std::vector<std::function<void(QZID)>> answers;
    auto* b = makeBrowser<KeepingBrowser>();
    b->kept = &answers;
    ASSERT_TRUE(idle());

    // While the browser lives, a kept answer acts as the dialog's own would.
    selectAll(b, {"gone.txt"});
    b->deleteSelection();
    QZMessageDialog* first = dialog();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(answers.size(), 1u);
    // Calls the stored copy instead of the dialog's callback. That the file really goes shows the
    // copies work, so their silence later in the test must come from the missing browser.
    answers.front()(MessageDialog::kYes);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(exists("gone.txt"));
    QZBaseWindow::close(first);
    settle();
    // Drops the answer already used, so that the count of 2 below stands for exactly the open
    // Delete and Move questions.
    answers.clear();

    selectAll(b, {"stays.txt"});
    b->deleteSelection();
    QZMessageDialog* deleteDialog = dialog();
    ASSERT_NE(deleteDialog, nullptr);
    ASSERT_TRUE(deleteDialog->hasPendingCallback());

    b->askBeforeMove = true;
    ASSERT_TRUE(dropOntoDst(b, {"src/moved.txt"}));
    // Both questions are open now, and dialog() might return the Delete one, so this search leaves
    // that one out.
    QZMessageDialog* moveDialog = nullptr;
    for (QZWidget* w = mainRoot()->firstChild(); w; w = w->nextInList())
        if (auto* d = typedCast<QZMessageDialog>(w); d && d != deleteDialog && !d->isDying()) moveDialog = d;
    ASSERT_NE(moveDialog, nullptr);
    EXPECT_EQ(textOf(moveDialog, "editfield_message_text"), "Move 'moved.txt' here?");
    ASSERT_EQ(answers.size(), 2u);
    // These read null once their dialogs are destroyed, which the raw pointers could not tell.
    WidgetSafePtrT<QZMessageDialog> deleteOpen(deleteDialog), moveOpen(moveDialog);

    // The browser goes (its window closed, a window set applied): its open questions close with it, so
    // the user can no longer answer them, and the answers that come afterwards, Yes to both, find no
    // browser.
    QZWidget::die(b);
    settle();
    ASSERT_TRUE(idle());
    EXPECT_EQ(deleteOpen.get(), nullptr) << "the Delete question outlived its browser";
    EXPECT_EQ(moveOpen.get(), nullptr) << "the Move question outlived its browser";
    EXPECT_EQ(dialog(), nullptr);
    // Checked before the late answers as well as after them, so a failure shows whether the
    // browser's end or an answer touched the files.
    EXPECT_TRUE(exists("stays.txt"));
    EXPECT_TRUE(exists("src/moved.txt"));
    for (auto& answer : answers)
        answer(MessageDialog::kYes);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(exists("stays.txt"));
    EXPECT_TRUE(exists("src/moved.txt"));
    EXPECT_FALSE(exists("dst/moved.txt"));
}

TEST_F(FileBrowserQuestions, MoveQuestionMovesOnYesOnly) {
    struct Case {
        std::vector<std::string> dragged;
        QZID answer;
        const char* message;
    };
    const Case cases[] = {
        {{"src/m.txt"}, MessageDialog::kYes, "Move 'm.txt' here?"},
        {{"src/m.txt"}, MessageDialog::kNo, "Move 'm.txt' here?"},
        {{"src/m.txt", "src/n.txt"}, MessageDialog::kYes, "Move the selected items here?"},
    };
    for (const Case& c : cases) {
        makeDir("dst");
        for (const std::string& r : c.dragged)
            writeFile(r);
        QZFileBrowser* b = makeBrowser();
        b->askBeforeMove = true;
        ASSERT_TRUE(idle());
        ASSERT_TRUE(dropOntoDst(b, c.dragged));
        QZMessageDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(textOf(d, "editfield_title_text"), "Move");
        EXPECT_EQ(textOf(d, "editfield_message_text"), c.message);
        // Lets pending work run while the question is open, so that a move started too early would
        // show in the next check.
        EXPECT_TRUE(idle());
        EXPECT_TRUE(exists(c.dragged.front())) << "nothing moves before the answer";
        d->invokeCallback(c.answer);
        ASSERT_TRUE(idle());
        for (const std::string& r : c.dragged) {
            // "src/m.txt" gives "m.txt", which is then looked for as "dst/m.txt". The FilePath is
            // a temporary, so the name is copied into a string within the same statement.
            const std::string name = FilePath(r).getFileName().data();
            EXPECT_EQ(exists("dst/" + name), c.answer == MessageDialog::kYes) << r;
        }
        QZBaseWindow::close(d);
        QZWidget::die(b);
        settle();
        ASSERT_TRUE(idle());
        // Both folders go, because a file left in "dst" by a Yes case would make the following No
        // case fail. The next round creates them again.
        std::filesystem::remove_all(dir / "src");
        std::filesystem::remove_all(dir / "dst");
    }
}

} // namespace
