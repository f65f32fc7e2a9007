// The tree view's inline editor: an editor made by the item source (or its delegate) is laid over one cell,
// takes the focus and is committed when the user confirms or leaves it. Actions asked for by the editor's
// events run after the next layout, when the rows are where they belong; the editor follows its cell while
// the rows move and closes when its row goes.
#include "qz/core/FocusNavigation.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/listviews/QZTreeView.h"

namespace qz {

namespace {

const QZID kInlineEditorClass = jx::hashId("inline-editor");
const QZID kCloseShortcut = jx::hashId("close");

} // namespace

// Null if the row is null or has no widget for the column. The expander is skipped so that it is
// not taken for a cell.
QZWidget* QZTreeView::cellWidgetOf(QZVirtualTreeRow* row, int32_t column) {
    if (!row) return nullptr;
    for (QZWidget* w = row->innerRow.firstChild(); w; w = w->nextInList())
        if (w != &row->expander && row->innerRow.getChildColumn(w) == column) return w;
    return nullptr;
}

// Without a cell the whole inner row is covered. The rect is in the coordinates of the container's
// parent, because the editor is inserted there and not in the row.
jx::RectT<int32_t> QZTreeView::inlineEditorRect(QZVirtualTreeRow* row, int32_t, QZWidget* cell) {
    const QZWidget* target = cell ? cell : static_cast<const QZWidget*>(&row->innerRow);
    const QZWidget* content = container.getParent();
    const jx::Vec2T<int32_t> at = target->convertToAncestor({0, 0}, content);
    return {at.x, at.y, target->getRect().w, target->getRect().h};
}

// Refuses items of another source and negative columns, since a negative editorColumn stands for
// "no editor open". An editor already open is committed first, even if the new one then fails to
// open.
bool QZTreeView::beginInlineEdit(const ItemIndex& item, int32_t column) {
    if (!editing || !getSource() || !item.isValid() || item.source != getSource() || column < 0) return false;
    // Committing the open editor may remove or move the item (a sorted source re-sorts): it is held by
    // reference and read again.
    ItemReference held = ItemReference::fromIndex(item);
    endInlineEdit(true, true);
    if (!held.isValid() || held.index().source != getSource()) return false;
    const ItemIndex target = held.index();
    WidgetSafePtrT<QZTreeView> alive(this);
    // The rows are brought up to date and the item scrolled into view so that rowForItem can find
    // a row for it. Either call may end the view or the item, so both are checked again.
    updateRowsNow();
    scrollItemIntoView(target);
    if (!alive || !held.isValid()) return false;
    QZVirtualTreeRow* row = rowForItem(held.index());
    if (!row) return false;
    QZWidget* editor = createEditor(held.index(), column);
    if (!editor || !alive) return false;
    editorItem = held;
    editorColumn = column;
    // editorHadFocus stays 0 until editorAfterLayout has seen the focus inside the editor.
    editorHadFocus = editorClosing = 0;
    editorAction = 0;
    editorWidget.set(editor);
    editor->addCssClass(kInlineEditorClass);
    QZWidget* content = container.getParent();
    content->insertChildRelative(editor, ChildRelation::Before, nullptr, 0);
    editor->setRect(inlineEditorRect(row, column, cellWidgetOf(row, column)));
    setFocus(editor, FocusReason(2), false);
    return true;
}

// Does nothing if no editor is open or one is already closing. The editor's state is copied to
// locals and cleared before commitEditor runs, so code called from there finds no open editor and
// cannot close it a second time.
void QZTreeView::endInlineEdit(bool commit, bool refocus) {
    if (editorColumn < 0 || editorClosing) return;
    editorClosing = 1;
    WidgetSafePtrT<QZWidget> editor(editorWidget.get());
    const ItemIndex item = editorItem.index();
    const int32_t column = editorColumn;
    ItemReference itemHeld = editorItem;
    editorColumn = -1;
    editorAction = 0;
    editorItem.release();
    editorHadFocus = 0;
    editorWidget.reset();
    WidgetSafePtrT<QZTreeView> alive(this);
    // Skipped if the editor, item or source has gone; onEditEnded is still told the commit value
    // that was asked for.
    if (commit && editor && itemHeld.isValid() && getSource())
        commitEditor(itemHeld.index(), column, editor.get());
    // The commit may have destroyed the view, so no member may be touched before this check.
    if (!alive) return;
    if (QZWidget* w = editor.get()) {
        if (QZWidget* parent = w->getParent()) parent->removeChild(w, 0);
        QZWidget::die(w);
    }
    editorClosing = 0;
    if (refocus && getFocusedWidget() != this) setFocus(this, FocusReason(2), false);
    // Leftover scroll momentum would otherwise carry the view away from the item scrolled to next.
    if (UIContext* context = currentUIContext()) context->kineticScroll.removeWidget(this);
    if (itemHeld.isValid()) scrollItemIntoView(itemHeld.index());
    // The index is read again from the reference, as the commit may have moved the item; the old
    // index serves only if the item is gone.
    onEditEnded(itemHeld.isValid() ? itemHeld.index() : item, column, commit);
}

// True means the event is used up. Inside the editor an action is only noted for
// editorAfterLayout, and a later one before that layout replaces it. A mouse press elsewhere
// commits at once and is swallowed.
bool QZTreeView::editorEvent(const WidgetEvent& event) {
    if (editorColumn < 0) return false;
    QZWidget* editor = editorWidget.get();
    if (editor && isAncestorOf(editor, event.target)) {
        uint8_t action = 0;
        if (event.type == EventType::Shortcut && event.id == kCloseShortcut)
            action = 2;
        else if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter)
            action = 1;
        else if (event.type == EventType::Changed && !event.inProgress) {
            const int32_t kind = editor->getValueKind();
            // A finished change commits and keeps the editor open for kind 0 (action 3), commits
            // and closes it for kind 2 and up (action 1), and does nothing for kind 1.
            action = kind == 0 ? 3 : kind >= 2 ? 1 : 0;
        }
        if (action == 0) return false;
        editorAction = action;
        invalidate(1, true);
        return true;
    }
    if (event.type == EventType::MouseDown) {
        endInlineEdit(true, true);
        return true;
    }
    return false;
}

