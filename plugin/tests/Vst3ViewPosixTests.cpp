// The editor view through IPlugView in native builds (Windows builds have the real window thread): the
// headless view over a recording stand-in for the window thread, the size constraint's arithmetic, attach
// and remove in every order, views outliving terminate, and the tick's resize request through a recording
// host frame.
#include "plugin/PluginApp.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/Vst3ViewHeadless.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/HeadlessHostedWindows.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

// Stands in for the window thread: hands out numbered windows and records what is asked of them.
class RecordingWindowsForView final : public qz::platform::HostedWindowStandIn {
public:
    RecordingWindowsForView() { qz::platform::setHostedWindowStandIn(this); }
    ~RecordingWindowsForView() override { qz::platform::setHostedWindowStandIn(nullptr); }

    void* open(void* parent, int32_t& width, int32_t& height, void* owner) override {
        if (refuse) return nullptr;
        log.push_back("open " + std::to_string(width) + "x" + std::to_string(height));
        owners.push_back(owner);
        parents.push_back(parent);
        open_.push_back(++next_);
        return reinterpret_cast<void*>(next_);
    }
    void close(void* window) override {
        log.push_back("close " + std::to_string(reinterpret_cast<uintptr_t>(window)));
        open_.erase(std::remove(open_.begin(), open_.end(), reinterpret_cast<uintptr_t>(window)),
                    open_.end());
    }
    void resize(void* window, int32_t width, int32_t height) override {
        log.push_back("resize " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
                      std::to_string(width) + "x" + std::to_string(height));
    }
    float dpiScale() override { return scale; }

    size_t openCount() const { return open_.size(); }

    bool refuse = false;
    float scale = 1.0f;
    std::vector<std::string> log;
    std::vector<void*> owners;
    std::vector<void*> parents;

private:
    uintptr_t next_ = 0;
    std::vector<uintptr_t> open_;
};

// An initialised Valdora instance, released at the end of the test.
struct ViewTestPlugin {
    ViewTestPlugin() : plugin(new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor)) {
        initialized = plugin->initialize(nullptr) == kResultOk;
    }
    ~ViewTestPlugin() {
        plugin->terminate();
        EXPECT_EQ(plugin->release(), 0u);
    }
    qza::Vst3ViewHeadless* view() {
        return static_cast<qza::Vst3ViewHeadless*>(plugin->createView("editor"));
    }

    qza::Vst3Plugin* plugin;
    bool initialized = false;
};

int viewParent = 0;
void* const kViewParent = &viewParent;

// The window stand-in, an instance and one view of its editor, in a host frame.
class Vst3ViewInFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
    }

    RecordingWindowsForView windows;
    ViewTestPlugin p;
    qza::Vst3ViewHeadless* view = p.view();
    testhost::PlugFrame frame;
};

std::string viewSize(const ViewRect& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

} // namespace

// The width decides and the height follows the aspect ratio once an editor set one; before, each side is
// held to its bounds on its own (bounds 200 x 475 to 600 x 1424).
TEST(Vst3View, SizeConstraintCases) {
    struct Case {
        float aspect;
        int32_t extraWidth, extraHeight;
        int32_t w, h;
        int32_t wantW, wantH;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 1000, 100, 600, 475},
        {0.0f, 0, 0, 100, 100, 200, 475},
        {0.0f, 0, 0, 400, 5000, 400, 1424},
        {0.4213483f, 0, 0, 1000, 100, 600, 1424},
        {0.4213483f, 0, 0, 100, 100, 200, 475},
        {0.4213483f, 0, 0, 500, 1000, 500, 1187},
        {0.4213483f, 0, 0, 300, 1, 300, 712},
        {0.4213483f, 0, 0, 400, 950, 400, 949},
        {0.5f, 40, 10, 300, 300, 300, 530},
        {0.5f, 40, 10, 2000, 300, 600, 1130},
        {0.5f, 40, 10, 100, 300, 273, 476},
        {0.3f, 0, 0, 1000, 100, 427, 1423}, // the maximum height caps the width
    };
    const qza::PluginDescriptor& d = *valdora::getDescriptor();
    for (const Case& c : cases) {
        qza::PluginCore::EditorConstraints constraints;
        constraints.aspectRatio = c.aspect;
        constraints.extraWidth = c.extraWidth;
        constraints.extraHeight = c.extraHeight;
        int32_t w = c.w, h = c.h;
        qza::constrainEditorSize(d, constraints, w, h);
        EXPECT_EQ(w, c.wantW) << c.aspect << " " << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.aspect << " " << c.w << "x" << c.h;
    }
}

