// qza::PluginApp: the application object of a plug-in's editor windows, one per UI context. Beside the
// toolkit's operations it has the product's resource mount and the hook that runs when the last editor
// view has gone.
#pragma once

#include "qz/core/BaseApplication.h"

namespace qza {

class PluginCore;

class PluginApp : public qz::BaseApplication {
    QZOBJECT(PluginApp, qz::BaseApplication)

public:
    using BaseApplication::BaseApplication;

    // Makes the product's embedded files, fonts and default sheet available; the first editor after the
    // last one closed runs it.
    virtual void mountResources() = 0;
    // The last editor view has gone; what the mount made stays registered unless this releases it.
    virtual void releaseResources() {}

    // The plug-in core whose editor this application's window shows (its UI context's creator value).
    static PluginCore* coreOfCurrentContext();
};

} // namespace qza
