// qza::Vst3ViewHeadless: the editor view where there is no Win32 (native builds): the same platform type
// "HWND", so a host's calls take the same paths, and a timer that only records whether it runs; whoever
// drives the headless toolkit calls tick() for it.
#pragma once

#include "plugin/Vst3ViewBase.h"

namespace qza {

class Vst3ViewHeadless final : public Vst3ViewBase {
public:
    explicit Vst3ViewHeadless(Vst3Plugin* plugin) : Vst3ViewBase(plugin) {}

    const char* platformType() const override { return "HWND"; }
    void startTimer() override { timerRunning_ = true; }
    void stopTimer() override { timerRunning_ = false; }
    bool timerRunning() const noexcept { return timerRunning_; }

private:
    ~Vst3ViewHeadless() override { stopTimer(); }

    bool timerRunning_ = false;
};

} // namespace qza
