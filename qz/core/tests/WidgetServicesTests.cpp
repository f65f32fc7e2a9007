// Tooltips in the toolkit context's store, the tree predicates, the selector-filter test and the reset that
// readies a widget for reuse.
#include "qz/core/WidgetServices.h"

#include "jx/Hash.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetSafePtr.h"

#include "ToolkitFixture.h"
#include "qz/core/TooltipManager.h"

#include <vector>

namespace qz::testing {
namespace {

class WidgetServicesTest : public ToolkitFixture {
protected:
    QZWidget* add(QZWidget* parent) {
        auto* w = new QZWidget();
        parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        return w;
    }
};

// Counts are compared with the starting value, so entries of other widgets do not matter. An empty
// text on a widget without a tooltip adds neither flag nor entry, a second text replaces the first
// in the same entry, and both an empty text and deleting the widget remove it. Passing null to
// getTooltip only asks whether there is one.
TEST_F(WidgetServicesTest, TooltipsLiveInTheToolkitStoreOncePerWidget) {
    auto* w = add(mainRoot());
    const uint64_t before = toolkit->tooltipOwners.count();
    w->setTooltip({});
    EXPECT_FALSE(w->getFlags2() & WidgetFlags2::HasTooltip);
    EXPECT_EQ(toolkit->tooltipOwners.count(), before);
    EXPECT_FALSE(w->getTooltip(nullptr));

    w->setTooltip(jx::ImmutableString::fromLiteral("first"));
    w->setTooltip(jx::ImmutableString::fromLiteral("second"));
    EXPECT_EQ(toolkit->tooltipOwners.count(), before + 1);
    EXPECT_TRUE(w->getTooltip(nullptr));
    TooltipInfo text;
    EXPECT_TRUE(w->getTooltip(&text));
    EXPECT_EQ(text.text.view(), "second");

    w->setTooltip({});
    EXPECT_FALSE(w->getTooltip(&text));
    EXPECT_EQ(toolkit->tooltipOwners.count(), before);

    w->setTooltip(jx::ImmutableString::fromLiteral("gone with the widget"));
    delete w;
    EXPECT_EQ(toolkit->tooltipOwners.count(), before);
}

// Separates the two parent chains: the widget sits in one place in the tree but reports another
// widget as its logical parent.
class LogicalChild : public QZWidget {
public:
    QZWidget* getLogicalParent() const override { return logical; }
    QZWidget* logical = nullptr;
};

// Both ancestor tests count a widget as its own ancestor. The handle's tree parent is the root, so
// child is not its tree ancestor, yet the logical walk goes from handle to child, parent and
// grand.
TEST_F(WidgetServicesTest, TreePredicates) {
    QZWidget* grand = add(mainRoot());
    QZWidget* parent = add(grand);
    QZWidget* child = add(parent);
    auto* handle = new LogicalChild();
    mainRoot()->insertChildRelative(handle, ChildRelation::Before, nullptr, 0);
    handle->logical = child;

    EXPECT_TRUE(isAncestorOf(child, child));
    EXPECT_TRUE(isAncestorOf(grand, child));
    EXPECT_FALSE(isAncestorOf(child, grand));
    EXPECT_FALSE(isAncestorOf(child, handle));
    EXPECT_TRUE(isLogicalAncestorOf(handle, handle));
    EXPECT_TRUE(isLogicalAncestorOf(grand, handle));
    EXPECT_FALSE(isLogicalAncestorOf(handle, child));

    EXPECT_TRUE(isEnabledInTree(child));
    // Only grand is disabled; the predicate has to look up the tree to see it from child.
    grand->setState(StateBits::Disabled);
    EXPECT_FALSE(isEnabledInTree(child));

    EXPECT_TRUE(hasLiveChildren(parent));
    EXPECT_FALSE(isDying(child));
    // The flag is set on grand alone, yet child counts as dying and parent has no live children.
    // The handle still counts as live although its logical chain passes through grand, so this
    // check follows tree parents.
    grand->changeFlags(WidgetFlags::Dying, 0);
    EXPECT_TRUE(isDying(child));
    EXPECT_FALSE(hasLiveChildren(parent));
    std::vector<QZWidget*> dying{child}, live{handle};
    EXPECT_FALSE(hasLiveMember(dying, {}));
    EXPECT_TRUE(hasLiveMember(dying, live));
    grand->changeFlags(0, WidgetFlags::Dying);

    WidgetSafePtrT<QZWidget> watcher(child);
    EXPECT_TRUE(hasListener(child, &watcher));
    EXPECT_FALSE(hasListener(parent, &watcher));
}

// The slot samples the flag while the insertion signal is being sent. Comparing with a one-element
// vector also checks that the signal came exactly once.
TEST_F(WidgetServicesTest, ChildInsertionAndShowFocusFlags) {
    std::vector<bool> during;
    jx::Slot<QZWidget*, QZWidget*, uint32_t> slot;
    struct Recorder {
        std::vector<bool>* during;
        void onInserted(QZWidget*, QZWidget*, uint32_t) { during->push_back(isInChildInsertion()); }
    } recorder{&during};
    slot.setCallback(&recorder, &Recorder::onInserted);
    slot.connect(&ui->signals.childInserted);
    add(mainRoot());
    EXPECT_EQ(during, std::vector<bool>{true});
    EXPECT_FALSE(isInChildInsertion());
    QZWidget::setShowFocus(true);
    EXPECT_TRUE(isShowFocus());
    QZWidget::setShowFocus(false);
    EXPECT_FALSE(isShowFocus());
}

// An id selects the mask bit given by its low six bits: 70 & 63 = 6 and 129 & 63 = 1. One hit in
// one mask is enough. The class array holds two sets: a zero ends the first, so the 9 in {5, 0, 9}
// is skipped, but the 70 in slot 4 is read even though slot 0 is zero.
TEST(WidgetSelectorFilter, TestsTheLowSixBitsOfEachId) {
    css::WidgetStyleKey key;
    key.type = 70;
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t classes[8];
        uint64_t typeMask, idMask, classMask;
        bool expected;
    };
    const Case cases[] = {
        {"type 70 tests bit 6", 0, {}, uint64_t(1) << 6, 0, 0, true},
        {"type bit missing", 0, {}, uint64_t(1) << 7, 0, 0, false},
        {"id", 129, {}, 0, uint64_t(1) << 1, 0, true},
        {"code class", 0, {5, 0, 9}, 0, 0, uint64_t(1) << 5, true},
        {"a class after the set's end is not read", 0, {5, 0, 9}, 0, 0, uint64_t(1) << 9, false},
        {"text class", 0, {0, 0, 0, 0, 70}, 0, 0, uint64_t(1) << 6, true},
        {"the id mask does not test classes", 0, {5}, 0, uint64_t(1) << 5, 0, false},
    };
    for (const Case& c : cases) {
        key.id = c.id;
        // All eight slots are copied, so no class of the preceding row survives.
        std::copy(std::begin(c.classes), std::end(c.classes), key.classes);
        EXPECT_EQ(matchesSelectorFilter(key, c.typeMask, c.idMask, c.classMask), c.expected) << c.name;
    }
    // The low bits of 0 would select bit 0, which is set in these masks, so zero has to be treated
    // as absent.
    key.type = 0; // 0 never matches, even with every bit set
    key.id = 0;
    std::fill(std::begin(key.classes), std::end(key.classes), 0u);
    EXPECT_FALSE(matchesSelectorFilter(key, ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)));
}

