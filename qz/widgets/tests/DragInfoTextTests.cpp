// The drag preview badge: its look for each effect the target under the pointer allows, heard through a
// real drag handler, and the effect events it takes or passes on.
#include "jx/Hash.h"
#include "qz/core/DragData.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/InputFixture.h"
#include "qz/widgets/QZDragInfoTextWidget.h"

#include <string>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

// Allows its effects to every drag that enters or passes over it.
class EffectTarget : public QZWidget {
public:
    explicit EffectTarget(int32_t allows) : allows(allows) {}
    bool onEvent(const WidgetEvent& event) override {
        if (event.target != this) return false;
        if (event.type != EventType::DragEnter && event.type != EventType::DragOver) return false;
        if (DragData* data = event.getDragData()) data->setDropEffect(allows);
        return true;
    }
    int32_t allows;
};

struct Look {
    const char* iconClasses;
    bool labelShown;
    const char* labelText; // checked only when shown
    float opacity;
};

const Look kForbidden{"drag-icon drag-forbidden", false, "", 0.5f};
const Look kCopy{"drag-icon drag-copy", true, "Copy", 0.8f};
const Look kMove{"drag-icon drag-move", true, "Move", 0.8f};

void expectLook(QZDragInfoTextWidget& badge, const Look& look, const std::string& what) {
    EXPECT_EQ(std::string(badge.getIcon().getCssClass().view()), look.iconClasses) << what;
    EXPECT_EQ(!badge.getLabel().isGone(), look.labelShown) << what;
    if (look.labelShown) {
        EXPECT_EQ(std::string(badge.getLabel().getText().view()), look.labelText) << what;
    }
    EXPECT_FLOAT_EQ(badge.opacity, look.opacity) << what;
    const PreferredSize wanted =
        badge.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    EXPECT_EQ(badge.getRect().w, wanted.prefWidth) << what;
    EXPECT_EQ(badge.getRect().h, wanted.prefHeight) << what;
}

using DragInfoText = InputFixture;

TEST_F(DragInfoText, ShowsTheEffectTheTargetUnderThePointerAllows) {
    // Four targets side by side; the preferred effect is move.
    const struct {
        int32_t allows;
        const Look* look;
    } targets[] = {
        {DropEffect::None, &kForbidden},
        {DropEffect::Copy, &kCopy},
        {DropEffect::Move, &kMove},
        {DropEffect::Copy | DropEffect::Move, &kMove},
    };
    int32_t x = 0;
    for (const auto& t : targets) {
        auto* target = new EffectTarget(t.allows);
        target->rect = {x, 0, 80, 100};
        root->insertChildRelative(target, ChildRelation::Before, nullptr, 0);
        x += 100;
    }
    QZWidget* source = add(root, "S", {0, 200, 50, 50});
    root->invokePointerMove({20, 220}, 0, false);
    root->dispatchPointerAt({20, 220}, 1, 1, 0, false);

    auto* badge = new QZDragInfoTextWidget;
    expectLook(*badge, kMove, "new badge");
    QZDragHandlerWidget* handler = QZDragHandlerWidget::beginDrag(source, nullptr, badge, {8, 8});
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(badge->getParent(), handler);

    // Visited in an order where every step changes the look, then back to the start.
    const int order[] = {0, 1, 2, 0, 3, 1, 0};
    for (int i : order) {
        root->invokePointerMove({i * 100 + 40, 50}, 0, false);
        expectLook(*badge, *targets[i].look, "over the target allowing " + std::to_string(targets[i].allows));
    }
    root->invokePointerUp({40, 50}, 1, 0, false);
}

TEST_F(DragInfoText, TakesOnlyTheEffectEventsAndKeepsItsPlace) {
    const struct {
        const char* id;
        bool consumed;
        const Look* look; // after the event, starting from move
    } cases[] = {
        {"DropEffect-None", true, &kForbidden},
        {"DropEffect-Copy", true, &kCopy},
        {"DropEffect-Move", true, &kMove},
        {"DropEffect-Link", false, &kMove},
    };
    for (const auto& c : cases) {
        QZDragInfoTextWidget badge;
        badge.setRect({30, 40, badge.getRect().w, badge.getRect().h});
        WidgetEvent event(EventType::Custom);
        event.id = jx::hashId(c.id);
        event.target = &badge;
        EXPECT_EQ(badge.onEvent(event), c.consumed) << c.id;
        expectLook(badge, *c.look, c.id);
        EXPECT_EQ(badge.getRect().x, 30) << c.id;
        EXPECT_EQ(badge.getRect().y, 40) << c.id;
    }
}

} // namespace
} // namespace qz::testing
