// Threads of this process: the entries of /proc/self/task.
#include "ProcessThreads.h"

#include <dirent.h>

namespace plugintest {

int processThreadCount() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

} // namespace plugintest
