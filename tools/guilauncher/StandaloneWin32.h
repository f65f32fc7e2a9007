// The launcher's toolkit mode on the real Windows backend: the scene in a top-level window of the window
// thread, drawn by Direct3D 11.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

class QZNode;

// Opens a top-level window of width × height, builds `scene` (its files named relative to `folder`) into it
// on the application thread and starts the driver there (the process's own arguments reach it); prints
// "pid=<n> dir=<folder>" once the driver listens and pumps messages until the window closes (the driver's
// CLOSE). Answers the exit code.
int runStandaloneWin32(QZNode& scene, const std::string& folder, int32_t width, int32_t height);

} // namespace qz
