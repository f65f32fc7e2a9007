// The portable half of the native file dialogs and message boxes: the file-type patterns of a request's
// filters, the buttons of each message-box set, and how the dialogs' answers map to result codes.
#pragma once

#include "qz/core/PlatformRequests.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::platform {

// One entry of the dialog's file-type list, UTF-8 (the executor converts them).
struct FileTypeSpec {
    std::string name;
    std::string pattern; // "*.png;*.jpg"
};

// One spec per filter in order, each extension prefixed with "*." and joined with ";", then an unnamed
// "*.*" spec.
std::vector<FileTypeSpec> fileTypeSpecs(const std::vector<FileDialogFilter>& filters);

// The dialog statuses runFileDialog answers.
namespace FileDialogStatus {
inline constexpr int32_t Failed = 0;
inline constexpr int32_t Accepted = 1;
inline constexpr int32_t Cancelled = 2;
} // namespace FileDialogStatus

// The result codes of the message-box buttons (0: none recognised, or the box failed).
namespace MessageBoxResult {
inline constexpr int32_t None = 0;
inline constexpr int32_t Ok = 1;
inline constexpr int32_t Cancel = 2;
inline constexpr int32_t Yes = 3;
inline constexpr int32_t No = 4;
inline constexpr int32_t Save = 5;
inline constexpr int32_t DontSave = 6;
} // namespace MessageBoxResult

struct MessageBoxButton {
    int32_t identifier; // what the task dialog reports when it is pressed
    const char* text;
    int32_t result;
};

// The buttons of set 0 to 4 in display order; none for any other set.
std::vector<MessageBoxButton> messageBoxButtons(int32_t buttonSet);
// Index of the first button whose result is `defaultResult`; the first button when none matches.
size_t defaultButtonIndex(const std::vector<MessageBoxButton>& buttons, int32_t defaultResult);
// The result of the task dialog's pressed identifier: its button's result; a cancellation (2) that is no
// button's identifier gives Cancel when the set has a Cancel button, else None.
int32_t taskDialogResult(const std::vector<MessageBoxButton>& buttons, int32_t pressedIdentifier);

// The MessageBoxW fallback: its type word for a set and icon, and the result of its answer.
uint32_t messageBoxStyle(int32_t buttonSet, int32_t icon);
int32_t messageBoxAnswerResult(int32_t buttonSet, int32_t answer);

} // namespace qz::platform