TEST(Vst3View, CreatedOnlyByExactNameAfterInitialize) {
    auto* plugin = new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor);
    EXPECT_EQ(plugin->createView("editor"), nullptr);
    ASSERT_EQ(plugin->initialize(nullptr), kResultOk);
    EXPECT_EQ(plugin->createView("Editor"), nullptr);
    EXPECT_EQ(plugin->createView(nullptr), nullptr);
    IPlugView* view = plugin->createView("editor");
    ASSERT_NE(view, nullptr);
    // The view holds the instance: the host's release leaves it alive until the view goes.
    EXPECT_EQ(plugin->release(), 1u);
    EXPECT_EQ(view->release(), 0u);
}

TEST(Vst3View, SizesBeforeAndAfterTheHostSizedTheEditor) {
    RecordingWindowsForView windows;
    ViewTestPlugin p;
    ASSERT_TRUE(p.initialized);
    qza::Vst3ViewHeadless* view = p.view();
    ViewRect r{};
    windows.scale = 1.5f;
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(viewSize(r), "450x1068");
    windows.scale = 1.0f;
    view->getSize(&r);
    EXPECT_EQ(viewSize(r), "300x712");

    ASSERT_EQ(view->attached(kViewParent, "HWND"), kResultOk);
    EXPECT_TRUE(view->timerRunning());
    ViewRect host{0, 0, 400, 950};
    EXPECT_EQ(view->onSize(&host), kResultOk);
    windows.scale = 1.5f;
    view->getSize(&r);
    EXPECT_EQ(viewSize(r), "400x950") << "a size the host gave is not scaled again";
    qza::Vst3ViewHeadless* second = p.view();
    second->getSize(&r);
    EXPECT_EQ(viewSize(r), "400x950");
    EXPECT_EQ(second->release(), 0u);
    EXPECT_EQ(windows.log.back(), "resize 1 400x950");
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(view->timerRunning());

    // A window opened later takes the stored size.
    ASSERT_EQ(view->attached(kViewParent, "HWND"), kResultOk);
    EXPECT_EQ(windows.log.back(), "open 400x950");
    EXPECT_EQ(view->width(), 400);
    view->removed();
    EXPECT_EQ(view->release(), 0u);
}

TEST(Vst3View, RefusedAttachesStartNothing) {
    RecordingWindowsForView windows;
    ViewTestPlugin p;
    qza::Vst3ViewHeadless* view = p.view();
    for (const char* type : {"hwnd", "NSView", "HWND ", ""}) {
        EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << type;
        EXPECT_EQ(view->attached(kViewParent, type), kResultFalse) << type;
    }
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultOk);
    EXPECT_EQ(view->attached(nullptr, "HWND"), kResultFalse);
    windows.refuse = true;
    EXPECT_EQ(view->attached(kViewParent, "HWND"), kResultFalse);
    EXPECT_FALSE(view->timerRunning());
    EXPECT_FALSE(view->isAttached());
    EXPECT_TRUE(windows.log.empty());
    // removed without attached changes nothing.
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(windows.log.empty());
    windows.refuse = false;
    ASSERT_EQ(view->attached(kViewParent, "HWND"), kResultOk);
    EXPECT_EQ(view->attached(kViewParent, "HWND"), kResultFalse) << "attached twice";
    EXPECT_EQ(windows.openCount(), 1u);
    EXPECT_EQ(windows.owners[0], p.plugin->core()) << "the window's owner is the instance's core";
    EXPECT_EQ(windows.parents[0], kViewParent);
    EXPECT_EQ(view->release(), 0u) << "the last release closes a window still open";
    EXPECT_EQ(windows.openCount(), 0u);
}

// Each view keeps its own window; the core counts them.
TEST(Vst3View, TwoViewsOfOneInstanceKeepTheirWindows) {
    RecordingWindowsForView windows;
    ViewTestPlugin p;
    qza::Vst3ViewHeadless* a = p.view();
    qza::Vst3ViewHeadless* b = p.view();
    const int32_t before = qza::PluginCore::openEditorViews();
    ASSERT_EQ(a->attached(kViewParent, "HWND"), kResultOk);
    ASSERT_EQ(b->attached(kViewParent, "HWND"), kResultOk);
    EXPECT_EQ(p.plugin->core()->editorViewCount(), 2);
    EXPECT_EQ(qza::PluginCore::openEditorViews(), before + 2);
    a->removed();
    EXPECT_EQ(windows.log.back(), "close 1");
    EXPECT_EQ(windows.openCount(), 1u);
    EXPECT_EQ(p.plugin->core()->editorViewCount(), 1);
    b->removed();
    EXPECT_EQ(windows.log.back(), "close 2");
    EXPECT_EQ(qza::PluginCore::openEditorViews(), before);
    a->release();
    b->release();
}

