// qz::QZBaseActivatingWidget: the widget class that takes part in window activation. Windows derive from
// it; the focus and press code looks for the nearest one that accepts activation and activates it.
#pragma once

#include "qz/core/QZResourceWidget.h"
#include "qz/core/base/ThreadState.h"
#include "qz/core/UIContext.h"

namespace qz {

// Application thread only.
class QZBaseActivatingWidget : public QZResourceWidget {
    QZOBJECT(QZBaseActivatingWidget, QZResourceWidget)

public:
    // Whether the widget accepts activation; windows answer a window flag.
    virtual bool acceptsActivation() const { return false; }
    // Whether keyboard navigation stays inside the widget.
    bool isFocusBoundary() const override { return false; }
    // Records the widget that has the keyboard focus inside this one.
    virtual void setFocusWidget(QZWidget* widget) { focusWidget_.set(widget); }
    QZWidget* getFocusWidget() const noexcept { return focusWidget_.get(); }

    // The UI context's active activating widget, or null.
    static QZBaseActivatingWidget* getActive() {
        UIContext* context = currentUIContext();
        return context ? static_cast<QZBaseActivatingWidget*>(context->activeActivating.get()) : nullptr;
    }
    // Makes this widget the active one and gives the focus to `widget` (its recorded focus widget when
    // null). Windows also raise their native window.
    virtual void activate(QZWidget* widget, uint32_t flags, FocusReason reason) {
        UIContext* context = currentUIContext();
        if (!context) return;
        QZBaseActivatingWidget* old = getActive();
        if (old != this) {
            if (old) updateActivationChain(old, 0);
            context->activeActivating.set(this);
            updateActivationChain(this, flags | 1);
        }
        QZWidget* target = widget ? widget : getFocusWidget();
        if (target && !(flags & 4)) QZWidget::setFocus(target, reason, false);
    }
    // Sets (flag bit 0x1) or clears the active state along the widget's activating ancestors.
    static void updateActivationChain(QZWidget* widget, uint32_t flags) {
        for (QZWidget* w = widget; w; w = w->getParent()) {
            if (!typedCast<QZBaseActivatingWidget>(w)) continue;
            w->setState((flags & 1) ? (w->state | StateBits::Active) : (w->state & ~StateBits::Active));
        }
    }

private:
    WidgetSafePtrT<QZWidget> focusWidget_;
};

} // namespace qz
