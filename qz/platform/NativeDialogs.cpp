// File-type patterns, message-box button tables and result codes.
#include "qz/platform/NativeDialogs.h"

namespace qz::platform {

// Translates message-box and file-dialog requests into what the system dialogs take, and their
// answers back into MessageBoxResult codes. A message box has two routes that share the set
// numbers 0 to 4: messageBoxButtons builds the list that defaultButtonIndex and taskDialogResult
// search, while messageBoxStyle and messageBoxAnswerResult serve MessageBoxW. Nothing is
// remembered between calls, so the answer must be decoded with the same list or set number that
// the box was shown with.
std::vector<FileTypeSpec> fileTypeSpecs(const std::vector<FileDialogFilter>& filters) {
    std::vector<FileTypeSpec> specs;
    specs.reserve(filters.size() + 1);
    for (const FileDialogFilter& filter : filters) {
        FileTypeSpec spec{std::string(filter.name.view()), {}};
        for (const jx::ImmutableString& extension : filter.extensions) {
            // The separator goes before each extension but the first, so png and jpg give
            // "*.png;*.jpg" with no stray ';'. A filter without extensions keeps an empty pattern.
            if (!spec.pattern.empty()) spec.pattern += ';';
            spec.pattern += "*.";
            spec.pattern += extension.view();
        }
        specs.push_back(std::move(spec));
    }
    specs.push_back({std::string(), "*.*"});
    return specs;
}

namespace native_dialogs {

// Identifiers start at 1001, clear of the 2 that a cancellation reports, so Escape cannot be taken
// for a button press.
constexpr MessageBoxButton kOk{1001, "OK", MessageBoxResult::Ok};
constexpr MessageBoxButton kCancel{1002, "Cancel", MessageBoxResult::Cancel};
constexpr MessageBoxButton kYes{1003, "Yes", MessageBoxResult::Yes};
constexpr MessageBoxButton kNo{1004, "No", MessageBoxResult::No};
constexpr MessageBoxButton kSave{1005, "Save", MessageBoxResult::Save};
constexpr MessageBoxButton kDontSave{1006, "Don't Save", MessageBoxResult::DontSave};

constexpr int32_t kIdCancelled = 2; // IDCANCEL: Escape or the close box

// The system's MessageBoxW words.
constexpr uint32_t kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNoCancel = 0x3, kMbYesNo = 0x4;
constexpr uint32_t kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30,
                   kMbIconInformation = 0x40;
constexpr int32_t kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
constexpr int32_t kSaveSet = 4;

} // namespace native_dialogs

std::vector<MessageBoxButton> messageBoxButtons(int32_t buttonSet) {
    using namespace native_dialogs;
    switch (buttonSet) {
    case 0:
        return {kOk};
    case 1:
        return {kOk, kCancel};
    case 2:
        return {kYes, kNo};
    case 3:
        return {kYes, kNo, kCancel};
    case 4:
        return {kSave, kDontSave, kCancel};
    default:
        return {};
    }
}

size_t defaultButtonIndex(const std::vector<MessageBoxButton>& buttons, int32_t defaultResult) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].result == defaultResult) return i;
    // An empty list also gives 0, so the index is usable only when the list has buttons.
    return 0;
}

int32_t taskDialogResult(const std::vector<MessageBoxButton>& buttons, int32_t pressedIdentifier) {
    for (const MessageBoxButton& button : buttons)
        if (button.identifier == pressedIdentifier) return button.result;
    // With Yes and No only, a 2 ends as None; with Yes, No and Cancel it ends as Cancel.
    if (pressedIdentifier != native_dialogs::kIdCancelled) return MessageBoxResult::None;
    for (const MessageBoxButton& button : buttons)
        if (button.result == MessageBoxResult::Cancel) return MessageBoxResult::Cancel;
    return MessageBoxResult::None;
}

uint32_t messageBoxStyle(int32_t buttonSet, int32_t icon) {
    using namespace native_dialogs;
    uint32_t style = kMbOk;
    switch (buttonSet) {
    case 1:
        style = kMbOkCancel;
        break;
    case 2:
        style = kMbYesNo;
        break;
    case 3:
    case 4:
        // MessageBoxW has no Save buttons, so set 4 borrows Yes, No and Cancel.
        style = kMbYesNoCancel;
        break;
    default:
        break;
    }
    // Icon bits lie above the button bits, so they combine by OR: set 3 with icon 2 gives 0x33.
    switch (icon) {
    case 1:
        return style | kMbIconInformation;
    case 2:
        return style | kMbIconWarning;
    case 3:
        return style | kMbIconError;
    case 4:
        return style | kMbIconQuestion;
    default:
        return style;
    }
}

int32_t messageBoxAnswerResult(int32_t buttonSet, int32_t answer) {
    using namespace native_dialogs;
    switch (answer) {
    case kIdOk:
        return MessageBoxResult::Ok;
    case kIdCancel:
        return MessageBoxResult::Cancel;
    case kIdYes:
        // Undoes the borrowing in messageBoxStyle: answer 6 means Save for set 4 and Yes for the
        // others.
        return buttonSet == kSaveSet ? MessageBoxResult::Save : MessageBoxResult::Yes;
    case kIdNo:
        return buttonSet == kSaveSet ? MessageBoxResult::DontSave : MessageBoxResult::No;
    default:
        return MessageBoxResult::None;
    }
}

} // namespace qz::platform