// A noted action is carried out first and ends the step. Without one, the editor is moved to its
// cell and then checked for lost focus.
void QZTreeView::editorAfterLayout() {
    if (editorColumn < 0) return;
    if (const uint8_t action = editorAction) {
        // Cleared first so that the action runs once, even if it causes another layout.
        editorAction = 0;
        switch (action) {
        case 3:
            if (editorWidget && editorItem.isValid() && getSource())
                commitEditor(editorItem.index(), editorColumn, editorWidget.get());
            return;
        case 1:
            endInlineEdit(true, true);
            return;
        case 2:
            endInlineEdit(false, true);
            return;
        default:
            endInlineEdit(false, false);
            return;
        }
    }
    QZWidget* editor = editorWidget.get();
    QZVirtualTreeRow* row = editor && editorItem.isValid() ? rowForItem(editorItem.index()) : nullptr;
    // The row is gone, so the edit is dropped without a commit.
    if (!row) {
        endInlineEdit(false, true);
        return;
    }
    // If the row has no widget for the column, the editor keeps its last place.
    if (QZWidget* cell = cellWidgetOf(row, editorColumn))
        editor->setRect(inlineEditorRect(row, editorColumn, cell));
    // Editors of kind 0 do not close when they lose the focus.
    if (editor->getValueKind() == 0) return;
    // Loss counts only after the focus has been inside once, or an editor still waiting for it
    // would close immediately. The focus is not pulled back to the view, because it has already
    // moved elsewhere.
    if (isAncestorOf(editor, getFocusedWidget()))
        editorHadFocus = 1;
    else if (editorHadFocus)
        endInlineEdit(true, false);
}

} // namespace qz
