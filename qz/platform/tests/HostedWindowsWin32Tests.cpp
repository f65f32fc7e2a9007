// The window thread with a test program as the host: its window is the parent, its thread pumps messages,
// and an application thread that records what reaches it stands in for the toolkit (the last case runs
// the toolkit itself with the Direct3D 11 renderer).
#include "qz/platform/AppI.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/Win32DialogAnswerer.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/win32/WindowBackendWin32.h"

#include <gtest/gtest.h>

#include <imm.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::detached {
namespace {

using Clock = std::chrono::steady_clock;
using qz::testing::pumpUntil;

// What the recording application thread saw, one line per event.
struct Recorder {
    // Guards the lists and the watch: the application thread writes them while the test's thread,
    // which is also the window thread, reads them.
    std::mutex mutex;
    std::vector<std::string> lines;
    // Pointer motions and reported client origins, apart from the lines.
    std::vector<std::string> motions;
    // Motions and origins have lists of their own because several tests compare `lines` whole, and
    // a stray pointer motion there would make them fail.
    std::vector<std::string> origins;
    // Each reported size or move's visibility, as "shown <slot> <0 or 1>".
    std::vector<std::string> shown;
    std::vector<std::string> arguments;
    // The wheel totals of each pointer record, with its slot and position ("0 40,40").
    std::vector<std::pair<std::string, float>> wheelTotals;
    // Filled in by RecordingApp::start together with `arguments`. clear() leaves both alone, so
    // they describe the application thread started last.
    WindowStartInfo startInfo;
    // What the application thread asks of the window thread when a window was created.
    enum class OnCreate { Nothing, Wake, SecondWindow, DestroyIt } onCreate = OnCreate::Nothing;
    // A window made by request, watched from the application thread (under the mutex): when it first
    // reports itself shown, the other windows' enabled states ("while shown 110": 1 enabled) and its owner
    // are noted, then its destroy is asked for, or the window thread is sent a quit message (exit code 7);
    // when its destroy is announced, the states are noted again ("at destroy 110").
    struct ModalWatch {
        // kNoSlot means that no window is watched, since no reported window has that slot.
        uint16_t slot = kNoSlot;
        // The first entry is taken for the parent when the owner is checked, so the list must not
        // be empty while a slot is watched.
        std::vector<HWND> others;
        enum class WhenShown { Nothing, Destroy, Quit } whenShown = WhenShown::Nothing;
        DWORD windowThread = 0;
        // Set by the first report that shows the window, so later size reports neither add lines
        // nor ask for the destroy or the quit a second time.
        bool shown = false;
    } watch;

    void add(std::string line) { addTo(lines, std::move(line)); }
    // Takes the mutex itself, which is not recursive: a caller that already holds it must push to
    // the list directly, as onWindowDestroy does. `list` has to be one of this recorder's own
    // lists for the lock to protect it.
    void addTo(std::vector<std::string>& list, std::string line) {
        std::lock_guard<std::mutex> guard(mutex);
        list.push_back(std::move(line));
    }
    // A copy, so that the caller can walk through the lines while the application thread goes on
    // adding to the original.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    bool has(const std::string& line) { return hasIn(lines, line); }
    // Compares whole lines, not beginnings: "size 0 640x400" is not found by asking for "size 0".
    // Tests that need a beginning search a snapshot themselves.
    bool hasIn(const std::vector<std::string>& list, const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        return std::find(list.begin(), list.end(), line) != list.end();
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex);
        // The watch goes too, since slots are used again: a later window in the same slot would
        // otherwise be taken for the watched one. `onCreate`, `startInfo` and `arguments` stay as
        // they are.
        watch = ModalWatch{};
        lines.clear();
        motions.clear();
        wheelTotals.clear();
        origins.clear();
        shown.clear();
    }
    // The vertical wheel totals of the pointer records at a slot and position, in order.
    std::vector<float> wheelTotalsAt(const std::string& where) {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<float> out;
        for (const auto& [at, total] : wheelTotals)
            if (at == where) out.push_back(total);
        return out;
    }
    // For events that must come a given number of times; has() cannot tell one from two.
    int count(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        return int(std::count(lines.begin(), lines.end(), line));
    }
    std::string lastShown() {
        std::lock_guard<std::mutex> guard(mutex);
        // An empty string stands for "nothing reported yet". It equals none of the expected lines,
        // so a test that compares it goes on waiting.
        return shown.empty() ? std::string() : shown.back();
    }
};

// One recorder for the whole program: the application's main function is handed over as a plain
// function pointer, which leaves no way to pass a test's own recorder to the RecordingApp made
// inside it.
Recorder gRecorder;

// 1 for each window that is enabled, 0 for each that is not (or is gone).
std::string enabledStates(const std::vector<HWND>& windows) {
    // The digits keep the order of the handles, so three windows of which the last is disabled
    // give "110". IsWindow is asked first, which makes a destroyed window read as 0.
    std::string out;
    for (HWND w : windows)
        out += IsWindow(w) && IsWindowEnabled(w) ? '1' : '0';
    return out;
}

// The application as the window thread sees it. Its callbacks run on the application thread and
// turn each event into a line of gRecorder; the tests, on the window thread, pump messages until
// the line they expect is there. The expected strings are spelled out in the tests, so a change of
// format here has to be made there too.
class RecordingApp final : public AppI {
public:
    explicit RecordingApp(WindowPort* port) : AppI("test", "", port) {}

    void start(int32_t argc, char** argv, const WindowStartInfo& info) override {
        // The start information, the arguments and the "start" line are stored under one lock, so
        // a test that has seen "start" finds the other two complete.
        std::lock_guard<std::mutex> guard(gRecorder.mutex);
        gRecorder.startInfo = info;
        gRecorder.arguments.assign(argv, argv + argc);
        gRecorder.lines.push_back("start");
    }
    int32_t shutdown() override {
        gRecorder.add("shutdown");
        return 0;
    }
    bool step() override {
        WindowState filled;
        return !dispatchEvents(filled, 20);
    }
    bool acceptsEvent(uint16_t, EventKind kind, uint32_t) const override {
        // The sole trace of a wake: no callback below records an Update, so it gets its line where
        // the application is asked whether it accepts it. servePosted() and the first test wait
        // for this line.
        if (kind == EventKind::Update) gRecorder.add("update");
        return true;
    }
    void onMouseButton(uint16_t slot, int32_t x, int32_t y, int32_t button, bool down, int32_t) override {
        // Slot, button, direction and client position: a left press at (12, 34) in the main window
        // reads "button 0 1 down 12,34".
        gRecorder.add("button " + std::to_string(slot) + " " + std::to_string(button) +
                      (down ? " down " : " up ") + std::to_string(x) + "," + std::to_string(y));
    }
    void onChar(uint16_t slot, int32_t byteCount, const uint8_t* bytes, int32_t, bool) override {
        std::string line = "char " + std::to_string(slot);
        // Room for a blank, two hexadecimal digits and the terminator. The bytes are the
        // character's UTF-8 form, so U+00E9 becomes "char 0 C3 A9".
        char hex[4];
        for (int32_t i = 0; i < byteCount; ++i) {
            std::snprintf(hex, sizeof(hex), " %02X", bytes[i]);
            line += hex;
        }
        gRecorder.add(line);
    }
    void onKey(uint16_t slot, int32_t key, int32_t, bool down, bool, int32_t, int32_t, int32_t) override {
        // `key` is the toolkit's own key number and not the system's virtual key code: the tests
        // below see Control as 86, Alt as 88 and Y as 84.
        gRecorder.add("key " + std::to_string(slot) + " " + std::to_string(key) + (down ? " down" : " up"));
    }
    void onSizeMove(uint16_t slot, const WindowState& state) override {
        // One report goes to three lists, each locked by itself. A test that has just seen the
        // "size" line may therefore not find the origin or the visibility yet and has to wait for
        // those separately.
        gRecorder.add("size " + std::to_string(slot) + " " + std::to_string(state.width) + "x" +
                      std::to_string(state.height));
        gRecorder.addTo(gRecorder.origins, "origin " + std::to_string(slot) + " " + std::to_string(state.x) +
                                               "," + std::to_string(state.y));
        gRecorder.addTo(gRecorder.shown,
                        "shown " + std::to_string(slot) + " " + std::to_string(state.visible));
        // A report of a hidden window is no occasion for the watch, which is about the moment the
        // window first shows.
        if (state.visible) watchShown(slot, static_cast<HWND>(state.nativeWindow));
    }
    // Decides under the lock and acts after it. The states and the owner are noted while the mutex
    // is held; the destroy request or the quit message goes out once it is free, so nothing
    // outside the recorder runs with the recorder locked.
    void watchShown(uint16_t slot, HWND window) {
        using WhenShown = Recorder::ModalWatch::WhenShown;
        Recorder::ModalWatch& watch = gRecorder.watch;
        WhenShown then = WhenShown::Nothing;
        DWORD windowThread = 0;
        {
            std::lock_guard<std::mutex> guard(gRecorder.mutex);
            // Leaves at once for a window that is not watched or was already seen, so the lines
            // below are written once for each watch.
            if (slot != watch.slot || watch.shown) return;
            watch.shown = true;
            gRecorder.lines.push_back("while shown " + enabledStates(watch.others));
            const HWND owner = GetWindow(window, GW_OWNER);
            // The test's list starts with the window in slot 0, which is the parent that
            // requestWatched is given when the window has one.
            const HWND parent = watch.others.front();
            // The system may keep the top-level window that holds a child as the owner instead of the child.
            gRecorder.lines.push_back(owner && (owner == parent || owner == GetAncestor(parent, GA_ROOT))
                                          ? "owned by the parent"
                                          : "not owned");
            then = watch.whenShown;
            windowThread = watch.windowThread;
        }
        if (then == WhenShown::Destroy) port_->requestDestroyWindow(slot);
        // The quit message goes to the thread's queue and not to a window, so whichever loop runs
        // on that thread takes it out. Its exit code 7 is what the quit test looks for in the
        // outer loop.
        if (then == WhenShown::Quit) PostThreadMessageW(windowThread, WM_QUIT, 7, 0);
    }
    void onMouseMove(uint16_t slot, int32_t x, int32_t y, float, float wheelY, int32_t) override {
        const std::string at = std::to_string(slot) + " " + std::to_string(x) + "," + std::to_string(y);
        // addTo has let go of the mutex before the guard below takes it; with the two steps the
        // other way round this thread would wait for itself.
        gRecorder.addTo(gRecorder.motions, "move " + at);
        std::lock_guard<std::mutex> guard(gRecorder.mutex);
        // `wheelY` is a running total and not the step of one event, so a test needs the
        // difference between two records.
        gRecorder.wheelTotals.emplace_back(at, wheelY);
    }
    void onMonitorsChanged() override { gRecorder.add("monitors changed"); }
    void onWindowCreate(uint16_t slot, const WindowState& state, const uint16_t*, int32_t) override {
        gRecorder.add("create " + std::to_string(slot) + " " + std::to_string(state.width) + "x" +
                      std::to_string(state.height));
        // Runs for each window that is created, the requested ones included, so an action that
        // itself makes a window has to tell the first from those that follow.
        switch (gRecorder.onCreate) {
        case Recorder::OnCreate::Nothing:
            return;
        case Recorder::OnCreate::Wake:
            port_->requestWake();
            return;
        case Recorder::OnCreate::SecondWindow: {
            // The requested window arrives here too. It is given a title and then destroyed;
            // without this check it would ask for a further window, and that one for the next,
            // until no slot was left.
            if (slot != 0) {
                port_->requestWindowTitle(slot, "second");
                port_->requestDestroyWindow(slot);
                return;
            }
            CreateWindowRequest request;
            request.width = 120;
            request.height = 80;
            request.dpi = 0;
            request.title = "made by request";
            const SlotTicket ticket = port_->requestCreateWindow(request);
            // Notes the slot the ticket promised. The window itself comes later, and the test
            // matches "asked 1" with "create 1 120x80".
            gRecorder.add("asked " + std::to_string(ticket.slot));
            return;
        }
        case Recorder::OnCreate::DestroyIt:
            port_->requestDestroyWindow(slot);
            return;
        }
    }
    void onTextInput(uint16_t slot, const char* text, int32_t length) override {
        // The length is passed on explicitly, so the line does not depend on a terminator after
        // the text. An empty marked text leaves "marked 0 " with a blank at the end, which the
        // composition test looks for.
        gRecorder.add("text " + std::to_string(slot) + " " + std::string(text, size_t(length)));
    }
    void onMarkedText(uint16_t slot, const char* text, int32_t length) override {
        gRecorder.add("marked " + std::to_string(slot) + " " + std::string(text, size_t(length)));
    }
    void onTouch(uint16_t slot, int32_t phase, int32_t x, int32_t y, int32_t id, int32_t) override {
        // The phases as the touch test sees them: 0 for a contact that begins, 2 for one that
        // moves and 1 for one that ends.
        gRecorder.add("touch " + std::to_string(slot) + " " + std::to_string(phase) + " " +
                      std::to_string(x) + "," + std::to_string(y) + " #" + std::to_string(id));
    }
    void onWindowDestroy(uint16_t slot) override {
        // The window thread waits for this thread's release before it destroys the window.
        std::lock_guard<std::mutex> guard(gRecorder.mutex);
        // Because the window still exists here, "at destroy 110" shows that the others were
        // enabled before the modal window went. The line is pushed directly, as the mutex is
        // already held.
        if (slot == gRecorder.watch.slot)
            gRecorder.lines.push_back("at destroy " + enabledStates(gRecorder.watch.others));
        gRecorder.lines.push_back("destroy " + std::to_string(slot));
    }
    void onClose(uint16_t slot) override { gRecorder.add("close " + std::to_string(slot)); }
    void onColorSchemeChanged() override { gRecorder.add("color scheme"); }
};

