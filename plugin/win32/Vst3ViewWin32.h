// qza::Vst3ViewWin32: the editor view on Windows: the platform type "HWND" and a 33 ms thread timer on the
// host's UI thread that runs the UI tick. The timers of all views share one map from timer id to view.
#pragma once

#include "plugin/Vst3ViewBase.h"

#include <cstdint>

namespace qza {

class Vst3ViewWin32 final : public Vst3ViewBase {
public:
    explicit Vst3ViewWin32(Vst3Plugin* plugin) : Vst3ViewBase(plugin) {}

    const char* platformType() const override { return "HWND"; }
    // A failed SetTimer leaves the view without a tick: edits then wait in the edit ring.
    void startTimer() override;
    void stopTimer() override;

    uintptr_t timerId() const noexcept { return timerId_; }
    // The view whose running timer has this id; null for any other id.
    static Vst3ViewWin32* viewOfTimer(uintptr_t id);

private:
    ~Vst3ViewWin32() override;

    uintptr_t timerId_ = 0;
};

} // namespace qza
