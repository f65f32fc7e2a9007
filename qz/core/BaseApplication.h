// qz::BaseApplication, the base of the one application class a program supplies (configure at start,
// build and tear down the UI of a UI context, per-frame update, close query, overlay paint), and
// qz::ApplicationFactory, registered at load, which creates it.
#pragma once

#include "qz/base/TypedObject.h"

#include <cstdint>

namespace qz {

class DrawList;
struct Viewport;
struct ToolkitStartOptions;

// Application thread only. Owned by the toolkit context until a UI context takes it over.
class BaseApplication : public TypedObject {
    QZOBJECT(BaseApplication, TypedObject)

public:
    // `constructionValue`: what the factory was given (0 wherever the toolkit creates an application).
    explicit BaseApplication(uint64_t constructionValue = 0) : constructionValue(constructionValue) {}

    // Once, from the toolkit start, with the start options.
    virtual void configure(const ToolkitStartOptions& options);
    // Builds the UI of the current UI context (its start).
    virtual void createUI() = 0;
    // Tears it down (the UI context's stop).
    virtual void destroyUI() = 0;
    // Forwards the veto flag to onClose.
    virtual void onCloseQuery(int32_t ignored, bool& veto);
    // Setting `veto` refuses the close of the main viewport.
    virtual void onClose(bool& veto) = 0;
    // Once per frame step, before jobs and messages run.
    virtual void onFrame();
    // After a viewport's tree and the after-paint subscribers painted.
    virtual void paintOverlay(DrawList* list, Viewport* viewport);

    uint64_t constructionValue;
};

// A static object: its constructor links it at the head of the process-wide list.
class ApplicationFactory {
public:
    ApplicationFactory();
    virtual ~ApplicationFactory();
    ApplicationFactory(const ApplicationFactory&) = delete;
    ApplicationFactory& operator=(const ApplicationFactory&) = delete;

    virtual BaseApplication* create(uint64_t constructionValue) = 0;

    // The factory registered last; null when none. The toolkit uses only this one.
    static ApplicationFactory* first();
    ApplicationFactory* next() const noexcept { return next_; }

private:
    ApplicationFactory* next_;
};

} // namespace qz