// Handed to setApplicationMain in the toolkit's place and run on the application thread. The app
// lives on this function's stack, so it is gone by the time the thread ends.
int32_t runRecordingApp(WindowBackend* backend, int32_t argc, char** argv, const WindowStartInfo& info) {
    RecordingApp app(backend);
    return app.run(argc, argv, info);
}

bool windowClassRegistered() {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // Window classes belong to the module that registered them, so the question names the
    // library's module and not the test program.
    return GetClassInfoExW(libraryModule(), L"qzWindowClass", &info) != 0;
}

// A hosted window of the given size in `parent`, with no owner.
HWND openIn(HWND parent, int32_t width, int32_t height) {
    // The parameters are copies. openHostedWindow writes the size it settled on back into its
    // width and height, which callers of this helper do not need; tests that check it call the
    // function directly.
    return static_cast<HWND>(platform::openHostedWindow(parent, width, height, nullptr));
}

// The host's window: a plain top-level window with the given client size.
class HostWindow {
public:
    HostWindow(int32_t width, int32_t height) {
        // Registered once for the whole run, on the first host window. A second registration of
        // the same name would fail, and the static keeps the first answer for later windows.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"testHostWindow";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        // A size of 0 asks for a host with an empty client area. That needs a popup without a
        // frame, since the system does not let a window with caption and borders shrink to
        // nothing.
        const DWORD style = width > 0 ? WS_OVERLAPPEDWINDOW : WS_POPUP;
        RECT outer{0, 0, width, height};
        // Grows the rectangle by the frame, which moves its left and top below zero. The outer
        // size is therefore the difference of the edges, not right and bottom alone.
        AdjustWindowRectEx(&outer, style, FALSE, 0);
        window = CreateWindowExW(0, L"testHostWindow", L"host", style | WS_VISIBLE, 10, 10,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    // The system destroys child windows together with their parent, so a hosted window has to be
    // closed before the host goes out of scope.
    ~HostWindow() { DestroyWindow(window); }
    HWND window = nullptr;
};

// Puts the recording application in the toolkit's place for each test and checks afterwards that
// the backend is gone. Tests of the toolkit itself call setApplicationMain(nullptr) before they
// open a window.
class HostedWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the first window is opened, since opening it starts the application
        // thread with whatever main function is set then.
        setApplicationMain(&runRecordingApp);
        gRecorder.clear();
        gRecorder.onCreate = Recorder::OnCreate::Nothing;
    }
    void TearDown() override {
        // Takes back the instances a test left behind, for instance after a failed assertion. Any
        // of them would keep the backend alive into the next test.
        while (platform::instanceCount() > 0)
            platform::removeInstance();
        EXPECT_EQ(windowBackend(), nullptr) << "the backend outlived its last window and instance";
        // The main function and the cursor image source are settings of the whole process, so they
        // are put back here even for tests that changed neither.
        setApplicationMain(nullptr);
        setCursorImageSource(nullptr);
    }
};

TEST_F(HostedWindows, EventsReachTheApplicationThreadAndTheLastCloseStopsEverything) {
    HostWindow host(640, 400);
    int editor = 0;
    int32_t width = 300, height = 200;
    // Chosen before the window is opened, because the create event can reach the application
    // thread while openHostedWindow is still running.
    gRecorder.onCreate = Recorder::OnCreate::Wake;
    // The address of `editor` is passed through untouched and compared below; nothing reads the
    // int.
    HWND window = static_cast<HWND>(platform::openHostedWindow(host.window, width, height, &editor));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), host.window);
    // Both bits are masked and compared at once: the child bit must be set and the caption bits
    // must be clear.
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_CHILD | WS_CAPTION), LONG(WS_CHILD));
    EXPECT_EQ(width, 640) << "the editor fills the host's client area";
    EXPECT_EQ(height, 400);
    EXPECT_TRUE(windowClassRegistered());

    // Two sizes are expected because the window is created with the 300x200 asked for and then
    // fitted to the host's 640x400. Both reports have to arrive, not just the last.
    ASSERT_TRUE(pumpUntil([] {
        return gRecorder.has("create 0 300x200") && gRecorder.has("size 0 640x400") &&
               gRecorder.has("update");
    })) << "the window as created, then sized to the host, and the wake the application thread asked for";
    EXPECT_EQ(gRecorder.startInfo.contextParameter, &editor);
    EXPECT_EQ(gRecorder.startInfo.nativeWindow, window);
    {
        // The application thread gets the host process's own command line.
        int count = 0;
        // The count alone is needed, so the array is freed straight away. The texts themselves are
        // checked on the recorder's side.
        LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
        LocalFree(wide);
        std::lock_guard<std::mutex> guard(gRecorder.mutex);
        EXPECT_EQ(int(gRecorder.arguments.size()), count);
        ASSERT_FALSE(gRecorder.arguments.empty());
        EXPECT_NE(gRecorder.arguments[0].find("qz_platform_tests"), std::string::npos)
            << gRecorder.arguments[0];
    }

    // Button messages carry client coordinates. The release is one pixel lower than the press, so
    // each line shows that its own message's position was used.
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(12, 35));
    EXPECT_TRUE(pumpUntil(
        [] { return gRecorder.has("button 0 1 down 12,34") && gRecorder.has("button 0 1 up 12,35"); }));

    // A character past the basic plane arrives in two halves and leaves as one; lone halves are dropped.
    struct CharCase {
        std::vector<WPARAM> units;
        std::string expected;
    };
    // U+1F600 is the pair D83D DE00 and has the UTF-8 form F0 9F 98 80. In the third case the low
    // half comes first and has nothing to join; in the fourth the high half is followed by a plain
    // letter. In both just the letter may remain.
    const CharCase chars[] = {
        {{0xE9}, "char 0 C3 A9"},
        {{0xD83D, 0xDE00}, "char 0 F0 9F 98 80"},
        {{0xDE00, 0x41}, "char 0 41"},
        {{0xD83D, 0x42}, "char 0 42"},
    };
    for (const CharCase& c : chars) {
        // Cleared for each case, so that a line of the case before cannot satisfy the wait, and
        // the loop over the snapshot below sees this case's lines alone.
        gRecorder.clear();
        for (WPARAM unit : c.units)
            SendMessageW(window, WM_CHAR, unit, 1);
        EXPECT_TRUE(pumpUntil([&] { return gRecorder.has(c.expected); })) << c.expected;
        for (const std::string& line : gRecorder.snapshot())
            EXPECT_EQ(line, c.expected) << "nothing else for " << c.expected;
    }

    // Alt alone reaches the application thread and is answered 0, not by the default procedure.
    EXPECT_EQ(SendMessageW(window, WM_SYSKEYDOWN, VK_MENU, 0x20380001), 0);
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("key 0 88 down"); }));

    platform::resizeHostedWindow(window, 500, 300);
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("size 0 500x300"); }));

    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("close 0"); }));
    // The close was already recorded at this point, so the window had its chance to go. Whether it
    // does is up to the application or the host.
    EXPECT_TRUE(IsWindow(window)) << "a close request never destroys the window itself";

    // Returns once the application thread has ended, which is why the checks below look at the
    // recorder and the window class without pumping messages first.
    EXPECT_EQ(platform::closeHostedWindow(window), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(windowBackend(), nullptr);
    EXPECT_TRUE(gRecorder.has("destroy 0"));
    EXPECT_TRUE(gRecorder.has("shutdown")) << "the application thread ended";
    EXPECT_FALSE(windowClassRegistered()) << "the classes go with the backend";
}

// Events in the order they came, from the first line that starts with `from` on.
std::vector<std::string> linesFrom(const std::string& from) {
    // Looks for the first line with the given beginning; once `out` holds something, each later
    // line is taken as it comes. With no match the result is empty.
    std::vector<std::string> all = gRecorder.snapshot(), out;
    for (const std::string& line : all)
        if (!out.empty() || line.rfind(from, 0) == 0) out.push_back(line);
    return out;
}

// Goes through the system's input queue with SendInput, where the other tests send messages
// straight to the window. Translation, focus and hit testing by the system are therefore part of
// what is checked.
TEST_F(HostedWindows, InputFromTheSystemArrivesAsTheUserGaveIt) {
    HostWindow host(400, 300);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 400x300"); }));
    SetForegroundWindow(host.window);
    // Keyboard input goes to the focus window of the foreground thread, so the host is brought to
    // the front and the hosted child gets the focus. The short pump afterwards serves the
    // activation messages this causes.
    SetFocus(window);
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));

    // A click through the system's input queue.
    POINT centre{200, 150};
    ClientToScreen(window, &centre);
    // The two button inputs carry no position and take effect where the pointer is, so it has to
    // be moved first.
    SetCursorPos(centre.x, centre.y);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    EXPECT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
    EXPECT_TRUE(pumpUntil(
        [] { return gRecorder.has("button 0 1 down 200,150") && gRecorder.has("button 0 1 up 200,150"); }));

    // Typed text: one character of the basic plane and one past it.
    gRecorder.clear();
    // Six inputs: three UTF-16 units, each pressed and released. U+1F600 needs two of the units
    // and must still come out as a single character.
    std::vector<INPUT> typing;
    for (wchar_t unit : {wchar_t(0xE9), wchar_t(0xD83D), wchar_t(0xDE00)}) {
        for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
            INPUT key{};
            key.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE the scan code field carries the character unit and the
            // virtual key stays 0, so the result does not depend on the keyboard layout.
            key.ki.wScan = unit;
            key.ki.dwFlags = KEYEVENTF_UNICODE | up;
            typing.push_back(key);
        }
    }
    EXPECT_EQ(SendInput(UINT(typing.size()), typing.data(), sizeof(INPUT)), UINT(typing.size()));
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("char 0 F0 9F 98 80"); }));
    // The whole record is compared, so a key line or a half character beside the two expected ones
    // would fail the test as well.
    EXPECT_EQ(gRecorder.snapshot(), (std::vector<std::string>{"char 0 C3 A9", "char 0 F0 9F 98 80"}));

    // Control+Y: the key, the letter as a character, then the control code the system makes of it (which
    // the toolkit does not print).
    gRecorder.clear();
    // The order is Control down, Y down, Y up, Control up. Y has to go down while Control is held
    // for the system to make a control code of it.
    INPUT redo[4] = {};
    for (INPUT& in : redo)
        in.type = INPUT_KEYBOARD;
    redo[0].ki.wVk = VK_CONTROL;
    redo[1].ki.wVk = 'Y';
    redo[2].ki.wVk = 'Y';
    redo[2].ki.dwFlags = KEYEVENTF_KEYUP;
    redo[3].ki.wVk = VK_CONTROL;
    redo[3].ki.dwFlags = KEYEVENTF_KEYUP;
    EXPECT_EQ(SendInput(4, redo, sizeof(INPUT)), 4u);
    // The release of Control is the last input sent, so once it is recorded the lines before it
    // are complete.
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("key 0 86 up"); }));
    // Key 86 is Control and 84 is Y. The letter comes as 59, the code of 'Y', and the system's
    // control code is 0x59 - 0x40 = 0x19. The list starts at Control's press, which leaves out
    // anything recorded before it.
    EXPECT_EQ(linesFrom("key 0 86 down"),
              (std::vector<std::string>{"key 0 86 down", "key 0 84 down", "char 0 59", "char 0 19",
                                        "key 0 84 up", "key 0 86 up"}));
    platform::closeHostedWindow(window);
}

// A character sent after the messages under test: once it has arrived, so has everything sent before it.
void sendMarker(HWND window, wchar_t character) {
    // Lets a test show that something did not happen: events are recorded in the order sent, so
    // once the marker is there, whatever is missing will not come any more. The character must be
    // plain ASCII, as the expected line holds one byte ('a' gives "char 0 61"), and must not occur
    // otherwise in the test.
    SendMessageW(window, WM_CHAR, character, 1);
    char line[16];
    std::snprintf(line, sizeof(line), "char 0 %02X", unsigned(character));
    const std::string expected = line;
    EXPECT_TRUE(pumpUntil([&] { return gRecorder.has(expected); })) << expected;
}

