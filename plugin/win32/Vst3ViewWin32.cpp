// The Windows editor view's timer: SetTimer without a window on the host's UI thread, found again through
// the process-wide map when the thread's message loop delivers it.
#include "plugin/win32/Vst3ViewWin32.h"

#include <windows.h>

#include <mutex>
#include <unordered_map>

namespace qza {

namespace vst3_view_win32 {

// Drives the view's tick from a thread timer that has no window. startTimer enters the timer id in
// a mutex-guarded map, onTimer receives that id and looks the view up there, and stopTimer kills
// the timer and removes the entry. A timerId_ of zero means that no timer is running.
constexpr UINT kTickMs = 33;

struct TimerMap {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Vst3ViewWin32*> views;
};

TimerMap& timerMap() {
    static TimerMap map;
    return map;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
    if (Vst3ViewWin32* view = Vst3ViewWin32::viewOfTimer(id)) view->tick();
}

} // namespace vst3_view_win32

Vst3ViewBase* createPlatformView(Vst3Plugin* plugin) {
    return new Vst3ViewWin32(plugin);
}

Vst3ViewWin32::~Vst3ViewWin32() {
    stopTimer();
}

Vst3ViewWin32* Vst3ViewWin32::viewOfTimer(uintptr_t id) {
    vst3_view_win32::TimerMap& map = vst3_view_win32::timerMap();
    std::lock_guard<std::mutex> guard(map.mutex);
    const auto found = map.views.find(id);
    return found == map.views.end() ? nullptr : found->second;
}

void Vst3ViewWin32::startTimer() {
    if (timerId_ != 0) return;
    const UINT_PTR id = SetTimer(nullptr, 0, vst3_view_win32::kTickMs, &vst3_view_win32::onTimer);
    if (id == 0) return;
    vst3_view_win32::TimerMap& map = vst3_view_win32::timerMap();
    try {
        std::lock_guard<std::mutex> guard(map.mutex);
        map.views[id] = this;
    } catch (...) {
        // Inserting can throw; without an entry the timer could never reach the view, so it is
        // ended and timerId_ stays 0.
        KillTimer(nullptr, id);
        return;
    }
    timerId_ = id;
}

void Vst3ViewWin32::stopTimer() {
    if (timerId_ == 0) return;
    // A WM_TIMER already queued can still arrive after KillTimer; once the entry is gone, its
    // lookup yields null and nothing ticks.
    KillTimer(nullptr, timerId_);
    vst3_view_win32::TimerMap& map = vst3_view_win32::timerMap();
    {
        std::lock_guard<std::mutex> guard(map.mutex);
        map.views.erase(timerId_);
    }
    timerId_ = 0;
}

} // namespace qza
