// Records of the platform requests the toolkit hands the backend: a native file dialog with its
// completion on the application thread, and a native message box.
#pragma once

#include "jx/Function.h"
#include "jx/ImmutableString.h"
#include "qz/core/WidgetSafePtr.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZWidget;

struct FileDialogFilter {
    jx::ImmutableString name;                    // the file type's display name
    std::vector<jx::ImmutableString> extensions; // without the leading "*.", e.g. "png"
};

namespace FileDialogKind {
inline constexpr int32_t OpenFile = 0;
inline constexpr int32_t OpenFiles = 1;
inline constexpr int32_t SaveFile = 2;
inline constexpr int32_t ChooseFolder = 3;
} // namespace FileDialogKind

// What a finished dialog hands completion form (a).
struct FileDialogResult {
    int32_t kind = 0;
    bool accepted = false;
    std::vector<jx::ImmutableString> paths;
};

// A file dialog: built and completed on the application thread; the window thread gets a copy of the
// dialog fields only (dialogFields).
struct FileDialogRequest {
    using ResultCompletion = jx::Function<void(const FileDialogResult&)>;
    using PathCompletion = jx::Function<void(const jx::ImmutableString&)>;
    using PathsCompletion = jx::Function<void(const std::vector<jx::ImmutableString>&)>;

    explicit FileDialogRequest(int32_t kind = FileDialogKind::OpenFile) : kind(kind) {}
    FileDialogRequest(FileDialogRequest&&) noexcept = default;
    FileDialogRequest& operator=(FileDialogRequest&&) noexcept = default;

    // The title, kind, folder, file name and filters, without owner or completion.
    FileDialogRequest dialogFields() const;

    // Watches `owner`, stores the completion (replacing one of the same form) and hands the request to
    // the owner's UI context. False when the backend refuses (a close sequence of the owner window is
    // then cancelled) or there is no current UI context.
    bool submit(QZWidget* owner, ResultCompletion completion);
    bool submit(QZWidget* owner, PathCompletion completion);
    bool submit(QZWidget* owner, PathsCompletion completion);
    // Runs the completion for the dialog's answer; nothing without a (live) owner. Form (a) always runs,
    // forms (b) and (c) only when accepted with at least one path.
    void complete(bool accepted, const std::vector<jx::ImmutableString>& paths);

    jx::ImmutableString title; // empty: the system's title
    int32_t kind = FileDialogKind::OpenFile;
    jx::ImmutableString folder;   // empty: the system's choice
    jx::ImmutableString fileName; // save dialogs only
    std::vector<FileDialogFilter> filters;
    WidgetSafePtrT<QZWidget> owner; // its viewport's native window owns the dialog
    ResultCompletion onResult;
    PathCompletion onPath;
    PathsCompletion onPaths;
};

struct MessageBoxRequest {
    int32_t buttons = 0; // 0 OK; 1 OK, Cancel; 2 Yes, No; 3 Yes, No, Cancel; 4 Save, Don't Save, Cancel
    int32_t icon = 0;    // 0 none, 1 information, 2 warning, 3 error, 4 question
    jx::ImmutableString title;
    jx::ImmutableString mainText;
    jx::ImmutableString detail;
    int32_t defaultResult = 0; // the result code of the default button
};

// The pending answer of a platform message box, owned by the UI context until the backend answers.
class MessageBoxCompletion {
public:
    virtual ~MessageBoxCompletion() = default;
    // `result` is the pressed button (0 when the box could not be shown); the other two the backend's.
    virtual void invoke(int32_t result, int32_t detail, int32_t extra) = 0;
};

} // namespace qz
