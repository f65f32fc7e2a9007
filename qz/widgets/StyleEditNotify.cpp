// StyleEdit's side of its three interfaces: linking highlighters and gutter decorators, gutter widths,
// change, caret and style notifications, focus and the caret blink.
#include "qz/widgets/StyleEdit.h"

namespace qz {

// A null highlighter is ignored. `front` decides its place in the list, and so whether its
// onTextChanged runs before or after that of the others.
void StyleEdit::addSyntaxHighlighter(SyntaxHighlighter* highlighter, bool front) {
    if (!highlighter) return;
    if (front)
        highlighters_.addFirst(highlighter);
    else
        highlighters_.addLast(highlighter);
    relayoutAll(true);
    // Runs after linking, so the new highlighter gets its first onTextChanged here; those already
    // linked get one too, although the text is the same.
    notifyHighlighters();
}

void StyleEdit::removeSyntaxHighlighter(SyntaxHighlighter* highlighter) {
    // A highlighter that is not in this list causes neither a relayout nor a notification.
    if (!highlighters_.remove(highlighter)) return;
    relayoutAll(true);
    notifyHighlighters();
}

void StyleEdit::addGutterDecorator(GutterDecorator* decorator, bool front) {
    if (!decorator) return;
    if (front)
        decorators_.addFirst(decorator);
    else
        decorators_.addLast(decorator);
    relayoutAll(true);
    notifyHighlighters();
}

void StyleEdit::removeGutterDecorator(GutterDecorator* decorator) {
    if (!decorators_.remove(decorator)) return;
    relayoutAll(true);
    notifyHighlighters();
}

// Rebuilds the cached widths in list order, so entry i belongs to the i-th decorator. Widths of 30
// and 12 give the entries 30, 12 and a gutterWidth_ of 42.
void StyleEdit::recomputeGutterWidths() {
    gutterColumnWidths_.clear();
    int32_t sum = 0;
    jx::LinkListOf<GutterDecorator>::Iterator it(decorators_);
    while (GutterDecorator* d = it.getAndStep()) {
        const int32_t width = d->getWidth(this);
        gutterColumnWidths_.push_back(width);
        sum += width;
    }
    gutterWidth_ = sum;
}

// Only measures and compares, leaving the cached widths alone. With 42 cached, a column growing
// from 12 to 18 gives 48 and triggers a relayout.
void StyleEdit::updateGutterWidth() {
    int32_t sum = 0;
    jx::LinkListOf<GutterDecorator>::Iterator it(decorators_);
    while (GutterDecorator* d = it.getAndStep())
        sum += d->getWidth(this);
    if (sum != gutterWidth_) relayoutAll(true);
}

// The listener hears of the change before the highlighters, which are told even when no listener
// is set.
void StyleEdit::notifyChanged() {
    if (listener_) listener_->onChanged();
    notifyHighlighters();
}

void StyleEdit::notifyHighlighters() {
    jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
    while (SyntaxHighlighter* h = it.getAndStep())
        h->onTextChanged(this);
}

void StyleEdit::notifyCaretMoved() {
    jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
    while (SyntaxHighlighter* h = it.getAndStep())
        h->onCaretMoved(this);
}

void StyleEdit::notifyStyleChanged(QZEditFieldCustom* field) {
    jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
    while (SyntaxHighlighter* h = it.getAndStep())
        h->onStyleChanged(this, field);
}

void StyleEdit::setFocused(bool focused) {
    if (listener_) {
        if (focused)
            listener_->startCaretBlink();
        else
            listener_->stopCaretBlink();
    }
    // Set before the invalidation below, so that the repaint finds the new state; it also follows
    // the focus when there is no listener.
    caretVisible = focused;
    invalidateCaret();
    repaintSelectedLines();
}

// Stopping first and setting caretVisible before the new start makes each blink cycle begin with
// the caret shown.
void StyleEdit::restartCaretBlink() {
    if (listener_) listener_->stopCaretBlink();
    caretVisible = true;
    if (listener_) listener_->startCaretBlink();
}

} // namespace qz
