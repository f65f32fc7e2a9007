// The editor view's scenarios: a host opening, sizing and closing the plug-in's editor inside a parent
// window of its own, the way a DAW does on its UI thread. The windows and the message loop come from the
// platform (EditorHost); the Windows test host gives real ones.
#pragma once

#include "plugin/vst3/Vst3Base.h"
#include "tools/testhost/HostReport.h"

#include <cstdint>

namespace testhost {

// What the editor scenarios need of the platform around them, all on the host's UI thread.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // A new, shown parent window with this client size; null when none can be made.
    virtual void* createParent(int32_t width, int32_t height) = 0;
    virtual void destroyParent(void* parent) = 0;
    // Runs the host's message loop for this long (the views' timers and the windows' messages).
    virtual void pump(int milliseconds) = 0;
    // The parent's child windows, and the client size of its first one (false when it has none).
    virtual int childCount(void* parent) = 0;
    virtual bool childSize(void* parent, int32_t& width, int32_t& height) = 0;
    // The system DPI / 96 as the host reads it.
    virtual float dpiScale() = 0;
    // Threads and handles of the process.
    virtual int threadCount() = 0;
    virtual int handleCount() = 0;
    // Processor time the whole process used so far (every thread, user and kernel).
    virtual double processCpuMilliseconds() = 0;
    // Bytes in use in the process's heaps.
    virtual double heapBytes() = 0;
    // Faults (access violations, illegal instructions and the like) raised so far in the plug-in's code or
    // in code of no module (a call through a dangling pointer), whether or not something handled them.
    virtual int faultCount() = 0;
};

// createView, the view's answers, attach and remove in every order, sizes, two views of one instance, a
// view outliving terminate, and two instances with editors open.
void checkEditorView(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host);
// 20 open/close cycles of one instance's editor, then terminate: threads and handles stay at their count
// after the first cycle, and terminate ends what the editor started. Prints the heap bytes each cycle
// keeps over cycles 5-20.
void checkEditorCycles(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host);
// Several instances with their editors open at once, idle, then closed: once views first, once instances
// first (terminated and released while their views are still attached). No fault in either order.
void checkManyEditors(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host);
// Prints what idle editors cost the host's process: 1 and then 8 instances with their editors open, the
// lowest processor time of four one-second windows of the host's message loop once the editors have
// settled, per second and per editor.
void printIdleEditorCost(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host);
// A short session as a producer has it: an instance whose editor is opened, shown for a few frames and
// closed before the instance ends (one cycle of the load loop with the editor).
void editorSession(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host);

} // namespace testhost
