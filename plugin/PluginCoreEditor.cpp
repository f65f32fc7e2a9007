// The core's editor windows: one per attached view, opened through the hosted-window backend with the core
// as their owner, which the product application finds in its UI context.
#include "plugin/PluginCore.h"

#include "qz/platform/HostedWindows.h"

#include <algorithm>

namespace qza {

namespace plugin_core_editor {

std::atomic<int32_t> gOpenEditorViews{0};

} // namespace plugin_core_editor

int32_t PluginCore::openEditorViews() noexcept {
    return plugin_core_editor::gOpenEditorViews.load(std::memory_order_acquire);
}

void PluginCore::setEditorSize(int32_t width, int32_t height) noexcept {
    editorWidth_.store(width, std::memory_order_relaxed);
    editorHeight_.store(height, std::memory_order_relaxed);
}

void* PluginCore::openEditorWindow(void* parent, int32_t& width, int32_t& height) {
    const int32_t storedWidth = editorWidth();
    const int32_t storedHeight = editorHeight();
    if (storedWidth > 0 && storedHeight > 0) {
        width = storedWidth;
        height = storedHeight;
    } else {
        width = descriptor_ ? descriptor_->editorWidth : 0;
        height = descriptor_ ? descriptor_->editorHeight : 0;
    }
    try {
        editorWindows_.reserve(editorWindows_.size() + 1);
    } catch (...) {
        return nullptr;
    }
    // Counted before the window exists: the application builds the editor while the count says it is open.
    editorViewCount_.fetch_add(1, std::memory_order_acq_rel);
    plugin_core_editor::gOpenEditorViews.fetch_add(1, std::memory_order_acq_rel);
    void* window = qz::platform::openHostedWindow(parent, width, height, this);
    if (!window) {
        editorViewCount_.fetch_sub(1, std::memory_order_acq_rel);
        plugin_core_editor::gOpenEditorViews.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    editorWindows_.push_back(window);
    return window;
}

void PluginCore::closeEditorWindow(void* window) {
    const auto found = std::find(editorWindows_.begin(), editorWindows_.end(), window);
    if (window == nullptr || found == editorWindows_.end()) return;
    editorWindows_.erase(found);
    // Uncounted first: the application's tear-down of this window sees whether it was the last.
    editorViewCount_.fetch_sub(1, std::memory_order_acq_rel);
    plugin_core_editor::gOpenEditorViews.fetch_sub(1, std::memory_order_acq_rel);
    qz::platform::closeHostedWindow(window);
}

void PluginCore::closeEditorWindows() {
    while (!editorWindows_.empty())
        closeEditorWindow(editorWindows_.back());
    std::vector<void*>().swap(editorWindows_);
}

} // namespace qza
