// Records of the platform requests the toolkit hands the backend: a file dialog and a message box.
#pragma once

#include "jx/Function.h"
#include "jx/ImmutableString.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZWidget;

struct FileDialogFilter {
    jx::ImmutableString name;    // shown to the user
    jx::ImmutableString pattern; // e.g. "*.qzr"
};

// What the backend shows; the answer arrives later through the completion callback.
struct FileDialogRequest {
    jx::ImmutableString title;
    jx::ImmutableString path;
    jx::ImmutableString fileName;
    int32_t option = 0; // open, save, folder, multiple: the backend's meaning
    std::vector<FileDialogFilter> filters;
    QZWidget* widget = nullptr; // the requesting widget, or null
    // Called on the application thread with the chosen paths (empty when cancelled).
    jx::Function<void(const std::vector<jx::ImmutableString>&)> callback;
};

struct MessageBoxRequest {
    jx::ImmutableString title;
    jx::ImmutableString text;
    int32_t buttons = 0; // the backend's button set
    int32_t icon = 0;
};

// The pending answer of a platform message box, owned by the UI context until the backend answers.
class MessageBoxCompletion {
public:
    virtual ~MessageBoxCompletion() = default;
    // `result` is the pressed button (0 when the box could not be shown); the other two the backend's.
    virtual void invoke(int32_t result, int32_t detail, int32_t extra) = 0;
};

} // namespace qz
