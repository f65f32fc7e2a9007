// The editor view's scenarios. Sizes are the product's documented ones (ValdoraExpected.h) scaled by the
// host's own reading of the system DPI.
#include "tools/testhost/EditorScenarios.h"

#include "tools/testhost/EditorInstances.h"

#include "plugin/vst3/Vst3Controller.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "tools/testhost/ValdoraExpected.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace testhost {

namespace {

namespace expected = testhost::valdora;

std::string sizeText(int32_t w, int32_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Compares the extent only, so a rect that is not at the origin passes too: left 10, top 20, right
// 610, bottom 495 reads as "600 x 475".
bool checkRect(HostReport& report, const ViewRect& r, int32_t w, int32_t h, const std::string& what) {
    return report.equalText(sizeText(r.right - r.left, r.bottom - r.top), sizeText(w, h), what);
}

// A missing editor window and a wrong size are two separate checks, so the report tells them
// apart; without a window the size is not compared at all.
bool checkChildSize(HostReport& report, EditorHost& host, void* parent, int32_t w, int32_t h,
                    const std::string& what) {
    int32_t cw = 0, ch = 0;
    if (!report.check(host.childSize(parent, cw, ch), what + ": the editor window is there")) return false;
    return report.equalText(sizeText(cw, ch), sizeText(w, h), what);
}

// Asks what a view must answer before it is attached. The caller later expects the view's last
// release to answer 0, so each reference taken in here has to be given back in here.
void checkAnswers(IPlugView* view, HostReport& report) {
    report.equalResult(view->isPlatformTypeSupported("HWND"), kResultOk, "isPlatformTypeSupported HWND");
    // Near misses of the one supported name: the match must be exact, so other case, a trailing
    // space and an empty string are refused like other platforms' types.
    for (const char* other : {"hwnd", "NSView", "X11EmbedWindowID", "HWND ", ""})
        report.equalResult(view->isPlatformTypeSupported(other), kResultFalse,
                           std::string("isPlatformTypeSupported \"") + other + "\"");
    report.equalResult(view->isPlatformTypeSupported(nullptr), kResultFalse, "isPlatformTypeSupported null");
    void* obj = nullptr;
    report.equalResult(view->queryInterface(IPlugView::iid.data, &obj), kResultOk,
                       "view queryInterface IPlugView");
    report.check(obj == view, "the view answers IPlugView with itself");
    // A successful queryInterface adds a reference; without this release the view's last release
    // in checkAttachAndSize would answer 1 instead of 0.
    if (obj) view->release();
    // Filled with a non-null pointer first, so that null afterwards proves the refused call wrote
    // it.
    obj = &report;
    report.equalResult(view->queryInterface(IEditController::iid.data, &obj), kNoInterface,
                       "view queryInterface IEditController");
    report.check(obj == nullptr, "a refused view queryInterface stores null");
    report.equalResult(view->getSize(nullptr), kInvalidArgument, "getSize null");
    report.equalResult(view->checkSizeConstraint(nullptr), kInvalidArgument, "checkSizeConstraint null");
    report.equalResult(view->canResize(), kResultOk, "canResize");
    report.equalResult(view->onWheel(1.0f), kResultFalse, "onWheel");
    report.equalResult(view->onKeyDown(u'a', 0, 0), kResultFalse, "onKeyDown");
    report.equalResult(view->onKeyUp(u'a', 0, 0), kResultFalse, "onKeyUp");
    report.equalResult(view->onFocus(1), kResultOk, "onFocus");
    // Before any editor was built each side is held to its bounds on its own; left and top stay.
    ViewRect wide{10, 20, 1010, 120};
    // The rect is 1000 wide and 100 high. Width is cut to 600 and height raised to 475, and as
    // left and top stay, right must become 610 and bottom 495.
    report.equalResult(view->checkSizeConstraint(&wide), kResultOk, "checkSizeConstraint");
    report.check(wide.left == 10 && wide.top == 20, "checkSizeConstraint keeps left and top");
    checkRect(report, wide, 600, 475, "1000 x 100 constrained before an editor was built");
}

// A view attached to a parent window of its own: opened, sized, closed, attached again.
void checkAttachAndSize(EditorInstance& plugin, HostReport& report, EditorHost& host, float scale) {
    // Adding 0.5 before the cast rounds to the nearest pixel, where the cast alone would cut off:
    // a length of 475 at scale 1.5 is 712.5 and becomes 713.
    const int32_t w = int32_t(scale * expected::kEditorWidth + 0.5f);
    const int32_t h = int32_t(scale * expected::kEditorHeight + 0.5f);
    IPlugView* view = plugin.createView();
    if (!report.check(view != nullptr, "createView(\"editor\")")) return;
    checkAnswers(view, report);
    ViewRect size{};
    report.equalResult(view->getSize(&size), kResultOk, "getSize");
    checkRect(report, size, w, h, "getSize before the view was attached");
    // The view accepts this call but must not keep the size: `size` is read again below and has to
    // equal the documented size, not 500 x 900.
    ViewRect early{0, 0, 500, 900};
    report.equalResult(view->onSize(&early), kResultOk, "onSize before attached");
    view->getSize(&size);
    checkRect(report, size, w, h, "onSize before attached changes nothing");
    report.equalResult(view->removed(), kResultOk, "removed without attached");

    // Declared ahead of the parent window and outside any inner block, because the view holds a
    // pointer to it from setFrame on and its reference count is read after the view's last
    // release.
    PlugFrame frame;
    report.equalResult(view->setFrame(&frame), kResultOk, "setFrame");
    ParentWindow parent(host, w, h);
    if (!report.check(parent.window != nullptr, "the host's parent window")) {
        view->release();
        return;
    }
    // The refusals come before the first good attach, so the count of 0 below shows that neither
    // of them left a window behind.
    report.equalResult(view->attached(nullptr, "HWND"), kResultFalse, "attached to a null parent");
    report.equalResult(view->attached(parent.window, "NSView"), kResultFalse, "attached as NSView");
    report.equal(host.childCount(parent.window), 0, "no editor window after refused attaches");
    report.equalResult(view->attached(parent.window, "HWND"), kResultOk, "attached");
    report.equal(host.childCount(parent.window), 1, "the editor window is a child of the parent");
    report.equalResult(view->attached(parent.window, "HWND"), kResultFalse, "attached twice");
    report.equal(host.childCount(parent.window), 1, "a second attach opens no second window");
    host.pump(300);
    checkChildSize(report, host, parent.window, w, h, "the editor window's size");

    // The host's size is in pixels already, so 400 x 950 is expected as it stands at every DPI,
    // unlike the opening size, which was multiplied by the scale.
    ViewRect bigger{0, 0, 400, 950};
    report.equalResult(view->onSize(&bigger), kResultOk, "onSize");
    host.pump(100);
    checkChildSize(report, host, parent.window, 400, 950, "the editor window after onSize");
    view->getSize(&size);
    checkRect(report, size, 400, 950, "getSize after onSize");
    // This view is not attached and was given no size, so 400 x 950 can only come from the
    // instance they share: the size outlives the view it was set on. It is released at once, which
    // must not disturb the attached view.
    if (IPlugView* other = plugin.createView()) {
        other->getSize(&size);
        checkRect(report, size, 400, 950, "a new view's getSize after the host sized the editor");
        report.equal(other->release(), 0, "the new view's last release");
    }
    ViewRect tall{0, 0, 600, 100};
    view->checkSizeConstraint(&tall);
    // Only the width is checked, as 600 is its upper bound and must pass unchanged; the height the
    // view picks for 100 is left open once an editor was built.
    report.equal(tall.right, 600, "checkSizeConstraint width at the maximum");

    report.equalResult(view->removed(), kResultOk, "removed");
    // No messages are pumped between removed and this count, so the window has to be gone by the
    // time removed returns.
    report.equal(host.childCount(parent.window), 0, "removed closes the editor window");
    report.equalResult(view->removed(), kResultOk, "removed twice");
    report.equalResult(view->attached(parent.window, "HWND"), kResultOk, "attached again after removed");
    host.pump(100);
    report.equal(host.childCount(parent.window), 1, "the editor window opens again");
    report.equalResult(view->removed(), kResultOk, "removed again");
    report.equal(host.childCount(parent.window), 0, "the second window closes too");
    report.equal(view->release(), 0, "the view's last release");
    // The 1 is the frame's own reference. The check stands after the view's last release, so a
    // reference the view took in setFrame must have been given back by then.
    report.equal(frame.refCount(), 1, "the view keeps no reference to its frame");
}

// Two views of one instance each keep their own window.
void checkTwoViews(EditorInstance& plugin, HostReport& report, EditorHost& host) {
    // Both views are attached before either is removed, which would show a window or state shared
    // by mistake through the instance. The pump after the first removal lets the remaining editor
    // run on alone before it closes too.
    IPlugView* first = plugin.createView();
    IPlugView* second = plugin.createView();
    ParentWindow one(host, 300, 712), two(host, 300, 712);
    if (first && second && one.window && two.window) {
        report.equalResult(first->attached(one.window, "HWND"), kResultOk, "first view attached");
        report.equalResult(second->attached(two.window, "HWND"), kResultOk, "second view attached");
        host.pump(200);
        first->removed();
        report.equal(host.childCount(one.window), 0, "removing the first view closes its window");
        report.equal(host.childCount(two.window), 1, "removing the first view leaves the second's window");
        host.pump(100);
        second->removed();
        report.equal(host.childCount(two.window), 0, "removing the second view closes its window");
    } else {
        report.check(false, "two views and two parent windows");
    }
    // Reached on the failure path as well, where one view may be null. Both views must go before
    // the caller's instance ends, whose last release is expected to answer 0.
    if (first) first->release();
    if (second) second->release();
}

// terminate under an attached view closes its window; the view lives on until the host removes it.
void checkTerminateUnderView(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    EditorInstance plugin(factory, report);
    if (!plugin.ok()) return;
    IPlugView* view = plugin.createView();
    ParentWindow parent(host, 300, 712);
    if (!view || !parent.window) {
        report.check(false, "a view and a parent window");
        if (view) view->release();
        return;
    }
    PlugFrame frame;
    view->setFrame(&frame);
    report.equalResult(view->attached(parent.window, "HWND"), kResultOk, "attached before terminate");
    host.pump(200);
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate under an attached view");
    // terminate was called directly, so the flag is cleared to keep the destructor's end() from
    // terminating the component a second time.
    plugin.initialized = false;
    // Counted before any pump: terminate itself has to close the window, not a message handled
    // later.
    report.equal(host.childCount(parent.window), 0, "terminate closes the editor window");
    host.pump(150);
    ViewRect size{};
    // Only the answer counts here, not the size. The instance is terminated but the view still
    // holds a reference, so its methods must go on working until the host lets go of it.
    report.equalResult(view->getSize(&size), kResultOk, "getSize after terminate");
    report.equalResult(view->removed(), kResultOk, "removed after terminate");
    // The view has to be released before `plugin` leaves the scope: end() is called there with no
    // view open and expects the instance's own last release to answer 0.
    report.equal(view->release(), 0, "the view's last release after terminate");
}

// Two instances with their editors open at once.
void checkTwoInstances(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    // Unlike checkTwoViews, the two editors share no instance, so what closing one does to the
    // other can only pass through state of the library as a whole.
    EditorInstance a(factory, report), b(factory, report);
    if (!a.ok() || !b.ok()) return;
    IPlugView* va = a.createView();
    IPlugView* vb = b.createView();
    ParentWindow pa(host, 300, 712), pb(host, 300, 712);
    if (va && vb && pa.window && pb.window) {
        PlugFrame fa, fb;
        va->setFrame(&fa);
        vb->setFrame(&fb);
        report.equalResult(va->attached(pa.window, "HWND"), kResultOk, "first instance's view attached");
        report.equalResult(vb->attached(pb.window, "HWND"), kResultOk, "second instance's view attached");
        host.pump(300);
        report.equal(host.childCount(pa.window) + host.childCount(pb.window), 2,
                     "each instance shows its editor");
        va->removed();
        report.equal(host.childCount(pb.window), 1, "closing one instance's editor leaves the other's");
        host.pump(100);
        vb->removed();
    } else {
        report.check(false, "two instances' views and parent windows");
    }
    if (va) va->release();
    if (vb) vb->release();
}

} // namespace

void checkEditorView(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    report.begin("editor view");
    const float scale = host.dpiScale();
    {
        // One instance serves both checks, so the two views start from the size the first check
        // left in it. The block ends the instance before the next scenario builds its own. If the
        // instance cannot be built, the remaining scenarios are skipped.
        EditorInstance plugin(factory, report);
        if (!plugin.ok()) return;
        checkAttachAndSize(plugin, report, host, scale);
        report.begin("editor view: two views");
        checkTwoViews(plugin, report, host);
    }
    report.begin("editor view: terminate");
    checkTerminateUnderView(factory, report, host);
    report.begin("editor view: two instances");
    checkTwoInstances(factory, report, host);
}

void checkEditorCycles(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    report.begin("editor cycles");
    constexpr int kCycles = 20;
    constexpr int kSettledCycles = 4;
    // Taken before the instance exists and compared after its block has ended, so it covers
    // threads that live as long as the instance; the counts inside the block cover those that a
    // single open and close leaves behind.
    const int threadsBefore = host.threadCount();
    {
        EditorInstance plugin(factory, report);
        if (!plugin.ok()) return;
        ParentWindow parent(host, 300, 712);
        // The -1 marks a value not yet measured. Should the first createView fail, the loop ends
        // early and the thread comparison below fails too instead of passing on two equal
        // defaults.
        int threadsAfterFirst = -1, handlesAfterFirst = -1;
        double heapAfterFourth = -1.0;
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            IPlugView* view = plugin.createView();
            if (!report.check(view != nullptr, "createView in the editor cycles")) break;
            PlugFrame frame;
            view->setFrame(&frame);
            const bool opened = view->attached(parent.window, "HWND") == kResultOk;
            host.pump(60);
            // The width grows from 321 to 340 over the cycles, so each cycle asks for a size that
            // differs from the one the cycle before left in the instance.
            ViewRect size{0, 0, 320 + cycle, 760};
            view->onSize(&size);
            host.pump(40);
            view->removed();
            report.check(opened && host.childCount(parent.window) == 0,
                         "an editor cycle opens and closes its window");
            report.equal(view->release(), 0, "the view's last release in the editor cycles");
            // The first open may start threads and open handles that stay for the instance's life,
            // so the baseline is taken after it; from then on 19 more cycles must add none.
            if (cycle == 1) {
                threadsAfterFirst = host.threadCount();
                handlesAfterFirst = host.handleCount();
            }
            // The first cycles fill what lives as long as the library (compiled shaders, fonts, caches).
            if (cycle == kSettledCycles) heapAfterFourth = host.heapBytes();
        }
        report.equal(host.threadCount(), threadsAfterFirst, "threads after 20 editor cycles");
        report.equal(host.handleCount(), handlesAfterFirst, "handles after 20 editor cycles");
        // Once the first cycles have filled the library's caches, an editor opened and closed again keeps
        // no more than the load loop allows a whole load: 1 KB.
        const double perCycle = (host.heapBytes() - heapAfterFourth) / (kCycles - kSettledCycles);
        std::printf("testhost: editor open/close cycles 5-%d: %+.0f heap bytes per cycle\n", kCycles,
                    perCycle);
        std::fflush(stdout);
        // The growth is spread over the 16 cycles after the fourth, so the limit amounts to 16384
        // bytes in all: 8192 bytes more would be 512 per cycle and pass. A heap that shrank gives
        // a negative figure and passes as well.
        report.check(perCycle <= 1024.0, "an editor open/close cycle keeps at most 1 KB of heap");
    }
    host.pump(50);
    report.equal(host.threadCount(), threadsBefore, "threads once the instance with the editor is gone");
}

