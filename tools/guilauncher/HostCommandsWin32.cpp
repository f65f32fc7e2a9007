// Host mode's commands from standard input.
#include "tools/guilauncher/HostCommandsWin32.h"

#include "tools/testhost/EditorInstances.h"

#include <cstdio>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qz {

namespace host_commands {

// How long "lock" waits for the editor's pointer lock (a bound for a failure, not a pace), in slices of the
// host's message loop.
constexpr int kLockWaitMs = 20000;
constexpr int kPumpSliceMs = 10;

// One system pointer event. The host's message loop (serveUntilInputEnds) delivers it to the editor's
// window between commands; the script waits for the editor to have taken it before it sends the next, as
// moves the editor has not yet taken merge into one.
void sendPointer(DWORD flags, LONG dx = 0, LONG dy = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.dx = dx;
    input.mi.dy = dy;
    SendInput(1, &input, sizeof(INPUT));
}

// Whether the pointer is hidden, as the editor's pointer lock hides it while it holds the pointer.
bool pointerHidden() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) && (!(info.flags & CURSOR_SHOWING) || !info.hCursor);
}

DWORD WINAPI readInput(void* user) {
    auto* input = static_cast<HostInput*>(user);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        size_t end;
        bool any = false;
        std::lock_guard<std::mutex> guard(input->mutex);
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            input->lines.push_back(std::move(line));
            pending.erase(0, end + 1);
            any = true;
        }
        if (any) SetEvent(input->ready);
    }
    std::lock_guard<std::mutex> guard(input->mutex);
    input->ended = true;
    SetEvent(input->ready);
    return 0;
}

} // namespace host_commands

HostInput::HostInput() : ready(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

HostInput::~HostInput() {
    bool done = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        done = ended;
    }
    // Once input ended the reader only returns; before that it may block in ReadFile for good, and is left
    // running with its record (the process ends after host mode).
    if (thread && done) WaitForSingleObject(thread, INFINITE);
    if (thread) CloseHandle(thread);
    if (ready && (done || !thread)) CloseHandle(ready);
}

bool HostInput::start() {
    thread = CreateThread(nullptr, 0, host_commands::readInput, this, 0, nullptr);
    return thread != nullptr;
}

std::deque<std::string> HostInput::take(bool& endedOut) {
    std::lock_guard<std::mutex> guard(mutex);
    std::deque<std::string> out;
    out.swap(lines);
    endedOut = ended;
    return out;
}

void runHostCommand(const std::string& line, const HostCommandTarget& target) {
    using namespace host_commands;
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "getparam") {
        unsigned id = 0;
        words >> id;
        std::printf("host param %u %.6f\n", id, target.controller->getParamNormalized(ParamID(id)));
    } else if (verb == "setparam") {
        unsigned id = 0;
        double value = 0.0;
        words >> id >> value;
        const tresult result = target.controller->setParamNormalized(ParamID(id), value);
        std::printf("host setparam %u %d\n", id, int(result));
    } else if (verb == "size") {
        ViewRect size{};
        target.view->getSize(&size);
        RECT client{};
        GetClientRect(GetWindow(target.parent, GW_CHILD), &client);
        std::printf("host size %d %d window %ld %ld\n", int(size.right - size.left),
                    int(size.bottom - size.top), client.right, client.bottom);
    } else if (verb == "press") {
        int x = 0, y = 0;
        words >> x >> y;
        POINT at{x, y};
        ClientToScreen(GetWindow(target.parent, GW_CHILD), &at);
        SetForegroundWindow(target.parent);
        SetCursorPos(at.x, at.y);
        sendPointer(MOUSEEVENTF_MOVE);
        sendPointer(MOUSEEVENTF_LEFTDOWN);
        std::printf("host press done\n");
    } else if (verb == "lock") {
        // The editor takes the pointer lock on its own thread some time after the press; a move sent before
        // it engaged may be folded into where the lock starts.
        int waited = 0;
        for (; waited < kLockWaitMs && !pointerHidden(); waited += kPumpSliceMs)
            target.host->pump(kPumpSliceMs);
        std::printf("host lock %d\n", pointerHidden() ? 1 : 0);
    } else if (verb == "move") {
        int dx = 0, dy = 0;
        words >> dx >> dy;
        sendPointer(MOUSEEVENTF_MOVE, dx, dy);
        std::printf("host move done\n");
    } else if (verb == "release") {
        sendPointer(MOUSEEVENTF_LEFTUP);
        std::printf("host release done\n");
    } else if (verb == "editors" && target.factory && target.report && target.more) {
        int count = 0;
        words >> count;
        target.more->reset();
        if (count > 0)
            *target.more =
                std::make_unique<testhost::OpenEditors>(target.factory, *target.report, *target.host, count);
        std::printf("host editors %d\n", *target.more ? (*target.more)->opened() : 0);
    } else if (verb == "cpu") {
        std::printf("host cpu %.1f\n", target.host->processCpuMilliseconds());
    } else {
        std::printf("host unknown %s\n", line.c_str());
    }
    std::fflush(stdout);
}

} // namespace qz
