// The editable combo box: the text and the selected row, the filtered drop-down it opens while typing, its
// commit and close rules and the Changed events "list", "text" and "unknown".
#include "qz/widgets/menus/QZEditableComboBox.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/menus/EventBlockScope.h"

#include <algorithm>

namespace qz {

namespace {

constexpr QZID kEditArrowClass = jx::hashId("arrow");
constexpr QZID kEditDropdownWindowId = jx::hashId("SelectEditDropDown.window");
constexpr QZID kEditCloseCommand = jx::hashId("close");
constexpr uint32_t kEditGravityRight = 2;

// Tells whether events of the widget are being held back, which the methods below take as a sign
// that their caller will report the change itself.
bool blocksEvents(const QZWidget* widget) {
    return (widget->getFlags() & WidgetFlags::EventsSuspended) != 0;
}

// An invalid item or a value that is not a string gives empty text, so clearing the selection also
// clears the field.
jx::ImmutableString itemText(const ItemIndex& item) {
    if (!item.isValid()) return {};
    const Value value = item.source->value(item, 0);
    return value.type() == Value::kString ? value.toString() : jx::ImmutableString();
}

} // namespace

// --- The arrow button.

int32_t QZEditableComboBoxButton::hitTest(jx::Vec2T<int32_t> point, bool) {
    if ((getFlags() & WidgetFlags::IgnoreInput) || (state & StateBits::Disabled) || isDyingInTree())
        return HitCode::Miss;
    if (getVisibility() != 0 || !(opacity > 0.0f)) return HitCode::Miss;
    // The combo box is the nearest ancestor that is one; the square is measured in its coordinates.
    jx::Vec2T<int32_t> offset{0, 0};
    // Sums the offsets from the button up to, but not including, the combo box. Adding them to the
    // point turns button coordinates into combo box coordinates, whatever layouts lie between.
    const QZWidget* box = this;
    for (; box && !typedCast<QZEditableComboBox>(box); box = box->getParent()) {
        offset.x += box->getRect().x;
        offset.y += box->getRect().y;
    }
    if (!box) return HitCode::Miss;
    const jx::RectT<int32_t> area = box->getRect();
    // The side is the box's height, or the button's width if that is larger. In a box 200 wide and
    // 24 high with a button 16 wide it is 24, so x from 176 to 199 hits and 175 misses.
    const int32_t side = std::max(area.h, getRect().w);
    const int32_t x = point.x + offset.x;
    const int32_t y = point.y + offset.y;
    if (x < area.w - side || x >= area.w || y < 0 || y >= area.h) return HitCode::Miss;
    return (getFlags() & WidgetFlags::NoChildInput) ? HitCode::WidgetOnly : HitCode::WidgetAndChildren;
}

// --- The combo box.

QZEditableComboBox::QZEditableComboBox() {
    dropdownId = kEditDropdownWindowId;
    // The filter sits between the source and the drop-down: the window shows the filter's rows,
    // while the selected row counts in the source. Rows crossing between the two have to be
    // mapped.
    filter = std::make_unique<ProxySourceFilterSort>();
    filterActive = true;
    // The viewer took its own items before the proxy existed; the shown rows count from the start.
    filter->setInput(getSource());
    arrow.addCssClass(kEditArrowClass);
    button.setGravity(kEditGravityRight);
    // The button does not take the focus, so the edit field can keep it while the arrow is used.
    button.changeFlags(0, WidgetFlags::Focusable);
    button.addChildRelative(&arrow, ChildRelation::Before, nullptr, 0);
    getInnerLayout().insertChildRelative(&button, ChildRelation::Before, nullptr, 0);
}

QZEditableComboBox::~QZEditableComboBox() {
    // Both widgets are members and die before the base class, so they leave their parents first.
    // The parent is looked up because either may have been detached already.
    if (QZWidget* parent = arrow.getParent()) parent->removeChild(&arrow, 0);
    if (QZWidget* parent = button.getParent()) parent->removeChild(&button, 0);
}

void QZEditableComboBox::appendItem(QZID itemId, const jx::ImmutableString& text) {
    ownItems.appendItem(new StringItem(text, itemId));
}

// Accepts items of the filter as well as of the source, since commitDropdown passes either kind.
// If the filter shows source rows 2 and 5, its row 1 answers 5.
int32_t QZEditableComboBox::sourceRowOf(const ItemIndex& shown) const {
    ItemIndex item = shown;
    if (filter && item.source == filter.get()) item = filter->mapToSource(item);
    return item.isValid() && getSource() ? item.row : -1;
}

void QZEditableComboBox::setValue(int64_t row) {
    ItemSource* source = getSource();
    const int32_t count = source ? source->childCount(source->rootIndex()) : 0;
    // A row outside the top-level items means no selection: with three items, 3 and -5 both become
    // -1. If that equals the present selection, neither the text nor the listeners are touched.
    const int32_t valid = row >= 0 && row < count ? int32_t(row) : -1;
    if (valid == selected) return;
    selected = valid;
    onSelectedItemChanged(true);
}

// The event comes back to this widget's own onEvent; the sending flag makes
// onTextOrHighlightChanged pass it by instead of treating it as a text edit and reporting again. A
// handler may destroy the box, so after a false answer the caller must not touch any member.
bool QZEditableComboBox::sendChanged(QZID changedId, bool intermediate) {
    WidgetSafePtrT<QZEditableComboBox> alive(this);
    WidgetEvent changed(EventType::Changed);
    changed.id = changedId;
    changed.inProgress = intermediate ? 1 : 0;
    sending = true;
    dispatchEvent(this, changed);
    if (!alive) return false;
    sending = false;
    return true;
}

void QZEditableComboBox::onSelectedItemChanged(bool notify) {
    // Read before the scope below opens, so it reflects a block set by the caller and not this
    // method's own.
    const bool wasBlocked = blocksEvents(this);
    {
        // Replacing the text would otherwise report a text change of its own besides the selection
        // change sent below.
        EventBlockScope block(this);
        setTextWithCaret(itemText(selectedItem()), true);
    }
    if (!notify || wasBlocked) return;
    const bool intermediate = sendEndChange && activeMenuWindow();
    // Remembers whether a final event is owed: an intermediate event sets the flag, a plain one
    // clears it.
    if (sendChanged(0, intermediate)) pendingEndChange = intermediate;
}

// --- The drop-down.

QZMenuWindow* QZEditableComboBox::openDropdown() {
    if (!getSource()) return nullptr;
    if (QZMenuWindow* open = activeMenuWindow()) return open;
    // Creating, showing and selecting in the window can run handlers that destroy the box or the
    // window, so both are watched and checked again after such steps.
    WidgetSafePtrT<QZEditableComboBox> alive(this);
    FocusLock lock;
    EventBlockScope block(this);
    // Without filterOnOpen the filter starts empty, so a field that already reads "Apple" still
    // offers the whole list; typing narrows it later.
    filter->setFilterText(filterOnOpen ? getText() : jx::ImmutableString());
    QZMenuWindow* window = createMenuWindow(this, nullptr, false);
    if (!window || !alive) return nullptr;
    // The row and text at opening are the baseline for closing: commitDropdown and
    // onMenuWindowClosed compare against them, and closeRestoring puts them back.
    if (auto* dropDown = typedCast<QZMenuWindowDropDown>(window)) {
        dropDown->rowAtOpening = selectedIndex();
        dropDown->textAtOpening = getText();
    }
    window->setSelectOnHover(false);
    window->setKeepSelection(limitToList);
    // The window and its list give up the focus so that typing stays with the field; onKeyDownRule
    // forwards the movement keys to the list instead.
    window->changeFlags(0, WidgetFlags::Focusable);
    window->getList().changeFlags(0, WidgetFlags::Focusable);
    window->setShortcutPassthrough(true);
    WidgetSafePtrT<QZMenuWindow> windowAlive(window);
    showMenuWindow(window, nullptr, false, limitToList ? selectedIndex() : -1);
    if (!windowAlive || !alive) return nullptr;
    if (limitToList) {
        const ItemIndex shown = filter->mapFromSource(selectedItem());
        // With a limit to the list some row should be highlighted: the selected one in an
        // unfiltered list, otherwise the first. The row count check covers a filter that matches
        // nothing.
        const int32_t row = shown.isValid() && !filterOnOpen ? shown.row : 0;
        if (row < window->rowCount()) window->selectRow(row, true);
        if (!windowAlive) return nullptr;
    }
    return window;
}

// Works in three steps: copy what is needed from the window, destroy it, then settle the text and
// row and send one final event. Nothing may be read from the window after die, which is why the
// baseline and current item are fetched first.
void QZEditableComboBox::commitDropdown(bool keepText) {
    QZMenuWindow* window = activeMenuWindow();
    if (!window) return;
    auto* dropDown = typedCast<QZMenuWindowDropDown>(window);
    const int32_t recordedRow = dropDown ? dropDown->rowAtOpening : -1;
    const jx::ImmutableString recordedText = dropDown ? dropDown->textAtOpening : jx::ImmutableString();
    ItemIndex item = window->currentItem();
    WidgetSafePtrT<QZEditableComboBox> alive(this);
    {
        // Under the block a close notification returns early from onMenuWindowClosed, leaving the
        // final event to this method.
        EventBlockScope block(this);
        QZWidget::die(window);
    }
    if (!alive) return;
    if (!item.isValid()) item = selectedItem();
    // May already be set by an earlier highlight change; in that case the list item is taken even
    // when keepText is true.
    listCommit |= !keepText;
    // Typed text cannot stand by itself when limited to the list: an emptied field clears the
    // selection, and other text gives way to the item.
    if (!listCommit && limitToList) {
        if (getText().view().empty())
            selected = -1;
        else
            listCommit = true;
    }
    if (listCommit) {
        // Because of the block, onSelectedItemChanged updates the text and sends nothing; the
        // event below carries the "list" id.
        EventBlockScope block(this);
        selected = sourceRowOf(item);
        onSelectedItemChanged(true);
    }
    const bool unchanged = selectedIndex() == recordedRow && getText().view() == recordedText.view();
    // An unchanged result is kept quiet unless intermediate events went out. Their receivers still
    // wait for a final one, even if the value is back where it began.
    if (!(sendEndChange && pendingEndChange) && unchanged) {
        pendingEndChange = false;
        listCommit = false;
        return;
    }
    if (!sendChanged(listCommit ? kChangedFromList : kChangedFromText, false)) return;
    pendingEndChange = false;
    listCommit = false;
}

bool QZEditableComboBox::closeRestoring() {
    QZMenuWindow* window = activeMenuWindow();
    auto* dropDown = typedCast<QZMenuWindowDropDown>(window);
    const int32_t recordedRow = dropDown ? dropDown->rowAtOpening : -1;
    const jx::ImmutableString recordedText = dropDown ? dropDown->textAtOpening : jx::ImmutableString();
    // Compared before the text is restored, since afterwards the difference would be gone and the
    // receivers would not hear of the return to the old value.
    const bool textDiffered = getText().view() != recordedText.view();
    WidgetSafePtrT<QZEditableComboBox> alive(this);
    // Without either setting the typed text stays in the field, and the event below reports it as
    // final.
    if (limitToList || autosetText) {
        EventBlockScope block(this);
        selected = recordedRow;
        setTextWithCaret(recordedText, true);
    }
    if ((pendingEndChange || textDiffered) && !sendChanged(kChangedFromText, false)) return true;
    pendingEndChange = false;
    listCommit = false;
    // Asked for again because a Changed handler may have closed the window in the meantime.
    if (QZMenuWindow* still = activeMenuWindow()) {
        EventBlockScope block(this);
        QZBaseWindow::close(still);
    }
    return true;
}

void QZEditableComboBox::onMenuWindowClosed(QZMenuWindow* window) {
    // Closings made under a block by this class end here; the rest of the method serves those that
    // come from elsewhere.
    if (blocksEvents(this)) return;
    // With end changes on, a final event is sent only if an intermediate one preceded it.
    if (sendEndChange && !pendingEndChange) return;
    if (!sendEndChange && !autosetText) {
        auto* dropDown = typedCast<QZMenuWindowDropDown>(window);
        const int32_t recordedRow = dropDown ? dropDown->rowAtOpening : -1;
        if (limitToList && selectedIndex() == recordedRow) return;
        if (dropDown && getText().view() == dropDown->textAtOpening.view()) return;
    }
    if (sendChanged(0, false)) pendingEndChange = false;
}

// --- Events.

bool QZEditableComboBox::onTextOrHighlightChanged(const WidgetEvent& event) {
    // Handles two kinds of Changed event: a new highlight in the drop-down and a change of the
    // field's own text. True means consumed; false lets onEvent pass the event on to the edit
    // field.
    QZMenuWindow* window = activeMenuWindow();
    if (window && event.target == window) {
        // The highlight leaves the field alone here and just marks that a later commit takes the
        // list item.
        if (!autosetText) {
            listCommit = true;
            return true;
        }
        {
            // The block holds back the event of the selection itself, so that the change is
            // reported once, below, with the "list" id.
            EventBlockScope block(this);
            setSelectedItem(window->currentItem(), true);
            // A field that selects its whole text on focus keeps offering the taken text for replacement.
            if (getEngine().getFlags() & StyleEdit::Flags::FocusSelectAll) getEngine().selectAll();
        }
        const bool intermediate = sendEndChange;
        if (!sendChanged(kChangedFromList, intermediate)) return true;
        listCommit = true;
        pendingEndChange = intermediate;
        return true;
    }
    if (event.target != this || sending) return false;
    WidgetSafePtrT<QZEditableComboBox> alive(this);
    if (QZWidget::getFocusedWidget() == this) {
        // Text that changes while closed (a paste, a cut) opens the list and is filtered and reported
        // like typed text, so that the final event of the closing compares against the text before it.
        if (!activeMenuWindow()) {
            openDropdown();
            if (!alive) return true;
        }
        {
            EventBlockScope block(this);
            filter->setFilterText(getText());
            QZMenuWindow* open = activeMenuWindow();
            if (limitToList && open && open->rowCount() > 0) {
                // The new filter may have left changes waiting in the list; they are applied first
                // so that row 0 is the first match.
                open->getList().getContainer().applyPendingChanges();
                open->selectRow(0, true);
                // Selecting a row can run handlers that close the window, so it is fetched again
                // before use.
                if (QZMenuWindow* still = activeMenuWindow()) still->updatePlacement(true);
            }
        }
        // When limited to the list, typed text merely filters and highlights; the value is
        // reported on commit.
        if (!alive || limitToList) return true;
        const bool intermediate = sendEndChange && activeMenuWindow();
        if (!sendChanged(kChangedFromText, intermediate)) return true;
        pendingEndChange = intermediate;
        // Moves the baseline along with the typing. After typing "ap" and highlighting "apple",
        // closeRestoring brings back "ap" and not the text from before the typing.
        if (autosetText) {
            if (auto* dropDown = typedCast<QZMenuWindowDropDown>(activeMenuWindow())) {
                dropDown->textAtOpening = getText();
                dropDown->rowAtOpening = selectedIndex();
            }
        }
        return true;
    }
    // With limit to list only typed or picked text is reported.
    if (limitToList) return true;
    if (sendChanged(kChangedUnknown, false)) pendingEndChange = false;
    return true;
}

bool QZEditableComboBox::onKeyDownRule(const WidgetEvent& event) {
    if (event.target != this) return false;
    const uint32_t key = event.specialKey;
    QZMenuWindow* window = activeMenuWindow();
    // Plain Enter opens a closed list and commits an open one; with a modifier it is left to the
    // edit field.
    if (key == KeyCode::Enter && event.modifiers == 0) {
        if (window)
            commitDropdown(true);
        else
            openDropdown();
        return true;
    }
    // Opens the list before the field deletes anything, so textAtOpening holds the text from
    // before the deletion. Answering false lets the field still carry out the key.
    if (key == KeyCode::Backspace || key == KeyCode::Delete) {
        if (!window) openDropdown();
        return false;
    }
    const bool moves =
        key == KeyCode::Up || key == KeyCode::Down || key == KeyCode::PageUp || key == KeyCode::PageDown;
    if (!moves || !window) return false;
    // The list does not have the focus, so the movement keys are dispatched to it by hand, on a
    // copy because the received event is const.
    WidgetEvent copy = event;
    return dispatchEvent(&window->getList(), copy);
}

bool QZEditableComboBox::onEvent(const WidgetEvent& event) {
    WidgetSafePtrT<QZEditableComboBox> alive(this);
    const uint32_t type = event.type;
    switch (type) {
    case EventType::Click:
        // A click reported by the drop-down window is a pick: it commits with keepText false, so
        // the highlighted item replaces the typed text.
        if (event.target && event.target->id == dropdownId) {
            if (activeMenuWindow()) commitDropdown(false);
            return true;
        }
        if (event.target == &button) {
            EventBlockScope block(this);
            if (QZMenuWindow* open = activeMenuWindow())
                QZBaseWindow::close(open);
            else
                openDropdown();
            return true;
        }
        break;
    case EventType::Changed:
        if (onTextOrHighlightChanged(event)) return true;
        break;
    case EventType::KeyDown:
        if (onKeyDownRule(event)) return true;
        // The rule can answer false after opening the list has destroyed the box, so the edit
        // field must not be called before this check.
        if (!alive) return true;
        break;
    case EventType::Shortcut:
        // The close command is consumed only while the list is open; otherwise it goes on to the
        // edit field.
        if (event.id == kEditCloseCommand && activeMenuWindow()) return closeRestoring();
        break;
    case EventType::KeyChar:
        // The first typed character opens the list before it is inserted, so the recorded text is
        // the one from before the typing.
        if (event.target == this && !activeMenuWindow()) {
            openDropdown();
            if (!alive) return true;
            AnimationSuspendScope still(true);
            return QZEditField::onEvent(event);
        }
        break;
    default:
        break;
    }
    if (!alive) return true;
    const bool handled = QZEditField::onEvent(event);
    if (handled || !alive) return true;
    // The range tests rely on the numeric order of the event types. They apply to events that the
    // edit field left unhandled, for which isDropdownEvent decides.
    const bool keys = type >= EventType::KeyDown && type <= EventType::KeyChar;
    const bool pointer = type >= EventType::MouseDown && type <= 8;
    return (keys || pointer) && isDropdownEvent(event);
}

void QZEditableComboBox::onFocusChanged(bool focused, int32_t reason) {
    QZEditField::onFocusChanged(focused, reason);
    // Only focus gained by pointer opens the list; moving in by keyboard leaves it closed.
    if (!focused || reason != int32_t(FocusReason::Pointer) || !autoDropdown || !getSource()) return;
    // The press that brought the focus may be on the arrow. A click from the same press would
    // reach the toggle in onEvent and close the list just opened, so the press is marked as a
    // drag.
    if (QZWidget::getCapturedWidget() == &button) QZWidget::setPointerDragged(true);
    openDropdown();
}

} // namespace qz