// Each piece of state is given a non-neutral value first, so the checks after the reset can't pass
// by default. Focusable is set before the focus call, whose success is asserted.
TEST_F(WidgetServicesTest, ResetForReuseLeavesANeutralWidget) {
    auto* row = add(mainRoot());
    row->changeFlags(WidgetFlags::Focusable, 0);
    ASSERT_TRUE(QZWidget::setFocus(row, FocusReason::Programmatic, false));
    QZWidget::setHoveredWidget(row, 1);
    row->setState(StateBits::Selected);
    row->addCssClass(jx::hashId("odd"));
    LayoutParams params;
    params.prefWidth = 10;
    ASSERT_TRUE(row->setLayoutParams(params));
    ui->animations.startAnimation(new WidgetAnimationOpacity(row, 0.0f, 1.0f, false), jx::Easing::Linear, 1.0,
                                  AnimationTiming::AtFrameTime);
    row->styleKey.appliedGeneration = 5; // as if its style had been resolved and painted
    row->paintedStateKey = StateBits::Selected;
    row->paintedKeyValid = true;

    // No frame runs between starting the fade and this call, so the opacity of 1 checked at the
    // end comes from the reset finishing the animation, not from elapsed time.
    resetForReuse(row);
    EXPECT_EQ(ui->focused, nullptr);
    EXPECT_EQ(ui->hovered, nullptr);
    EXPECT_FALSE(ui->animations.isAnimating());
    EXPECT_EQ(ui->widgetAnimations.findAnimation(row, nullptr), nullptr);
    EXPECT_EQ(row->state & StateBits::Mask, 0u);
    EXPECT_EQ(row->getLayoutParams(), nullptr);
    // A zero in the first slot means the set is empty, so the class added above is gone.
    EXPECT_EQ(row->styleKey.classes[0], 0u);
    EXPECT_EQ(row->styleKey.appliedGeneration, 0u); // its next style pass recomputes it
    EXPECT_FALSE(row->paintedKeyValid);             // and no painted state is remembered
    EXPECT_EQ(row->paintedStateKey, 0u);
    EXPECT_FLOAT_EQ(row->opacity, 1.0f); // the aborted fade ended at its target
}

} // namespace
} // namespace qz::testing
