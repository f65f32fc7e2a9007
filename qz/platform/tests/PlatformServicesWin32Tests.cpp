// The window thread's OLE, shell and DirectManipulation services with a test program as the host: file
// drags between two hosted windows driven by real pointer input, native file dialogs and message boxes
// answered by a helper thread, and the touch-pad manipulator's lifetime on real windows.
#include "qz/platform/AppI.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/NativeDialogs.h"
#include "qz/platform/TouchPadManipulator.h"
#include "qz/platform/tests/Win32DialogAnswerer.h"
#include "qz/platform/tests/Win32DragLoop.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/tests/Win32TestHostWindow.h"
#include "qz/platform/win32/DragDropWin32.h"
#include "qz/platform/win32/NativeDialogsWin32.h"
#include "qz/platform/win32/WindowBackendWin32.h"

#include "jx/Utf16.h"

#include <gtest/gtest.h>

#include <directmanipulation.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::detached {
namespace {

using qz::testing::clientCentreOnScreen;
using qz::testing::DialogAnswerer;
using qz::testing::sendMouseInput;
using qz::testing::TestHostWindow;

// What the recording application thread saw, one line per event.
struct ServiceLog {
    // Guards lines, which the application thread appends to while the test thread polls it from
    // its wait conditions.
    std::mutex mutex;
    std::vector<std::string> lines;

