// The editor view's platform-independent half: reference counting, attach and remove, sizes and the size
// constraint, and the UI tick's resize step.
#include "plugin/Vst3ViewBase.h"

#include "plugin/Vst3Plugin.h"
#include "qz/platform/HostedWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qza {

namespace vst3_view {

// Nearest integer, halves away from zero.
int32_t roundHalfAway(double v) noexcept {
    return int32_t(std::lround(v));
}

// s × size rounded as the view reports scaled sizes.
int32_t scaled(float scale, int32_t size) noexcept {
    // Adding a half and truncating rounds to nearest only for sizes that are not negative: 1.5 ×
    // 333 = 499.5 gives 500, 1.25 × 333 = 416.25 gives 416.
    return int32_t(double(scale) * size + 0.5);
}

// Differences up to this many pixels are rounding, not a new size.
constexpr int32_t kResizeSlack = 2;

} // namespace vst3_view

// Bounds of zero or less mean no limit on that side. `width` and `height` carry the wanted size in
// and the permitted one out.
void constrainEditorSize(const PluginDescriptor& d, const PluginCore::EditorConstraints& constraints,
                         int32_t& width, int32_t& height) noexcept {
    int32_t minWidth = d.editorMinWidth;
    int32_t maxWidth = d.editorMaxWidth;
    const int32_t minHeight = d.editorMinHeight;
    const int32_t maxHeight = d.editorMaxHeight;
    const float aspect = constraints.aspectRatio.load(std::memory_order_relaxed);
    // The ratio applies to what is left after the fixed extras: (width - extraWidth) / (height -
    // extraHeight). Zero or less leaves both sides free.
    if (aspect > 0.0f) {
        const int32_t extraWidth = constraints.extraWidth.load(std::memory_order_relaxed);
        const int32_t extraHeight = constraints.extraHeight.load(std::memory_order_relaxed);
        // Only the width is clamped in this branch, so the height limits are first turned into
        // width limits. With extras 20 × 40 and ratio 1.5, a minimum height of 300 needs a width
        // of 20 + 260 × 1.5 = 410.
        if (minHeight > 0)
            minWidth = std::max(
                minWidth, extraWidth + vst3_view::roundHalfAway(double(minHeight - extraHeight) * aspect));
        if (maxHeight > 0) {
            const int32_t m = extraWidth + vst3_view::roundHalfAway(double(maxHeight - extraHeight) * aspect);
            // The tighter of the two maxima counts; a descriptor without a maximum width takes the
            // one derived from the height.
            if (maxWidth <= 0 || m < maxWidth) maxWidth = m;
        }
        if (minWidth > 0) width = std::max(width, minWidth);
        if (maxWidth > 0) width = std::min(width, maxWidth);
        // The incoming height is discarded. With the same extras and ratio, width 620 gives 40 +
        // 600 / 1.5 = 440; a width below the extra counts as 0, so the height never falls below
        // extraHeight.
        height = extraHeight + vst3_view::roundHalfAway(double(std::max(width - extraWidth, 0)) / aspect);
        return;
    }
    // The maximum is applied last and wins if the two bounds contradict each other.
    if (minWidth > 0) width = std::max(width, minWidth);
    if (maxWidth > 0) width = std::min(width, maxWidth);
    if (minHeight > 0) height = std::max(height, minHeight);
    if (maxHeight > 0) height = std::min(height, maxHeight);
}

Vst3ViewBase::Vst3ViewBase(Vst3Plugin* plugin) : plugin_(plugin) {
    plugin_->addRef();
}

Vst3ViewBase::~Vst3ViewBase() {
    // Must come before the release: the core is a member of the plug-in, so dropping the last
    // reference would destroy what windowCore_ points to. This also covers a host that never
    // called removed().
    closeWindow();
    plugin_->release();
}

PluginCore* Vst3ViewBase::core() const noexcept {
    // Asked anew on each use, since the host can terminate the plug-in while the view lives on;
    // callers must handle null.
    return plugin_->core();
}

// --- FUnknown ---