TEST_F(HostedWindows, EachWheelNotchAddsOneToTheRunningTotal) {
    HostWindow host(300, 200);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 300x200"); }));
    gRecorder.clear();
    POINT at{40, 40};
    // A wheel message carries screen coordinates, unlike the button messages, so the client point
    // is converted before it is packed.
    ClientToScreen(window, &at);
    // Two notches, because the total's starting value is not known here: the first record supplies
    // the base and the second the difference.
    for (int i = 0; i < 2; ++i)
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(at.x, at.y));
    // Waits for two records at the point and not for a value, so a wrong step shows up as a failed
    // comparison and not as a wait that runs out.
    ASSERT_TRUE(pumpUntil([] { return gRecorder.wheelTotalsAt("0 40,40").size() >= 2; }));
    const std::vector<float> totals = gRecorder.wheelTotalsAt("0 40,40");
    EXPECT_FLOAT_EQ(totals[1] - totals[0], 1.0f) << "one notch up, one more in the total";
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, DisplayChangesQueueOneEventUntilTheMonitorsAreReadAgain) {
    HostWindow host(300, 200);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 300x200"); }));
    windowBackend()->enumerateMonitors(); // the list as the application reads it
    gRecorder.clear();
    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
    // The marker comes after both display changes. A count taken without it could be 1 merely
    // because the second event was still on its way.
    sendMarker(window, L'a');
    EXPECT_EQ(gRecorder.count("monitors changed"), 1) << "one event until the list is read again";

    // Once the list has been read again, the next change is news.
    windowBackend()->enumerateMonitors();
    // Cleared after the list was read and before the next change, so the count below is about this
    // change alone.
    gRecorder.clear();
    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    sendMarker(window, L'b');
    EXPECT_EQ(gRecorder.count("monitors changed"), 1);
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, ALockedPointerMovesItsVirtualPositionAndTheWarpBackReportsNothing) {
    HostWindow host(300, 200);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 300x200"); }));
    // The lock starts its virtual position where the pointer is and holds the pointer at the centre.
    POINT start{};
    // Read before the lock is asked for, since the lock itself moves the pointer to the centre. It
    // is converted to client coordinates, in which motions are reported.
    GetCursorPos(&start);
    ScreenToClient(window, &start);
    windowBackend()->requestMouseLock(0, true);
    POINT centre{150, 100};
    ClientToScreen(window, &centre);
    // The request is served while messages are pumped. Until the pointer has arrived at the
    // centre, the motions sent below would be measured before the lock is in place.
    ASSERT_TRUE(pumpUntil([&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == centre.x && p.y == centre.y;
    })) << "the locked pointer is held at the window's centre";
    gRecorder.clear();
    // The centre is (150, 100), so this message means a motion of (+5, -3). It is added to the
    // virtual position: a start at (40, 60) would be reported as (45, 57).
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(155, 97));
    // A message at the centre is a motion of nothing, which is how the toolkit's own warp looks
    // when it comes back as an event. Reporting it would add a second line to `motions`.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(150, 100)); // the warp back to the centre
    sendMarker(window, L'k');
    {
        // The list is read directly and not through a method of the recorder, so the test takes
        // the mutex itself.
        std::lock_guard<std::mutex> guard(gRecorder.mutex);
        EXPECT_EQ(gRecorder.motions, (std::vector<std::string>{"move 0 " + std::to_string(start.x + 5) + "," +
                                                               std::to_string(start.y - 3)}));
    }
    windowBackend()->requestMouseLock(0, false);
    // The real pointer returns to where it was before the lock, not to the virtual position the
    // motion above led to.
    ASSERT_TRUE(pumpUntil([&] {
        POINT p{start};
        ClientToScreen(window, &p);
        POINT now{};
        GetCursorPos(&now);
        return now.x == p.x && now.y == p.y;
    })) << "unlocked, the pointer goes back where the lock began";
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, AWindowPositionChangeThatChangesNothingIsNotReported) {
    HostWindow host(300, 200);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 300x200"); }));
    // Flushes the record before it is cleared: a size report still under way from the opening
    // would otherwise arrive later and look like an answer to the message below.
    sendMarker(window, L'x');
    gRecorder.clear();
    WINDOWPOS unchanged{};
    unchanged.hwnd = window;
    // The flags say that place, size and order are unchanged, and the structure's coordinates are
    // all zero. A handler that read them regardless of the flags would report a size of 0x0.
    unchanged.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    EXPECT_EQ(SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&unchanged)), 0);
    sendMarker(window, L'y');
    for (const std::string& line : gRecorder.snapshot())
        EXPECT_EQ(line.rfind("size ", 0), std::string::npos) << line;
    platform::closeHostedWindow(window);
}

// The host's own window procedure: notes whether the system's menu mode began in it.
std::atomic<bool> gHostMenuLoop{false};
// The procedure the host window had before the watch was put in front of it. The watch passes its
// messages on through it, so it has to be set while the watch is installed.
WNDPROC gHostDefault = nullptr;
LRESULT CALLBACK menuWatchingHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Each of the two messages counts by itself as the beginning of menu mode. Both are still
    // passed on, so the host behaves as it would without the watch.
    if (message == WM_ENTERMENULOOP || message == WM_INITMENU) gHostMenuLoop = true;
    return CallWindowProcW(gHostDefault, window, message, wParam, lParam);
}

TEST_F(HostedWindows, TheKeyboardMenuCommandIsSwallowed) {
    HostWindow host(300, 200);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 300x200"); }));
    gHostMenuLoop = false;
    // The host is watched and not the hosted window, because the default procedure would take the
    // command to the top-level window and open the menu mode there.
    gHostDefault = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&menuWatchingHostProc)));
    // Should the system's menu mode begin, this ends it, so that the test fails instead of hanging.
    const UINT_PTR escape = SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    EXPECT_EQ(SendMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    // The timer is needed just while the message is being sent. The call returns when the command
    // is swallowed, or else once the timer has ended the menu.
    KillTimer(nullptr, escape);
    EXPECT_FALSE(gHostMenuLoop) << "the host's menu mode began";
    // Put back before the host is destroyed, so the host goes with the procedure it was created
    // with.
    SetWindowLongPtrW(host.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gHostDefault));
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, CompositionShowsMarkedTextThenTheResultWithItsWindowsAtTheCaret) {
    HostWindow host(400, 300);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 400x300"); }));
    SetFocus(window);
    // The caret rectangle is x, y, width, height: it starts at (30, 40), is 2 wide and 16 high,
    // and so ends at y = 56. That is where the checks on the candidate window below get their
    // numbers.
    windowBackend()->setImeCaret(true, {30, 40, 2, 16});
    HIMC context = ImmGetContext(window);
    ASSERT_NE(context, nullptr);
    gRecorder.clear();
    const wchar_t composing[] = L"ka";
    // The length is counted in bytes and leaves out the terminator: three wide characters take 6
    // bytes, minus 2 gives 4 for "ka".
    EXPECT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(composing),
                                         sizeof(composing) - sizeof(wchar_t), nullptr, 0));
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("marked 0 ka"); }));
    CANDIDATEFORM candidate{};
    EXPECT_TRUE(ImmGetCandidateWindow(context, 0, &candidate));
    // This style gives the input method a rectangle to keep clear of, so its candidate list does
    // not cover the caret. The rectangle is the caret's own and the position is its lower left
    // corner.
    EXPECT_EQ(candidate.dwStyle, DWORD(CFS_EXCLUDE));
    EXPECT_EQ(candidate.ptCurrentPos.x, 30);
    EXPECT_EQ(candidate.ptCurrentPos.y, 56) << "below the caret";
    EXPECT_EQ(candidate.rcArea.left, 30);
    EXPECT_EQ(candidate.rcArea.bottom, 56);

    // Completes the composition the way a user's confirmation would, which makes the system send
    // the result string.
    EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("text 0 ka"); }));
    const std::vector<std::string> seen = linesFrom("marked 0 ka");
    const auto result = std::find(seen.begin(), seen.end(), "text 0 ka");
    // Guards the step back to `result - 1` on the next line: the result must have at least one
    // line before it.
    ASSERT_NE(result, seen.begin());
    EXPECT_EQ(*(result - 1), "marked 0 ") << "the composition is cleared before the result";
    // The result must not come twice, as could happen if the composed text were also delivered as
    // ordinary characters.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "text 0 ka"), 1);
    ImmReleaseContext(window, context);
    windowBackend()->setImeCaret(false, {});
    platform::closeHostedWindow(window);
}

// The built-in images, except grabbing's, which cannot be made.
CursorImage imagesWithoutGrabbing(int32_t shape) {
    // An empty image for shape 18 stands for one that could not be made. The table in the next
    // test expects the system's hand in its place.
    return shape == 18 ? CursorImage{} : cursorImage(shape);
}

TEST_F(HostedWindows, CursorRequestsShowTheirShapes) {
    // Set before the window is opened, so that no cursor image is made from the built-in source
    // beforehand. The fixture's TearDown puts the built-in source back.
    setCursorImageSource(&imagesWithoutGrabbing);
    HostWindow host(200, 100);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    struct Case {
        int32_t shape;
        LPCWSTR cursor; // null: none shown, or the shape's built-in image when `image`
        bool image;
    };
    // Shape 18 falls back to the hand because its image is missing. Shape 2 shows no cursor at
    // all, and 8 and 35 have no system cursor here and use their own images.
    const Case cases[] = {
        {5, IDC_HAND, false},   {18, IDC_HAND, false},  {1, IDC_ARROW, false}, {2, nullptr, false},
        {10, IDC_IBEAM, false}, {36, IDC_ARROW, false}, {8, nullptr, true},    {35, nullptr, true},
    };
    for (const Case& c : cases) {
        windowBackend()->requestCursorShape(0, c.shape, true);
        // The backend's shape is what is waited for, since the visible cursor cannot tell each
        // step from the one before: shape 5 and shape 18 both show the hand.
        ASSERT_TRUE(pumpUntil([&] { return windowBackend()->cursorShape() == c.shape; })) << c.shape;
        if (c.image) {
            EXPECT_NE(GetCursor(), nullptr) << c.shape;
            // Compared with the very handle the backend holds for the shape, so an image cursor of
            // another shape would not pass.
            EXPECT_EQ(GetCursor(), windowBackend()->imageCursor(c.shape)) << c.shape;
            continue;
        }
        // The system's own cursors are shared and loading one again gives the same handle, so
        // handles can be compared and need not be destroyed.
        EXPECT_EQ(GetCursor(), c.cursor ? LoadCursorW(nullptr, c.cursor) : nullptr) << c.shape;
    }
    // A handle, then a shape: the shape wins.
    HCURSOR own = LoadCursorW(nullptr, IDC_WAIT);
    windowBackend()->requestCursorHandle(0, own, true);
    // The cursor itself is asked here, as a request by handle has no shape to wait for.
    ASSERT_TRUE(pumpUntil([&] { return GetCursor() == own; }));
    windowBackend()->requestCursorShape(0, 9, true);
    EXPECT_TRUE(pumpUntil([] { return GetCursor() == LoadCursorW(nullptr, IDC_CROSS); }));
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, ClipboardTextAndPalettisedBitmapsComeBackWhole) {
    // A backend of its own without any window, so the clipboard functions have to work before one
    // exists.
    WindowBackend backend;
    const char smile[] = "smile \xF0\x9F\x98\x80 ok";
    // The length leaves out the terminator. The character past the basic plane takes four bytes
    // here and two units in the clipboard's UTF-16 text, so both conversions are put to the test.
    backend.setClipboardText(jx::ImmutableString(smile, sizeof(smile) - 1));
    EXPECT_EQ(std::string(backend.clipboardText().view()), smile);
    EXPECT_FALSE(backend.clipboardHasImage());

    // An 8-bit bitmap of 4 × 2 pixels with 16 colours in its table.
    constexpr int kWidth = 4, kHeight = 2, kColours = 16;
    // Header, colour table and pixels take 40 + 64 + 8 = 112 bytes. Rows are 4 bytes wide, which
    // already is the multiple of 4 that bitmap rows need, so there is no padding.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + kColours * 4 + kWidth * kHeight);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 8;
    // The table holds 16 colours where 8 bits could name 256. Code that assumed the full table
    // would look for the pixels 240 × 4 = 960 bytes too far on.
    header.biClrUsed = kColours;
    std::memcpy(dib.data(), &header, sizeof(header));
    for (int i = 0; i < kColours; ++i)
        dib[sizeof(header) + size_t(i) * 4] = uint8_t(i * 16); // blue ramp
    uint8_t* pixels = dib.data() + sizeof(header) + kColours * 4;
    // Indices run from 0 to 14 in steps of 2, so each of them lies within the table of 16 and no
    // two pixels are equal.
    for (int i = 0; i < kWidth * kHeight; ++i)
        pixels[i] = uint8_t(i * 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The clipboard needs movable memory. Once SetClipboardData has succeeded the block belongs to
    // the system, which is why it is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr);
    CloseClipboard();

    EXPECT_TRUE(backend.clipboardHasImage());
    const std::vector<uint8_t> bmp = backend.clipboardImage();
    // 54 bytes are the 14 of the file header and the 40 of the smallest info header expected, so
    // the fields read below lie inside the data.
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // The file header stores at byte 10 where the pixels start, and the info header begins at byte
    // 14 with its own size. They are copied out with memcpy because byte 10 is not aligned for a
    // 32-bit read.
    uint32_t offset = 0, headerSize = 0;
    std::memcpy(&offset, &bmp[10], 4);
    std::memcpy(&headerSize, &bmp[14], 4);
    // Checks the offset against the size first, so a wrong offset fails the test and does not make
    // the comparison read past the end.
    ASSERT_LE(size_t(offset) + kWidth * kHeight, bmp.size());
    EXPECT_EQ(std::memcmp(bmp.data() + offset, pixels, kWidth * kHeight), 0)
        << "the pixels where the file says";
    // The palette lies right after the header, whichever format the system gave.
    const size_t tableAt = 14 + (headerSize == sizeof(BITMAPV5HEADER) ? sizeof(BITMAPV5HEADER) : headerSize);
    // Entry 15 of the table, with blue as its first byte: 15 × 16 = 240. Finding it there shows
    // that the table was copied to its last colour.
    EXPECT_EQ(bmp[tableAt + 4 * 15], 15 * 16) << "the last colour of the table";

    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(backend.clipboardImage().empty());
}

// Pointer 1 is a finger in contact, pointer 2 a pen, pointer 3 a finger that left the surface.
BOOL WINAPI scriptedPointerInfo(UINT32 id, POINTER_INFO* info) {
    // Stands in for the system's lookup, since the test's pointer ids belong to no real contact.
    // An unknown id fails as the system's function would.
    if (id < 1 || id > 3) return FALSE;
    *info = POINTER_INFO{};
    info->pointerId = id;
    info->pointerType = id == 2 ? PT_PEN : PT_TOUCH;
    // Without the contact flag an update means that the finger has already left the surface.
    info->pointerFlags = id == 3 ? POINTER_FLAG_NONE : POINTER_FLAG_INCONTACT;
    return TRUE;
}

TEST_F(HostedWindows, TouchContactsArriveAndPensAreLeftToTheSystem) {
    // Installed before the window exists and taken back at the end of the test; it is a setting of
    // the process.
    setGetPointerInfo(&scriptedPointerInfo);
    HostWindow host(200, 100);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 200x100"); }));
    gRecorder.clear();
    // Pointer messages carry screen coordinates, while the steps and the expected lines are in
    // client coordinates.
    auto at = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return MAKELPARAM(p.x, p.y);
    };
    struct Step {
        UINT message;
        UINT32 pointer;
        int x, y;
        LRESULT answer; // 0: taken as touch
    };
    const Step steps[] = {
        {WM_POINTERDOWN, 1, 10, 20, 0},  {WM_POINTERUPDATE, 1, 15, 22, 0}, {WM_POINTERUP, 1, 15, 22, 0},
        {WM_POINTERDOWN, 2, 30, 30, -1}, {WM_POINTERUPDATE, 3, 40, 41, 0},
    };
    for (const Step& step : steps) {
        const LRESULT answer =
            SendMessageW(window, step.message, MAKEWPARAM(step.pointer, 0), at(step.x, step.y));
        // The pen's answer is left unchecked, because it is whatever the default procedure gives.
        if (step.answer == 0) {
            EXPECT_EQ(answer, 0) << step.pointer;
        }
    }
    // Five lines from five messages, though not one each: finger 1 gives three, the pen none, and
    // the lone update of finger 3 gives two.
    EXPECT_TRUE(pumpUntil([] { return gRecorder.snapshot().size() >= 5; }));
    // Finger 3's update arrives without contact, so its motion to (40, 41) is followed by an end
    // at the same point. Without that end the toolkit would go on counting the finger as down.
    EXPECT_EQ(gRecorder.snapshot(),
              (std::vector<std::string>{"touch 0 0 10,20 #1", "touch 0 2 15,22 #1", "touch 0 1 15,22 #1",
                                        "touch 0 2 40,41 #3", "touch 0 1 40,41 #3"}));
    platform::closeHostedWindow(window);
    setGetPointerInfo(nullptr);
}

