// Files dragged out of one editor window and dropped on another, end to end: the toolkit runs in both (the
// Direct3D 11 renderer, one UI context each), a press on the source widget starts the platform drag, OLE's
// loop follows real pointer input, and the drop reaches the target widget through the input router and the
// context's drag handler.
#include "qz/base/ThreadState.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/DragData.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/Win32DragLoop.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/tests/Win32TestHostWindow.h"
#include "qz/platform/win32/DragDropWin32.h"
#include "qz/platform/win32/WindowBackendWin32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::detached {
namespace {

using qz::testing::clientCentreOnScreen;
using qz::testing::pumpUntil;
using qz::testing::sendMouseInput;
using qz::testing::TestHostWindow;

const std::vector<std::string> kFdtFiles = {"C:\\one.wav", "C:\\d\xc3\xa9j\xc3\xa0\\two.txt",
                                            "D:\\three.png"};
const std::string kFdtFilesLine = " [C:\\one.wav] [C:\\d\xc3\xa9j\xc3\xa0\\two.txt] [D:\\three.png]";

// What the widgets heard, one line per event: "<event> <slot of the window>[ paths]".
struct FdtLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(std::move(line));
    }
    bool has(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The lines about the window in `slot` (their second word).
    std::vector<std::string> of(const std::string& slot) {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            const size_t from = l.find(' ') + 1, to = l.find(' ', from);
            if (l.substr(from, to == std::string::npos ? std::string::npos : to - from) == slot)
                out.push_back(l);
        }
        return out;
    }
};
FdtLog gFdtLog;
// How many editors have painted their first frame: a drag may start once both are up.
std::atomic<int> gFdtEditorsPainted{0};

// Covers its window: a press drags the files out; drags over it are heard and their files taken.
class FdtDragWidget final : public QZWidget {
public:
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override {
        if (!painted_) {
            painted_ = true;
            ++gFdtEditorsPainted;
        }
        QZWidget::onPaint(list, props, clip);
    }
    bool onEvent(const WidgetEvent& event) override {
        const std::string slot =
            std::to_string(getViewport() ? int64_t(getViewport()->platformSlot) - 1 : -1);
        if (event.type == EventType::MouseDown) {
            std::vector<jx::ImmutableString> paths;
            for (const std::string& p : kFdtFiles)
                paths.push_back(jx::ImmutableString::fromView(p));
            const bool started = currentUIContext()->startFileDrag(paths, this);
            gFdtLog.add("press " + slot + (started ? " started" : " refused"));
            return true;
        }
        if (event.target != this || event.type < EventType::DragEnter || event.type > EventType::DragDrop)
            return QZWidget::onEvent(event);
        static const char* const kNames[] = {"enter", "over", "leave", "drop"};
        std::string line = std::string(kNames[event.type - EventType::DragEnter]) + " " + slot;
        const bool carriesFiles = event.type == EventType::DragEnter || event.type == EventType::DragDrop;
        if (const DragData* drag = carriesFiles ? event.getDragData() : nullptr) {
            if (const DragFileList* files = drag->getFileList())
                for (const jx::ImmutableString& path : files->paths)
                    line += " [" + std::string(path.data(), path.size()) + "]";
        }
        gFdtLog.add(line);
        if (event.type == EventType::DragEnter &&
            typedCast<QZDragHandlerWidget>(currentUIContext()->activeDragHandler.get()))
            gFdtLog.add("handler " + slot);
        return true;
    }

private:
    bool painted_ = false;
};

class FdtApp final : public BaseApplication {
public:
    void createUI() override {
        auto* widget = new FdtDragWidget;
        QZWidget* root = currentViewportRoot();
        root->addChildRelative(widget, ChildRelation::Before, nullptr, 0);
        widget->setRect({0, 0, 4000, 4000});
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
};

class FdtFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new FdtApp; }
};

TEST(FileDropToolkitWin32, FilesDraggedOutOfOneEditorDropOnAWidgetOfAnother) {
    setApplicationMain(nullptr); // the toolkit itself
    FdtFactory factory;
    {
        std::lock_guard<std::mutex> guard(gFdtLog.mutex);
        gFdtLog.lines.clear();
    }
    gFdtEditorsPainted = 0;
    TestHostWindow sourceHost(20, 20, 300, 240), targetHost(420, 20, 300, 240);
    int32_t width = 300, height = 240;
    HWND source = static_cast<HWND>(platform::openHostedWindow(sourceHost.window, width, height, nullptr));
    HWND target = static_cast<HWND>(platform::openHostedWindow(targetHost.window, width, height, nullptr));
    // A failed check below still closes both editors, so the tests after this one start from none.
    struct CloseEditors {
        HWND& source;
        HWND& target;
        ~CloseEditors() {
            for (HWND w : {target, source})
                if (w && IsWindow(w)) platform::closeHostedWindow(w);
        }
    } closeEditors{source, target};
    ASSERT_TRUE(source && target);
    // The drag starts once both editors are up: their widgets are in place and have painted.
    ASSERT_TRUE(pumpUntil([] { return gFdtEditorsPainted == 2; }, std::chrono::seconds(60)))
        << "the editors never painted";

    const POINT from = clientCentreOnScreen(source), to = clientCentreOnScreen(target);
    SetCursorPos(from.x, from.y);
    // The pointer is moved by another thread while OLE's drag loop runs on this one, once the loop (which the
    // toolkit starts on the press) has looked at the pointer where the drag began.
    qz::testing::DragLoopWatch dragLoop;
    ASSERT_TRUE(dragLoop.installed());
    std::thread pointer = qz::testing::movePointerThroughDrag({to, POINT{to.x + 5, to.y + 5}});
    sendMouseInput(MOUSEEVENTF_LEFTDOWN);
    const bool dropped =
        pumpUntil([] { return gFdtLog.has("drop 1" + kFdtFilesLine); }, std::chrono::seconds(10));
    pointer.join();
    EXPECT_TRUE(gFdtLog.has("press 0 started"));
    EXPECT_TRUE(dropped) << "the target widget never got the drop";
    const std::vector<std::string> heard = gFdtLog.of("1");
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard.front(), "enter 1" + kFdtFilesLine);
    EXPECT_EQ(heard[1], "handler 1") << "the context's drag handler carried the drag";
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), "over 1") != heard.end());
    EXPECT_EQ(heard.back(), "drop 1" + kFdtFilesLine);
    EXPECT_TRUE(std::find(heard.begin(), heard.end(), "leave 1") == heard.end()) << "a drop is not a leave";
    // The drag began over the source, which takes drops too: it saw the files come and go.
    EXPECT_TRUE(gFdtLog.has("enter 0" + kFdtFilesLine));
    EXPECT_TRUE(gFdtLog.has("leave 0"));
    EXPECT_FALSE(gFdtLog.has("drop 0" + kFdtFilesLine));

    platform::closeHostedWindow(target);
    platform::closeHostedWindow(source);
    EXPECT_EQ(windowBackend(), nullptr);
    EXPECT_EQ(platform::liveDragDropObjects(), 0) << "every drop target, source and data object released";
}

} // namespace
} // namespace qz::detached
