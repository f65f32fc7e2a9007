// The launcher's scene from resource nodes.
#include "tools/guilauncher/SceneBuilder.h"

#include "jx/Hash.h"
#include "qz/audio/QZSelectorBox.h"
#include "qz/core/base/QZNode.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZLabel.h"

#include <string_view>
#include <vector>

namespace qz {

namespace {

struct SceneClass {
    const char* name;
    QZWidget* (*create)();
};

const SceneClass kClasses[] = {
    {"QZButton", [] { return static_cast<QZWidget*>(new QZButton); }},
    {"QZLabel", [] { return static_cast<QZWidget*>(new QZLabel); }},
    {"QZSelectorBox", [] { return static_cast<QZWidget*>(new QZSelectorBox); }},
};

// A selector box's options: its "options" key split at '|'.
void setOptionsFrom(QZSelectorBox& box, QZNode& node) {
    const jx::ImmutableString text = node.getValueStringOrEmpty("options");
    std::vector<std::string> parts;
    std::string_view rest = text.view();
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        parts.emplace_back(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    std::vector<const char*> labels;
    for (const std::string& part : parts) labels.push_back(part.c_str());
    box.setOptions(labels.data(), int32_t(labels.size()));
}

} // namespace

bool buildScene(QZWidget* root, QZNode& scene, std::string& problem) {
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
        if (auto* box = typedCast<QZSelectorBox>(widget)) setOptionsFrom(*box, *node);
        root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        widget->setRect({node->getValueInt("x", 0), node->getValueInt("y", 0), node->getValueInt("width", 80),
                         node->getValueInt("height", 24)});
    }
    return true;
}

} // namespace qz
