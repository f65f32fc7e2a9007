// qza::Vst3ViewBase: the editor view a host gets from createView("editor"), the platform-independent half of
// IPlugView on top of the plug-in's core. Attaching opens an editor window of the core inside the host's
// parent window; a timer on the host's UI thread runs the UI tick. The platform classes add the platform
// type and the timer.
#pragma once

#include "plugin/PluginCore.h"
#include "plugin/vst3/Vst3Controller.h"

#include <atomic>
#include <cstdint>

namespace qza {

class Vst3Plugin;

// The editor size a host may give (w, h) under the descriptor's bounds and the editor's constraints: with a
// fixed aspect ratio the width decides and the height follows it, else each side is clamped on its own.
void constrainEditorSize(const PluginDescriptor& descriptor, const PluginCore::EditorConstraints& constraints,
                         int32_t& width, int32_t& height) noexcept;

// The host's UI thread makes every call, the timer's included.
class Vst3ViewBase : public Steinberg::IPlugView {
public:
    // Holds a reference to `plugin` until the view goes.
    explicit Vst3ViewBase(Vst3Plugin* plugin);
    Vst3ViewBase(const Vst3ViewBase&) = delete;
    Vst3ViewBase& operator=(const Vst3ViewBase&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    // kResultFalse for another platform type, a null parent, a view attached already, an instance that is
    // not initialised, or when no window could be made.
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // The platform type this view supports ("HWND").
    virtual const char* platformType() const = 0;
    // The tick's timer; starting a running one or stopping a stopped one does nothing.
    virtual void startTimer() = 0;
    virtual void stopTimer() = 0;

    // One UI tick (the timer's body): nothing while the instance is not initialised.
    void tick();

    bool isAttached() const noexcept { return attached_ != 0; }
    int32_t width() const noexcept { return width_; }
    int32_t height() const noexcept { return height_; }
    void* window() const noexcept { return window_; }
    Vst3Plugin* plugin() const noexcept { return plugin_; }

protected:
    // Platform classes stop their timer in their own destructor, before this one closes the window.
    virtual ~Vst3ViewBase();

private:
    // The core while the instance is initialised.
    PluginCore* core() const noexcept;
    void closeWindow();
    // Asks the host frame for the size the editor's constraints give the current one.
    void resizeToConstraints(PluginCore& core);

    std::atomic<uint32_t> refCount_{1};
    Vst3Plugin* plugin_;
    Steinberg::IPlugFrame* frame_ = nullptr; // not counted
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t attached_ = 0;
    void* window_ = nullptr;
    PluginCore* windowCore_ = nullptr; // the core that opened window_
};

// The view of this platform for `plugin` (count 1).
Vst3ViewBase* createPlatformView(Vst3Plugin* plugin);

} // namespace qza
