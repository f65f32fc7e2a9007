// The completion controller over a text engine's document: group fallback, late answers meeting the
// cancel flag and the lifetime token (at once, later through a queue of closures, and from a thread-pool
// job), local re-filtering, replace ranges (including providers' bad ranges), the use memory, commit
// characters and the selection keys.
#include "StyleEditFixture.h"

#include "qz/base/ThreadPool.h"
#include "qz/widgets/CompletionController.h"
#include "qz/widgets/CompletionDocument.h"

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <mutex>

namespace qz::testing {
namespace {

// These tests drive a completion controller from scripted providers to a view that merely records
// what it is told. A test sets the text and caret, starts a run explicitly or by typing, lets the
// provider answer at once, later or through a pool job, and reads the result from the view, the
// controller or the text. The document caches what it reads from the engine, so the helpers reset
// that cache after each edit they make. The controller holds plain pointers to the document, view
// and providers, which the fixture or the test owns.
CompletionList completionLabels(std::initializer_list<const char*> labels) {
    CompletionList list;
    for (const char* l : labels) {
        CompletionItem item;
        item.label = l;
        list.push_back(item);
    }
    return list;
}

// Records what the controller asks of the popup.
class RecordingCompletionView final : public ICompletionView {
public:
    // Joins the labels in the order of the model's entries, so one string comparison checks both
    // the filtering and the ranking.
    void setItems(const CompletionModel& model, int32_t selected) override {
        labels.clear();
        for (const CompletionModel::Entry& e : model.getEntries())
            labels += (labels.empty() ? "" : " ") + model.itemOf(e).label;
        this->selected = selected;
    }
    void setSelectedIndex(int32_t index, int32_t) override { selected = index; }
    void show() override { open = true; }
    void hide() override { open = false; }
    bool isOpen() const override { return open; }
    void updatePlacement() override {}

    std::string labels;
    int32_t selected = -1;
    bool open = false;
};

// Answers with its list at once, or keeps the request for the test to answer.
class ScriptedCompletionProvider final : public CompletionProvider {
public:
    ScriptedCompletionProvider(CompletionList list, bool later) : list(std::move(list)), later(later) {}
    void provideCompletions(CompletionRequest& request) override {
        ++calls;
        if (later) {
            // Keeps a copy, since the caller's request is only lent by reference. The copy shares
            // the cancel flag, which is how a test can watch it after the run has ended.
            kept.push_back(request);
            return;
        }
        request.answer(list);
    }
    // The index counts the calls from 0. Requests stay in the list once answered, so a second
    // run's request is number 1.
    void answer(size_t k) { kept[k].answer(list); }

    CompletionList list;
    bool later;
    int calls = 0;
    std::vector<CompletionRequest> kept;
};

// Works on a thread-pool job and hands its answer back as a closure the UI thread runs later.
class PooledCompletionProvider final : public CompletionProvider {
public:
    void provideCompletions(CompletionRequest& request) override {
        // A promise cannot be copied; holding it through a shared pointer lets the closure that
        // captures it be copied.
        auto done = std::make_shared<std::promise<void>>();
        finished.push_back(done->get_future());
        CompletionRequest copy = request;
        asyncPool()->enqueue([this, copy, done]() mutable {
            CompletionList list = completionLabels({"pooled", "pool"});
            // The closure is stored before the promise is fulfilled, so whoever has waited on the
            // future will find it in the list.
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back([copy, list] { copy.answer(list); });
            done->set_value();
        });
    }
    // Waits for the jobs, then runs their closures on this (the UI) thread.
    void drain() {
        // Waiting needs no lock, because the futures are touched on the UI thread alone; the jobs
        // only reach the closures.
        for (std::future<void>& f : finished)
            f.wait();
        finished.clear();
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Taking the closures out under the lock and running them after it is released keeps
            // the mutex free while the answers work their way through the controller.
            run.swap(posted);
        }
        for (auto& closure : run)
            closure();
    }

    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::future<void>> finished;
};

class CompletionControllerTest : public StyleEditFixture {
protected:
    void SetUp() override {
        StyleEditFixture::SetUp();
        edit->setMultiline(true);
        document.setEngine(edit.get());
        controller = std::make_unique<CompletionController>();
        controller->setDocument(&document);
        controller->setView(&view);
    }
    void TearDown() override {
        // Must be explicit: members are destroyed in reverse order of declaration, so the
        // providers would otherwise go before the controller that points to them.
        controller.reset();
        StyleEditFixture::TearDown();
    }
    // Puts a text in place without telling the controller, so this step alone asks for no run.
    void textWithCaret(const char* value, int32_t caret) {
        edit->setText(jx::ImmutableString::fromView(value));
        edit->placeCaretAtOffset(caret, false, true);
        document.resetCache();
    }
    // Types at the caret as the editor does: insert, reset the cache, tell the controller.
    void typeText(const char* value) {
        edit->insertText(value);
        document.resetCache();
        controller->onTextChanged();
    }
    ScriptedCompletionProvider* provider(CompletionList list, int32_t group, bool later = false) {
        // The fixture keeps each provider until the end of the test, even when a loop has replaced
        // the controller it was added to.
        owned.push_back(std::make_unique<ScriptedCompletionProvider>(std::move(list), later));
        controller->addProvider(owned.back().get(), group);
        return owned.back().get();
    }