    void add(std::string line) {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(std::move(line));
    }
    // Returns a copy, so the caller can read it without the lock while more events come in.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    // Compares whole lines, so a caller must spell out the slot, the result and the paths exactly
    // as the recording application writes them.
    bool has(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool hasPrefix(const std::string& prefix) {
        std::lock_guard<std::mutex> guard(mutex);
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a starts-with test.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    // Tests with several cases call this before each one; otherwise a wait could be satisfied at
    // once by a line from the case before.
    void clear() {
        std::lock_guard<std::mutex> guard(mutex);
        lines.clear();
    }
};

// Global because the application is created inside a plain function that has no way to receive a
// log. The fixture empties it before each test.
ServiceLog gServiceLog;

// Each path gets a leading space and brackets, so an empty list and a list holding one empty path
// stay distinct: the first adds nothing, the second adds " []". The file dialog cases rely on that
// difference.
std::string svcJoin(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& p : paths)
        out += " [" + p + "]";
    return out;
}

// Turns each callback of interest into one line of text in the global log. The tests wait for
// these exact lines, so a change to a format here must be made in their expectations too.
class ServiceRecordingApp final : public AppI {
public:
    explicit ServiceRecordingApp(WindowPort* port) : AppI("test", "", port) {}
    void start(int32_t, char**, const WindowStartInfo&) override {}
    int32_t shutdown() override { return 0; }
    bool step() override {
        WindowState filled;
        return !dispatchEvents(filled, 20);
    }
    // Accepts everything, so no event a test waits for is filtered out before it reaches the
    // callbacks below.
    bool acceptsEvent(uint16_t, EventKind, uint32_t) const override { return true; }
    void onWindowCreate(uint16_t slot, const WindowState&, const uint16_t*, int32_t) override {
        gServiceLog.add("create " + std::to_string(slot));
    }
    // Slot, button and direction, as in "button 0 1 down" for button 1 pressed in the window of
    // slot 0.
    void onMouseButton(uint16_t slot, int32_t, int32_t, int32_t button, bool down, int32_t) override {
        gServiceLog.add("button " + std::to_string(slot) + " " + std::to_string(button) +
                        (down ? " down" : " up"));
    }
    // Wheel steps arrive as motions carrying the running wheel totals.
    void onMouseMove(uint16_t slot, int32_t, int32_t, float, float wheelY, int32_t) override {
        // Plain motions with a zero total are left out. Since the totals run on, a motion after a
        // wheel step can log the line again, so look for its presence and don't count it.
        if (wheelY != 0.0f) gServiceLog.add("wheel " + std::to_string(slot));
    }
    void onDragEnter(uint16_t slot, const std::vector<std::string>& paths, int32_t, int32_t) override {
        gServiceLog.add("enter " + std::to_string(slot) + svcJoin(paths));
    }
    void onDragOver(uint16_t slot, int32_t, int32_t) override {
        gServiceLog.add("over " + std::to_string(slot));
    }
    void onDragLeave(uint16_t slot) override { gServiceLog.add("leave " + std::to_string(slot)); }
    void onDragDrop(uint16_t slot, const std::vector<std::string>& paths, int32_t, int32_t) override {
        gServiceLog.add("drop " + std::to_string(slot) + svcJoin(paths));
    }
    // The result comes before the paths: 1 is a chosen path, 2 a cancelled dialog and 0 a failure,
    // as the dialog test expects them.
    void onFileDialogResult(uint16_t slot, int32_t, int32_t result,
                            const std::vector<std::string>& paths) override {
        gServiceLog.add("dialog " + std::to_string(slot) + " " + std::to_string(result) + svcJoin(paths));
    }
    // Carries no slot, so a test must have one message box open at a time to know which one
    // answered.
    void onMessageBoxClosed(int32_t result) override { gServiceLog.add("box " + std::to_string(result)); }
};

// The entry point handed to setApplicationMain. The application lives on this function's stack, so
// it exists exactly as long as run() does.
int32_t runServiceRecordingApp(WindowBackend* backend, int32_t argc, char** argv,
                               const WindowStartInfo& info) {
    ServiceRecordingApp app(backend);
    return app.run(argc, argv, info);
}

class PlatformServices : public ::testing::Test {
protected:
    // The entry point must be in place before a test opens its first window, so that the windows
    // are served by the recording application.
    void SetUp() override {
        setApplicationMain(&runServiceRecordingApp);
        gServiceLog.clear();
    }
    // The order matters: editor windows close before the host windows that are their parents, then
    // the instances go, and only then are the live-object counts read. Counting earlier would
    // report objects still rightly held by open windows.
    void TearDown() override {
        // A test may have closed one of its windows itself, as the touch-pad test does, so handles
        // that are no longer windows are passed over.
        for (HWND w : opened)
            if (IsWindow(w)) platform::closeHostedWindow(w);
        hosts.clear();
        // Removes instances until none is left; the backend is expected to be gone after the last
        // one.
        while (platform::instanceCount() > 0)
            platform::removeInstance();
        EXPECT_EQ(windowBackend(), nullptr);
        EXPECT_EQ(platform::liveDragDropObjects(), 0) << "every drop target, source and data object released";
        EXPECT_EQ(platform::TouchPadManipulator::liveHandlers(), 0) << "every touch-pad handler released";
        setApplicationMain(nullptr);
        // The message box test switches task dialogs off for its fallback cases, and the setting
        // would otherwise carry over into later tests.
        platform::useTaskDialog(true);
    }
    // A host window at (x, y) and the editor window filling it; both closed after the test.
    HWND open(int32_t x, int32_t y, int32_t width, int32_t height) {
        // The host is stored before the editor window is opened in it, so it is cleaned up even if
        // the opening fails. In that case the caller gets null and nothing is added to the handles
        // to close.
        hosts.push_back(std::make_unique<TestHostWindow>(x, y, width, height));
        HWND w = static_cast<HWND>(platform::openHostedWindow(hosts.back()->window, width, height, nullptr));
        if (w) opened.push_back(w);
        return w;
    }
    std::vector<std::unique_ptr<TestHostWindow>> hosts;
    std::vector<HWND> opened;
};

// The middle path holds é and à as UTF-8 bytes, so the drag also has to carry non-ASCII names
// through the wide-character file list and back. A hex escape runs on over following hex digits,
// so take care when changing the letters after one.
const std::vector<std::string> kDraggedFiles = {"C:\\one.wav", "C:\\d\xc3\xa9j\xc3\xa0\\two.txt",
                                                "D:\\three.png"};
// The same files as svcJoin writes them; keep both constants in step, order included.
const std::string kDraggedLine = " [C:\\one.wav] [C:\\d\xc3\xa9j\xc3\xa0\\two.txt] [D:\\three.png]";

// The windows sit side by side, 20 to 320 and 420 to 720, so the pointer has to leave the source
// to reach the target. They take slots 0 and 1 in the order they are opened.
TEST_F(PlatformServices, FilesDraggedOutOfOneWindowDropOnAnother) {
    HWND source = open(20, 20, 300, 240);
    HWND target = open(420, 20, 300, 240);
    ASSERT_TRUE(source && target);
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("create 1"); }));
    EXPECT_EQ(platform::liveDragDropObjects(), 2) << "one drop target per window";

    const POINT from = clientCentreOnScreen(source), to = clientCentreOnScreen(target);
    SetCursorPos(from.x, from.y);
    sendMouseInput(MOUSEEVENTF_LEFTDOWN);
    // The application must have seen the press before the drag is requested, since the drag
    // continues from a button that is already down.
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("button 0 1 down"); }));
    SetCapture(source);
    std::vector<jx::ImmutableString> paths;
    for (const std::string& p : kDraggedFiles)
        paths.push_back(jx::ImmutableString::fromView(p));
    qz::testing::DragLoopWatch dragLoop;
    ASSERT_TRUE(dragLoop.installed());
    // OLE's drag loop keeps this thread busy until the drag ends, so the pointer has to be moved
    // from another thread. The second point, 5 pixels further on, gives the target one more move
    // inside its window.
    std::thread pointer = qz::testing::movePointerThroughDrag({to, POINT{to.x + 5, to.y + 5}});
    ASSERT_TRUE(windowBackend()->requestStartFileDrag(paths));
    // Waits for the release as well as the drop: the drag loop takes the mouse input, yet the
    // application must still learn that the button went up, or it would go on believing it is
    // held.
    const bool dropped = qz::testing::pumpUntil(
        [] { return gServiceLog.has("drop 1" + kDraggedLine) && gServiceLog.has("button 0 1 up"); });
    pointer.join();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(gServiceLog.has("enter 1" + kDraggedLine));
    EXPECT_TRUE(gServiceLog.has("over 1"));
    // The drag starts over the source window, which takes drops too: it sees the files come and go.
    EXPECT_TRUE(gServiceLog.has("enter 0" + kDraggedLine));
    EXPECT_TRUE(gServiceLog.has("leave 0"));
    EXPECT_FALSE(gServiceLog.has("leave 1")) << "a drop ends the drag on the target, not a leave";
    EXPECT_EQ(platform::liveDragDropObjects(), 2) << "the drag's source and data object are gone";
    EXPECT_FALSE(windowBackend()->requestStartFileDrag({})) << "an empty list starts nothing";
}

