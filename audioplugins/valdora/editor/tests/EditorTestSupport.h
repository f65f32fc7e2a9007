// The editor tests' fixture: a Valdora instance on the headless backend whose views open their windows as
// UI contexts on the test's thread (ValdoraApp as their application), the test driving the frames and the
// clock. The editor's mode switch is cleared for each test and put back after it; a test may start the
// toolkit with the CPU reference renderer to read its windows' pixels.
#pragma once

#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "audioplugins/valdora/editor/ValdoraApp.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/Vst3ViewHeadless.h"
#include "plugin/vst3/testing/HostObjects.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/reference/ReferenceRenderer.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/HeadlessHostedWindows.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for its lifetime.
class ScopedEditorVariable {
public:
    ScopedEditorVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEditorVariable() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEditorVariable(const ScopedEditorVariable&) = delete;
    ScopedEditorVariable& operator=(const ScopedEditorVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

class ValdoraEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit = qz::toolkitContext();
        toolkit->start(&backend, renderer.get(), {});
        if (renderer) qz::testing::attachToToolkit(*renderer);
        plugin = new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor);
        ASSERT_EQ(plugin->initialize(nullptr), Steinberg::kResultOk);
    }
    void TearDown() override {
        plugin->terminate();
        EXPECT_EQ(plugin->release(), 0u);
        windows.reset();
        toolkit->shutdown();
    }

    // A new view of the instance, attached; its window's application.
    qza::Vst3ViewHeadless* attachView() {
        auto* view = static_cast<qza::Vst3ViewHeadless*>(plugin->createView("editor"));
        view->setFrame(&frame);
        EXPECT_EQ(view->attached(this, "HWND"), Steinberg::kResultOk);
        return view;
    }
    static valdora::ValdoraApp* appOf(qza::Vst3ViewBase* view) {
        qz::UIContext* ui = qz::testing::HeadlessHostedWindows::contextOf(view->window());
        return ui ? static_cast<valdora::ValdoraApp*>(ui->application.get()) : nullptr;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            toolkit->frameTick();
    }
    // The window's last frame as the reference renderer draws it (needs `renderer`), RGBA rows.
    bool readWindow(qza::Vst3ViewBase* view, qz::BitmapData& image) {
        qz::UIContext* ui = qz::testing::HeadlessHostedWindows::contextOf(view->window());
        return renderer && ui && renderer->readViewport(ui->viewports.getMainViewport(), &image);
    }

    // Set before SetUp (in a derived fixture's constructor) to draw the windows.
    std::unique_ptr<qz::reference::ReferenceRenderer> renderer;
    ScopedEditorVariable spriteMode{"VALDORA_SVG_UI", nullptr};
    qza::PluginAppFactory factory;
    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = nullptr;
    std::unique_ptr<qz::testing::HeadlessHostedWindows> windows =
        std::make_unique<qz::testing::HeadlessHostedWindows>();
    qza::Vst3Plugin* plugin = nullptr;
    testhost::PlugFrame frame;
};

template <typename T>
bool widgetIs(const qz::QZWidget* w) {
    return w != nullptr && w->isOfTypeID(T::staticTypeID());
}

// The children of `parent` in order.
inline std::vector<qz::QZWidget*> childrenOf(const qz::QZWidget* parent) {
    std::vector<qz::QZWidget*> out;
    for (qz::QZWidget* c = parent->firstChild(); c; c = c->nextInList())
        out.push_back(c);
    return out;
}

} // namespace