TEST_F(HostedWindows, AHostedWindowOnAHighDpiParentOpensLarger) {
    platform::DpiFunctions dpi144;
    // Just this one function is replaced: the parent claims 144 dots per inch whatever the monitor
    // has. At 96 as the normal density that is a scale of 1.5.
    dpi144.getDpiForWindow = [](HWND) -> UINT { return 144; };
    platform::setDpiFunctions(&dpi144);
    HostWindow host(0, 0); // an empty client area leaves the editor its own size
    int32_t width = 200, height = 100;
    HWND window = static_cast<HWND>(platform::openHostedWindow(host.window, width, height, nullptr));
    ASSERT_NE(window, nullptr);
    // 200 × 1.5 = 300 and 100 × 1.5 = 150. The caller gets the scaled size back through the same
    // variables it passed in.
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("create 0 300x150"); }));
    EXPECT_EQ(gRecorder.startInfo.dpi, 144);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_CHILD | WS_CAPTION | WS_THICKFRAME), LONG(WS_CHILD));
    platform::closeHostedWindow(window);
    // Back to the system's own functions before `dpi144` goes out of scope and before another test
    // opens a window.
    platform::setDpiFunctions(nullptr);
}

TEST_F(HostedWindows, AModalWindowDisablesTheOthersUntilItEnds) {
    HostWindow host(200, 100);
    std::vector<HWND> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(openIn(host.window, 50, 50));
        ASSERT_NE(windows.back(), nullptr);
    }
    // The modal request has to remember which windows it disabled itself. Enabling them all at the
    // end would bring this one back by mistake.
    EnableWindow(windows[2], FALSE); // disabled already: stays so afterwards
    // Slots are given out in the order of opening, so slot 1 is windows[1], the one that stays
    // usable.
    windowBackend()->requestModal(1, true);
    ASSERT_TRUE(pumpUntil([&] { return !IsWindowEnabled(windows[0]); }));
    EXPECT_TRUE(IsWindowEnabled(windows[1]));
    windowBackend()->requestModal(1, false);
    // Waiting for the first window to be enabled shows that the end of the modal state was served,
    // so the state of the third can be read without a further wait.
    ASSERT_TRUE(pumpUntil([&] { return IsWindowEnabled(windows[0]); }));
    EXPECT_FALSE(IsWindowEnabled(windows[2]));
    for (HWND window : windows)
        platform::closeHostedWindow(window);
}

// Three hosted windows in one host: slot 0 (the parent of what the tests make by request), slot 1, and
// slot 2, which the test disables itself beforehand.
class ModalHostedWindows : public HostedWindows {
protected:
    void SetUp() override {
        HostedWindows::SetUp();
        host = std::make_unique<HostWindow>(300, 200);
        for (int i = 0; i < 3; ++i) {
            // The order of opening gives the windows slots 0, 1 and 2. The list keeps the same
            // order, so the digits of enabledStates() can be read as slots.
            windows.push_back(openIn(host->window, 60, 60));
            ASSERT_NE(windows.back(), nullptr);
        }
        EnableWindow(windows[2], FALSE);
        // The create events arrive in order, so once that of slot 2 is recorded the two before it
        // are through as well.
        ASSERT_TRUE(pumpUntil([] { return gRecorder.has("create 2 60x60"); }));
    }
    void TearDown() override {
        // A window that failed to open is in the list as null, because it is pushed before it is
        // checked.
        for (HWND window : windows)
            if (window) platform::closeHostedWindow(window);
        // The host goes after its children were closed, and the base class comes last, as it
        // checks that the backend has ended.
        host.reset();
        HostedWindows::TearDown();
    }
    // Asks for a window of the given parent and flags, watched as Recorder::ModalWatch says.
    uint16_t requestWatched(uint16_t parentSlot, uint32_t flags, Recorder::ModalWatch::WhenShown whenShown) {
        CreateWindowRequest request;
        request.x = 340;
        request.y = 240;
        request.width = 120;
        request.height = 80;
        request.parentSlot = parentSlot;
        request.flags = flags;
        request.owner = &windowOwner; // the window thread then waits for the release before it destroys it
        // Held across the request and the filling of the watch. The application thread cannot look
        // at the watch in between and so cannot miss the window's first report because the slot
        // was not yet set.
        std::lock_guard<std::mutex> guard(gRecorder.mutex);
        const uint16_t slot = windowBackend()->requestCreateWindow(request).slot;
        gRecorder.watch.slot = slot;
        gRecorder.watch.others = windows;
        gRecorder.watch.whenShown = whenShown;
        // This thread opened the hosted windows and so is the window thread: the quit message must
        // reach whichever loop runs here.
        gRecorder.watch.windowThread = GetCurrentThreadId();
        return slot;
    }
    // While this thread is held in a window's loop, a helper ends the loop should it outlast `limit`
    // (by the window's destroy request and a quit message), so that a loop that never ends fails the test
    // instead of hanging it. The test sets `back` once this thread runs its own code again.
    std::unique_ptr<qz::testing::ModalLoopHelper> escapeAfter(uint16_t slot, std::chrono::seconds limit) {
        // Reset before the helper starts; a value left from the case before would end its wait at
        // once and leave the test unprotected.
        back = false;
        // The thread id is read in the capture list, that is on the calling thread. Asked for
        // inside the helper it would name the helper itself. An empty string returned by the
        // helper means that nothing had to be ended.
        return std::make_unique<qz::testing::ModalLoopHelper>(
            [this, slot, limit, thread = GetCurrentThreadId()] {
                if (qz::testing::waitFor([this] { return back.load(); }, limit)) return std::string();
                windowBackend()->requestDestroyWindow(slot);
                PostThreadMessageW(thread, WM_QUIT, 0, 0);
                return std::string("the window thread was still held after ") +
                       std::to_string(limit.count()) + " s";
            });
    }

    std::unique_ptr<HostWindow> host;
    std::vector<HWND> windows;
    // Its address serves as the owner and nothing reads its value.
    int windowOwner = 0;
    // Atomic because the helper's thread reads it while the test's thread sets it.
    std::atomic<bool> back{false};
};

// Serves this thread's messages one at a time until `done`, asked after each with the message (null while
// the queue is empty), answers true or the time is up.
bool pumpEachUntil(const std::function<bool(const MSG*)>& done, std::chrono::milliseconds limit) {
    // Differs from pumpUntil in that the condition sees each message. The limit is looked at
    // between messages only: a dispatch that is held in a modal loop outlasts it, which is what
    // escapeAfter() is for.
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        MSG msg;
        // PeekMessage hands out WM_QUIT like any other message, so `done` can see it together with
        // its exit code.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (done(nullptr)) return true;
            // A short sleep on an empty queue keeps the wait from using a whole processor and
            // leaves room for the application thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Asked right after the dispatch, so a window that came to life in this message is noticed
        // before the next message can destroy it.
        if (done(&msg)) return true;
    }
    return false;
}

