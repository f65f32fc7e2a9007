// The launcher's scene from resource nodes.
#include "tools/guilauncher/SceneBuilder.h"

#include "jx/Color.h"
#include "jx/Hash.h"
#include "qz/audio/widgets/QZSelectorBox.h"
#include "qz/base/FilePath.h"
#include "qz/base/QZNode.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZImageWidget.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZShape.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

namespace {

struct SceneClass {
    const char* name;
    QZWidget* (*create)();
};

// The names a scene node may use, each with a function that makes the widget. buildScene looks
// classes up here, so a new class needs an entry, and a branch in buildScene if it has keys of its
// own.
const SceneClass kClasses[] = {
    {"QZButton", [] { return static_cast<QZWidget*>(new QZButton); }},
    {"QZLabel", [] { return static_cast<QZWidget*>(new QZLabel); }},
    {"QZSelectorBox", [] { return static_cast<QZWidget*>(new QZSelectorBox); }},
    {"QZShape", [] { return static_cast<QZWidget*>(new QZShape); }},
    {"QZSVGWidget", [] { return static_cast<QZWidget*>(new QZSVGWidget); }},
    {"QZImageWidget", [] { return static_cast<QZWidget*>(new QZImageWidget); }},
};

// An opaque colour written as "rrggbb" (hexadecimal); `fallback` when the key is missing or holds
// anything else.
jx::Color colourOf(QZNode& node, const char* key, jx::Color fallback) {
    const jx::ImmutableString text = node.getValueStringOrEmpty(key);
    jx::Color colour;
    // The length is tested before the '#' goes on, so "fff" or an already prefixed "#ff8800" gives
    // the fallback, and so does a missing key, whose text is empty.
    if (text.size() != 6 || !jx::tryParseHexColor("#" + std::string(text.view()), colour)) return fallback;
    return colour;
}

// A shape's keys: "shape" (rect, ellipse, polygon or star), "corner-radius", "corners"; "fill" a colour,
// or "gradient-from" and "gradient-to" a linear gradient across the shape ("radial": 1 from its centre
// out); "stroke" a colour and "stroke-width".
void setShapeFrom(QZShape& shape, QZNode& node) {
    static constexpr struct {
        const char* name;
        ShapeType type;
    } kTypes[] = {{"rect", ShapeType::Rect},
                  {"ellipse", ShapeType::Ellipse},
                  {"polygon", ShapeType::Polygon},
                  {"star", ShapeType::Star}};
    const jx::ImmutableString type = node.getValueStringOrEmpty("shape");
    // A missing or unknown "shape" matches no entry and leaves the type the widget was created
    // with.
    for (const auto& t : kTypes)
        if (type.view() == t.name) shape.shape.type = t.type;
    shape.shape.cornerRadius = float(node.getValueInt("corner-radius", 0));
    shape.shape.cornerCount = node.getValueInt("corners", shape.shape.cornerCount);
    shape.fill.color = colourOf(node, "fill", shape.fill.color);
    // The gradient is laid out from the node's keys because buildScene sets the widget's rectangle
    // only later. The defaults 80 and 24 must stay equal to the ones there, or the gradient would
    // not fit the widget.
    const float w = float(node.getValueInt("width", 80)), h = float(node.getValueInt("height", 24));
    // "gradient-from" alone switches the gradient on; "gradient-to" without it is ignored. An
    // unreadable start colour becomes opaque black, a missing or unreadable end colour opaque
    // white.
    if (!node.getValueStringOrEmpty("gradient-from").empty()) {
        const jx::Color from = colourOf(node, "gradient-from", jx::Color::fromWord(0xff000000u));
        const jx::Color to = colourOf(node, "gradient-to", jx::Color::fromWord(0xffffffffu));
        if (node.getValueInt("radial", 0) != 0) {
            shape.fill.type = ShapeFillType::RadialGradient;
            // The shorter side sets the outer radius: at the default 80 x 24 the centre is (40,
            // 12) and the radius 12.
            shape.fill.radialGradient = {{w / 2, h / 2}, 0.0f, std::min(w, h) / 2, from, to};
        } else {
            shape.fill.type = ShapeFillType::LinearGradient;
            // Runs along the diagonal, from the top left corner to the bottom right one.
            shape.fill.linearGradient = {{0.0f, 0.0f}, {w, h}, from, to};
        }
    }
    const int32_t strokeWidth = node.getValueInt("stroke-width", 0);
    // Zero, a negative number or no key at all means no stroke.
    shape.stroke.type = strokeWidth > 0 ? ShapeStrokeType::Solid : ShapeStrokeType::None;
    shape.stroke.width = float(strokeWidth);
    shape.stroke.color = colourOf(node, "stroke", shape.stroke.color);
}

// A selector box's options: its "options" key split at '|'.
void setOptionsFrom(QZSelectorBox& box, QZNode& node) {
    const jx::ImmutableString text = node.getValueStringOrEmpty("options");
    std::vector<std::string> parts;
    // A view into `text`, which therefore has to live until the loop is done.
    std::string_view rest = text.view();
    // Takes one label per round. "A||B" gives "A", an empty label and "B"; "A|" gives just "A",
    // since nothing remains after the bar; an empty text gives no labels.
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        parts.emplace_back(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    // Collected only once `parts` is complete: while it grows its strings may move, which would
    // leave earlier c_str() pointers dangling.
    std::vector<const char*> labels;
    for (const std::string& part : parts)
        labels.push_back(part.c_str());
    box.setOptions(labels.data(), int32_t(labels.size()));
}

} // namespace

std::string folderOf(const std::string& path) {
    // Accepts both separators, whichever comes last: "scenes/main.qzr" gives "scenes/". Keeping
    // the separator lets buildScene join folder and file by plain concatenation.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Handles the nodes in file order, one widget each. At an unknown class it stops before creating
// anything for that node, but the widgets of earlier nodes stay in `root`.
bool buildScene(QZWidget* root, QZNode& scene, const std::string& folder, std::string& problem) {
    for (QZNode* node = scene.firstChild(); node; node = node->nextSibling()) {
        const SceneClass* found = nullptr;
        for (const SceneClass& entry : kClasses)
            if (node->name() == entry.name) found = &entry;
        if (!found) {
            problem = "unknown widget class " + std::string(node->name());
            return false;
        }
        QZWidget* widget = found->create();
        widget->setId(jx::hashId(node->getValueStringOrEmpty("id").view()));
        widget->setText(node->getValueStringOrEmpty("text"));
        // The casts pick out the classes with keys of their own; for any other widget they give
        // null and the step is skipped.
        if (auto* box = typedCast<QZSelectorBox>(widget)) setOptionsFrom(*box, *node);
        if (auto* shape = typedCast<QZShape>(widget)) setShapeFrom(*shape, *node);
        const std::string file = node->getValueStringOrEmpty("file").c_str();
        // Without a "file" key no path is set; otherwise the bare folder would be passed as the
        // file.
        if (auto* svg = typedCast<QZSVGWidget>(widget); svg && !file.empty()) svg->setFilePath(folder + file);
        if (auto* image = typedCast<QZImageWidget>(widget); image && !file.empty())
            image->setFilePath(FilePath(folder + file));
        root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        // Position defaults to 0, 0. The default size is repeated in setShapeFrom and has to
        // change together with it.
        widget->setRect({node->getValueInt("x", 0), node->getValueInt("y", 0), node->getValueInt("width", 80),
                         node->getValueInt("height", 24)});
    }
    return true;
}

} // namespace qz