// Runs OLE's drag of `data` on this thread while the pointer moves along `points`.
void svcRunDrag(IDataObject* data, std::vector<POINT> points) {
    sendMouseInput(MOUSEEVENTF_LEFTDOWN);
    // The drag loop reads the buttons as this thread's input has them: the press must have been taken.
    EXPECT_TRUE(qz::testing::pumpUntil([] { return GetKeyState(VK_LBUTTON) < 0; }))
        << "the press never arrived";
    // Created with one reference belonging to this function, which is given back at the end, after
    // the drag has finished with it.
    auto* source = new platform::CDropSource();
    qz::testing::DragLoopWatch dragLoop;
    EXPECT_TRUE(dragLoop.installed());
    std::thread pointer = qz::testing::movePointerThroughDrag(std::move(points));
    DWORD effect = 0;
    // Blocks until the pointer thread's movements end the drag. Neither the return value nor the
    // effect is checked; the callers judge the drag by what the log shows.
    DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    pointer.join();
    source->Release();
}

HGLOBAL svcTextMemory(const char* text) {
    // One byte more for the terminator, which CF_TEXT requires: "just text" takes 10 bytes.
    const size_t size = std::strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), text, size);
    GlobalUnlock(memory);
    return memory;
}

TEST_F(PlatformServices, TextIsAcceptedButOnlyFilesAreDelivered) {
    HWND target = open(20, 20, 300, 240);
    HWND host = GetParent(target);
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("create 0"); }));
    const POINT inside = clientCentreOnScreen(target);
    RECT outer{};
    GetWindowRect(host, &outer);
    // Measured from the host's outer rectangle, which includes its frame, so the point lies 60
    // pixels beyond the whole window and not merely outside the client area.
    const POINT outside{outer.right + 60, outer.bottom + 60};
    // Each drag starts over the window (wine starts no drag for a press outside its windows).
    SetCursorPos(inside.x, inside.y);

    // Text alone: over and leave flow, never an enter or a drop.
    {
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = svcTextMemory("just text");
        auto* data = new platform::CDataObject(&format, &medium, 1);
        // Two points inside produce the over events, and the last one outside makes the drag
        // leave, so the button is released away from the window and no drop can follow.
        svcRunDrag(data, {POINT{inside.x + 8, inside.y}, POINT{inside.x + 16, inside.y}, outside});
        data->Release();
        // The result is not used here because the expectation for the leave line below reports a
        // timeout. Waiting first also means the checks for absent lines run after the drag is
        // over.
        qz::testing::pumpUntil([] { return gServiceLog.has("leave 0"); });
        EXPECT_TRUE(gServiceLog.has("over 0"));
        EXPECT_TRUE(gServiceLog.has("leave 0"));
        EXPECT_FALSE(gServiceLog.hasPrefix("enter"));
        EXPECT_FALSE(gServiceLog.hasPrefix("drop"));
    }
    // Text beside a file list: the files arrive.
    gServiceLog.clear();
    {
        std::vector<jx::ImmutableString> paths = {jx::ImmutableString::fromView("C:\\with-text.txt")};
        // The file list is deliberately second, so the target has to look past the text format to
        // find it.
        FORMATETC formats[2] = {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                                {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        STGMEDIUM media[2] = {};
        media[0].tymed = media[1].tymed = TYMED_HGLOBAL;
        media[0].hGlobal = svcTextMemory("C:\\with-text.txt");
        media[1].hGlobal = platform::buildDropFilesMemory(paths);
        auto* data = new platform::CDataObject(formats, media, 2);
        SetCursorPos(inside.x, inside.y);
        // Both points are inside the window this time, so the release there ends the drag as a
        // drop.
        svcRunDrag(data, {POINT{inside.x + 8, inside.y + 4}, POINT{inside.x + 16, inside.y + 4}});
        data->Release();
        EXPECT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("drop 0 [C:\\with-text.txt]"); }));
        EXPECT_TRUE(gServiceLog.has("enter 0 [C:\\with-text.txt]"));
    }
}

