// Completion runs: start, group-by-group queries, answers, filtering, acceptance and cancellation.
#include "qz/widgets/CompletionController.h"

#include <algorithm>
#include <limits>

namespace qz {

CompletionController::CompletionController()
    : cancelFlag(std::make_shared<std::atomic<bool>>(false)), lifetime(std::make_shared<int>(0)) {
    // The model keeps a pointer to this controller's own member, so the controller must stay at
    // one address.
    model.useMemory = &useMemory;
}

CompletionController::~CompletionController() {
    // The raised flag tells providers still working to stop; the expired token makes their late
    // answers return before they touch this object.
    cancelFlag->store(true);
    lifetime.reset();
}

void CompletionController::addProvider(CompletionProvider* provider, int32_t group) {
    if (provider) providers.push_back({provider, group});
}

bool CompletionController::isTrigger(uint8_t byte) const {
    return byte != 0 && triggerCharacters.find(char(byte)) != std::string::npos;
}

void CompletionController::start(CompletionTriggerKind kind, uint8_t character, bool keepOpen) {
    if (!document) return;
    // Raising the old flag and then making a new one drops answers of the previous run without
    // affecting this one, since each answer checks the flag it captured.
    cancelFlag->store(true);
    cancelFlag = std::make_shared<std::atomic<bool>>(false);
    const int64_t c = document->getCaretOffset();
    int64_t wordEnd = 0;
    document->getWordRange(c, wordStart, wordEnd);
    startCaret = c;
    pendingAnswers = 0;
    selected = 0;
    // Set before any provider is asked, because one may answer from inside the call and answers
    // are merged only while active.
    active = 1;
    model.reset();
    context = {kind, character, c, wordStart, c, document};
    if (!providers.empty()) {
        int32_t lowest = std::numeric_limits<int32_t>::max();
        for (const Registration& r : providers)
            lowest = std::min(lowest, r.group);
        queryGroup(lowest);
    }
    // Nothing to show and nothing on its way ends the run unless keepOpen is set. Active is tested
    // last because an immediate answer may already have ended it.
    if (pendingAnswers == 0 && model.getItems().empty() && !keepOpen && active) cancel();
}

void CompletionController::queryGroup(int32_t group) {
    currentGroup = group;
    groupGaveResults = 0;
    const int32_t n = int32_t(std::count_if(providers.begin(), providers.end(),
                                            [group](const Registration& r) { return r.group == group; }));
    if (n == 0) return;
    // The whole group is counted before the first call. With two providers that answer at once the
    // count goes 2, 1, 0; counting one by one would reach 0 after the first and move on to the
    // next group too early.
    pendingAnswers += n;
    // Local copies, since a provider that answers at once can lead to a new run that replaces the
    // member flag.
    const std::shared_ptr<std::atomic<bool>> flag = cancelFlag;
    const std::weak_ptr<int> alive = lifetime;
    // Index loop: a provider answering at once may start or end runs, never registrations.
    for (size_t k = 0; k < providers.size(); ++k) {
        if (providers[k].group != group) continue;
        CompletionRequest request;
        request.context = context;
        request.cancelled = flag;
        request.answer = [this, alive, flag](const CompletionList& list) {
            if (alive.expired() || flag->load()) return;
            onProviderAnswer(list);
        };
        providers[k].provider->provideCompletions(request);
    }
}

void CompletionController::onProviderAnswer(const CompletionList& list) {
    if (active) {
        pendingAnswers = std::max(pendingAnswers - 1, 0);
        if (!list.empty()) groupGaveResults = 1;
        model.merge(list);
    }
    // Moves on only when the whole group has answered and each list was empty; one non-empty list
    // stops the search even if filtering later hides its items.
    if (active && pendingAnswers == 0 && !groupGaveResults) {
        int32_t next = std::numeric_limits<int32_t>::max();
        bool found = false;
        // Finds the smallest group above the current one: with groups 0, 5 and 2 and the current
        // 0, next becomes 5, then 2. The <= lets a group numbered with the int32_t maximum be
        // found, as next starts there.
        for (const Registration& r : providers)
            if (r.group > currentGroup && r.group <= next) {
                next = r.group;
                found = true;
            }
        if (found) queryGroup(next);
    }
    refreshView();
}

void CompletionController::refreshView() {
    if (!document) return;
    const int64_t c = document->getCaretOffset();
    // The caret has moved in front of the word being completed, so there is no typed text to
    // filter by.
    if (c < wordStart) {
        if (active) cancel();
        if (view) view->hide();
        return;
    }
    document->getText(wordStart, c, typedWord);
    model.filter(typedWord);
    // No match while answers are pending keeps the run alive, as a later list may still match;
    // with none pending the run ends.
    if (model.getEntries().empty()) {
        if (pendingAnswers == 0 && active) {
            cancel();
            if (view) view->hide();
        }
        return;
    }
    // Each refresh puts the selection back on the first entry, since filtering may have changed
    // what the old index meant.
    selected = 0;
    if (!active || !view) return;
    view->setItems(model, 0);
    if (!view->isOpen()) view->show();
}

void CompletionController::onTextChanged() {
    if (!document) return;
    const int64_t c = document->getCaretOffset();
    // The byte just before the caret decides what happens; 0 stands for the start of the document.
    const uint8_t b = c < 1 ? 0 : document->getChar(c - 1);
    if (active) {
        if (c < wordStart || b == 0)
            cancel();
        else if (document->isWordChar(b))
            refreshView();
        else if (isTrigger(b))
            start(CompletionTriggerKind::TriggerCharacter, b, true);
        else
            cancel();
        return;
    }
    if (isTrigger(b)) {
        start(CompletionTriggerKind::TriggerCharacter, b, true);
        return;
    }
    if (!autoTriggerOnWords || !document->isWordChar(b)) return;
    int64_t start = 0, end = 0;
    document->getWordRange(c, start, end);
    // The length is counted from the word's start to the caret: with the minimum at 1, the first
    // letter of a word already starts a run.
    if (c - start >= minimumWordLength) this->start(CompletionTriggerKind::WordTyped, 0, false);
}

void CompletionController::clampToDocument(int64_t& start, int64_t& end) {
    const int64_t length = std::max<int64_t>(document->getLength(), 0);
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, start, length);
    // Never cut a character: both ends go back to the first byte of the character they fall in.
    auto snap = [this](int64_t offset) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For a two-byte character at
        // offsets 4 and 5, offset 5 moves back to 4. An end equal to the length stays, because
        // getChar gives 0 there.
        while (offset > 0 && (document->getChar(offset) & 0xC0) == 0x80)
            --offset;
        return offset;
    };
    start = snap(start);
    end = std::max(snap(end), start);
}

