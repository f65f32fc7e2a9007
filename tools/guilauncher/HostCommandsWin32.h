// Host mode's own actions, asked for on its standard input one line at a time and answered on standard
// output with one line beginning "host ": what a host does to an editor from outside (parameter changes
// from automation, real pointer input, the sizes it reads), which the driver inside the plug-in cannot.
#pragma once

#include "plugin/vst3/Vst3Base.h"
#include "plugin/vst3/Vst3Controller.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace testhost {
class EditorHost;
class HostReport;
class OpenEditors;
} // namespace testhost

namespace qz {

// The lines standard input brought, filled by a reader thread; `ready` is set after each change.
struct HostInput {
    HostInput();
    ~HostInput();
    // Starts the reader thread; false when it could not be started.
    bool start();
    // The lines that arrived; `ended` becomes true once input closed.
    std::deque<std::string> take(bool& ended);

    HANDLE ready = nullptr; // auto-reset
    std::mutex mutex;
    std::deque<std::string> lines;
    bool ended = false;
    HANDLE thread = nullptr;
};

struct HostCommandTarget {
    testhost::EditorHost* host = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPlugView* view = nullptr;
    HWND parent = nullptr;
    // What "editors" opens further instances from, checks them with and keeps them in until host mode ends.
    Steinberg::IPluginFactory* factory = nullptr;
    testhost::HostReport* report = nullptr;
    std::unique_ptr<testhost::OpenEditors>* more = nullptr;
};

// Runs one command on the host's UI thread and prints its answer:
//   getparam <id>                  host param <id> <value>
//   setparam <id> <value>          host setparam <id> <result>
//   size                           host size <view w> <view h> window <client w> <client h>
//   press <x> <y>                  system pointer input on the editor window: the pointer placed at the
//                                  client point and the primary button pressed; then "host press done"
//   lock                           host lock <1|0>: whether the editor's pointer lock hid the pointer (the
//                                  host's messages are pumped until it did, or for 20 s at most)
//   move <dx> <dy>                 a relative move of the pointer; then "host move done"
//   release                        the primary button released; then "host release done"
//   editors <n>                    host editors <open>: n more instances with their editors open, each in
//                                  a parent window of its own (any opened before are closed first)
//   cpu                            host cpu <ms>: the processor time the whole process used so far
// Anything else answers "host unknown <line>".
void runHostCommand(const std::string& line, const HostCommandTarget& target);

} // namespace qz