TEST_F(PlatformServices, PopupAndTransparentWindowsTakeNoDrops) {
    ASSERT_NE(open(20, 20, 200, 150), nullptr);
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("create 0"); }));
    struct Case {
        const char* name;
        uint32_t flags;
        bool target;
    };
    const Case cases[] = {
        {"plain top-level window", 0, true},
        {"popup", WindowFlags::Popup | WindowFlags::NoDecoration, false},
        {"transparent", WindowFlags::Transparent | WindowFlags::NoDecoration, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A destroyed window's slot is the next one handed out: the case before logged this slot's creation.
        gServiceLog.clear();
        CreateWindowRequest request;
        request.width = 80;
        request.height = 60;
        request.flags = c.flags;
        const SlotTicket ticket = windowBackend()->requestCreateWindow(request);
        ASSERT_NE(ticket.slot, kNoSlot);
        ASSERT_TRUE(
            qz::testing::pumpUntil([&] { return gServiceLog.has("create " + std::to_string(ticket.slot)); }));
        // Read only after the creation was logged, when the slot holds its window and, where one
        // is due, the drop target.
        const NativeWindow& native = windowBackend()->slot(ticket.slot).native;
        EXPECT_EQ(native.dropTarget.target != nullptr, c.target);
        EXPECT_EQ(native.dropTarget.window, c.target ? native.window : nullptr);
        windowBackend()->requestDestroyWindow(ticket.slot);
        // Waits for the window to be gone before the next case reuses the slot. The condition
        // holds for a destroyed handle and also for one the slot has reset to null, as IsWindow is
        // false for both.
        qz::testing::pumpUntil([&] { return !IsWindow(native.window); });
    }
}

// The Windows folder with its closing backslash.
std::string svcWindowsFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    // One UTF-16 unit needs at most three bytes in UTF-8, so this size cannot run out for a path
    // of MAX_PATH units.
    char utf8[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, folder, -1, utf8, sizeof(utf8), nullptr, nullptr);
    return std::string(utf8) + "\\";
}