void printIdleEditorCost(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    report.begin("idle editors");
    // The first frames (device, shaders, the sprites' decoding, the first paint) cost far more than idling
    // and last seconds on a loaded machine: the measurement starts after the first quiet window, and the
    // lowest of the windows that follow is the idle cost (an editor that keeps rendering is costly in every
    // window; another process's burst lifts only some).
    constexpr int kWindowMs = 1000;
    constexpr int kSettleWindows = 20;
    constexpr int kWindows = 3;
    // Processor time per second that idle editors may take at most, whatever their number (a tenth of
    // what one editor rendering every frame takes under wine).
    constexpr double kIdleBudgetMs = 250.0;
    // Measures the whole process while the host pumps messages, its own work included, and scales
    // the result to one second. With windows of 1000 ms the factor is 1; 100 ms used in a 500 ms
    // window would count as 200.
    auto windowCost = [&host] {
        const double before = host.processCpuMilliseconds();
        host.pump(kWindowMs);
        return (host.processCpuMilliseconds() - before) * 1000.0 / kWindowMs;
    };
    // The budget is not multiplied by the count: eight editors share the same 250 ms, about 31 ms
    // each, so a cost that grows with each open editor shows in the second round.
    for (const int count : {1, 8}) {
        OpenEditors editors(factory, report, host, count);
        if (!report.equal(editors.opened(), count, "idle editors open")) continue;
        int settle = 1;
        // `settle` is the number of the window being tried: if the third is the first quiet one,
        // it ends at 3 and the report says 3 s. After 19 busy windows it reaches 20 and the loop
        // ends, so the measurement starts even when no window was quiet.
        while (settle < kSettleWindows && windowCost() >= kIdleBudgetMs)
            ++settle;
        double lowest = windowCost();
        // Taking the lowest forgives bursts: windows of 400, 240 and 260 ms count as 240 and pass,
        // while a constant load of 300 fails.
        for (int w = 1; w < kWindows; ++w)
            lowest = std::min(lowest, windowCost());
        std::printf(
            "testhost: %d idle editor%s: %.1f ms of processor time per second, %.1f per editor (quiet after "
            "%d s)\n",
            count, count == 1 ? "" : "s", lowest, lowest / count, settle);
        std::fflush(stdout);
        // Idle editors sleep: an editor that renders frames while nothing changes costs whole cores here.
        report.check(lowest < kIdleBudgetMs, "idle editors leave the processor alone");
        // Sets each view to null, so the closing of views in the destructor finds nothing left to
        // do and only the instances are ended there.
        editors.closeViews();
    }
}

