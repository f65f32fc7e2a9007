// Registration of the audio widget classes.
#include "qz/audio/AudioWidgetFactories.h"

namespace qz {

void registerAudioWidgetFactories() {
    // The audio widget classes register here as they are added.
}

} // namespace qz
