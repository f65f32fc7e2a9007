// The log view's find bar: built from the shared find-bar resource text, it sends the query and the match
// case to the log view's search, steps through the matches and shows where it stands in the badge.
#include "qz/widgets/listviews/QZLogWidget.h"

#include "jx/Hash.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/FindBarResource.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZToggleContainer.h"

#include <algorithm>
#include <cstdio>

namespace qz {

namespace {

template <typename T>
T* childById(QZWidget* root, const char* id) {
    // The lookup goes by the hash of the id and by type. The bar tests the pointers it gets from
    // here before using them, so a part absent from the resource text only loses its own function.
    return typedCast<T>(root->findByID(jx::hashId(id), T::staticTypeID()));
}

// Enter without modifiers steps forward, Shift+Enter back; key downs carry the toolkit's key code.
enum class EnterKey { None, Forward, Back };

EnterKey enterKeyOf(const WidgetEvent& event) {
    // Modifiers are compared as a whole, so Enter with Ctrl, or with Ctrl and Shift, is None and
    // goes on to the base class.
    if (event.specialKey != KeyCode::Enter) return EnterKey::None;
    if (event.modifiers == 0) return EnterKey::Forward;
    if (event.modifiers == KeyModifier::Shift) return EnterKey::Back;
    return EnterKey::None;
}

} // namespace

QZLogWidgetSearchBox::QZLogWidgetSearchBox(QZLogWidget* view) : logView(view) {
    // The children have to be inflated before they can be looked up by id below.
    inflateResourceText(this, kFindBarResourceText);
    toggle = childById<QZToggleContainer>(this, "toggle");
    findField = childById<QZEditField>(this, "find");
    countLabel = childById<QZLabel>(this, "count");
    layout = childById<QZBoxLayout>(this, "layout");
    changeFlags(WidgetFlags::IgnoreDirectInput, 0);
}

void QZLogWidgetSearchBox::show(bool on) {
    if (!on) {
        close();
        return;
    }
    // The field keeps its text when the bar closes while close() clears the search, so opening the
    // bar again has to send the old query once more.
    search();
    if (toggle) toggle->setValue(1);
    if (findField) {
        QZWidget::setFocus(findField, FocusReason::Programmatic, false);
        // Selecting the text lets the first key typed replace the old query.
        findField->selectAll();
    }
}

void QZLogWidgetSearchBox::search() {
    if (logView && findField) {
        // The string is held in a local so that the view passed to setSearch() stays valid during
        // the call.
        const jx::ImmutableString query = findField->getText();
        logView->setSearch(query.view(), matchCase);
    }
    updateCount();
}

void QZLogWidgetSearchBox::next() {
    if (logView) logView->findNext();
    updateCount();
}

void QZLogWidgetSearchBox::previous() {
    if (logView) logView->findPrevious();
    updateCount();
}

// The badge is not rewritten here; onLayout() notices that the figures differ from those shown.
// Without a log view only the drawer closes.
void QZLogWidgetSearchBox::close() {
    if (toggle) toggle->setValue(0);
    if (!logView) return;
    logView->clearSearch();
    QZWidget::setFocus(logView, FocusReason::Programmatic, false);
}

jx::Vec2T<int32_t> QZLogWidgetSearchBox::getLayoutSize() {
    if (!layout) return {0, 0};
    // Both directions are unrestricted, so the result is the size the box would like, whatever
    // space the bar has now.
    const PreferredSize size =
        layout->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    return {size.prefWidth, size.prefHeight};
}

void QZLogWidgetSearchBox::updateCount() {
    if (!logView) return;
    // The index is held at 0 for the text only: with 5 matches and none current (-1) the badge
    // reads "1 of 5".
    const int32_t index = std::max(0, logView->getCurrentMatchIndex());
    // The raw index is stored, -1 included, because onLayout() compares it with the log view's raw
    // value; a clamped 0 would differ on each pass. Both figures are stored before the label test,
    // so a bar without a label does not repeat the update either.
    shownIndex = logView->getCurrentMatchIndex();
    shownCount = logView->getMatchCount();
    if (!countLabel) return;
    if (shownCount <= 0) {
        countLabel->setText(jx::ImmutableString::fromLiteral("None"));
        return;
    }
    // Two ten-digit numbers, " of " and the terminator take 25 bytes, so 32 are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%d of %d", index + 1, shownCount);
    countLabel->setText(jx::ImmutableString::fromView(text));
}

// Handled events return true; those that break out of the switch, such as a click on another id,
// go to the base class.
bool QZLogWidgetSearchBox::onEvent(const WidgetEvent& event) {
    const uint32_t id = event.getTargetID();
    switch (event.type) {
    case EventType::Click:
        if (id == jx::hashId("close"))
            close();
        else if (id == jx::hashId("next"))
            next();
        else if (id == jx::hashId("prev"))
            previous();
        else
            break;
        return true;
    case EventType::Changed:
        if (id == jx::hashId("match_case")) {
            const bool on = event.target && event.target->getValue() != 0;
            // The search restarts only when the toggle's state differs from the stored one. The
            // event counts as handled either way.
            if (on != matchCase) {
                matchCase = on;
                search();
            }
            return true;
        }
        if (id == jx::hashId("find")) {
            search();
            return true;
        }
        break;
    case EventType::KeyDown:
        switch (enterKeyOf(event)) {
        case EnterKey::Forward:
            next();
            return true;
        case EnterKey::Back:
            previous();
            return true;
        case EnterKey::None:
            break;
        }
        break;
    case EventType::Shortcut:
        // The shortcut is recognised by the event's own id, not by the target's id as for clicks.
        if (event.id == jx::hashId("close")) {
            close();
            return true;
        }
        break;
    default:
        break;
    }
    return QZWidget::onEvent(event);
}

void QZLogWidgetSearchBox::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    // The scan goes on during layout passes, so the match count can grow without an event reaching
    // the bar. Comparing with the figures last shown keeps the label from being set again when
    // nothing has changed.
    if (logView && (logView->getMatchCount() != shownCount || logView->getCurrentMatchIndex() != shownIndex))
        updateCount();
}

} // namespace qz