    StyleEditDocument document;
    RecordingCompletionView view;
    std::unique_ptr<CompletionController> controller;
    std::vector<std::unique_ptr<ScriptedCompletionProvider>> owned;
};

TEST_F(CompletionControllerTest, GroupsAreFallbacks) {
    // Both providers of group 0 are asked and have nothing, so the run moves on to group 5. That
    // group has items, so group 9 is not reached.
    ScriptedCompletionProvider* empty1 = provider({}, 0);
    ScriptedCompletionProvider* empty2 = provider({}, 0);
    ScriptedCompletionProvider* fallback = provider(completionLabels({"alpha", "able"}), 5);
    ScriptedCompletionProvider* later = provider(completionLabels({"never"}), 9);
    textWithCaret("a", 1);
    controller->triggerExplicit();
    EXPECT_EQ(empty1->calls, 1);
    EXPECT_EQ(empty2->calls, 1);
    EXPECT_EQ(fallback->calls, 1);
    EXPECT_EQ(later->calls, 0);
    EXPECT_EQ(controller->getCurrentGroup(), 5);
    EXPECT_TRUE(view.open);
    EXPECT_EQ(view.labels, "able alpha");
}

TEST_F(CompletionControllerTest, LateAnswersOfEndedRunsAreDropped) {
    struct Case {
        const char* name;
        std::function<void(CompletionController&)> between; // what happens before the first answer
        bool firstShown;
    };
    const Case cases[] = {
        {"answer in time", [](CompletionController&) {}, true},
        {"after Escape", [](CompletionController& c) { c.cancel(); }, false},
        {"after a new run", [](CompletionController& c) { c.triggerExplicit(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case leaves the earlier case's provider unregistered, so it is
        // not asked again.
        controller = std::make_unique<CompletionController>();
        controller->setDocument(&document);
        controller->setView(&view);
        // Assignment clears the record but keeps the object's address, so the pointer just given
        // to the controller stays valid. It comes after the swap to wipe whatever the old
        // controller did to the view.
        view = RecordingCompletionView();
        ScriptedCompletionProvider* slow = provider(completionLabels({"abc"}), 0, true);
        textWithCaret("a", 1);
        controller->triggerExplicit();
        EXPECT_TRUE(controller->isActive()); // an explicit run stays open while answers are pending
        c.between(*controller);
        // Answers the first run's request. In the new-run case that request is already stale, so
        // the model must stay empty until request 1 is answered.
        slow->answer(0);
        EXPECT_EQ(view.open, c.firstShown);
        EXPECT_EQ(controller->getModel().getItems().size(), c.firstShown ? 1u : 0u);
        if (slow->kept.size() > 1) { // the new run's own answer still counts
            slow->answer(1);
            EXPECT_TRUE(view.open);
            EXPECT_EQ(view.labels, "abc");
        }
    }
}

TEST_F(CompletionControllerTest, AnswersAfterTheControllerIsGoneDoNothing) {
    ScriptedCompletionProvider* slow = provider(completionLabels({"abc"}), 0, true);
    textWithCaret("a", 1);
    controller->triggerExplicit();
    // Holds the flag on its own, so it can still be read once the controller is gone; destroying
    // the controller has to set it.
    const std::shared_ptr<std::atomic<bool>> flag = slow->kept[0].cancelled;
    controller.reset();
    EXPECT_TRUE(flag->load());
    slow->answer(0); // must not touch the destroyed controller
    EXPECT_FALSE(view.open);
}

TEST_F(CompletionControllerTest, PoolJobsAnswerThroughPostedClosures) {
    PooledCompletionProvider pooled;
    controller->addProvider(&pooled, 0);
    textWithCaret("po", 2);
    controller->triggerExplicit();
    // True even if the job has already finished, because its answer waits as a closure until the
    // drain.
    EXPECT_FALSE(view.open);
    pooled.drain();
    EXPECT_TRUE(view.open);
    EXPECT_EQ(view.labels, "pool pooled");
    // A second run whose job finishes after Escape shows nothing.
    controller->triggerExplicit();
    controller->cancel();
    // The drain waits for the job, so the answer really is delivered, but after the cancel.
    pooled.drain();
    EXPECT_FALSE(view.open);
}

TEST_F(CompletionControllerTest, TypingFiltersLocallyWithoutAskingAgain) {
    ScriptedCompletionProvider* p = provider(completionLabels({"ab", "ac", "b"}), 0);
    textWithCaret("", 0);
    typeText("a"); // a word character starts a run
    EXPECT_EQ(p->calls, 1);
    EXPECT_EQ(view.labels, "ab ac");
    typeText("b");
    // The one answer of ab, ac and b is narrowed twice: "a" drops b, then "ab" drops ac, with the
    // call count still at 1.
    EXPECT_EQ(p->calls, 1);
    EXPECT_EQ(view.labels, "ab");
    typeText(" "); // not a word character: the run ends
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(view.open);
}

TEST_F(CompletionControllerTest, TriggerCharactersStartRuns) {
    ScriptedCompletionProvider* p = provider(completionLabels({"x"}), 0);
    controller->setTriggerCharacters(".");
    // With word triggering off, "q" starts nothing, so the single call counted below can only come
    // from the full stop.
    controller->setAutoTriggerOnWords(false);
    textWithCaret("", 0);
    typeText("q");
    EXPECT_EQ(p->calls, 0);
    typeText(".");
    EXPECT_EQ(p->calls, 1);
    EXPECT_EQ(controller->getContext().triggerKind, CompletionTriggerKind::TriggerCharacter);
    EXPECT_EQ(controller->getContext().triggerCharacter, '.');
}

TEST_F(CompletionControllerTest, AcceptReplacesTheRange) {
    struct Case {
        const char* name;
        int32_t replaceMode;
        int64_t rangeStart, rangeEnd;
        const char* text;
        int32_t caret;
        const char* result;
    };
    // The low 32 bits of 2^40 are all zero, so an offset cut to 32 bits would become 0 and insert
    // at the front instead of appending.
    constexpr int64_t kHuge = int64_t(1) << 40;
    // With the caret at 3 in "foobar" and no range of its own, an item replaces 0 to 6 in mode 1
    // and 0 to 3 in mode 0, which leaves "bar". Offsets count bytes: in the last two texts the
    // accented letter fills bytes 1 and 2. A start of 2 moves back to 1, so the letter and the y
    // both go; an end of 2 also moves back to 1, so nothing is removed and the label is inserted
    // before the letter.
    const Case cases[] = {
        {"replace mode 1 takes the whole word", 1, -1, -1, "foobar", 3, "bazqux"},
        {"other modes stop at the caret", 0, -1, -1, "foobar", 3, "bazquxbar"},
        {"an item's own range", 1, 0, 1, "foobar", 3, "bazquxoobar"},
        {"a negative start means no range", 1, -5, 2, "foobar", 3, "bazqux"},
        {"an end past the text is clamped", 1, 2, 1000, "foobar", 3, "fobazqux"},
        {"an end beyond 2^31 is clamped", 1, 3, kHuge, "foobar", 3, "foobazqux"},
        {"a start beyond 2^31 appends", 1, kHuge, kHuge + 1, "foobar", 3, "foobarbazqux"},
        {"a start inside a character goes back to its start", 1, 2, 4, "x\xC3\xA9y", 1, "xbazqux"},
        {"an end inside a character", 1, 1, 2, "x\xC3\xA9y", 1, "xbazqux\xC3\xA9y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller = std::make_unique<CompletionController>();
        controller->setDocument(&document);
        controller->setView(&view);
        controller->setReplaceMode(c.replaceMode);
        CompletionList list = completionLabels({"bazqux"});
        list[0].rangeStart = c.rangeStart;
        list[0].rangeEnd = c.rangeEnd;
        // The label "bazqux" does not contain the typed "foo" or "x" as a match for every case, so
        // without this text the filter could drop the item before it is accepted.
        list[0].filterText = c.text; // passes the typed word
        provider(list, 0);
        textWithCaret(c.text, c.caret);
        controller->triggerExplicit();
        ASSERT_EQ(controller->entryCount(), 1);
        EXPECT_TRUE(controller->accept());
        EXPECT_EQ(text(), c.result);
        EXPECT_FALSE(controller->isActive());
    }
}

TEST_F(CompletionControllerTest, AcceptedLabelsRiseAmongEqualScores) {
    provider(completionLabels({"alpha", "beta", "gamma"}), 0);
    // The caret follows a space, so the typed word is empty and cannot tell the labels apart; only
    // the memory of use changes their order.
    textWithCaret(" ", 1);
    controller->triggerExplicit();
    EXPECT_EQ(view.labels, "alpha beta gamma");
    controller->selectIndex(2);
    EXPECT_TRUE(controller->accept());
    textWithCaret(" ", 1);
    controller->triggerExplicit();
    EXPECT_EQ(view.labels, "gamma alpha beta");
    // Index 2 is now beta, since gamma has moved to the front. Accepting it makes beta the latest
    // use and gamma the one before, hence the next order.
    controller->selectIndex(2);
    EXPECT_TRUE(controller->accept());
    textWithCaret(" ", 1);
    controller->triggerExplicit();
    EXPECT_EQ(view.labels, "beta gamma alpha");
    EXPECT_EQ(controller->getUseMemory().uses, 2u);
}

TEST_F(CompletionControllerTest, ACommitCharacterAcceptsAndIsStillTyped) {
    CompletionList list = completionLabels({"color"});
    list[0].commitCharacters = ":;";
    provider(list, 0);
    textWithCaret("co", 2);
    controller->triggerExplicit();
    ASSERT_TRUE(controller->isActive());
    EXPECT_FALSE(controller->onCharTyped('x')); // not a commit character
    EXPECT_TRUE(controller->isActive());
    // The result is false although the item is accepted: it leaves the character to the caller,
    // which types it next and gets "color:".
    EXPECT_FALSE(controller->onCharTyped(':'));
    EXPECT_FALSE(controller->isActive());
    typeText(":");
    EXPECT_EQ(text(), "color:");
}

TEST_F(CompletionControllerTest, SelectionWrapsAndPagesClamp) {
    struct Step {
        std::function<void(CompletionController&)> act;
        int32_t selected;
    };
    // The steps build on each other, starting from index 0 of three entries. A direct choice
    // clamps: 1 + 8 = 9 becomes 2, and 2 - 8 = -6 becomes 0. A move wraps: 2 + 1 gives 0, and 0 -
    // 7 = -7 comes round to 2.
    const Step steps[] = {
        {[](CompletionController& c) { c.moveSelection(1); }, 1},
        {[](CompletionController& c) { c.selectIndex(c.getSelected() + 8); }, 2},
        {[](CompletionController& c) { c.selectIndex(c.getSelected() + 8); }, 2},
        {[](CompletionController& c) { c.moveSelection(1); }, 0},
        {[](CompletionController& c) { c.moveSelection(-1); }, 2},
        {[](CompletionController& c) { c.selectIndex(c.getSelected() - 8); }, 0},
        {[](CompletionController& c) { c.moveSelection(-7); }, 2},
    };
    provider(completionLabels({"a1", "a2", "a3"}), 0);
    textWithCaret("a", 1);
    controller->triggerExplicit();
    for (const Step& s : steps) {
        s.act(*controller);
        EXPECT_EQ(controller->getSelected(), s.selected);
        // The view must follow each step too, so a selection changed only inside the controller
        // fails here.
        EXPECT_EQ(view.selected, s.selected);
    }
}

TEST_F(CompletionControllerTest, TwoHundredThousandItems) {
    CompletionList list;
    list.reserve(200000);
    size_t withNine = 0;
    for (int i = 0; i < 200000; ++i) {
        CompletionItem item;
        item.label = "item" + std::to_string(i);
        // Counts the expected matches independently of the model: for a one-character word,
        // matching as a subsequence is the same as containing it.
        withNine += item.label.find('9') != std::string::npos;
        list.push_back(std::move(item));
    }
    provider(list, 0);
    textWithCaret("9", 1);
    controller->triggerExplicit();
    EXPECT_EQ(size_t(controller->entryCount()), withNine);
    EXPECT_TRUE(controller->accept());
}

TEST(StyleEditDocumentWithoutEngine, AnswersNothing) {
    StyleEditDocument document;
    // The text and both range ends start with values that differ from the expected ones, so the
    // checks prove that the calls overwrite them.
    std::string text = "x";
    document.getText(0, 10, text);
    int64_t start = 7, end = 7;
    document.getWordRange(3, start, end);
    EXPECT_EQ(document.getCaretOffset(), 0);
    EXPECT_EQ(document.getLength(), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(document.getChar(0), 0);
    // Nothing is inserted, and the start offset that was passed in comes back.
    EXPECT_EQ(document.replace(4, 9, "abc"), 4);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

} // namespace
} // namespace qz::testing
