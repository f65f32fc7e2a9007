/*
 * Maps a single easing number onto two combo boxes and back. setEasing is the central step: it
 * splits the number into a family row and a form row, sets both boxes and reports one Changed
 * event. In the other direction, onEvent catches the boxes' Changed events, joins their rows into
 * a number and passes it to setEasing. The selecting flag keeps the first direction from
 * triggering the second. The order of the name tables is part of the arithmetic, so a reordered or
 * inserted name changes which easing a row stands for.
 */
#include "qz/widgets/menus/QZEasingSelect.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace qz {

namespace {

constexpr std::string_view kFamilies[] = {"Step",    "Linear", "SmoothStep", "Quad", "Cubic",
                                          "Quart",   "Quint",  "Sine",       "Expo", "Circ",
                                          "Elastic", "Back",   "Bounce"};
constexpr std::string_view kForms[] = {"Ease In", "Ease Out", "Ease In-Out", "Ease Out-In"};
// Step, Linear and SmoothStep have no form; every later family has four easings in form order.
constexpr int32_t kFormlessFamilies = 3;
constexpr int32_t kFirstFormedEasing = 4;
constexpr int32_t kLastEasing = 43;
constexpr uint32_t kGravityLeftRight = GravityBits::Left | GravityBits::Right;
constexpr int32_t kAlignLeft = 1;

void fill(QZComboBox& box, std::span<const std::string_view> texts) {
    for (std::string_view text : texts)
        box.appendItem(jx::hashId(text), jx::ImmutableString(text.data(), text.size()));
}

} // namespace

QZEasingSelect::QZEasingSelect() : QZBoxLayout(0) {
    setGravity(kGravityLeftRight);
    flags &= ~WidgetFlags::IgnoreInput;
    for (QZComboBox* box : {&family, &form}) {
        box->setGravity(kGravityLeftRight);
        box->setTextAlign(kAlignLeft);
    }
    fill(family, kFamilies);
    fill(form, kForms);
    // Needs the filled boxes, since it selects rows in them. The easing still differs from Linear
    // here, so the call is not ignored as unchanged.
    setEasing(jx::Easing::Linear);
    insertChildRelative(&family, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&form, ChildRelation::Before, nullptr, 0);
}

// The boxes are members and are destroyed before the base layout, so they are detached first;
// otherwise the layout would be left with pointers to dead children.
QZEasingSelect::~QZEasingSelect() {
    for (QZWidget* box : {static_cast<QZWidget*>(&family), static_cast<QZWidget*>(&form)})
        if (box->getParent() == this) removeChild(box, 0);
}

int32_t QZEasingSelect::setEasing(jx::Easing value) {
    const int32_t e = int32_t(uint32_t(value));
    if (e < 1 || e > kLastEasing || value == easing) return e - 1;
    easing = value;
    {
        // The boxes report their own Changed events; the select does not take them for the user's picks.
        selecting = true;
        if (e < kFirstFormedEasing) {
            family.setSelectedIndex(e - 1, false);
            form.setSelectedIndex(-1, false);
            form.changeState(StateBits::Disabled, true);
        } else {
            // Easing 10 gives (10 - 4) / 4 + 3 = 4, Cubic, and 6 % 4 = 2, Ease In-Out. onEvent
            // reverses it: 2 + 4 * 4 - 8 = 10.
            family.setSelectedIndex((e - kFirstFormedEasing) / 4 + kFormlessFamilies, false);
            form.setSelectedIndex((e - kFirstFormedEasing) % 4, false);
            form.changeState(StateBits::Disabled, false);
        }
        selecting = false;
    }
    return sendChanged(this, false) ? 1 : 0;
}

void QZEasingSelect::setValue(int64_t value) {
    setEasing(jx::Easing(uint32_t(std::clamp<int64_t>(value, 0, kLastEasing))));
}

void QZEasingSelect::setTextAlign(int32_t align) {
    family.setTextAlign(align);
    form.setTextAlign(align);
}

bool QZEasingSelect::onEvent(const WidgetEvent& event) {
    const bool fromBox = event.target == &family || event.target == &form;
    if (event.type != EventType::Changed || !fromBox) return QZBoxLayout::onEvent(event);
    if (selecting) return true;
    if (event.target == &form) {
        const int32_t selected = form.selectedIndex();
        // The form picked last is kept while a formless family is shown, so a later family with
        // forms starts from it; an empty form box counts as Ease Out.
        rememberedForm = selected >= 0 ? selected : 1;
    }
    const int32_t f = family.selectedIndex();
    // Formless families map to row + 1. Without a family row the sum is negative and clamps to 0,
    // which setEasing ignores.
    const int32_t e =
        f >= 0 && f < kFormlessFamilies ? f + 1 : std::clamp(rememberedForm + 4 * f - 8, 0, kLastEasing);
    setEasing(jx::Easing(uint32_t(e)));
    return true;
}

} // namespace qz
