// Until the animation state tables exist, no widget holds CSS animation or transition state: nothing to
// release.
#include "qz/css/StyleAnimationStates.h"

namespace qz::css {

void stopCssAnimationsInTree(QZWidget*) {}
void stopCssTransitionsInTree(QZWidget*) {}

} // namespace qz::css