// terminate closes the windows of attached views; the view's later calls close nothing and the tick
// skips the empty core.
TEST_F(Vst3ViewInFrame, TerminateUnderAnAttachedView) {
    ASSERT_EQ(view->attached(kViewParent, "HWND"), kResultOk);
    ASSERT_EQ(p.plugin->terminate(), kResultOk);
    EXPECT_EQ(windows.openCount(), 0u);
    const size_t logged = windows.log.size();
    view->tick();
    ViewRect r{0, 0, 500, 900};
    EXPECT_EQ(view->onSize(&r), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(windows.log.size(), logged + 1) << "only the resize went out";
    EXPECT_TRUE(frame.requests.empty());
    // Initialised again, the instance opens windows anew.
    ASSERT_EQ(p.plugin->initialize(nullptr), kResultOk);
    ASSERT_EQ(view->attached(kViewParent, "HWND"), kResultOk);
    EXPECT_EQ(windows.openCount(), 1u);
    view->removed();
    EXPECT_EQ(view->release(), 0u);
}

// The tick asks the host for the constrained size once the editor raised its request, only beyond 2 px,
// and takes the size only when the host grants it.
TEST_F(Vst3ViewInFrame, TickAsksTheHostFrameForTheConstrainedSize) {
    ASSERT_EQ(view->attached(kViewParent, "HWND"), kResultOk);
    ViewRect opened{0, 0, 500, 1000};
    view->onSize(&opened);
    qza::PluginCore::EditorConstraints& constraints = p.plugin->core()->editorConstraints();
    view->tick();
    EXPECT_TRUE(frame.requests.empty()) << "no request raised";
    constraints.aspectRatio = 0.4213483f;
    constraints.resizeRequested = 1;
    frame.answer = kResultFalse;
    view->tick();
    ASSERT_EQ(frame.requests.size(), 1u);
    EXPECT_EQ(viewSize(frame.requests[0]), "500x1187");
    EXPECT_EQ(view->height(), 1000) << "a refused resize leaves the view's size";
    view->tick();
    EXPECT_EQ(frame.requests.size(), 1u) << "the request is taken once";
    frame.answer = kResultOk;
    constraints.resizeRequested = 1;
    view->tick();
    ASSERT_EQ(frame.requests.size(), 2u);
    EXPECT_EQ(view->height(), 1187);
    // Within 2 px nothing is asked.
    ViewRect close{0, 0, 500, 1185};
    view->onSize(&close);
    constraints.resizeRequested = 1;
    view->tick();
    EXPECT_EQ(frame.requests.size(), 2u);
    view->removed();
    view->release();
}

// On the headless backend each attached view's window is a UI context whose creator value is the
// instance's core; the plug-in application of that context finds the core there.
namespace {

class CoreProbeApp final : public qza::PluginApp {
public:
    explicit CoreProbeApp(std::vector<qza::PluginCore*>* seen) : seen_(seen) {}
    void createUI() override { seen_->push_back(coreOfCurrentContext()); }
    void destroyUI() override { seen_->push_back(nullptr); }
    void onClose(bool&) override {}
    void mountResources() override {}

private:
    std::vector<qza::PluginCore*>* seen_;
};

class CoreProbeFactory final : public qz::ApplicationFactory {
public:
    qz::BaseApplication* create(uint64_t) override { return new CoreProbeApp(&seen); }
    std::vector<qza::PluginCore*> seen;
};

class Vst3ViewHeadlessToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit = qz::toolkitContext();
        toolkit->start(&backend, nullptr, {});
    }
    void TearDown() override { toolkit->shutdown(); }

    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = nullptr;
};

} // namespace

TEST_F(Vst3ViewHeadlessToolkit, EachAttachedViewGetsAContextOfItsCore) {
    CoreProbeFactory factory;
    qz::testing::HeadlessHostedWindows windows;
    {
        ViewTestPlugin first, second;
        qza::Vst3ViewHeadless* a = first.view();
        qza::Vst3ViewHeadless* b = second.view();
        ASSERT_EQ(a->attached(kViewParent, "HWND"), kResultOk);
        ASSERT_EQ(b->attached(kViewParent, "HWND"), kResultOk);
        ASSERT_EQ(windows.openWindows().size(), 2u);
        EXPECT_EQ(qz::testing::HeadlessHostedWindows::contextOf(a->window())->creatorValue,
                  uint64_t(reinterpret_cast<uintptr_t>(first.plugin->core())));
        EXPECT_EQ(factory.seen, (std::vector<qza::PluginCore*>{first.plugin->core(), second.plugin->core()}));
        const qz::Viewport* main =
            qz::testing::HeadlessHostedWindows::contextOf(b->window())->viewports.getMainViewport();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->logicalWidth, 300);
        EXPECT_EQ(main->logicalHeight, 712);
        ViewRect host{0, 0, 400, 950};
        b->onSize(&host);
        EXPECT_EQ(main->logicalWidth, 400);
        a->removed();
        EXPECT_EQ(windows.openWindows().size(), 1u);
        EXPECT_EQ(factory.seen.back(), nullptr) << "the closed window's application tore its editor down";
        // terminate closes the second window although its view stays attached.
        second.plugin->terminate();
        EXPECT_TRUE(windows.openWindows().empty());
        b->removed();
        a->release();
        b->release();
    }
    EXPECT_EQ(factory.seen.size(), 4u);
}
