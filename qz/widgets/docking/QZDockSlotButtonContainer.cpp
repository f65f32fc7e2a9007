// The docking drag's cross of target buttons and its region preview.
#include "qz/widgets/docking/QZDockSlotButtonContainer.h"

#include "jx/Hash.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/widgets/listviews/QZListRow.h"

namespace qz {

namespace {

// Arranges five member buttons as a plus sign inside a three by three grid of list rows, and
// computes the rectangle a preview covers for a chosen side. Buttons and preview share the
// DockSide codes: a button carries a side, a target and an edge flag, and regionOf turns a side
// and an edge flag into a part of the target's root rect. Targets are held through safe pointers
// and are checked before the preview reads them. The preview fades by opacity animations, which
// need an animation manager.
constexpr int32_t kCrossSpacing = 5;
constexpr float kIndicatorHidden = 0.001f;

struct SlotKind {
    int32_t side;
    const char* id;
};
// Left, top, right, bottom, middle.
constexpr SlotKind kSlots[5] = {{DockSide::Left, "dock_button_left"},
                                {DockSide::Top, "dock_button_top"},
                                {DockSide::Right, "dock_button_right"},
                                {DockSide::Bottom, "dock_button_bottom"},
                                {DockSide::Centre, "dock_button_middle"}};

// Used for both axes, so the grid is centred and shows no scroll bars in either direction.
ScrollAxisOptions crossAxis() {
    ScrollAxisOptions options;
    options.scrollbar = ScrollbarMode::Off;
    options.align = AlignContent::Center;
    options.adaptContent = AdaptContent::None;
    options.adaptToContent = AdaptToContent::All;
    return options;
}

} // namespace

QZDockSlotButtonContainer::QZDockSlotButtonContainer(QZWidget* draggedWindow, QZWidget* crossTarget) {
    setColumnDistribution(LayoutDistribution::Preferred);
    window.set(draggedWindow);
    target.set(crossTarget);
    for (int i = 0; i < 5; ++i) {
        buttons[i].side = kSlots[i].side;
        buttons[i].target.set(crossTarget);
        buttons[i].edge = false;
        buttons[i].setId(jx::hashId(kSlots[i].id));
    }
    addCssClass(jx::hashId("dock-slot-buttons"));
    applySpacing();
    // The indices follow the order of kSlots: 1 is top, 0 left, 4 middle, 2 right and 3 bottom.
    // Plain widgets fill the corners so that top and bottom stay in the middle column. Reordering
    // kSlots means changing this table too.
    QZWidget* cells[3][3] = {{new QZWidget, &buttons[1], new QZWidget},
                             {&buttons[0], &buttons[4], &buttons[2]},
                             {new QZWidget, &buttons[3], new QZWidget}};
    for (auto& line : cells) {
        auto* row = new QZListRow;
        // Before with a null reference appends, so rows and cells end up in the order of the
        // table.
        addChildRelative(row, ChildRelation::Before, nullptr, 0);
        for (QZWidget* cell : line)
            row->insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
    }
    setScrollAxisX(crossAxis());
    setScrollAxisY(crossAxis());
}

QZDockSlotButtonContainer::~QZDockSlotButtonContainer() {
    deleteAllMessages();
    // The buttons are members and are destroyed right after this body, before the list box base.
    // Taking them out of their rows here keeps the rows from holding pointers to destroyed
    // buttons.
    for (auto& button : buttons)
        if (QZWidget* parent = button.getParent()) parent->removeChild(&button, kInvokeFromDestructor);
}

QZID QZDockSlotButtonContainer::getClassID() const {
    return jx::hashId("QZListBox");
}

void QZDockSlotButtonContainer::applySpacing() {
    // The stored spacing is in scaled pixels, 10 at a ratio of 2, so it has to be set again
    // whenever the scale factor changes.
    const int32_t spacing = getDpiRatio().scale(kCrossSpacing);
    setRowSpacing(spacing);
    setColumnSpacing(spacing);
}

void QZDockSlotButtonContainer::onDie() {
    window.reset();
    target.reset();
    deleteAllMessages();
    QZListBox::onDie();
}

void QZDockSlotButtonContainer::onScaleFactorChanged(float oldScale) {
    QZListBox::onScaleFactorChanged(oldScale);
    applySpacing();
}

void QZDockSlotButtonContainer::onMessageReceived(Message&) {
    invalidatePaint();
}

// --- Region preview.

QZDockRegionIndicator::QZDockRegionIndicator(QZWidget* parent, int32_t previewSide, QZWidget* previewTarget,
                                             bool edgeButton, QZWidget* window)
    : edge(edgeButton), side(previewSide) {
    target.set(previewTarget);
    // The preview lies over the target, so it must not take pointer input meant for what is below
    // it.
    changeFlags(WidgetFlags::IgnoreInput, 0);
    updateRect();
    addCssClass(jx::hashId("preview"));
    if (parent) {
        // A window that sits under another parent cannot serve as the reference here; null then
        // puts the preview first.
        QZWidget* after = window && window->getParent() == parent ? window : nullptr;
        parent->insertChildRelative(this, ChildRelation::After, after, 0);
    }
}

QZID QZDockRegionIndicator::getClassID() const {
    return jx::hashId("QZDockSlotButton");
}

// A plain target is halved, and the right and bottom halves take the odd pixel: a width of 101
// gives 50 on the left and 51 starting at x + 50. An edge target gives quarters: a width of 100
// gives 25 on the left, or 25 starting at x + 75.
jx::RectT<int32_t> QZDockRegionIndicator::regionOf(const jx::RectT<int32_t>& r, int32_t side, bool edge) {
    switch (side) {
    case DockSide::Left:
        return {r.x, r.y, edge ? r.w / 4 : r.w / 2, r.h};
    case DockSide::Right:
        return edge ? jx::RectT<int32_t>{r.x + (r.w * 3) / 4, r.y, r.w / 4, r.h}
                    : jx::RectT<int32_t>{r.x + r.w / 2, r.y, r.w - r.w / 2, r.h};
    case DockSide::Top:
        return {r.x, r.y, r.w, edge ? r.h / 4 : r.h / 2};
    case DockSide::Bottom:
        return edge ? jx::RectT<int32_t>{r.x, r.y + (r.h * 3) / 4, r.w, r.h / 4}
                    : jx::RectT<int32_t>{r.x, r.y + r.h / 2, r.w, r.h - r.h / 2};
    case DockSide::Centre:
        return r;
    default:
        return {0, 0, 0, 0};
    }
}

void QZDockRegionIndicator::updateRect() {
    QZWidget* t = target.get();
    // With the target gone or out of the tree, the last rect stays as it is.
    if (!t || !t->getParent()) return;
    setRect(regionOf(t->getRootRect(), side, edge));
}

bool QZDockRegionIndicator::animateShow() {
    AnimationManager* animations = currentAnimationManagerOrNull();
    // False means that no fade was started.
    if (!animations || animations->isSuspended()) return false;
    animations->startAnimation(new WidgetAnimationOpacity(this, kIndicatorHidden, 1.0f, false),
                               jx::Easing::SmoothStep, currentDefaults().dockIndicatorDurations[0],
                               AnimationTiming::AtFrameTime);
    return true;
}

bool QZDockRegionIndicator::animateHide() {
    AnimationManager* animations = currentAnimationManagerOrNull();
    if (!animations || !getParent()) return false;
    // Runs before the opacity is read, so that a fade in still under way cannot work against the
    // fade out, which starts from the opacity reached so far instead of jumping to 1.
    currentWidgetAnimationManager().abortWidgetAnimations(this);
    animations->startAnimation(new WidgetAnimationOpacity(this, opacity, kIndicatorHidden, true),
                               jx::Easing::SmoothStep, currentDefaults().dockIndicatorDurations[1],
                               AnimationTiming::AtFrameTime);
    return true;
}

} // namespace qz
