// Auto-completion's control: when a run starts, which providers are asked (group by group, a higher group
// only when every lower one answered with nothing), merging their answers into the model, the selection,
// accepting an item and ending the run. It sees the text only through ICompletionDocument and the popup
// only through ICompletionView. UI thread only; providers may work elsewhere but answer on the UI thread.
#pragma once

#include "jx/Function.h"
#include "qz/widgets/CompletionItem.h"
#include "qz/widgets/CompletionModel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

// The text as completion sees it; offsets are the document's byte offsets.
class ICompletionDocument {
public:
    virtual ~ICompletionDocument() = default;
    virtual int64_t getCaretOffset() = 0;
    virtual int64_t getLength() = 0;
    // The bytes in [start, end), clamped to start >= 0 and end >= start.
    virtual void getText(int64_t start, int64_t end, std::string& out) = 0;
    // 0 outside the document.
    virtual uint8_t getChar(int64_t offset) = 0;
    // Replaces [start, end) with the text; answers the new caret offset.
    virtual int64_t replace(int64_t start, int64_t end, std::string_view text) = 0;
    // The maximal run of word characters around the offset.
    virtual void getWordRange(int64_t offset, int64_t& start, int64_t& end) = 0;
    virtual bool isWordChar(uint8_t byte) = 0;
};

class ICompletionView {
public:
    virtual ~ICompletionView() = default;
    virtual void setItems(const CompletionModel& model, int32_t selected) = 0;
    virtual void setSelectedIndex(int32_t index, int32_t count) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isOpen() const = 0;
    virtual void updatePlacement() = 0;
};

enum class CompletionTriggerKind : uint8_t { Explicit = 0, TriggerCharacter = 1, WordTyped = 3 };

struct CompletionContext {
    CompletionTriggerKind triggerKind = CompletionTriggerKind::Explicit;
    uint8_t triggerCharacter = 0;
    int64_t position = 0; // caret when the run started
    int64_t wordStart = 0;
    int64_t wordEnd = 0; // the caret when the run started
    ICompletionDocument* document = nullptr;
};

// What a provider receives. The answer is given once, on the UI thread, before or after returning; work
// should stop once the cancel flag is raised.
struct CompletionRequest {
    CompletionContext context;
    std::shared_ptr<std::atomic<bool>> cancelled;
    jx::Function<void(const CompletionList&)> answer;
};

class CompletionProvider {
public:
    virtual ~CompletionProvider() = default;
    // Never called by the toolkit; free for the application's own use.
    virtual void resolve(CompletionItem&) {}
    virtual void provideCompletions(CompletionRequest& request) = 0;
};

class CompletionController {
public:
    CompletionController();
    // Raises the cancel flag and releases the lifetime token: later answers are dropped.
    ~CompletionController();
    CompletionController(const CompletionController&) = delete;
    CompletionController& operator=(const CompletionController&) = delete;

    // ---- Attachment and settings ----
    void setDocument(ICompletionDocument* value) { document = value; }
    void setView(ICompletionView* value) { view = value; }
    // Not owned; registration order is query order within a group.
    void addProvider(CompletionProvider* provider, int32_t group);
    void setTriggerCharacters(std::string_view characters) { triggerCharacters.assign(characters); }
    void setAutoTriggerOnWords(bool on) { autoTriggerOnWords = on ? 1 : 0; }
    void setMinimumWordLength(int32_t length) { minimumWordLength = length; }
    // 1: accepting replaces up to the end of the word at the caret; otherwise up to the caret.
    void setReplaceMode(int32_t mode) { replaceMode = mode; }

    // ---- Driven by the editor ----
    void triggerExplicit() { start(CompletionTriggerKind::Explicit, 0, true); }
    void onTextChanged();
    // A commit character of the selected item accepts it. Answers false: the character is still typed.
    bool onCharTyped(uint8_t byte);
    bool accept();
    void cancel();
    void moveSelection(int32_t delta);
    void selectIndex(int32_t index);

    // ---- Internal steps ----
    void start(CompletionTriggerKind kind, uint8_t character, bool keepOpen);
    void queryGroup(int32_t group);
    void onProviderAnswer(const CompletionList& list);
    void refreshView();

    bool isActive() const noexcept { return active != 0; }
    int32_t getSelected() const noexcept { return selected; }
    int32_t getPendingAnswers() const noexcept { return pendingAnswers; }
    int32_t getCurrentGroup() const noexcept { return currentGroup; }
    int64_t getWordStart() const noexcept { return wordStart; }
    const CompletionContext& getContext() const noexcept { return context; }
    const CompletionModel& getModel() const noexcept { return model; }
    const CompletionUseMemory& getUseMemory() const noexcept { return useMemory; }
    int32_t entryCount() const noexcept { return int32_t(model.getEntries().size()); }

private:
    struct Registration {
        CompletionProvider* provider;
        int32_t group;
    };

    bool isTrigger(uint8_t byte) const;
    // Replaces the selected item's range; false without a usable item.
    bool acceptSelected();
    // [start, end] clamped into the document and moved back to character starts.
    void clampToDocument(int64_t& start, int64_t& end);

    ICompletionDocument* document = nullptr;
    ICompletionView* view = nullptr;
    std::vector<Registration> providers;
    std::string triggerCharacters;
    CompletionUseMemory useMemory;
    CompletionModel model;
    uint8_t active = 0;
    int32_t pendingAnswers = 0;
    int32_t selected = 0;
    int32_t currentGroup = 0;
    uint8_t groupGaveResults = 0;
    int64_t wordStart = -1;
    int64_t startCaret = -1;
    CompletionContext context;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    uint8_t autoTriggerOnWords = 1;
    int32_t minimumWordLength = 1;
    int32_t replaceMode = 1;
    std::string typedWord;
    std::shared_ptr<int> lifetime;
};

} // namespace qz
