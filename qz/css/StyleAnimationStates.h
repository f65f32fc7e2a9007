// Releasing the CSS keyframe-animation and transition state of widgets: every running animation and
// transition is aborted and the widgets' handles are freed.
#pragma once

namespace qz {
class QZWidget;
}

namespace qz::css {

// The widget and all its descendants.
void stopCssAnimationsInTree(QZWidget* widget);
void stopCssTransitionsInTree(QZWidget* widget);
// The widget alone: its destructor calls this.
void releaseWidgetAnimationStates(QZWidget* widget);
// One of the two sets of the widget alone (painting drops a set once nothing runs in it).
void releaseWidgetAnimations(QZWidget* widget);
void releaseWidgetTransitions(QZWidget* widget);
// Every set of every widget (toolkit shutdown, while the animation managers still exist).
void releaseAllAnimationStatesAtExit();

} // namespace qz::css
