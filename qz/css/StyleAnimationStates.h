// Releasing the CSS keyframe-animation and transition state of a widget subtree: every running animation
// and transition of the subtree is aborted and the widgets' handles are freed.
#pragma once

namespace qz {
class QZWidget;
}

namespace qz::css {

void stopCssAnimationsInTree(QZWidget* widget);
void stopCssTransitionsInTree(QZWidget* widget);

} // namespace qz::css
