// A dock container filling the main root on the headless clock, named dock windows, and the dock tree
// printed as text: splits as name:mode/axis[/gravity]{children}, windows by title, tab groups as tabs{...}
// and container windows as box{...}.
#pragma once

#include "qz/core/tests/InputFixture.h"

#include "qz/core/UIContext.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockTabContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"

#include <string>

namespace qz::testing {

class DockFixture : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        root->setRect({0, 0, 800, 600});
        container = new QZDockContainer;
        root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 800, 600});
    }

public:
    // Tables of cases drive the fixture from lambdas.
    using InputFixture::root;
    // A floating window in the root at r.
    QZDockWindow* window(const char* title, jx::RectT<int32_t> r = {100, 100, 200, 150}) {
        auto* w = new QZDockWindow;
        w->setText(title);
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect(r);
        return w;
    }
    // Back to the root layout holding the empty main layout, with no floating window left over from an
    // earlier case to cover the next one's pointer.
    void resetDock() {
        for (QZWidget* c = root->firstChild(); c;) {
            QZWidget* next = c->nextInList();
            if (typedCast<QZDockWindow>(c)) delete c;
            c = next;
        }
        QZDockSubLayout& main = container->mainLayout;
        if (QZWidget* parent = main.getParent()) parent->removeChild(&main, kInvokeFromDestructor);
        main.deleteAllChildren();
        container->rootLayout.deleteAllChildren();
        container->rootLayout.insertChildRelative(&main, ChildRelation::Before, nullptr, 0);
        frame();
    }
    // A window in no tree.
    static QZDockWindow* loose(const char* title) {
        auto* w = new QZDockWindow;
        w->setText(title);
        return w;
    }
    void frame(double dt = 1.0 / 60.0) {
        backend.now += dt;
        toolkit->frameTick();
    }
    // Runs every show and hide animation to its end.
    void finishAnimations() {
        for (int i = 0; i < 30; ++i)
            frame(0.05);
    }

    std::string tree(QZWidget* w) const {
        if (!w) return "-";
        if (auto* split = typedCast<QZDockSubLayout>(w)) {
            static const char* const modes[] = {"never", "zero", "one"};
            std::string name = split == &container->rootLayout   ? "root"
                               : split == &container->mainLayout ? "main"
                                                                 : "split";
            std::string out = name + ":" + modes[split->autoDelete] + "/" + (split->getAxis() ? "y" : "x");
            if (split->getGravity() != 15) out += "/" + std::to_string(split->getGravity());
            return out + children(split);
        }
        if (auto* box = typedCast<QZDockContainerWindow>(w)) return "box" + children(&box->rootLayout);
        if (auto* group = typedCast<QZDockTabContainer>(w)) return "tabs" + children(&group->getContent());
        if (auto* dock = typedCast<QZDockWindow>(w)) {
            std::string title(dock->getText().view());
            return dock->isDocked() ? title : title + "~";
        }
        if (w->id == jx::hashId("dockAnimationPlaceHolder")) return "hole";
        return "?";
    }
    std::string children(QZWidget* w) const {
        std::string out = "{";
        for (QZWidget* c = w->firstChild(); c; c = c->nextInList()) {
            if (c != w->firstChild()) out += " ";
            out += tree(c);
        }
        return out + "}";
    }
    std::string treeOf(QZWidget* w) const { return tree(w); }
    std::string dockTree() const { return tree(&container->rootLayout); }

    QZDockContainer* container = nullptr;
};

} // namespace qz::testing
