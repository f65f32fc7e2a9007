// Instances of the plug-in with their editors open in parent windows of the host's own, as a DAW keeps
// them: shared by the editor scenarios and the launcher's host mode.
#pragma once

#include "plugin/vst3/Vst3Controller.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "tools/testhost/EditorScenarios.h"
#include "tools/testhost/ValdoraExpected.h"

#include <memory>
#include <vector>

namespace testhost {

// One initialised instance with its component and controller interfaces.
class EditorInstance {
public:
    EditorInstance(Steinberg::IPluginFactory* factory, HostReport& report) : report_(report) {
        void* obj = nullptr;
        factory->createInstance(reinterpret_cast<const char*>(valdora::kClassId),
                                Steinberg::Vst::IComponent::iid.data, &obj);
        component = static_cast<Steinberg::Vst::IComponent*>(obj);
        if (!component) {
            report.check(false, "createInstance for the editor");
            return;
        }
        obj = nullptr;
        component->queryInterface(Steinberg::Vst::IEditController::iid.data, &obj);
        controller = static_cast<Steinberg::Vst::IEditController*>(obj);
        initialized = report.equalResult(component->initialize(nullptr), Steinberg::kResultOk, "initialize");
    }
    ~EditorInstance() { end(); }
    // Terminates and lets go of the instance. With no view left its release is the last one; a view still
    // open holds the instance until the view's own last release.
    void end(bool viewStillOpen = false) {
        if (!component) return;
        if (initialized) component->terminate();
        if (controller) controller->release();
        const Steinberg::uint32 left = component->release();
        if (!viewStillOpen) report_.equal(left, 0, "the instance's last release after its editor");
        component = nullptr;
        controller = nullptr;
    }
    EditorInstance(const EditorInstance&) = delete;
    EditorInstance& operator=(const EditorInstance&) = delete;

    bool ok() const { return component && controller && initialized; }
    Steinberg::IPlugView* createView() { return controller->createView("editor"); }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool initialized = false;

private:
    HostReport& report_;
};

// A parent window that goes with the scope.
class ParentWindow {
public:
    ParentWindow(EditorHost& host, int32_t width, int32_t height)
        : host_(host), window(host.createParent(width, height)) {}
    ~ParentWindow() {
        if (window) host_.destroyParent(window);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

private:
    EditorHost& host_;

public:
    void* const window;
};

// Instances with their editors attached, each in a parent window of its own, closed in the order a
// scenario asks for; whatever is still open goes views first, then instances, then parent windows.
class OpenEditors {
public:
    OpenEditors(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host, int count)
        : report_(report), host_(host) {
        for (int i = 0; i < count; ++i) {
            auto editor = std::make_unique<Editor>(factory, report, host);
            if (!editor->instance.ok()) break;
            Steinberg::IPlugView* view = editor->instance.createView();
            if (!report.check(view && editor->parent.window, "an editor among several opens")) {
                if (view) view->release();
                break;
            }
            view->setFrame(&editor->frame);
            editor->view = view;
            const bool attached = view->attached(editor->parent.window, "HWND") == Steinberg::kResultOk;
            editors_.push_back(std::move(editor));
            if (!report.check(attached, "an editor among several attached")) break;
        }
    }
    ~OpenEditors() {
        closeViews();
        endInstances();
    }
    OpenEditors(const OpenEditors&) = delete;
    OpenEditors& operator=(const OpenEditors&) = delete;

    int opened() const { return int(editors_.size()); }
    // Editor windows still in the parents.
    int windowsLeft() const {
        int left = 0;
        for (const auto& e : editors_)
            left += host_.childCount(e->parent.window);
        return left;
    }
    void closeViews() {
        for (auto& e : editors_) {
            if (!e->view) continue;
            e->view->removed();
            report_.equal(e->view->release(), 0, "the view's last release among several editors");
            e->view = nullptr;
        }
    }
    void endInstances() {
        for (auto& e : editors_)
            e->instance.end(e->view != nullptr);
    }

private:
    // Members end in reverse: the frame, the instance, then the parent window.
    struct Editor {
        Editor(Steinberg::IPluginFactory* factory, HostReport& report, EditorHost& host)
            : parent(host, 300, 712), instance(factory, report) {}
        ParentWindow parent;
        EditorInstance instance;
        PlugFrame frame;
        Steinberg::IPlugView* view = nullptr;
    };

    HostReport& report_;
    EditorHost& host_;
    std::vector<std::unique_ptr<Editor>> editors_;
};

} // namespace testhost