Steinberg::tresult PLUGIN_API Vst3ViewBase::queryInterface(const Steinberg::TUID iid, void** obj) {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    if (Steinberg::FUnknown::iid.equals(iid) || Steinberg::IPlugView::iid.equals(iid)) {
        addRef();
        *obj = static_cast<Steinberg::IPlugView*>(this);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API Vst3ViewBase::addRef() {
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

Steinberg::uint32 PLUGIN_API Vst3ViewBase::release() {
    // Acquire-release makes the other threads' earlier writes visible before the delete. The count
    // is kept in a local because the member is gone afterwards.
    const Steinberg::uint32 count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

// --- IPlugView ---

Steinberg::tresult PLUGIN_API Vst3ViewBase::isPlatformTypeSupported(Steinberg::FIDString type) {
    return type != nullptr && std::strcmp(type, platformType()) == 0 ? Steinberg::kResultOk
                                                                     : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::attached(void* parent, Steinberg::FIDString type) {
    // Refusing a second attach keeps window_ from being overwritten while its window is still
    // open.
    if (parent == nullptr || isPlatformTypeSupported(type) != Steinberg::kResultOk || attached_)
        return Steinberg::kResultFalse;
    PluginCore* c = core();
    if (c == nullptr) return Steinberg::kResultFalse;
    int32_t w = 0, h = 0;
    void* window = c->openEditorWindow(parent, w, h);
    if (window == nullptr) return Steinberg::kResultFalse;
    // Members change only once the window exists, so a failed attach leaves the view as it was and
    // can be retried.
    window_ = window;
    // Remembered separately because core() turns null after terminate, while the window still has
    // to be given back to the core that opened it.
    windowCore_ = c;
    width_ = w;
    height_ = h;
    attached_ = 1;
    // Started last, so that a tick finds the window and its size in place.
    startTimer();
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::removed() {
    // Stopped first, so that no tick runs for a view whose window is closing. Harmless on a view
    // that was never attached.
    stopTimer();
    if (attached_) {
        closeWindow();
        attached_ = 0;
    }
    return Steinberg::kResultOk;
}

void Vst3ViewBase::closeWindow() {
    // After terminate the core closed the window already and no longer holds it: this closes nothing.
    if (windowCore_ != nullptr) windowCore_->closeEditorWindow(window_);
    // Clearing both makes a repeated call do nothing, as when the destructor runs after removed().
    window_ = nullptr;
    windowCore_ = nullptr;
}

// kResultFalse tells the host that the view did not use the input; the key handlers below answer
// the same.
Steinberg::tresult PLUGIN_API Vst3ViewBase::onWheel(float) {
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) {
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) {
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::getSize(Steinberg::ViewRect* size) {
    if (size == nullptr) return Steinberg::kInvalidArgument;
    PluginCore* c = core();
    const int32_t storedWidth = c ? c->editorWidth() : 0;
    const int32_t storedHeight = c ? c->editorHeight() : 0;
    // The core's size counts only if both sides are positive. Otherwise the descriptor's size is
    // scaled by the system DPI: 800 × 600 at 1.5 gives 1200 × 900.
    if (storedWidth > 0 && storedHeight > 0) {
        *size = {0, 0, storedWidth, storedHeight};
        return Steinberg::kResultOk;
    }
    const PluginDescriptor* d = plugin_->descriptor();
    const float s = qz::platform::systemDpiScale();
    *size = {0, 0, vst3_view::scaled(s, d->editorWidth), vst3_view::scaled(s, d->editorHeight)};
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::onSize(Steinberg::ViewRect* newSize) {
    if (newSize == nullptr || !attached_) return Steinberg::kResultOk;
    width_ = newSize->right - newSize->left;
    height_ = newSize->bottom - newSize->top;
    // An empty or inverted rectangle is not handed to the core as the editor size, though the
    // window is still resized to it.
    if (width_ > 0 && height_ > 0) {
        if (PluginCore* c = core()) c->setEditorSize(width_, height_);
    }
    if (window_ != nullptr) qz::platform::resizeHostedWindow(window_, width_, height_);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::onFocus(Steinberg::TBool) {
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::setFrame(Steinberg::IPlugFrame* frame) {
    frame_ = frame;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::canResize() {
    return plugin_->descriptor()->resizable ? Steinberg::kResultOk : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3ViewBase::checkSizeConstraint(Steinberg::ViewRect* rect) {
    if (rect == nullptr) return Steinberg::kInvalidArgument;
    const PluginDescriptor& d = *plugin_->descriptor();
    // A fixed-size editor ignores the proposed size and always gets the descriptor's, scaled; the
    // top left corner stays put.
    if (!d.resizable) {
        const float s = qz::platform::systemDpiScale();
        rect->right = rect->left + vst3_view::scaled(s, d.editorWidth);
        rect->bottom = rect->top + vst3_view::scaled(s, d.editorHeight);
        return Steinberg::kResultOk;
    }
    int32_t w = rect->right - rect->left;
    int32_t h = rect->bottom - rect->top;
    PluginCore* c = core();
    if (c != nullptr) {
        constrainEditorSize(d, c->editorConstraints(), w, h);
    } else {
        // Without a core, default-constructed constraints stand in, so the descriptor's bounds
        // still apply.
        const PluginCore::EditorConstraints none;
        constrainEditorSize(d, none, w, h);
    }
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
    return Steinberg::kResultOk;
}

// --- The UI tick ---

void Vst3ViewBase::tick() {
    PluginCore* c = core();
    if (c == nullptr) return;
    c->uiTick(plugin_->componentHandler());
    // Runs after uiTick, so a resize request raised by then is served in the same tick.
    resizeToConstraints(*c);
}

void Vst3ViewBase::resizeToConstraints(PluginCore& c) {
    // These checks precede the exchange below, so a request made before the view is attached or
    // has a frame stays pending instead of being lost.
    if (!attached_ || frame_ == nullptr || !plugin_->descriptor()->resizable) return;
    // Reads and clears the flag in one step: each request is served once, and one set just
    // afterwards is left for the next tick.
    if (c.editorConstraints().resizeRequested.exchange(0, std::memory_order_acq_rel) == 0) return;
    int32_t w = width_;
    int32_t h = height_;
    constrainEditorSize(*plugin_->descriptor(), c.editorConstraints(), w, h);
    // A width going from 800 to 802 is ignored, to 803 it is put to the host, provided the same
    // test fails for either side.
    if (std::abs(w - width_) <= vst3_view::kResizeSlack && std::abs(h - height_) <= vst3_view::kResizeSlack)
        return;
    Steinberg::ViewRect rect{0, 0, w, h};
    // If the host refuses, the recorded size stays, and it is not asked again until a new request
    // is raised.
    if (frame_->resizeView(this, &rect) != Steinberg::kResultOk) return;
    width_ = w;
    height_ = h;
}

} // namespace qza
