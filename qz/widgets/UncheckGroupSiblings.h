// qz::uncheckGroupSiblings: switches off the other members of a two-state widget's group once it is
// switched on, so that a group of radio buttons, click-on-only toggle buttons or toggle-mode buttons keeps
// one member checked.
#pragma once

namespace qz {

class QZWidget;

// With a group id: every other widget with that id below the group root (the nearest ancestor-or-self
// that is a group root, else the topmost ancestor) that can only be switched off by its group is set to 0.
// Without one: the same among the siblings without a group id, when the parent is a group root (buttons
// are left alone there). Members that die meanwhile are skipped.
void uncheckGroupSiblings(QZWidget* widget);

} // namespace qz