TEST_F(PlatformServices, FileDialogsAnswerThroughTheirControls) {
    ASSERT_NE(open(20, 20, 300, 200), nullptr);
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("create 0"); }));
    const std::string windows = svcWindowsFolder();
    const std::string chosen = windows + "win.ini";
    const std::string saved = windows + "valdora-saved.ini"; // new: no overwrite question
    // Wine makes a shell item of this name that no dialog can browse: it must be ignored like an unparsable
    // one.
    const std::string malformed = "::not a folder::";
    constexpr int kNameEdit = 0x480;
    struct Case {
        const char* name;
        int32_t kind;
        std::string folder, typed; // typed empty: cancelled
        std::string expected;
    };
    // A cancelled single-file dialog still delivers one path, which is empty here, and so logs
    // "dialog 0 2 []". A cancelled multiple selection delivers no paths and logs "dialog 0 2"
    // without brackets.
    const Case cases[] = {
        {"open, typed path, malformed folder ignored", FileDialogKind::OpenFile, malformed, chosen,
         "dialog 0 1 [" + chosen + "]"},
        {"open in a folder, typed name", FileDialogKind::OpenFile, windows, "win.ini",
         "dialog 0 1 [" + chosen + "]"},
        {"open, cancelled keeps the prepared path", FileDialogKind::OpenFile, malformed, "", "dialog 0 2 []"},
        {"save, typed path", FileDialogKind::SaveFile, malformed, saved, "dialog 0 1 [" + saved + "]"},
        {"several, cancelled: no paths", FileDialogKind::OpenFiles, malformed, "", "dialog 0 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gServiceLog.clear();
        FileDialogRequest request(c.kind);
        request.title = jx::ImmutableString::fromView("Pick a file");
        request.folder = jx::ImmutableString::fromView(c.folder);
        request.filters.push_back(
            {jx::ImmutableString::fromView("Settings"), {jx::ImmutableString::fromView("ini")}});
        const std::wstring typed = jx::utf8ToWide(c.typed);
        // The answer runs on a helper thread while the dialog holds this one. It captures the
        // case's locals by reference, so finish() has to be called before they go out of scope.
        DialogAnswerer answer(GetCurrentThreadId(), [&](HWND dialog) {
            if (!typed.empty()) {
                // Setting the text is a sent message that completes before the call returns, so
                // the name is in the field by the time the posted IDOK is handled.
                SetDlgItemTextW(dialog, kNameEdit, typed.c_str());
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            } else {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        ASSERT_TRUE(windowBackend()->requestFileDialog(0, request));
        const bool answered =
            qz::testing::pumpUntil([&] { return gServiceLog.hasPrefix("dialog"); }, std::chrono::seconds(15));
        // Gives an empty string when the dialog was answered and otherwise a description. It is
        // asserted before the wait's own result, so a failure shows the more telling message.
        const std::string unanswered = answer.finish();
        ASSERT_TRUE(unanswered.empty()) << unanswered;
        ASSERT_TRUE(answered);
        // The log was cleared for this case, so its last line is this dialog's answer.
        EXPECT_EQ(gServiceLog.snapshot().back(), c.expected);
    }
    // A slot without a window shows nothing but still answers, as a failure without paths.
    gServiceLog.clear();
    ASSERT_TRUE(windowBackend()->requestFileDialog(9, FileDialogRequest(FileDialogKind::OpenFile)));
    EXPECT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("dialog 9 0"); }));
}

