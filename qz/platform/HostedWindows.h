// The plug-in side's handle on the windowing backend: the instance count that keeps it alive, and the
// hosted editor windows it opens inside a host's window. The window thread is the host thread that
// opens the first window; the backend and its application thread live while a window is open or an
// instance is counted, and stop on a host thread, never from the library's unload path.
#pragma once

#include <cstdint>

namespace qz::platform {

// One more plug-in instance holds the backend.
void addInstance();
// One instance less (never below zero). When none is left and no window is open, the backend stops (its
// application thread is joined), then the toolkit's other threads (stopToolkitThreads). Host thread.
void removeInstance();
int32_t instanceCount();

// Host UI thread. Opens an editor window as a child of `parent` (null: a top-level window) with the client
// size width × height (in 96-DPI units; a non-empty parent's client size wins), answering the window and
// its client size in width and height; null when no window could be made. The first window starts the
// application thread with the host process's own command line.
void* openHostedWindow(void* parent, int32_t& width, int32_t& height, void* owner);
// Host UI thread. Closes the window once the application thread let go of it; stops the backend when
// nothing holds it any more. Answers 0.
int32_t closeHostedWindow(void* window);
void resizeHostedWindow(void* window, int32_t width, int32_t height);
// The library is about to be unloaded: windows still open are closed and the application thread is asked
// to end, waiting at most 2 s, then the toolkit's other threads end (stopToolkitThreads). True when no
// thread of the library is left; false when one did not end in time: the library then stays loaded.
bool stopBeforeUnload();
// The toolkit's teardown once the backend is gone, on the host thread (the last terminate, the close of the
// last window with no instance left, the library's unload), never under the loader lock: the file
// watcher's worker stops when a watcher was made, and the worker pool's threads end, waiting at most
// timeoutMs for them. A thread that did not end keeps the library loaded (as a backend that did not stop
// does) and is logged; false then. Both start again on their next use.
bool stopToolkitThreads(uint32_t timeoutMs);
// The system DPI / 96; 1 where it cannot be read.
float systemDpiScale();

// Where there is no window thread (native builds) a test or tool may stand in for one: the hosted-window
// calls above then go to it. Null puts the default back, with which no window opens. Windows builds have
// a real window thread and ignore it.
class HostedWindowStandIn {
public:
    virtual ~HostedWindowStandIn() = default;
    virtual void* open(void* parent, int32_t& width, int32_t& height, void* owner) = 0;
    virtual void close(void* window) = 0;
    virtual void resize(void* window, int32_t width, int32_t height) = 0;
    // What systemDpiScale answers.
    virtual float dpiScale() { return 1.0f; }
};
void setHostedWindowStandIn(HostedWindowStandIn* standIn);

namespace detail {
// Stops and destroys the backend when it runs with no window open; true when no backend is left.
bool stopIdleBackend();
// Keeps the library loaded for the rest of the process (a thread of it still runs) and logs what ran on:
// "<what> did not stop: the library stays loaded".
void keepLibraryLoaded(const char* what);
// The platform's half of keepLibraryLoaded: pins the library's module; nothing where no library unloads.
void pinLibrary();
} // namespace detail

} // namespace qz::platform