TEST_F(ModalHostedWindows, AModalWindowOfAParentHoldsTheWindowThreadAndDisablesTheOthersUntilItsDestroy) {
    using WhenShown = Recorder::ModalWatch::WhenShown;
    struct Case {
        const char* name;
        uint16_t parentSlot;
        uint32_t flags;
        bool held;              // the window's own loop serves the thread while the window lives
        const char* whileShown; // the three windows' enabled states
    };
    // Only the pairing of the modal flag with a parent makes the window run its own loop and
    // disable the others. Either one by itself leaves the states at "110", which is how the set-up
    // left them.
    const Case cases[] = {
        {"modal to a parent", 0, WindowFlags::Modal, true, "while shown 000"},
        {"modal without a parent", kNoSlot, WindowFlags::Modal, false, "while shown 110"},
        {"a parent but not modal", 0, 0, false, "while shown 110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gRecorder.clear();
        // Held: the application thread asks for the destroy as soon as the window shows, and the request
        // must be served inside the loop for the loop to end. Otherwise this thread sees the window itself.
        const uint16_t slot =
            requestWatched(c.parentSlot, c.flags, c.held ? WhenShown::Destroy : WhenShown::Nothing);
        ASSERT_NE(slot, kNoSlot);
        const std::string destroyed = "destroy " + std::to_string(slot);
        // Looked at after every message this loop dispatches: a held window is made and gone inside one.
        bool seenAlive = false;
        {
            // 15 seconds is less than the 20 of the pump below, so a loop that hangs is ended by
            // the helper and reported with its text.
            auto escape = escapeAfter(slot, std::chrono::seconds(15));
            const bool done = pumpEachUntil(
                [&](const MSG*) {
                    // The slot holds a window for as long as it lives. In the held case creation
                    // and end both happen inside one dispatch, so this look finds the slot empty
                    // again and the "destroy" line ends the wait.
                    if (windowBackend()->slot(slot).native.window) seenAlive = true;
                    return seenAlive || gRecorder.has(destroyed);
                },
                std::chrono::seconds(20));
            // Set before the helper is asked for its result; otherwise the helper would sit out
            // its limit and then report a thread that was never stuck.
            back = true;
            const std::string failure = escape->finish();
            EXPECT_TRUE(failure.empty()) << failure;
            ASSERT_TRUE(done);
        }
        EXPECT_EQ(seenAlive, !c.held) << "whether this thread's own loop ran while the window lived";
        if (seenAlive) windowBackend()->requestDestroyWindow(slot);
        // Both conditions are needed: the line is written while the window still exists, and the
        // slot is emptied afterwards by the window thread.
        ASSERT_TRUE(pumpUntil(
            [&] { return gRecorder.has(destroyed) && !windowBackend()->slot(slot).native.window; }));
        EXPECT_TRUE(gRecorder.has(c.whileShown)) << ::testing::PrintToString(gRecorder.snapshot());
        if (c.parentSlot != kNoSlot) {
            EXPECT_TRUE(gRecorder.has("owned by the parent"));
        }
        EXPECT_TRUE(gRecorder.has("at destroy 110")) << "enabled again before the window goes";
        // Read after the window has gone, where "at destroy" was noted just before. The two
        // together show that the end of the window changes nothing more.
        EXPECT_EQ(enabledStates(windows), "110") << "the one disabled beforehand stays so";
    }
}

TEST_F(ModalHostedWindows, AQuitMessageEndsAModalLoopAndReachesTheLoopOutside) {
    const uint16_t slot = requestWatched(0, WindowFlags::Modal, Recorder::ModalWatch::WhenShown::Quit);
    ASSERT_NE(slot, kNoSlot);
    int exitCode = -1;
    {
        // Longer than the wait below: a loop that ended without handing the quit on fails by the exit code.
        auto escape = escapeAfter(slot, std::chrono::seconds(25));
        // The condition is tied to the quit message alone. The modal loop runs inside one of the
        // dispatches and takes the message first, so it is seen here only if that loop posts it
        // again.
        pumpEachUntil(
            [&](const MSG* m) {
                // The exit code travels in wParam. With -1 as the starting value, a quit message
                // that never came differs from one that lost its code.
                if (m && m->message == WM_QUIT) exitCode = int(m->wParam);
                return m && m->message == WM_QUIT;
            },
            std::chrono::seconds(20));
        back = true;
        const std::string failure = escape->finish();
        EXPECT_TRUE(failure.empty()) << failure;
    }
    EXPECT_EQ(exitCode, 7) << "the quit message, with its exit code, handed on to this loop";
    EXPECT_TRUE(gRecorder.has("while shown 000"));
    EXPECT_NE(windowBackend()->slot(slot).native.window, nullptr) << "the loop ended without the window";
    EXPECT_EQ(enabledStates(windows), "110") << "enabled again when the loop ended";
    // The window outlived its loop and still has to go. This thread's own pump serves the request
    // now.
    windowBackend()->requestDestroyWindow(slot);
    EXPECT_TRUE(pumpUntil([&] { return gRecorder.has("destroy " + std::to_string(slot)); }));
}

// The system's word that the light or dark preference changed reaches the application thread, which then
// asks the platform services for the scheme; other setting changes do not.
TEST_F(HostedWindows, AColourSchemeChangeReachesTheApplicationThread) {
    HostWindow host(200, 100);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("create 0 100x100"); }));
    gRecorder.clear();
    // The text names the group of settings that changed. The first message names another group and
    // the second none at all, so a handler has to cope with a null pointer there.
    SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    SendMessageW(window, WM_SETTINGCHANGE, 0, 0);
    SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    // The matching message was sent last. A line caused wrongly by one of the two before it would
    // already be in the record when the wait ends, and the count below would find it.
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("color scheme"); }));
    const std::vector<std::string> lines = gRecorder.snapshot();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("color scheme")), 1);
    // Where the system has no UI settings to ask (as under wine) the answer is "unknown".
    EXPECT_LE(windowBackend()->colorScheme(), 2);
    EXPECT_EQ(platform::closeHostedWindow(window), 0);
}

TEST_F(HostedWindows, MonitorsComePrimaryFirstAndAWindowIsOnTheOneTheSystemNames) {
    HostWindow host(200, 100);
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    const std::vector<MonitorInfo> monitors = windowBackend()->enumerateMonitors();
    // Ties the length of the list to the system's own count, so neither a missing monitor nor a
    // doubled one gets through.
    ASSERT_EQ(int(monitors.size()), GetSystemMetrics(SM_CMONITORS));
    // The primary monitor's top left corner is the origin of the desktop, so the point (0, 0)
    // always lies on it.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    EXPECT_EQ(monitors.front().handle, primary);
    EXPECT_EQ(monitors.front().primary, 1);
    EXPECT_EQ(
        std::count_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary != 0; }),
        1);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(primary, &info));
    // The system gives edges, the toolkit keeps position and size: right minus left is the width.
    // On a monitor left of the primary one, both edges may be negative.
    const jx::RectT<int32_t> bounds{info.rcMonitor.left, info.rcMonitor.top,
                                    info.rcMonitor.right - info.rcMonitor.left,
                                    info.rcMonitor.bottom - info.rcMonitor.top};
    // The work area is the monitor without the taskbar and other docked bars, so it can be smaller
    // than the bounds or equal to them.
    const jx::RectT<int32_t> work{info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                                  info.rcWork.bottom - info.rcWork.top};
    EXPECT_EQ(monitors.front().bounds, bounds);
    EXPECT_EQ(monitors.front().workArea, work);
    EXPECT_EQ(monitors.front().bounds.w, GetSystemMetrics(SM_CXSCREEN))
        << "the primary monitor is the screen";
    EXPECT_GT(monitors.front().dpi, 0);

    const HMONITOR of = static_cast<HMONITOR>(platform::monitorOfSlot(0));
    // The hosted window is a child, and the system is asked about that child itself, so the answer
    // need not be the monitor that holds most of the host.
    EXPECT_EQ(of, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    EXPECT_TRUE(
        std::any_of(monitors.begin(), monitors.end(), [of](const MonitorInfo& m) { return m.handle == of; }));
    EXPECT_EQ(platform::monitorOfSlot(kNoSlot), nullptr);
    EXPECT_EQ(platform::monitorOfSlot(7), nullptr) << "a slot without a window";
    platform::closeHostedWindow(window);
}

// An icon resource: the directory (header, then 14-byte entries whose last word is where the image starts)
// and one 32-bit image of each side, filled with its own colour (0xAARRGGBB as the bitmap stores it).
std::vector<uint8_t> iconResource(const std::vector<std::pair<int32_t, uint32_t>>& images,
                                  int32_t claimedCount = -1) {
    std::vector<uint8_t> bytes;
    // Values are written byte by byte, lowest first, as the resource format stores them. This
    // keeps the result free of any padding a structure would bring.
    auto word = [&bytes](uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto dword = [&word](uint32_t v) {
        word(v & 0xFFFF);
        word(v >> 16);
    };
    word(0);
    word(1);
    // A negative claim, the default, writes the true number of images. Another value lets a test
    // build a directory that contradicts its contents.
    word(uint32_t(claimedCount < 0 ? int32_t(images.size()) : claimedCount));
    // Each image is a 40-byte header, 4 bytes for each pixel and a mask of one bit for each pixel,
    // with mask rows filled up to 32 bits. A side of 16 gives 40 + 1024 + 64 = 1128 bytes, a side
    // of 32 gives 40 + 4096 + 128 = 4264.
    const auto imageBytes = [](int32_t side) { return 40 + side * side * 4 + ((side + 31) / 32) * 4 * side; };
    // The first image follows the directory. With two entries that is 6 + 28 = 34, and after a
    // first image of side 16 the second starts at 34 + 1128 = 1162.
    uint32_t offset = uint32_t(6 + 14 * images.size());
    for (const auto& [side, colour] : images) {
        bytes.push_back(uint8_t(side));
        bytes.push_back(uint8_t(side));
        bytes.push_back(0);
        bytes.push_back(0);
        word(1);
        word(32);
        dword(uint32_t(imageBytes(side)));
        // One word holds the offset, so the images have to start below 65536; the small icons used
        // here stay far from that.
        word(offset);
        offset += uint32_t(imageBytes(side));
    }
    for (const auto& [side, colour] : images) {
        dword(40);
        dword(uint32_t(side));
        // The header counts the colour rows and the mask rows together, so the height is twice the
        // side.
        dword(uint32_t(side * 2));
        word(1);
        word(32);
        for (int i = 0; i < 6; ++i)
            dword(0);
        for (int i = 0; i < side * side; ++i)
            dword(colour);
        // A mask of zeros leaves the whole square opaque, so the centre pixel read back is the
        // colour that was put in.
        bytes.insert(bytes.end(), size_t(((side + 31) / 32) * 4 * side), 0);
    }
    return bytes;
}

// The icon's width and its centre pixel (0xAARRGGBB).
std::pair<int32_t, uint32_t> iconLook(HICON icon) {
    ICONINFO info{};
    // A null or broken icon gives {0, 0}, which matches no expected icon.
    if (!GetIconInfo(icon, &info)) return {0, 0};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = bitmap.bmWidth;
    // A negative height asks for the rows from top to bottom, so pixel (x, y) is at y × width + x.
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(size_t(bitmap.bmWidth) * size_t(bitmap.bmHeight));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // GetIconInfo makes copies of both bitmaps and leaves them to the caller. The icon itself is
    // not touched.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // For a side of 32 this is 16 × 32 + 16 = 528.
    const size_t centre = size_t(bitmap.bmHeight / 2) * size_t(bitmap.bmWidth) + size_t(bitmap.bmWidth / 2);
    return {bitmap.bmWidth, pixels.empty() ? 0u : pixels[centre]};
}

TEST(IconResources, TheImageOfTheDefaultIconSizeBecomesTheIcon) {
    // The test's images are chosen for a default icon size of 32. On a system with another size
    // the expected image would be a different one, so the test stops here.
    ASSERT_EQ(GetSystemMetrics(SM_CXICON), 32);
    constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
    // The small image comes first and has its own colour, so simply taking the first entry would
    // show as red.
    const std::vector<uint8_t> both = iconResource({{16, kRed}, {32, kBlue}});
    HICON icon = platform::iconFromResource(both.data(), both.size());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(iconLook(icon), (std::pair<int32_t, uint32_t>{32, kBlue}));
    DestroyIcon(icon);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = both;
    // 20 bytes hold the header and one entry, while the count still says two, which would need 34.
    // A reader that trusted the count would run past the end.
    cut.resize(6 + 14);
    const Case refused[] = {
        {"no entries", iconResource({}, 0)},
        {"more entries claimed than the bytes hold", cut},
        {"only a header's first bytes", std::vector<uint8_t>(both.begin(), both.begin() + 4)},
    };
    for (const Case& c : refused)
        EXPECT_EQ(platform::iconFromResource(c.bytes.data(), c.bytes.size()), nullptr) << c.name;
    // The size is not zero here, so the null pointer has to be noticed by itself.
    EXPECT_EQ(platform::iconFromResource(nullptr, 100), nullptr);
}

// A top-level window the application thread asked for (the viewport of a floating window), served by the
// hosted main window; its slot goes to `slot`.
HWND requestTopLevel(int32_t width, int32_t height, uint16_t& slot) {
    CreateWindowRequest request;
    request.x = 300;
    request.y = 200;
    request.width = width;
    request.height = height;
    // Set even if the wait below fails, so the caller can still name the slot. The request returns
    // before the window exists, and that is why the "create" line is waited for.
    slot = windowBackend()->requestCreateWindow(request).slot;
    const std::string created =
        "create " + std::to_string(slot) + " " + std::to_string(width) + "x" + std::to_string(height);
    // Without a free slot there is nothing to wait for, so the pump is skipped.
    if (slot == kNoSlot || !pumpUntil([&] { return gRecorder.has(created); })) return nullptr;
    return windowBackend()->slot(slot).native.window;
}

// Serves what was posted before: the window thread answers a wake after the requests ahead of it.
bool servePosted() {
    // Empties the record first, because an older "update" would end the wait too early. Callers
    // therefore have to read the lines they need before they call this.
    gRecorder.clear();
    windowBackend()->requestWake();
    return pumpUntil([] { return gRecorder.has("update"); });
}

RECT outerRect(HWND window) {
    // Stays all zero if the handle is no longer a window, so a test that uses it fails on the
    // numbers.
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

POINT clientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    // The client rectangle always starts at (0, 0), so its right and bottom edges are the size.
    return {r.right, r.bottom};
}

// The pointer goes to the screen point and the window (holding the capture) hears of it.
void movePointer(HWND window, POINT screen) {
    // The system's pointer is moved before the point is converted in place. Both steps are needed:
    // the message is what the window hears, and the real pointer has to agree with it for code
    // that asks the system for the position.
    SetCursorPos(screen.x, screen.y);
    ScreenToClient(window, &screen);
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(screen.x, screen.y));
}

// Destroys the requested window, then closes the hosted one, which ends the backend.
void closeBoth(HWND hosted, uint16_t slot) {
    // The hosted window is the main window and its end stops the application thread, so the
    // requested one has to be gone before that, while its "destroy" line can still be written.
    windowBackend()->requestDestroyWindow(slot);
    EXPECT_TRUE(pumpUntil([&] { return gRecorder.has("destroy " + std::to_string(slot)); }));
    platform::closeHostedWindow(hosted);
}

std::string motionAt(uint16_t slot, POINT client) {
    return "move " + std::to_string(slot) + " " + std::to_string(client.x) + "," + std::to_string(client.y);
}

// A hosted window in its host, and a top-level window the application thread asked for: the window the
// drag tests press and drag. Both are closed after the test.
class TopLevelDrags : public HostedWindows {
protected:
    void TearDown() override {
        // Without a requested window there is nothing for closeBoth to wait on. The host goes
        // after both windows and before the base class checks for the end of the backend.
        if (window) closeBoth(hosted, slot);
        host.reset();
        HostedWindows::TearDown();
    }
    // False when either window could not be opened.
    bool openTopLevel(int32_t width, int32_t height) {
        host = std::make_unique<HostWindow>(200, 100);
        hosted = openIn(host->window, 100, 100);
        if (!hosted) return false;
        // The top-level window has to come second: the request needs the running backend that the
        // hosted window brings with it.
        window = requestTopLevel(width, height, slot);
        return window != nullptr;
    }
    std::unique_ptr<HostWindow> host;
    HWND hosted = nullptr;
    HWND window = nullptr;
    uint16_t slot = kNoSlot;
};

