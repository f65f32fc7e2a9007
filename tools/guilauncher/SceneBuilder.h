// Builds the launcher's scene from the nodes of a ".qzr" file: each top-level node names a widget class
// and carries its keys. Until the widget factories arrive it knows the classes the driver's end-to-end
// scripts use, each with the keys "id", "text", "x", "y", "width" and "height"; a selector box also takes
// "options", its labels separated by '|'; a shape its outline, fill and stroke (below); an SVG or image
// widget a "file" named relative to the scene's folder.
#pragma once

#include <string>

namespace qz {

class QZNode;
class QZWidget;

// Adds one widget per child node of `scene` to `root`, files named relative to `folder` (ending in a
// separator, or empty); answers false, with `problem` naming the node, at the first node whose class is
// unknown.
bool buildScene(QZWidget* root, QZNode& scene, const std::string& folder, std::string& problem);
// The folder part of a path, with its final separator; empty for a bare name.
std::string folderOf(const std::string& path);

} // namespace qz