// A shell item of a multiple selection: a file-system path, a virtual item, or one whose attributes fail.
class SvcFakeItem final : public IShellItem {
public:
    enum class Kind { File, Virtual, Unreadable };
    SvcFakeItem(Kind kind, std::wstring path) : kind_(kind), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IShellItem) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    // Real counting, unlike the array below: the items are heap objects that delete themselves
    // when the last reference goes.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem**) override { return E_NOTIMPL; }
    // The requested name form is ignored and the stored path is returned. The memory must come
    // from CoTaskMemAlloc because a shell item's caller frees the name with CoTaskMemFree. Its
    // size includes the terminator: "C:\a.txt" has 8 characters, so 9 are copied.
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN, LPWSTR* name) override {
        const size_t bytes = (path_.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::memcpy(*name, path_.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF, SFGAOF* attributes) override {
        // Fails before writing any attributes, so the code under test has nothing but the return
        // code to go by.
        if (kind_ == Kind::Unreadable) return E_FAIL;
        *attributes = kind_ == Kind::File ? SFGAO_FILESYSTEM : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }

private:
    // Private, so an item can't be put on the stack or deleted directly; Release is the one way to
    // end it.
    ~SvcFakeItem() = default;
    Kind kind_;
    std::wstring path_;
    // Starts at one for the creator, who passes that reference on to the array.
    ULONG references_ = 1;
};

// Lives on the test's stack, so its AddRef and Release return fixed numbers and never delete it.
// It implements just the count and the item access; the other array calls report failure.
class SvcFakeItems final : public IShellItemArray {
public:
    explicit SvcFakeItems(std::vector<IShellItem*> items) : items_(std::move(items)) {}
    // Gives back the one reference per item that the constructor took over. An item the code under
    // test failed to release would survive this.
    ~SvcFakeItems() {
        for (IShellItem* item : items_)
            item->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        *count = DWORD(items_.size());
        return S_OK;
    }
    // Adds a reference for the caller, who must release it, as COM requires of returned
    // interfaces. The index is not checked, so it must be below the number from GetCount.
    HRESULT STDMETHODCALLTYPE GetItemAt(DWORD index, IShellItem** item) override {
        *item = items_[index];
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems**) override { return E_NOTIMPL; }

private:
    std::vector<IShellItem*> items_;
};

TEST(MultipleSelection, OnlyFileSystemItemsUntilAnUnreadableOne) {
    using Kind = SvcFakeItem::Kind;
    // The first file is taken, the virtual library is skipped, the second file is taken, and the
    // unreadable item ends the walk. That is why c.txt is missing from the result although it is
    // an ordinary file.
    SvcFakeItems items(
        {new SvcFakeItem(Kind::File, L"C:\\a.txt"), new SvcFakeItem(Kind::Virtual, L"::{library}"),
         new SvcFakeItem(Kind::File, L"C:\\b\u00e9.txt"), new SvcFakeItem(Kind::Unreadable, L"C:\\x"),
         new SvcFakeItem(Kind::File, L"C:\\c.txt")});
    std::vector<std::string> paths;
    platform::appendFileSystemPaths(&items, paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\a.txt", "C:\\b\xc3\xa9.txt"}));
}

TEST_F(PlatformServices, MessageBoxesAnswerTheirButtonsResults) {
    ASSERT_NE(open(20, 20, 300, 200), nullptr);
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("create 0"); }));
    struct Case {
        const char* name;
        int32_t set, defaultResult;
        bool taskDialog;
        std::function<void(HWND)> answer;
        int32_t result;
        int32_t defaultIdentifier; // the dialog's default button, 0 not checked
    };
    const auto close = [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); };
    // Presses the real button control inside the task dialog, so the identifier given must exist
    // as a child of the dialog.
    const auto click = [](int id) {
        return [id](HWND dialog) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
    };
    // Posts the command a button would send, for the plain message box with its standard
    // identifiers.
    const auto command = [](int id) {
        return [id](HWND dialog) { PostMessageW(dialog, WM_COMMAND, id, 0); };
    };
    // Closing gives 0 for yes/no, which has no Cancel, and 2 for yes/no/cancel. Default result 5
    // is Save, which yes/no lacks, so its first button, 1003, becomes the default. In the fallback
    // cases IDYES comes back as 5 and IDNO as 6, the save set's own results.
    const Case cases[] = {
        {"yes/no closed", 2, 0, true, close, 0, 0},
        {"yes/no/cancel closed", 3, 0, true, close, 2, 0},
        {"don't save clicked", 4, 0, true, click(1006), 6, 0},
        {"default no", 2, 4, true, click(1004), 4, 1004},
        {"default matching no button", 2, 5, true, click(1003), 3, 1003},
        {"fallback: save set as yes", 4, 0, false, command(IDYES), 5, 0},
        {"fallback: save set as no", 4, 0, false, command(IDNO), 6, 0},
        {"fallback: save set cancelled", 4, 0, false, command(IDCANCEL), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gServiceLog.clear();
        platform::useTaskDialog(c.taskDialog);
        MessageBoxRequest request;
        request.buttons = c.set;
        request.icon = 4;
        request.title = jx::ImmutableString::fromView("Valdora");
        request.mainText = jx::ImmutableString::fromView("Save the preset?");
        request.detail = jx::ImmutableString::fromView("It changed.");
        request.defaultResult = c.defaultResult;
        // Atomic because the helper thread writes it and this thread reads it. The starting -1
        // differs from 0, which stands for a dialog that reports no default button.
        std::atomic<int> defaultIdentifier{-1};
        DialogAnswerer answer(GetCurrentThreadId(), [&](HWND dialog) {
            // Has to be asked before the dialog is answered, since answering closes it. The high
            // word tells whether there is a default button and the low word is its identifier.
            const LRESULT id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            defaultIdentifier = HIWORD(id) == DC_HASDEFID ? int(LOWORD(id)) : 0;
            c.answer(dialog);
        });
        ASSERT_TRUE(windowBackend()->requestMessageBox(0, request));
        const bool answered =
            qz::testing::pumpUntil([] { return gServiceLog.hasPrefix("box"); }, std::chrono::seconds(15));
        const std::string unanswered = answer.finish();
        ASSERT_TRUE(unanswered.empty()) << unanswered;
        ASSERT_TRUE(answered);
        EXPECT_EQ(gServiceLog.snapshot().back(), "box " + std::to_string(c.result));
        // Only the two cases about defaults name an identifier; for the others the dialog's
        // default is left unchecked.
        if (c.defaultIdentifier) {
            EXPECT_EQ(defaultIdentifier.load(), c.defaultIdentifier);
        }
    }
}

