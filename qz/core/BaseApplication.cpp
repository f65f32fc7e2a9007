// The application base class and the process-wide list of application factories.
#include "qz/core/BaseApplication.h"

namespace qz {

namespace {
// Written by static initialisers at load (single-threaded), read on the application thread.
ApplicationFactory* factoryHead = nullptr;
} // namespace

void BaseApplication::configure(const ToolkitStartOptions&) {}

void BaseApplication::onCloseQuery(int32_t, bool& veto) {
    onClose(veto);
}

void BaseApplication::onFrame() {}

void BaseApplication::paintOverlay(DrawList*, Viewport*) {}

ApplicationFactory::ApplicationFactory() : next_(factoryHead) {
    factoryHead = this;
}

ApplicationFactory::~ApplicationFactory() {
    // A factory that goes away (a test's local one) leaves the list; static ones never do before exit.
    for (ApplicationFactory** link = &factoryHead; *link; link = &(*link)->next_) {
        if (*link != this) continue;
        *link = next_;
        return;
    }
}

ApplicationFactory* ApplicationFactory::first() {
    return factoryHead;
}

} // namespace qz