bool CompletionController::acceptSelected() {
    if (!active || model.getEntries().empty() || !document || selected < 0) return false;
    const CompletionItem& item =
        model.itemOf(model.getEntries()[size_t(std::min(selected, entryCount() - 1))]);
    const int64_t c = document->getCaretOffset();
    int64_t start = wordStart, end = c;
    // With the caret after "foo" in "foobar", mode 1 replaces all six bytes and the other modes
    // only the first three. An item with its own range overrides both ends.
    if (replaceMode == 1) {
        int64_t wordFrom = 0;
        document->getWordRange(c, wordFrom, end);
    }
    if (item.hasRange()) {
        start = item.rangeStart;
        end = item.rangeEnd;
    }
    clampToDocument(start, end);
    // The item lives in the model, which cancel() keeps: copy what outlives the replacement.
    const std::string label = item.label;
    document->replace(start, end, item.insertText.empty() ? std::string_view(item.label) : item.insertText);
    // Uses are remembered by label, even when the inserted text differs from it.
    useMemory.recordUse(label);
    cancel();
    return true;
}

bool CompletionController::accept() {
    return acceptSelected();
}

bool CompletionController::onCharTyped(uint8_t byte) {
    if (!active || model.getEntries().empty() || selected < 0 || selected >= entryCount()) return false;
    const CompletionItem& item = model.itemOf(model.getEntries()[size_t(selected)]);
    if (byte != 0 && item.commitCharacters.find(char(byte)) != std::string::npos) acceptSelected();
    return false;
}

// Does nothing without a run, so repeated calls are harmless. The model and wordStart are kept,
// and the flag stays raised until start() makes a new one.
void CompletionController::cancel() {
    if (!active) return;
    active = 0;
    pendingAnswers = 0;
    selected = 0;
    cancelFlag->store(true);
    if (view) view->hide();
}

void CompletionController::moveSelection(int32_t delta) {
    const int32_t count = entryCount();
    if (!active || count == 0) return;
    // Wraps at both ends: with 3 entries, index 0 and delta -1, (3 + -1 % 3) % 3 gives 2. The
    // 64-bit sum keeps a large delta from overflowing.
    selected = int32_t((count + (int64_t(selected) + delta) % count) % count);
    if (view) view->setSelectedIndex(selected, count);
}

void CompletionController::selectIndex(int32_t index) {
    const int32_t count = entryCount();
    if (!active || count == 0) return;
    // Unlike moveSelection, an index out of range stops at the nearest end instead of wrapping.
    selected = std::clamp(index, 0, count - 1);
    if (view) view->setSelectedIndex(selected, count);
}

} // namespace qz
