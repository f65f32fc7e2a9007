// The window thread's executors of native file dialogs (the shell's IFileDialog) and message boxes (a
// task dialog, or MessageBoxW where comctl32 has none). Both run modally on the window thread.
#pragma once

#include "qz/core/PlatformRequests.h"

#include <shobjidl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace qz::platform {

// Runs the dialog of the request's kind owned by `owner` and answers 0 failed, 1 accepted, 2 cancelled.
// `paths` starts as one empty path (none for kind 1) and holds the chosen UTF-8 paths.
int32_t runFileDialog(HWND owner, const FileDialogRequest& request, std::vector<std::string>& paths);
// Shows the request's message box and answers the pressed button's result code (0: none or failure).
int32_t runMessageBox(HWND owner, const MessageBoxRequest& request);

// The filters as the dialog's file types (one more "*.*" type at the end).
HRESULT setDialogFileTypes(IFileDialog* dialog, const std::vector<FileDialogFilter>& filters);
// The file-system paths of a multiple selection, in order; stops at the first item whose attributes
// cannot be read.
void appendFileSystemPaths(IShellItemArray* items, std::vector<std::string>& paths);

// Tests: false hides the task dialog, so the MessageBoxW fallback runs; true looks it up again.
void useTaskDialog(bool use);

} // namespace qz::platform
