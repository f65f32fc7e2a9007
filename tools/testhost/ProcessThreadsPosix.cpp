// Threads of this process: the entries of /proc/self/task.
#include "tools/testhost/ProcessThreads.h"

#include <dirent.h>

namespace testhost {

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

} // namespace testhost
