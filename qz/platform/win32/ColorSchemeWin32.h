// The colour scheme Windows prefers for applications, as the system's own UI settings report it.
#pragma once

#include <cstdint>

namespace qz::detached {

// 0 when the system cannot tell (no UI settings, as before Windows 10), 1 light, 2 dark. Any thread; it
// initialises COM on the calling thread for the call when the thread has not.
uint8_t queryColorScheme();

} // namespace qz::detached
