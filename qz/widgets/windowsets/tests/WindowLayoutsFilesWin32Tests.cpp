// Under the real window thread: the Window Layouts window saves its sets to a file through the platform's
// save dialog and loads them back through its open dialog, each dialog answered by typing the path into it
// from a helper thread as a user would.
#include "qz/core/BaseApplication.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/HostedEditorWin32.h"
#include "qz/platform/tests/Win32DialogAnswerer.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowWorkspaces.h"

#include "jx/Utf16.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace qz::detached {
namespace {

// Asked by the test, done on the application thread; what it saw written back there.
struct LayoutsProbe {
    std::mutex mutex;
    int request = 0; // 1 saves to a file, 2 clears the sets and loads from a file; 0 none pending
    bool cleared = false;
    std::string names; // the manager's set names, each followed by a space
};
LayoutsProbe gLayoutsProbe;

const char* const kSetNames[] = {"Alpha", "Beta", "Gamma"};

class LayoutsApp final : public BaseApplication {
public:
    void createUI() override {
        registerExtendedWidgetClasses();
        QZWidget* root = currentViewportRoot();
        auto* container = new QZDockContainer;
        root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 480, 360});
        manager = std::make_unique<WindowManager>();
        manager->rootWidget.set(root);
        manager->mainDockContainer.set(container);
        for (const char* name : kSetNames)
            manager->saveCurrentAs(name);
        auto* made = new WindowWorkspaces(manager.get());
        root->insertChildRelative(made, ChildRelation::Before, nullptr, 0);
        made->setRect({20, 20, 320, 300});
        window.set(made);
    }
    void destroyUI() override {
        QZWidget::die(window.get());
        manager.reset();
    }
    void onClose(bool&) override {}
    void onFrame() override {
        requestExtraFrames(2);
        if (!manager) return;
        int request = 0;
        {
            std::lock_guard<std::mutex> guard(gLayoutsProbe.mutex);
            std::swap(request, gLayoutsProbe.request);
        }
        WindowWorkspaces* shown = window.get();
        if (request == 1 && shown) shown->saveLayoutsToFile();
        const bool clearing = request == 2 && shown;
        if (clearing) {
            manager->clearSets();
            shown->loadLayoutsFromFile();
        }
        std::string names;
        for (int32_t i = 0; i < manager->setCount(); ++i)
            names += std::string(manager->setAt(i)->name.view()) + " ";
        // The clearing is told together with the names it left: told alone, the test could pair it with the
        // names of the frame before and take the sets as loaded before the dialog opened.
        std::lock_guard<std::mutex> guard(gLayoutsProbe.mutex);
        gLayoutsProbe.cleared = gLayoutsProbe.cleared || clearing;
        gLayoutsProbe.names = names;
    }

private:
    std::unique_ptr<WindowManager> manager;
    WidgetSafePtrT<WindowWorkspaces> window;
};

class LayoutsFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new LayoutsApp; }
};

void askLayouts(int request) {
    std::lock_guard<std::mutex> guard(gLayoutsProbe.mutex);
    gLayoutsProbe.request = request;
}

std::string setNames() {
    std::lock_guard<std::mutex> guard(gLayoutsProbe.mutex);
    return gLayoutsProbe.names;
}

bool setsCleared() {
    std::lock_guard<std::mutex> guard(gLayoutsProbe.mutex);
    return gLayoutsProbe.cleared;
}

// A layout file in the temporary folder, gone before the test.
std::string freshLayoutPath() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::string path = std::string(jx::utf16ToUtf8(folder).view()) + "valdora-window-layouts.xml";
    DeleteFileW(jx::utf8ToWide(path).c_str());
    return path;
}

std::string fileText(const std::string& path) {
    std::ifstream in(jx::utf8ToWide(path).c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Types the path into the file dialog's name field and confirms it.
std::function<void(HWND)> typePath(const std::string& path) {
    constexpr int kNameEdit = 0x480;
    return [wide = jx::utf8ToWide(path)](HWND dialog) {
        SetDlgItemTextW(dialog, kNameEdit, wide.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
}

class WindowLayoutsFilesWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        setApplicationMain(nullptr);
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        std::lock_guard<std::mutex> guard(gLayoutsProbe.mutex);
        gLayoutsProbe.request = 0;
        gLayoutsProbe.cleared = false;
        gLayoutsProbe.names.clear();
    }
    void TearDown() override {
        hosted.reset();
        while (platform::instanceCount() > 0)
            platform::removeInstance();
    }

    LayoutsFactory factory;
    std::unique_ptr<qz::testing::HostedEditorWin32> hosted;
};

TEST_F(WindowLayoutsFilesWin32, SavedThroughTheSaveDialogAndLoadedBackThroughTheOpenDialog) {
    hosted = std::make_unique<qz::testing::HostedEditorWin32>(480, 360);
    ASSERT_NE(hosted->editor, nullptr);
    const std::string all = "Alpha Beta Gamma ";
    ASSERT_TRUE(qz::testing::pumpUntil([&] { return setNames() == all; }, std::chrono::seconds(10)))
        << setNames();
    const std::string path = freshLayoutPath();

    {
        qz::testing::DialogAnswerer answer(GetCurrentThreadId(), typePath(path));
        askLayouts(1);
        const bool written = qz::testing::pumpUntil(
            [&] { return GetFileAttributesW(jx::utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; },
            std::chrono::seconds(15));
        const std::string unanswered = answer.finish();
        ASSERT_TRUE(unanswered.empty()) << unanswered;
        ASSERT_TRUE(written) << "no layout file at " << path;
    }
    // The file is written beside its path and moved over it, so once it is there its text is whole.
    const std::string saved = fileText(path);
    for (const char* name : kSetNames)
        EXPECT_NE(saved.find(name), std::string::npos) << name << " in the saved file";

    {
        qz::testing::DialogAnswerer answer(GetCurrentThreadId(), typePath(path));
        askLayouts(2);
        const bool loaded = qz::testing::pumpUntil([&] { return setsCleared() && setNames() == all; },
                                                   std::chrono::seconds(15));
        const std::string unanswered = answer.finish();
        ASSERT_TRUE(unanswered.empty()) << unanswered;
        EXPECT_TRUE(loaded) << "sets after the load: '" << setNames() << "'";
    }
    DeleteFileW(jx::utf8ToWide(path).c_str());
}

} // namespace
} // namespace qz::detached
