#include "qz/widgets/windowsets/WindowSetApplier.h"

namespace qz {

WindowSetAnimationSettings& WindowSetAnimationSettings::current() {
    static WindowSetAnimationSettings settings;
    return settings;
}

} // namespace qz