TEST_F(TopLevelDrags, AMoveDragCarriesTheWindowWithThePointerUntilTheRelease) {
    ASSERT_TRUE(openTopLevel(120, 80));
    // The outer rectangle at the press is the reference for the whole test: each step's expected
    // position is this one plus the step, not the position before it.
    const RECT start = outerRect(window);
    const POINT grab{30, 20}; // from the outer top-left
    const POINT pressed{start.left + grab.x, start.top + grab.y};
    // As the toolkit does it: a press, then the drag of the pressed window.
    SetCursorPos(pressed.x, pressed.y);
    // The press message takes client coordinates while the grab offset counts from the outer
    // corner. The two differ by the frame, so the point is kept in both forms.
    POINT pressedClient = pressed;
    ScreenToClient(window, &pressedClient);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pressedClient.x, pressedClient.y));
    windowBackend()->requestMoveDrag(slot, grab.x, grab.y);
    // The drag request is served on this thread, so it takes effect once the messages posted
    // before the wake are through.
    ASSERT_TRUE(servePosted());
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(pressed.x, pressed.y)), LRESULT(HTTRANSPARENT))
        << "hit tests pass through the moving window";

    struct Step {
        int32_t dx, dy; // pointer motion from the press
    };
    // Steps count from the press. The second moves to the other side of the start, the third
    // repeats it and must leave the window where it is, and the last shows that no error has
    // gathered.
    const Step steps[] = {{15, 10}, {-40, 25}, {-40, 25}, {70, -5}};
    for (const Step& step : steps) {
        gRecorder.clear();
        const POINT pointer{pressed.x + step.dx, pressed.y + step.dy};
        movePointer(window, pointer);
        const RECT at = outerRect(window);
        EXPECT_EQ(at.left, start.left + step.dx) << step.dx << "," << step.dy;
        EXPECT_EQ(at.top, start.top + step.dy) << step.dx << "," << step.dy;
        EXPECT_EQ(at.right - at.left, start.right - start.left) << "a move keeps the size";
        // The pointer is converted after the window has moved. Since the window moved by the same
        // distance, the client point is the one that was pressed.
        POINT client = pointer;
        ScreenToClient(window, &client);
        EXPECT_EQ(client.x, pressedClient.x) << "the pointer stays where it grabbed the window";
        EXPECT_TRUE(pumpUntil([&] { return gRecorder.hasIn(gRecorder.motions, motionAt(slot, client)); }))
            << "the motion is reported where the pointer is on the moved window";
    }

    const RECT dropped = outerRect(window);
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(pressedClient.x, pressedClient.y));
    EXPECT_NE(GetCapture(), window);
    EXPECT_NE(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(pressed.x, pressed.y)),
              LRESULT(HTTRANSPARENT));
    // Far enough from the drop that a drag still in force would carry the window along visibly.
    movePointer(window, POINT{pressed.x + 90, pressed.y + 60});
    EXPECT_EQ(outerRect(window).left, dropped.left) << "the release ended the drag";
    EXPECT_EQ(outerRect(window).top, dropped.top);
}

TEST_F(TopLevelDrags, AResizeDragPutsTheBottomRightCornerAtThePointerUntilTheRelease) {
    ASSERT_TRUE(openTopLevel(160, 120));
    const RECT start = outerRect(window);
    // Kept for the whole drag, so the corner does not jump to the pointer: with the pointer at
    // (200, 140) the client area becomes 205 by 147.
    const POINT distance{5, 7}; // from the pointer to the bottom-right corner
    windowBackend()->requestResizeDrag(slot, distance.x, distance.y);
    ASSERT_TRUE(servePosted());
    ASSERT_EQ(GetCapture(), window) << "the window takes the pointer";

    struct Step {
        int32_t x, y; // the pointer in client coordinates
    };
    // Grows and then shrinks below the first size, so a drag that could only enlarge the window
    // would fail at the last step.
    const Step steps[] = {{200, 140}, {260, 150}, {180, 110}};
    for (const Step& step : steps) {
        gRecorder.clear();
        POINT pointer{step.x, step.y};
        // Converted before the window is resized. The top left corner stays in place, so the same
        // client point holds afterwards and can be looked for in the motions.
        ClientToScreen(window, &pointer);
        movePointer(window, pointer);
        const POINT size = clientSize(window);
        EXPECT_EQ(size.x, step.x + distance.x) << step.x << "," << step.y;
        EXPECT_EQ(size.y, step.y + distance.y) << step.x << "," << step.y;
        EXPECT_EQ(outerRect(window).left, start.left) << "the top-left stays";
        EXPECT_EQ(outerRect(window).top, start.top);
        const std::string sized =
            "size " + std::to_string(slot) + " " + std::to_string(size.x) + "x" + std::to_string(size.y);
        // Both lines are waited for together because a resize and a pointer motion reach the
        // application thread as separate events.
        EXPECT_TRUE(pumpUntil([&] {
            return gRecorder.has(sized) &&
                   gRecorder.hasIn(gRecorder.motions, motionAt(slot, {step.x, step.y}));
        })) << "the new size and the motion reach the application thread";
    }

    const POINT released = clientSize(window);
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // Well inside the window: a drag still in force would shrink the client area to about 45 by
    // 37.
    POINT pointer{40, 30};
    ClientToScreen(window, &pointer);
    movePointer(window, pointer);
    EXPECT_EQ(clientSize(window).x, released.x) << "the release ended the drag";
    EXPECT_EQ(clientSize(window).y, released.y);
}

TEST_F(TopLevelDrags, ADragEndsWhenAnotherWindowTakesThePointerOrARequestNamesADeadSlot) {
    ASSERT_TRUE(openTopLevel(160, 120));
    // The ways a drag can end: another window takes the capture, or a new request names a slot
    // that holds no window, or no slot at all.
    enum class Ender { CaptureTaken, DeadSlot, NoSlot };
    struct Case {
        bool resize;
        Ender ender;
    };
    const Case cases[] = {
        {false, Ender::CaptureTaken}, {true, Ender::CaptureTaken}, {false, Ender::DeadSlot},
        {true, Ender::DeadSlot},      {false, Ender::NoSlot},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.resize ? "resize" : "move") + " " + std::to_string(int(c.ender));
        if (c.resize)
            windowBackend()->requestResizeDrag(slot, 5, 5);
        else
            windowBackend()->requestMoveDrag(slot, 10, 10);
        ASSERT_TRUE(servePosted()) << label;
        // Shows that the drag really began. Without this, a drag that never started would pass the
        // checks below.
        ASSERT_EQ(GetCapture(), window) << label;
        const RECT before = outerRect(window);
        switch (c.ender) {
        case Ender::CaptureTaken:
            // Taking the capture tells the dragged window that it has lost it, which is the event
            // that ends the drag.
            SetCapture(hosted);
            // Taking the pointer back later does not revive the drag.
            SetCapture(window);
            break;
        case Ender::DeadSlot:
        case Ender::NoSlot: {
            // A number close to the used slots but free, or the special value for no slot. The
            // first has to be looked up in the pool, and the assertion below makes sure that
            // nothing lives there.
            const uint16_t dead = c.ender == Ender::NoSlot ? kNoSlot : uint16_t(slot + 5);
            ASSERT_EQ(windowBackend()->slot(uint16_t(slot + 5)).native.window, nullptr);
            if (c.resize)
                windowBackend()->requestResizeDrag(dead, 5, 5);
            else
                windowBackend()->requestMoveDrag(dead, 10, 10);
            ASSERT_TRUE(servePosted()) << label;
            // The failed request ends the running drag yet does not release the pointer, so the
            // capture is still with the window.
            EXPECT_EQ(GetCapture(), window) << label << ": a dead slot takes nothing";
            break;
        }
        }
        // A position that would change the window under either kind of drag, so four unchanged
        // edges mean that none is running.
        POINT pointer{before.left + 150, before.top + 140};
        movePointer(window, pointer);
        const RECT after = outerRect(window);
        EXPECT_EQ(after.left, before.left) << label;
        EXPECT_EQ(after.top, before.top) << label;
        EXPECT_EQ(after.right, before.right) << label;
        EXPECT_EQ(after.bottom, before.bottom) << label;
        // Gives the pointer back before the next case, whose capture check would otherwise pass by
        // what is left from this one.
        ReleaseCapture();
    }

    // With no drag under way a request for a dead slot leaves the pointer free.
    windowBackend()->requestMoveDrag(uint16_t(slot + 5), 10, 10);
    ASSERT_TRUE(servePosted());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(HostedWindows, AHostedWindowMovedWithItsHostIsReportedBeforeAPressOrADrag) {
    HostWindow host(200, 100);
    HWND hosted = openIn(host.window, 100, 100);
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 200x100"); }));
    struct Case {
        const char* trigger;
        std::function<void()> run;
    };
    // The drag requests name slot 7, which holds no window. No drag begins, and what is left to
    // see is the report of the new origin that such a request brings first.
    const Case cases[] = {
        {"press",
         [&] {
             SendMessageW(hosted, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
             SendMessageW(hosted, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         }},
        {"move drag", [] { windowBackend()->requestMoveDrag(7, 0, 0); }},
        {"resize drag", [] { windowBackend()->requestResizeDrag(7, 0, 0); }},
    };
    for (const Case& c : cases) {
        RECT hostRect = outerRect(host.window);
        // A child keeps its position relative to its parent, so the system sends the hosted window
        // nothing when the host moves. The origin known to the application thread is out of date
        // until something refreshes it.
        SetWindowPos(host.window, nullptr, hostRect.left + 20, hostRect.top + 10, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        POINT origin{0, 0};
        ClientToScreen(hosted, &origin);
        // The host moves by (20, 10) in each case, so the expected origin is a new one and cannot
        // have been recorded for an earlier case.
        const std::string reported = "origin 0 " + std::to_string(origin.x) + "," + std::to_string(origin.y);
        // Clears the record and lets the wake overtake nothing, so an origin reported because of
        // the move alone would be in the list by the next line.
        ASSERT_TRUE(servePosted());
        EXPECT_FALSE(gRecorder.hasIn(gRecorder.origins, reported))
            << c.trigger << ": not reported by the system";
        c.run();
        EXPECT_TRUE(pumpUntil([&] { return gRecorder.hasIn(gRecorder.origins, reported); })) << c.trigger;
    }
    // Takes back a capture the press may have left behind before the window is closed.
    ReleaseCapture();
    platform::closeHostedWindow(hosted);
}

TEST_F(HostedWindows, ShowingOrHidingAWindowIsReportedEvenWhenNothingMoves) {
    HostWindow host(200, 100);
    HWND hosted = openIn(host.window, 100, 100);
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 200x100"); }));
    // Says that place, size, order and activation stay, so showing or hiding is the sole change
    // and a handler that looks at sizes alone would miss it.
    constexpr UINT kInPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    struct Case {
        const char* how;
        std::function<void()> run;
        const char* reported;
    };
    // The cases build on one another: each hide starts from a shown window and each show from a
    // hidden one, so the order matters.
    const Case cases[] = {
        {"ShowWindow hides", [&] { ShowWindow(hosted, SW_HIDE); }, "shown 0 0"},
        {"ShowWindow shows", [&] { ShowWindow(hosted, SW_SHOWNA); }, "shown 0 1"},
        {"SetWindowPos hides", [&] { SetWindowPos(hosted, nullptr, 0, 0, 0, 0, kInPlace | SWP_HIDEWINDOW); },
         "shown 0 0"},
        {"SetWindowPos shows", [&] { SetWindowPos(hosted, nullptr, 0, 0, 0, 0, kInPlace | SWP_SHOWWINDOW); },
         "shown 0 1"},
        // Resized while its host is hidden: the host appearing later tells the hosted window nothing, so
        // it must not be recorded hidden.
        {"resized in a hidden host",
         [&] {
             // A child of a hidden parent counts as not visible although its own style says it is
             // shown. Reporting the first would leave the window recorded as hidden for good.
             ShowWindow(host.window, SW_HIDE);
             SetWindowPos(hosted, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
             ShowWindow(host.window, SW_SHOWNA);
         },
         "shown 0 1"},
    };
    for (const Case& c : cases) {
        gRecorder.clear();
        c.run();
        // Looks at the last report and not at any: one change may cause several, and the state
        // that remains is the one that counts.
        EXPECT_TRUE(pumpUntil([&] { return gRecorder.lastShown() == c.reported; }, std::chrono::seconds(2)))
            << c.how << ": last reported \"" << gRecorder.lastShown() << "\"";
    }
    platform::closeHostedWindow(hosted);
}

// The threads of this process.
int processThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // The call fails unless the structure says how large it is.
    entry.dwSize = sizeof(entry);
    int count = 0;
    // The snapshot lists the threads of the whole system, whichever process is asked for, so they
    // are filtered by their owner.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

// Counts the top-level windows of the calling thread. The hosted windows are children and so are
// not in this number; what would show up are helper windows the toolkit left behind.
int threadWindowCount() {
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND, LPARAM counter) -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(HostedWindows, OpenAndCloseCyclesOfTheToolkitLeaveNothingBehind) {
    // Runs the real toolkit in place of the recorder, so threads, renderer and windows are the
    // ones a host would see.
    setApplicationMain(nullptr);
    HostWindow host(300, 200);
    // Taken with the host window already open, so the host is in both numbers of each comparison.
    const int threadsBefore = processThreadCount();
    const int windowsBefore = threadWindowCount();
    for (int cycle = 0; cycle < 20; ++cycle) {
        HWND window = openIn(host.window, 300, 200);
        ASSERT_NE(window, nullptr) << cycle;
        // Gives the toolkit a moment to start and paint in these cycles. The second loop closes at
        // once and so covers an end that comes during the start.
        pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        const auto t0 = Clock::now();
        platform::closeHostedWindow(window);
        // Checked in each cycle, so that the message names the one in which the backend stayed,
        // together with the time the close took.
        ASSERT_EQ(windowBackend(), nullptr)
            << cycle << " after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    }
    EXPECT_EQ(threadWindowCount(), windowsBefore);
    // Threads the system starts for its own work (the first Direct3D device's among them) may stay.
    EXPECT_LE(processThreadCount(), threadsBefore + 4);
    // A new base after twenty runs, when one-time threads of the system have already been started.
    // Ten more cycles may then add fewer than five threads.
    const int threadsAfterFirstRuns = processThreadCount();
    for (int cycle = 0; cycle < 10; ++cycle) {
        HWND window = openIn(host.window, 300, 200);
        ASSERT_NE(window, nullptr);
        platform::closeHostedWindow(window);
    }
    // The system's transient threads come and go; a thread left by every cycle would add ten.
    EXPECT_LT(processThreadCount(), threadsAfterFirstRuns + 5) << "no thread gathers from cycle to cycle";
}

TEST_F(HostedWindows, AnInstanceKeepsTheBackendAfterItsLastWindow) {
    HostWindow host(320, 240);
    // Counted before any window exists. The fixture's TearDown would take it back if the test
    // stopped early.
    platform::addInstance();
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("size 0 320x240"); }));
    platform::closeHostedWindow(window);
    EXPECT_NE(windowBackend(), nullptr);
    // The application thread goes on running without a window, waiting for the next one.
    EXPECT_FALSE(gRecorder.has("shutdown"));

    // A window opened later becomes the main window and is served by the same application thread.
    HWND again = openIn(host.window, 100, 100);
    ASSERT_NE(again, nullptr);
    // The slot of the main window was free, so the new window takes the part over and its end
    // would count as the main window's.
    EXPECT_EQ(windowBackend()->mainWindow(), again);
    platform::closeHostedWindow(again);
    EXPECT_NE(windowBackend(), nullptr);

    // With the last window gone already, the instance is the one thing that keeps the backend, so
    // taking it back ends everything before the call returns.
    platform::removeInstance();
    EXPECT_EQ(windowBackend(), nullptr);
    EXPECT_TRUE(gRecorder.has("shutdown"));
}

TEST_F(HostedWindows, TheApplicationThreadOpensAndClosesWindowsByRequest) {
    HostWindow host(320, 240);
    // On the first window the application thread asks for a second, and destroys that one as soon
    // as it is created. The test's own thread does nothing but serve the requests.
    gRecorder.onCreate = Recorder::OnCreate::SecondWindow;
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(pumpUntil([] {
        return gRecorder.has("asked 1") && gRecorder.has("create 1 120x80") && gRecorder.has("destroy 1");
    }));
    // One slot is the hosted window's. The requested window's slot has to be free again, or
    // repeated requests would use up the pool.
    EXPECT_EQ(windowBackend()->slotsInUse(), 1) << "the requested window's slot is free again";
    EXPECT_EQ(windowBackend()->slot(1).native.window, nullptr);
    EXPECT_FALSE(gRecorder.has("shutdown")) << "only the main window's end quits";
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, AMainWindowClosedByRequestEndsTheThreadAndTheNextWindowStartsAnother) {
    HostWindow host(320, 240);
    platform::addInstance();
    // The application thread asks for the end of its own main window on its creation, so the
    // window is gone without the host having closed it.
    gRecorder.onCreate = Recorder::OnCreate::DestroyIt;
    HWND window = openIn(host.window, 100, 100);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("shutdown"); }));
    EXPECT_FALSE(IsWindow(window));
    // The ended thread gave the window's slot back, so closing it has nothing to wait for.
    EXPECT_EQ(windowBackend()->findSlot(window), detached::kNoSlot);
    EXPECT_EQ(windowBackend()->slotsInUse(), 0);
    // The host does not know that the window went and still closes it, so the call has to accept a
    // handle that is no longer a window.
    platform::closeHostedWindow(window);

    gRecorder.clear();
    // Reset before the next window is opened; otherwise that one would be destroyed on its
    // creation as well.
    gRecorder.onCreate = Recorder::OnCreate::Nothing;
    HWND again = openIn(host.window, 100, 100);
    ASSERT_NE(again, nullptr);
    // The record was cleared, so "start" can only come from a new application thread.
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("start") && gRecorder.has("size 0 320x240"); }));
    platform::closeHostedWindow(again);
    platform::removeInstance();
}

