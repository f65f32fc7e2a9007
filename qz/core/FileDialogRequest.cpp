// The application side of a file-dialog request (declared with the platform requests): handing it to the
// UI context that keeps it pending, and running its completion when the backend answers.
#include "qz/base/ThreadState.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/UIContext.h"

namespace qz {

namespace file_dialog_request {

// The pending copy the UI context keeps: the dialog fields, the owner and the completions.
FileDialogRequest pendingCopy(const FileDialogRequest& request) {
    FileDialogRequest copy = request.dialogFields();
    copy.owner.set(request.owner.get());
    copy.onResult = request.onResult;
    copy.onPath = request.onPath;
    copy.onPaths = request.onPaths;
    return copy;
}

bool submitTo(FileDialogRequest& request, QZWidget* owner) {
    request.owner.set(owner);
    UIContext* context = currentUIContext();
    return context && context->openFileDialog(pendingCopy(request));
}

} // namespace file_dialog_request

FileDialogRequest FileDialogRequest::dialogFields() const {
    FileDialogRequest copy(kind);
    copy.title = title;
    copy.folder = folder;
    copy.fileName = fileName;
    copy.filters = filters;
    return copy;
}

bool FileDialogRequest::submit(QZWidget* owner, ResultCompletion completion) {
    onResult = std::move(completion);
    return file_dialog_request::submitTo(*this, owner);
}

bool FileDialogRequest::submit(QZWidget* owner, PathCompletion completion) {
    onPath = std::move(completion);
    return file_dialog_request::submitTo(*this, owner);
}

bool FileDialogRequest::submit(QZWidget* owner, PathsCompletion completion) {
    onPaths = std::move(completion);
    return file_dialog_request::submitTo(*this, owner);
}

void FileDialogRequest::complete(bool accepted, const std::vector<jx::ImmutableString>& paths) {
    if (!owner) return;
    if (onResult) onResult(FileDialogResult{kind, accepted, paths});
    if (!accepted || paths.empty()) return;
    if (onPath) onPath(paths.front());
    if (onPaths) onPaths(paths);
}

} // namespace qz