void checkManyEditors(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    constexpr int kEditors = 6;
    constexpr int kIdleMs = 1500;
    // Hosts may close in either order, so both run: the first lets each instance go with no view
    // open, the second terminates it under its view, which then holds the last reference.
    for (const bool viewsFirst : {true, false}) {
        report.begin(viewsFirst ? "editors open at once: views closed first"
                                : "editors open at once: instances ended first");
        // The host's counter keeps running across rounds and scenarios, so only the difference
        // belongs to this round. It is read after the inner block, so faults raised while the
        // instances and parent windows are torn down count too.
        const int faultsBefore = host.faultCount();
        {
            OpenEditors editors(factory, report, host, kEditors);
            report.equal(editors.opened(), kEditors, "editors open at once");
            host.pump(kIdleMs);
            if (viewsFirst) {
                editors.closeViews();
                host.pump(100);
                editors.endInstances();
            } else {
                // The views are still set, so each instance ends without the check that its
                // release answers 0: its view keeps it alive. The component pointers are null
                // afterwards, and the destructor's second call returns at once.
                editors.endInstances();
                host.pump(100);
                report.equal(editors.windowsLeft(), 0, "ending the instances closed their editors' windows");
                // The windows are gone, but the views still need removed and release; each release
                // must answer 0 and lets go of the view's hold on its ended instance.
                editors.closeViews();
            }
            host.pump(100);
            report.equal(editors.windowsLeft(), 0, "no editor window is left in the parents");
        }
        host.pump(100);
        report.equal(host.faultCount() - faultsBefore, 0, "faults while editors opened, idled and closed");
    }
}

// One complete open and close that leaves nothing behind, since the load loop runs it between
// loading and unloading the library: view, parent window and instance are all gone when it
// returns.
void editorSession(IPluginFactory* factory, HostReport& report, EditorHost& host) {
    EditorInstance plugin(factory, report);
    if (!plugin.ok()) return;
    IPlugView* view = plugin.createView();
    if (!report.check(view != nullptr, "createView in the load loop")) return;
    PlugFrame frame;
    view->setFrame(&frame);
    {
        // The inner block destroys the parent window before the view's last release, so the view
        // has to bear outliving its parent once it was removed. The frame, declared outside, is
        // still there for that release.
        ParentWindow parent(host, 300, 712);
        report.equalResult(view->attached(parent.window, "HWND"), kResultOk,
                           "the editor opens in the load loop");
        host.pump(150);
        report.equalResult(view->removed(), kResultOk, "the editor closes in the load loop");
    }
    report.equal(view->release(), 0, "the view's last release in the load loop");
}

} // namespace testhost