// Whether this system's viewports accept the setup the attach gives them before it makes its event
// handler (pan-and-zoom configuration, default options, automatic input). Where one of them fails (wine
// leaves SetInputMode unimplemented) the attach stops there and no window has a handler.
bool svcViewportTakesHandlers() {
    // An already initialised thread also counts as success and must be balanced by its own
    // CoUninitialize. A failure, such as a thread in another apartment mode, must not be, hence
    // the check at the end.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TestHostWindow probe(20, 300, 100, 100);
    bool accepted = false;
    IDirectManipulationManager2* manager = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DirectManipulationManager, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&manager)))) {
        IDirectManipulationViewport2* viewport = nullptr;
        if (SUCCEEDED(manager->CreateViewport(nullptr, probe.window, IID_PPV_ARGS(&viewport)))) {
            // The steps run in order and stop at the first failure, like the attach itself. Keep
            // them the same as the attach's setup, or the expected handler count in the test below
            // will be wrong.
            accepted = SUCCEEDED(viewport->ActivateConfiguration(DIRECTMANIPULATION_CONFIGURATION(0x17))) &&
                       SUCCEEDED(viewport->SetViewportOptions(DIRECTMANIPULATION_VIEWPORT_OPTIONS_DEFAULT)) &&
                       SUCCEEDED(viewport->SetInputMode(DIRECTMANIPULATION_INPUT_MODE_AUTOMATIC));
            // A viewport is abandoned before its last reference goes, which ends its use by the
            // manager.
            viewport->Abandon();
            viewport->Release();
        }
        manager->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return accepted;
}

TEST_F(PlatformServices, TouchPadHandlersLiveWithTheirWindowsAndWheelsStillWork) {
    // Turns the probe's answer into the expected number of handlers for one window, so the same
    // checks hold on systems with and without working viewports: 2 and then 1, or 0 throughout.
    const int32_t perWindow = svcViewportTakesHandlers() ? 1 : 0;
    HWND window = open(20, 20, 300, 200);
    HWND other = open(400, 20, 300, 200);
    ASSERT_TRUE(window && other);
    ASSERT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("create 1"); }));
    // One handler a window where the viewport takes its setup; none made past a failing step.
    EXPECT_EQ(platform::TouchPadManipulator::liveHandlers(), 2 * perWindow);
    // The wheel distance is in the high word of the first parameter and the key state, none here,
    // in the low word. The message is posted straight to the window, so the pointer need not be
    // over it.
    PostMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(40, 40));
    EXPECT_TRUE(qz::testing::pumpUntil([] { return gServiceLog.has("wheel 0"); }));
    // Closed by hand to show that a handler goes with its own window while the other window keeps
    // its handler.
    platform::closeHostedWindow(other);
    EXPECT_EQ(platform::TouchPadManipulator::liveHandlers(), perWindow)
        << "the closed window's handler is gone";
    // The fixture's end checks that the last window's handler goes with it.
}

} // namespace
} // namespace qz::detached
