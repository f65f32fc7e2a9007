// The threads of this process from /proc/self/task.
#include "ProcessThreadIds.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace platform_test {

// Works on the kernel's task directory of the process, where each thread has an entry named by its
// number. Listing it gives the running threads, and a failing stat on one entry tells that this
// thread has ended.
std::vector<uint64_t> processThreadIds() {
    std::vector<uint64_t> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return ids;
    while (const dirent* entry = readdir(tasks)) {
        // Skips "." and "..", which readdir returns among the numbered entries.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        ids.push_back(std::strtoull(entry->d_name, nullptr, 10));
    }
    closedir(tasks);
    return ids;
}

uint64_t currentThreadId() {
    return static_cast<uint64_t>(gettid());
}

bool waitForThreadEnd(uint64_t id, std::chrono::milliseconds patience) {
    // A joined thread leaves the task list a moment after its join returned.
    const std::string task = "/proc/self/task/" + std::to_string(id);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        struct stat info {};
        if (stat(task.c_str(), &info) != 0) return true;
        // Checked after the stat, so even a patience of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace platform_test
