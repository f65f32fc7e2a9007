// The launcher's scene from resource nodes.
#include "tools/guilauncher/SceneBuilder.h"

#include "jx/Hash.h"
#include "qz/core/base/QZNode.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZLabel.h"


namespace qz {

namespace {

struct SceneClass {
    const char* name;
    QZWidget* (*create)();
};

const SceneClass kClasses[] = {
    {"QZButton", [] { return static_cast<QZWidget*>(new QZButton); }},
    {"QZLabel", [] { return static_cast<QZWidget*>(new QZLabel); }},
};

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
        root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        widget->setRect({node->getValueInt("x", 0), node->getValueInt("y", 0), node->getValueInt("width", 80),
                         node->getValueInt("height", 24)});
    }
    return true;
}

} // namespace qz
