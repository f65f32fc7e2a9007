// Builds the launcher's scene from the nodes of a ".qzr" file: each top-level node names a widget class
// and carries its keys. Until the widget factories arrive it knows the classes the driver's end-to-end
// scripts use, each with the keys "id", "text", "x", "y", "width" and "height"; a selector box also takes
// "options", its labels separated by '|'.
#pragma once

#include <string>

namespace qz {

class QZNode;
class QZWidget;

// Adds one widget per child node of `scene` to `root`; answers false, with `problem` naming the node,
// at the first node whose class is unknown.
bool buildScene(QZWidget* root, QZNode& scene, std::string& problem);

} // namespace qz
