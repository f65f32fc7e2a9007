// Serving a test thread's window messages while it waits for something the window thread or the
// application thread does.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qz::testing {

// Serves the thread's messages until `done` answers true or the time is up; answers `done`'s last word.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace qz::testing
