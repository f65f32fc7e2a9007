// The combo box: its selected row and text, the drop-down it opens, its keys, wheel and type-to-search.
#include "qz/widgets/menus/QZComboBox.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/models/TypeAheadSearch.h"
#include "qz/widgets/menus/EventBlockScope.h"
#include "qz/widgets/menus/MenuRows.h"

#include <cmath>
#include <cstring>

namespace qz {

namespace {

// Keeps the selected row, the button's face text and the drop-down's current row in step. Key,
// wheel, mouse and drop-down events enter through onEvent, which turns them into a new row. Row
// changes then meet in onSelectedItemChanged, which writes the text, sends Changed and moves the
// drop-down's selection, in that order. With setValueFromText on, the lookup runs the other way:
// the text picks the row, and guard stops a second lookup while a source change or reset is
// handled. Dispatching or closing the drop-down may destroy the combo box, so members are touched
// afterwards only behind a WidgetSafePtrT check.
constexpr QZID kArrowClass = jx::hashId("arrow");
constexpr QZID kDropdownWindowId = jx::hashId("SelectDropdown.window");
constexpr QZID kCloseCommand = jx::hashId("close");
constexpr QZID kHoverReason = jx::hashId("SelectReasonHover");
constexpr uint32_t kGravityRight = 2;
constexpr uint32_t kUnpickable = 0x63; // not selectable, separator, disabled, hidden
constexpr uint32_t kNoTextFlags = ItemFlags::kNoValueChange | ItemFlags::kHidden | ItemFlags::kSeparator;
constexpr int32_t kComboLeftButton = 1;

} // namespace

QZComboBox::QZComboBox() {
    dropdownId = kDropdownWindowId;
    arrow.addCssClass(kArrowClass);
    arrow.setGravity(kGravityRight);
    addChildRelative(&arrow, ChildRelation::Before, nullptr, 0);
}

QZComboBox::~QZComboBox() {
    // The arrow is a member and dies before the base class destructors run, so its parent must let
    // go of the pointer here.
    if (QZWidget* parent = arrow.getParent()) parent->removeChild(&arrow, 0);
}

void QZComboBox::appendItem(QZID itemId, const jx::ImmutableString& text) {
    ownItems.appendItem(new StringItem(text, itemId));
}

// Compares exactly and stops at the first match among the root's children: with rows "A", "B",
// "B", the text "B" gives row 1. It writes selected without notifying, so the caller must run
// onSelectedItemChanged. Without a match, selected keeps its old row.
bool QZComboBox::selectByText(const jx::ImmutableString& text) {
    ItemSource* source = getSource();
    if (!source) return false;
    const ItemIndex root = source->rootIndex();
    for (ItemIndex item = source->firstChild(root); item.isValid(); item = source->nextSibling(item)) {
        const Value value = source->value(item, 0);
        if (value.type() != Value::kString) continue;
        const jx::ImmutableString itemText = value.toString();
        if (itemText.view() == text.view()) {
            selected = item.row;
            return true;
        }
    }
    return false;
}

// An empty text says nothing about the row and leaves it alone; a text that no row carries clears
// the selection to -1.
void QZComboBox::matchText() {
    const jx::ImmutableString text = getText();
    if (!text.view().empty() && !selectByText(text)) selected = -1;
}

void QZComboBox::setSetValueFromText(bool on) {
    setValueFromText = on;
    if (!on || guard) return;
    matchText();
    onSelectedItemChanged(false);
}

void QZComboBox::setValue(int64_t row) {
    ItemSource* source = getSource();
    const int32_t count = source ? source->childCount(source->rootIndex()) : 0;
    // The range is tested on the 64-bit value before narrowing; otherwise 4294967296 would turn
    // into row 0. With 3 rows, 2 is kept, while 3 and -5 become -1.
    const int32_t valid = row >= 0 && row < count ? int32_t(row) : -1;
    if (valid == selected) return;
    selected = valid;
    onSelectedItemChanged(true);
}

void QZComboBox::setText(const jx::ImmutableString& text) {
    // Must come first, because matchText reads the text back through getText(). The notification
    // below passes false, so setting a text sends no Changed event.
    QZButton::setText(text);
    if (!setValueFromText || guard) return;
    matchText();
    onSelectedItemChanged(false);
}

void QZComboBox::onSourceChanged() {
    if (!setValueFromText) return DropdownSelectItemViewer::onSourceChanged();
    // While guard is set, a setText call reached from the base handler stores its text without
    // looking up the row again. The match runs first, so the base handler starts with the row that
    // fits the text in the new source.
    guard = true;
    matchText();
    DropdownSelectItemViewer::onSourceChanged();
    guard = false;
}

void QZComboBox::onResetEnd() {
    if (!setValueFromText) return DropdownSelectItemViewer::onResetEnd();
    guard = true;
    // A reset may renumber the rows, so the row is found again from the text instead of keeping
    // its old number.
    matchText();
    onSelectedItemChanged(false);
    guard = false;
}

bool QZComboBox::isPickable(const ItemIndex& item) const {
    // The flags are read from the item's own source, so this accepts proxy items as well as source
    // items.
    if (!item.isValid()) return false;
    const uint32_t flags = item.source->itemFlags(item);
    return !(flags & kUnpickable) && !(flags & ItemFlags::kNoValueChange);
}

// --- Selection changes.

void QZComboBox::onSelectedItemChanged(bool notify) {
    const ItemIndex item = selectedItem();
    if (updateText) {
        const bool textless = !item.isValid() || (item.source->itemFlags(item) & kNoTextFlags);
        if (textless) {
            // When the text picks the row, a text that matches nothing has to stay; clearing it
            // would lose what the next lookup needs.
            if (!setValueFromText) QZButton::setText(jx::ImmutableString());
        } else {
            const Value value = item.source->value(item, 0);
            // Calls the button's setText, not the override, which would look the row up again:
            // with rows "A", "B", "B" and setValueFromText on, choosing row 2 would fall back to
            // row 1.
            QZButton::setText(value.type() == Value::kString ? value.toString() : jx::ImmutableString());
        }
    }
    WidgetSafePtrT<QZComboBox> alive(this);
    if (notify && !(getFlags() & WidgetFlags::EventsSuspended)) {
        WidgetEvent changed(EventType::Changed);
        changed.count = 1;
        changed.id = item.isValid() ? item.source->itemId(item) : 0;
        changed.item = item;
        // With sendEndChange on, a change made while the drop-down is open is marked as in
        // progress. pendingEndChange then remembers that a final Changed is still due; it is
        // written after the dispatch, once the combo box is known to be alive.
        const bool intermediate = sendEndChange && activeMenuWindow();
        changed.inProgress = intermediate ? 1 : 0;
        dispatchEvent(this, changed);
        if (!alive) return;
        pendingEndChange = intermediate;
    }
    // Asked for again here because a Changed handler may have closed the drop-down.
    QZMenuWindow* window = activeMenuWindow();
    if (window && item.isValid()) {
        ItemIndex shown = item;
        if (filterActive && filter) shown = filter->mapFromSource(item);
        // Reselecting only on a difference stops the two sides from echoing each other; the
        // Changed case in onEvent likewise ignores a row equal to selected.
        if (window->currentItem() != shown) {
            EventBlockScope block(this);
            window->selectItem(shown, SelectReasonUnknown, true);
        }
    }
}

void QZComboBox::onMenuWindowClosed(QZMenuWindow*) {
    // Sets the current value again: without force an unchanged row does nothing, with it
    // onSelectedItemChanged runs once more and can send the final Changed.
    setSelectedIndex(int32_t(getValue()), endChangeForced());
}

// --- The drop-down.

QZMenuWindow* QZComboBox::openDropdown() {
    // Returns null without a source, with nothing to show, or when the combo box or the window
    // dies while opening. A drop-down already open is returned as it is.
    if (!getSource()) return nullptr;
    if (QZMenuWindow* open = activeMenuWindow()) return open;
    WidgetSafePtrT<QZComboBox> alive(this);
    QZMenuWindow* window = nullptr;
    {
        // Preselecting the row below must not look like a choice by the user, so the combo box's
        // events stay suspended until the window is set up.
        EventBlockScope block(this);
        window = createMenuWindow(this, nullptr, false);
        if (!window || !alive) return nullptr;
        if (auto* dropDown = typedCast<QZMenuWindowDropDown>(window))
            dropDown->rowAtOpening = selectedIndex();
        window->setKeepSelection(true);
        window->setSelectOnHover(true);
        // changeFlags takes the bits to set, then the bits to clear: the window gives up focus
        // here, and its list gains it below.
        window->changeFlags(0, WidgetFlags::Focusable);
        window->setShortcutPassthrough(true);
        window->getList().changeFlags(WidgetFlags::Focusable, 0);
        WidgetSafePtrT<QZMenuWindow> windowAlive(window);
        const int32_t row = selectedIndex();
        showMenuWindow(window, nullptr, true, row);
        if (!windowAlive || !alive) return nullptr;
        if (row >= 0 && row < window->rowCount()) window->selectRow(row, true);
        if (!windowAlive) return nullptr;
    }
    return alive ? window : nullptr;
}

ItemIndex QZComboBox::takeDropdownChoice(const WidgetSafePtrT<QZComboBox>& alive) {
    QZMenuWindow* window = activeMenuWindow();
    if (!window) return ItemIndex();
    // The choice is read and mapped back to the source before the window dies, since neither can
    // be done afterwards.
    ItemIndex item = window->currentItem();
    if (filter && item.source == filter.get()) item = filter->mapToSource(item);
    {
        EventBlockScope block(this);
        QZWidget::die(window);
    }
    // Runs after the block scope has ended, so this selection can send Changed. The item is
    // returned even when it is not pickable, which leaves the caller to decide what to do then.
    if (alive && isPickable(item)) setSelectedItem(item, endChangeForced());
    return item;
}

// --- Events.

bool QZComboBox::onEvent(const WidgetEvent& event) {
    WidgetSafePtrT<QZComboBox> alive(this);
    const uint32_t type = event.type;
    if (type == EventType::Shortcut && event.id == kCloseCommand && activeMenuWindow()) {
        QZMenuWindow* window = activeMenuWindow();
        auto* dropDown = typedCast<QZMenuWindowDropDown>(window);
        // Closing by shortcut cancels: opened on row 2 and moved to row 5, the combo box goes back
        // to 2. The row is read before die() because it lives in the window.
        const int32_t row = dropDown ? dropDown->rowAtOpening : -1;
        {
            EventBlockScope block(this);
            QZWidget::die(window);
        }
        if (!alive) return true;
        setSelectedIndex(row, endChangeForced());
        if (alive) pendingEndChange = false;
        return true;
    }
    if (type >= EventType::KeyDown && type <= EventType::KeyChar) {
        if (onKey(event)) return true;
        if (!alive) return true;
        if (event.target && event.target->id == dropdownId) return true;
        QZMenuWindow* window = activeMenuWindow();
        if (event.target == this && getSource() && window) {
            // Keys that onKey leaves over go to the open drop-down's list, as a copy because the
            // incoming event is const.
            WidgetEvent copy = event;
            dispatchEvent(&window->getList(), copy);
            return true;
        }
        return QZButton::onEvent(event) || (alive && isDropdownEvent(event));
    }
    switch (type) {
    case EventType::MouseMove:
        if (QZWidget::getCapturedWidget() == this) return true;
        break;
    case EventType::Wheel:
        if (QZWidget::getFocusedWidget() == this) return onWheel(event);
        break;
    case EventType::MouseDown:
        if (event.button != kComboLeftButton || event.target != this) break;
        QZWidget::setPointerDragged(true);
        if (activeMenuWindow()) {
            // Read before takeDropdownChoice, since closing and selecting can change the
            // end-change state.
            const bool force = endChangeForced();
            const ItemIndex item = takeDropdownChoice(alive);
            if (alive && !isPickable(item)) setSelectedIndex(int32_t(getValue()), force);
            if (alive) pendingEndChange = false;
        } else if (getSource()) {
            openDropdown();
        }
        return true;
    case EventType::Click:
        if (!event.target || event.target->id != dropdownId) break;
        if (activeMenuWindow()) {
            const ItemIndex item = takeDropdownChoice(alive);
            if (!alive) return true;
            // A click in the drop-down is passed on as the combo box's own click, carrying the
            // chosen item's id, or 0 when there was no item.
            WidgetEvent click = event;
            click.id = item.isValid() ? item.source->itemId(item) : 0;
            click.item = item;
            dispatchEvent(this, click);
        }
        return true;
    case EventType::Changed: {
        QZMenuWindow* window = activeMenuWindow();
        if (!window || event.target != window) break;
        // Hovering moves the highlight in the drop-down but not the value; the event is still
        // consumed.
        if (!autosetValue || event.id == kHoverReason) return true;
        ItemIndex item = window->currentItem();
        if (!isPickable(item)) return true;
        if (filter && item.source == filter.get()) item = filter->mapToSource(item);
        const int32_t row = getSource() ? item.row : -1;
        if (row != selected) {
            selected = row;
            onSelectedItemChanged(true);
        }
        return true;
    }
    default:
        break;
    }
    const bool handled = QZButton::onEvent(event);
    // A destroyed combo box reports the event as handled, because isDropdownEvent would need its
    // members.
    if (handled || !alive) return true;
    return type >= EventType::MouseDown && type <= 8 && isDropdownEvent(event);
}

bool QZComboBox::onWheel(const WidgetEvent& event) {
    ItemSource* source = getSource();
    if (event.deltaY == 0.0f || !hasRowsToShow(source)) return false;
    // The wheel's input entry has added this event's delta already; the sum is shared by every combo box.
    float& accumulated = currentUIContext()->wheelAccumulated.y;
    // With a step of 1, deltas of 0.4 add up to 0.4 and 0.8, which are consumed without effect,
    // then to 1.2, which moves one row. The sum is then zeroed, so the extra 0.2 is dropped, and a
    // large delta still moves a single row.
    if (std::fabs(accumulated) < currentDefaults().comboWheelStep) return true;
    const int32_t row = selectedIndex() + (accumulated > 0 ? 1 : -1);
    accumulated = 0;
    const ItemIndex item = source->child(row, source->rootIndex());
    // A neighbour that cannot be picked stops the wheel; it is not skipped.
    if (isPickable(item)) setValue(row);
    return true;
}

bool QZComboBox::onKey(const WidgetEvent& event) {
    if (event.specialKey == KeyCode::Tab && event.type == EventType::KeyDown) return false;
    // Runs before the target test below, so keys aimed at the drop-down can search too.
    if (typeToSearch(event)) return true;
    if (event.type != EventType::KeyDown || event.target != this) return false;
    const uint32_t key = event.specialKey;
    const bool arrowsMoveFocus = currentDefaults().arrowKeyNavigation != 0;
    if ((key == KeyCode::Up || key == KeyCode::Down) && !arrowsMoveFocus) {
        ItemSource* source = getSource();
        if (activeMenuWindow() || !source || !autosetValue) return true;
        const int32_t row = selectedIndex() + (key == KeyCode::Up ? -1 : 1);
        // From -1, Down picks row 0; from row 0, Up gives -1 and nothing moves.
        if (row >= 0 && isPickable(source->child(row, source->rootIndex()))) setValue(row);
        return true;
    }
    if (activeMenuWindow()) return false;
    const bool repeat = event.keyFlags != 0;
    const bool opens =
        ((key == KeyCode::Enter || key == KeyCode::Space) && event.modifiers == 0 && !repeat) ||
        ((key == KeyCode::Up || key == KeyCode::Down) && event.modifiers == KeyModifier::Alt && !repeat);
    if (!opens) return false;
    openDropdown();
    return true;
}

bool QZComboBox::typeToSearch(const WidgetEvent& event) {
    ItemSource* source = getSource();
    if (!hasRowsToShow(source)) return false;
    QZMenuWindow* window = activeMenuWindow();
    if (!(searchMode == SearchMode::Always || (searchMode == SearchMode::Menu && window))) return false;
    const bool backspace = event.type == EventType::KeyDown && event.specialKey == KeyCode::Backspace;
    if (!backspace && event.type != EventType::KeyChar) return false;
    UIContext* context = currentUIContext();
    // The search state lives in the UI context, not in the combo box, so it carries over from one
    // key event to the next.
    TypeAheadSearch search(context->typeAhead);
    const uint32_t codePoint = backspace ? 0 : uint32_t(event.keyValues[0]);
    const TypeAheadResult result = search.onKey(source->rootIndex(), backspace, codePoint, context->now,
                                                currentDefaults().typeAheadReset);
    if (!result.handled) return false;
    const ItemIndex found = result.found;
    if (!found.isValid() || found == selectedItem()) return true;
    // The search ran on the unfiltered source, so its result is mapped before the drop-down
    // selects it. The value is not written here; it follows through the window's Changed event.
    if (window) {
        ItemIndex shown = found;
        if (filterActive && filter) shown = filter->mapFromSource(found);
        window->selectItem(shown, SelectReasonKey, true);
        return true;
    }
    if (!isPickable(found)) return true;
    selected = found.row;
    onSelectedItemChanged(true);
    return true;
}

} // namespace qz
