// The launcher's process arguments as UTF-8, which the toolkit's argument record holds.
#pragma once

#include <string>
#include <vector>

namespace qz {

// The arguments of this process, the program first (Windows reads its wide command line, since main's
// narrow arguments lose characters outside the code page).
std::vector<std::string> launcherArguments(int argc, char** argv);

} // namespace qz