TEST_F(HostedWindows, ThirtyTwoWindowsFillThePoolAndTheNextGetsNone) {
    HostWindow host(200, 100);
    std::vector<HWND> windows;
    for (int i = 0; i < kWindowSlots; ++i) {
        HWND window = openIn(host.window, 50, 50);
        ASSERT_NE(window, nullptr) << "window " << i;
        windows.push_back(window);
    }
    // A full pool is answered with null and does no harm to the windows already open.
    EXPECT_EQ(openIn(host.window, 50, 50), nullptr);
    // The last slot's create event shows that the application thread was told of windows up to the
    // end of the pool.
    ASSERT_TRUE(pumpUntil([] { return gRecorder.has("create 31 50x50"); }));
    for (HWND window : windows)
        platform::closeHostedWindow(window);
    EXPECT_EQ(windowBackend(), nullptr);
}

TEST_F(HostedWindows, AnEmptyParentKeepsTheRequestedSize) {
    HostWindow host(0, 0);
    int32_t width = 300, height = 200;
    // With nothing to fill, the size asked for is kept and handed back unchanged. The next create
    // line confirms that the window was really made with it.
    HWND window = static_cast<HWND>(platform::openHostedWindow(host.window, width, height, nullptr));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(pumpUntil([] { return gRecorder.has("create 0 300x200"); }));
    platform::closeHostedWindow(window);
}

TEST_F(HostedWindows, UnloadingWithAWindowOpenClosesItAndEndsTheThread) {
    HostWindow host(200, 100);
    // An instance is still counted, so what ends the backend here is the unload itself and not the
    // usual rule of the last window and instance.
    platform::addInstance();
    HWND window = openIn(host.window, 50, 50);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(platform::stopBeforeUnload());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(windowBackend(), nullptr);
    // Read without pumping: the application thread must have ended by the time stopBeforeUnload
    // returns, since its code is about to disappear from memory.
    EXPECT_TRUE(gRecorder.has("shutdown"));
}

TEST_F(HostedWindows, TheToolkitRunsInAHostedWindowWithTheDirect3DRenderer) {
    setApplicationMain(nullptr);
    HostWindow host(400, 300);
    // Several rounds, because the renderer and the context are built and taken down in each, and
    // the second start has to work with whatever the first left.
    for (int cycle = 0; cycle < 3; ++cycle) {
        HWND window = openIn(host.window, 400, 300);
        ASSERT_NE(window, nullptr);
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        // Resizing a window that has already painted makes the renderer adapt its buffers, and the
        // click then runs through the toolkit's real input path.
        platform::resizeHostedWindow(window, 300, 200);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        platform::closeHostedWindow(window);
        EXPECT_EQ(windowBackend(), nullptr) << "cycle " << cycle;
    }
}

// The window settings, opacity, sizing callback and fullscreen requests on a requested top-level window.
using WindowSettingsWin32 = TopLevelDrags;

LONG_PTR exStyleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

TEST_F(WindowSettingsWin32, LimitsStylesAndOwnerFollowTheSettings) {
    ASSERT_TRUE(openTopLevel(300, 200));
    // A second requested window serves as the owner, since owners belong to top-level windows and
    // the hosted child is none.
    uint16_t ownerSlot = kNoSlot;
    HWND owner = requestTopLevel(90, 60, ownerSlot);
    ASSERT_NE(owner, nullptr);
    WindowSettingsRequest settings;
    settings.minWidth = 200;
    settings.minHeight = 150;
    settings.maxWidth = 640;
    settings.maxHeight = -3; // no limit
    settings.inputTransparent = 1;
    settings.activatable = 0;
    settings.parentSlot = ownerSlot;
    windowBackend()->requestWindowSettings(slot, settings);
    ASSERT_TRUE(servePosted());

    // The limits are client sizes, while the system asks for outer sizes, so the expected values
    // get the frame added. The 1 in `max` is a filler: the height has no limit and that edge is
    // not compared.
    RECT min{0, 0, 200, 150}, max{0, 0, 640, 1};
    const DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
    // The extended style is read after the settings took effect, because the style changes made by
    // them go into the frame's size.
    AdjustWindowRectEx(&min, style, FALSE, DWORD(exStyleOf(window)));
    AdjustWindowRectEx(&max, style, FALSE, DWORD(exStyleOf(window)));
    MINMAXINFO info{};
    // Values no limit would give. Where the toolkit sets no limit they must come back unchanged,
    // as the 4000 does.
    info.ptMaxTrackSize = {5000, 4000};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, min.right - min.left);
    EXPECT_EQ(info.ptMinTrackSize.y, min.bottom - min.top);
    EXPECT_EQ(info.ptMaxTrackSize.x, max.right - max.left);
    EXPECT_EQ(info.ptMaxTrackSize.y, 4000) << "a limit of 0 or less is none";
    // The system keeps a window within its limits.
    SetWindowPos(window, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // 50 was asked for and the minimum came out: the system sends the same message during
    // SetWindowPos and obeys the answer.
    EXPECT_EQ(outerRect(window).right - outerRect(window).left, min.right - min.left);

    // Letting input through needs the first two bits together, and refusing activation needs the
    // third. Masking all three and comparing shows that none is missing.
    EXPECT_EQ(exStyleOf(window) & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE),
              LONG_PTR(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE));
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner);

    // Back to defaults: no limits, takes input and activation, no owner; a window cannot own itself.
    windowBackend()->requestWindowSettings(slot, WindowSettingsRequest{});
    settings = WindowSettingsRequest{};
    // The owner's window is named as its own parent. The request must be taken without linking the
    // window to itself.
    settings.parentSlot = ownerSlot;
    windowBackend()->requestWindowSettings(ownerSlot, settings);
    ASSERT_TRUE(servePosted());
    EXPECT_EQ(exStyleOf(window) & (WS_EX_TRANSPARENT | WS_EX_NOACTIVATE), 0);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);
    // All fields start at zero this time, so a minimum set by the toolkit would show as a number
    // other than 0.
    info = MINMAXINFO{};
    EXPECT_EQ(SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.ptMinTrackSize.x, 0) << "left as the system filled it";
    windowBackend()->requestDestroyWindow(ownerSlot);
    EXPECT_TRUE(pumpUntil([&] { return gRecorder.has("destroy " + std::to_string(ownerSlot)); }));
}

TEST_F(WindowSettingsWin32, OpacityLayersTheWindowOnlyWhileItIsBelowOne) {
    ASSERT_TRUE(openTopLevel(120, 80));
    struct Step {
        float opacity;
        bool layered;
        BYTE alpha; // when layered
    };
    // Opacity is cut to the range from 0 to 1 and becomes a byte without rounding: 0.5 × 255 =
    // 127.5 gives 127, and 0.999 × 255 = 254.7 gives 254. At 1 and above the layer is dropped
    // altogether.
    const Step steps[] = {{0.5f, true, 127}, {0.0f, true, 0},     {-2.0f, true, 0},
                          {1.0f, false, 0},  {0.999f, true, 254}, {7.0f, false, 0}};
    for (const Step& step : steps) {
        windowBackend()->requestOpacity(slot, step.opacity);
        ASSERT_TRUE(servePosted());
        EXPECT_EQ((exStyleOf(window) & WS_EX_LAYERED) != 0, step.layered) << step.opacity;
        BYTE alpha = 0;
        DWORD how = 0;
        if (step.layered) {
            // The attributes can be read only from a layered window, so they are asked for in
            // those steps alone.
            ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &how)) << step.opacity;
            EXPECT_EQ(alpha, step.alpha) << step.opacity;
            EXPECT_TRUE(how & LWA_ALPHA);
        }
    }
    // An input-transparent window stays layered at full opacity.
    WindowSettingsRequest clickThrough;
    clickThrough.inputTransparent = 1;
    windowBackend()->requestWindowSettings(slot, clickThrough);
    // Full opacity would normally take the layer away. Here it must stay, because clicks pass
    // through a window only with both the layered and the transparent bit.
    windowBackend()->requestOpacity(slot, 1.0f);
    ASSERT_TRUE(servePosted());
    EXPECT_TRUE(exStyleOf(window) & WS_EX_LAYERED);
}

