// The editor view of native builds.
#include "plugin/Vst3ViewHeadless.h"

namespace qza {

Vst3ViewBase* createPlatformView(Vst3Plugin* plugin) {
    return new Vst3ViewHeadless(plugin);
}

} // namespace qza
