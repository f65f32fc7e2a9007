// The launcher's host mode: the plug-in's editor opened in a window of a minimal host, scripted through
// the driver the editor starts inside the plug-in.
#pragma once

namespace qz {

// Loads the bundle's library, opens its editor in a top-level window and pumps messages until standard
// input ends; prints "pid=<n> dir=<folder>" once the editor's driver listens, and each edit the plug-in
// reports to the host as "edit begin <id>", "edit perform <id> <value>" or "edit end <id>". Answers the
// process's exit code (0 when the library loaded, the editor opened and everything closed cleanly).
int runPluginHost(const char* bundle);

} // namespace qz