// Fixes the aspect ratio at 2:1 and counts its calls.
void sizingKeepsTwoToOne(void* context, int32_t* width, int32_t* height) {
    // The context is the caller's counter, handed back with each call. The width is left as given
    // and the height follows it.
    ++*static_cast<int*>(context);
    *height = *width / 2;
}

TEST(SizedWindowRect, TheDraggedEdgesMoveAndTheOppositeOnesStay) {
    const RECT dragged{100, 100, 400, 300};
    const POINT frame{16, 39};
    struct Case {
        int32_t edge;
        RECT expected;
    };
    // The client size of 200 x 100 plus the frame of 16 x 39 makes 216 x 139. With the right edge
    // dragged, 100 + 216 = 316; with the left, 400 - 216 = 184; with the top, 300 - 139 = 161. An
    // edge that is not part of the drag, such as the bottom under WMSZ_RIGHT, moves at the lower
    // right side.
    const Case cases[] = {
        {WMSZ_RIGHT, {100, 100, 316, 239}},      {WMSZ_LEFT, {184, 100, 400, 239}},
        {WMSZ_BOTTOM, {100, 100, 316, 239}},     {WMSZ_TOP, {100, 161, 316, 300}},
        {WMSZ_TOPLEFT, {184, 161, 400, 300}},    {WMSZ_TOPRIGHT, {100, 161, 316, 300}},
        {WMSZ_BOTTOMLEFT, {184, 100, 400, 239}}, {WMSZ_BOTTOMRIGHT, {100, 100, 316, 239}},
    };
    for (const Case& c : cases) {
        const RECT r = sizedWindowRect(dragged, c.edge, 200, 100, frame);
        EXPECT_EQ(r.left, c.expected.left) << c.edge;
        EXPECT_EQ(r.top, c.expected.top) << c.edge;
        EXPECT_EQ(r.right, c.expected.right) << c.edge;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.edge;
    }
}

TEST_F(WindowSettingsWin32, ASizingCallbackShapesABorderDragAndCanBeTakenAway) {
    ASSERT_TRUE(openTopLevel(300, 150));
    int calls = 0;
    windowBackend()->requestSizingCallback(slot, &calls, &sizingKeepsTwoToOne);
    ASSERT_TRUE(servePosted());
    const RECT outer = outerRect(window);
    const POINT inner = clientSize(window);
    // The frame is measured from the real window, as its thickness depends on the system's theme.
    const POINT frame{(outer.right - outer.left) - inner.x, (outer.bottom - outer.top) - inner.y};
    // The user drags the left border 100 px to the left.
    RECT dragged{outer.left - 100, outer.top, outer.right, outer.bottom};
    // The message answers TRUE to tell the system that the rectangle was changed and has to be
    // used.
    EXPECT_EQ(SendMessageW(window, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&dragged)), TRUE);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dragged.right, outer.right) << "the right edge stays";
    EXPECT_EQ(dragged.left, outer.left - 100);
    EXPECT_EQ(dragged.top, outer.top);
    // The ratio holds for the client area, so the frame is taken off both sides first. The client
    // width grows from 300 to 400, which makes the height 200.
    EXPECT_EQ(dragged.bottom - dragged.top - frame.y, (dragged.right - dragged.left - frame.x) / 2)
        << "2:1 kept";

    // A null function takes the callback away. The same drag afterwards leaves the counter at 1
    // and the rectangle as the user dragged it.
    windowBackend()->requestSizingCallback(slot, nullptr, nullptr);
    ASSERT_TRUE(servePosted());
    RECT untouched{outer.left - 100, outer.top, outer.right, outer.bottom};
    SendMessageW(window, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&untouched));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(untouched.bottom, outer.bottom);
}

TEST_F(WindowSettingsWin32, FullscreenCoversTheMonitorAndGivesBackTheWindow) {
    ASSERT_TRUE(openTopLevel(240, 160));
    const RECT before = outerRect(window);
    // The whole style is kept and compared at the end, so that going back restores each bit and
    // not just the caption.
    const LONG_PTR styleBefore = GetWindowLongPtrW(window, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    windowBackend()->requestFullscreenToggle(slot);
    ASSERT_TRUE(servePosted());
    const RECT full = outerRect(window);
    EXPECT_EQ(full.left, monitor.rcMonitor.left);
    EXPECT_EQ(full.top, monitor.rcMonitor.top);
    EXPECT_EQ(full.right, monitor.rcMonitor.right);
    EXPECT_EQ(full.bottom, monitor.rcMonitor.bottom);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
    // The show state reads 3 while the window is fullscreen and 0 once it is back.
    EXPECT_EQ(windowBackend()->showState(slot), 3);
    const POINT inner = clientSize(window);
    // The client size is read from the window, as the monitor's size differs from one machine to
    // another.
    EXPECT_TRUE(pumpUntil([&] {
        return gRecorder.has("size " + std::to_string(slot) + " " + std::to_string(inner.x) + "x" +
                             std::to_string(inner.y));
    })) << "the application thread hears of the new size";

    // The same request leads back. The place and style from before must have been kept by the
    // backend, since the request carries neither.
    windowBackend()->requestFullscreenToggle(slot);
    ASSERT_TRUE(servePosted());
    const RECT after = outerRect(window);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE), styleBefore);
    EXPECT_EQ(windowBackend()->showState(slot), 0);
}

// A 320 x 200 window without decoration at (200, 150): the toolkit draws its own frame.
uint16_t openCustomFrameWindow() {
    CreateWindowRequest request;
    request.x = 200;
    request.y = 150;
    request.width = 320;
    request.height = 200;
    request.flags = WindowFlags::NoDecoration;
    const uint16_t framed = windowBackend()->requestCreateWindow(request).slot;
    // Without a slot there is no window to wait for. The same value is given if the create event
    // does not come in time, so a caller has one failure to check.
    if (framed == kNoSlot) return kNoSlot;
    return pumpUntil([&] { return gRecorder.has("create " + std::to_string(framed) + " 320x200"); })
               ? framed
               : kNoSlot;
}

TEST_F(WindowSettingsWin32, ACustomFrameWindowIsAllClientAreaWithSystemBordersToResize) {
    ASSERT_TRUE(openTopLevel(120, 80));
    const uint16_t framed = openCustomFrameWindow();
    ASSERT_NE(framed, kNoSlot);
    HWND w = windowBackend()->slot(framed).native.window;
    wchar_t className[64] = {};
    GetClassNameW(w, className, 64);
    EXPECT_STREQ(className, L"qzWindowClass");
    // The full set of frame styles is there although no decoration was asked for. The system needs
    // them for resizing and maximising, and the window hides the caption by making its client area
    // cover it.
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & WS_OVERLAPPEDWINDOW, LONG_PTR(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(windowBackend()->slot(framed).native.frameMode, 3);
    EXPECT_EQ(windowBackend()->slot(framed).native.insets[1], 1);

    // No caption: the client area starts at the window's top and has the requested size and place.
    const RECT outer = outerRect(w);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // With a caption, the client area would start below the window's top edge; equality here is
    // what "no caption" means in numbers.
    EXPECT_EQ(origin.y, outer.top);
    EXPECT_EQ(origin.x, 200);
    EXPECT_EQ(origin.y, 150);
    EXPECT_EQ(clientSize(w).x, 320);
    EXPECT_EQ(clientSize(w).y, 200);

    // The top strip resizes; the rest is the toolkit's.
    const int border = GetSystemMetrics(SM_CXPADDEDBORDER) + GetSystemMetrics(SM_CXFRAME);
    struct Hit {
        int32_t x, y; // client point
        LRESULT answer;
    };
    // One pixel from the top lies within the strip and the corners win over the edge. The window
    // is 320 wide, so x = 319 is its last column.
    const Hit hits[] = {
        {1, 1, HTTOPLEFT}, {160, 1, HTTOP}, {319, 1, HTTOPRIGHT}, {160, border + 60, HTCLIENT}};
    for (const Hit& hit : hits) {
        POINT at{hit.x, hit.y};
        // Hit tests work in screen coordinates, so the client points are converted first.
        ClientToScreen(w, &at);
        EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), hit.answer)
            << hit.x << "," << hit.y;
    }

    // Maximised, it covers the monitor's work area, not the whole monitor.
    ShowWindow(w, SW_MAXIMIZE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &monitor));
    origin = POINT{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, monitor.rcWork.left);
    // The client area starts one border's thickness below the work area's top and still ends at
    // its bottom, so nothing hides behind the taskbar.
    EXPECT_EQ(origin.y, monitor.rcWork.top + GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(clientSize(w).x, monitor.rcWork.right - monitor.rcWork.left);
    EXPECT_EQ(origin.y + clientSize(w).y, monitor.rcWork.bottom);
    windowBackend()->requestDestroyWindow(framed);
    EXPECT_TRUE(pumpUntil([&] { return gRecorder.has("destroy " + std::to_string(framed)); }));
}

// A title, an icon or an activation change must not bring a caption back nor hide the window, whether the
// system draws themed frames (as wine does), composes, or neither: with neither, its handling of a title or
// an icon paints a caption, which the frame keeps from the screen while the window looks hidden to it.
// Activation answers that it may go on.
TEST_F(WindowSettingsWin32, ACustomFrameWindowTakesTitleIconAndActivationWithoutACaption) {
    ASSERT_TRUE(openTopLevel(120, 80));
    const uint16_t framed = openCustomFrameWindow();
    ASSERT_NE(framed, kNoSlot);
    // A reference to the backend's own record, so changes to the two flags below take effect in
    // the window procedure at once. It must not be used after the window was destroyed.
    NativeWindow& native = windowBackend()->slot(framed).native;
    HWND w = native.window;
    const uint8_t systemTheme = native.themeActive, systemComposition = native.compositionEnabled;
    // The complete style with its visible bit. Hiding the window for the moment of the drawing
    // changes that bit, and the comparison finds it if it is not put back.
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    ASSERT_TRUE(style & WS_VISIBLE);
    const RECT outer = outerRect(w);
    // Checks style, visibility, outer place and client area after each change. The trace names the
    // change, since the same lines fail for a title, an icon or an activation.
    auto frameIsUnchanged = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE), style);
        EXPECT_TRUE(IsWindowVisible(w));
        const RECT now = outerRect(w);
        EXPECT_EQ(now.left, outer.left);
        EXPECT_EQ(now.top, outer.top);
        EXPECT_EQ(now.right, outer.right);
        EXPECT_EQ(now.bottom, outer.bottom);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(origin.y, outer.top) << "no caption above the client area";
        EXPECT_EQ(clientSize(w).x, 320);
        EXPECT_EQ(clientSize(w).y, 200);
    };
    // The system's stock icons are shared and are not destroyed at the end.
    HICON icons[2] = {LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)),
                      LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_INFORMATION))};
    ASSERT_TRUE(icons[0] && icons[1]);

    struct Case {
        const char* system;
        uint8_t theme, composition;
    };
    // The two flags are set by hand in three of the cases, so each way the window procedure can
    // take is run on one machine, whatever its system really does.
    const Case cases[] = {{"as the system reports", systemTheme, systemComposition},
                          {"no theme, no composition", 0, 0},
                          {"themed", 1, 0},
                          {"composed", 0, 1}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // The window procedure runs on this thread (SendMessageW calls it directly).
        native.themeActive = c.theme;
        native.compositionEnabled = c.composition;
        // A new title in each round, so the text read back cannot be that of the round before. The
        // dash lies outside ASCII and shows that the text stays wide all the way.
        const std::wstring title = L"Valdora \u2013 Bus " + std::to_wstring(++round);
        EXPECT_TRUE(SetWindowTextW(w, title.c_str()));
        wchar_t read[64] = {};
        EXPECT_EQ(GetWindowTextW(w, read, 64), int(title.size()));
        EXPECT_EQ(std::wstring(read), title);
        frameIsUnchanged("the title");

        // Alternates between the two icons, so each round sets another one than the last and the
        // answer shows that the change took place.
        HICON icon = icons[round % 2];
        SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, ICON_SMALL, 0)), icon);
        frameIsUnchanged("the icon");

        // Deactivation comes first, then activation, so the window ends each round active. Both
        // have to be answered TRUE: a refusal of the first would keep the system from moving the
        // activation on.
        for (const WPARAM active : {WPARAM(FALSE), WPARAM(TRUE)}) {
            EXPECT_EQ(SendMessageW(w, WM_NCACTIVATE, active, 0), LRESULT(TRUE))
                << "activation may go on: " << active;
            frameIsUnchanged(active ? "activation" : "deactivation");
        }
    }
    // The real values return before the window is destroyed, so its last messages are handled as
    // the system expects.
    native.themeActive = systemTheme;
    native.compositionEnabled = systemComposition;
    windowBackend()->requestDestroyWindow(framed);
    EXPECT_TRUE(pumpUntil([&] { return gRecorder.has("destroy " + std::to_string(framed)); }));
}

} // namespace
} // namespace qz::detached
