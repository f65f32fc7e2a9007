// qz::WidgetSafePtrT<T>: a weak widget reference that clears itself when the widget is deleted.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetListener.h"

#include <utility>

namespace qz {

// Invariant: a non-null pointer is linked into exactly the listener list of the widget it points to, and
// that widget is not dead. Application thread only.
template <typename T>
class WidgetSafePtrT : public WidgetListener {
public:
    WidgetSafePtrT() = default;
    explicit WidgetSafePtrT(T* widget) { set(widget); }
    WidgetSafePtrT(WidgetSafePtrT&& other) noexcept {
        T* widget = other.widget_;
        other.reset();
        set(widget);
    }
    WidgetSafePtrT& operator=(WidgetSafePtrT&& other) noexcept {
        if (this != &other) {
            T* widget = other.widget_;
            other.reset();
            set(widget);
        }
        return *this;
    }
    WidgetSafePtrT(const WidgetSafePtrT&) = delete;
    WidgetSafePtrT& operator=(const WidgetSafePtrT&) = delete;
    ~WidgetSafePtrT() override { reset(); }

    // Points at `widget` (null clears); stays null when the widget refuses listeners (it is dead).
    void set(T* widget) {
        if (widget == widget_) return;
        reset();
        if (!widget) return;
        if (static_cast<QZWidget*>(widget)->addListener(this)) widget_ = widget;
    }
    // Unlinks and clears.
    void reset() {
        if (!widget_) return;
        static_cast<QZWidget*>(widget_)->removeListener(this);
        widget_ = nullptr;
    }

    T* get() const noexcept { return widget_; }
    T* operator->() const noexcept { return widget_; }
    explicit operator bool() const noexcept { return widget_ != nullptr; }

    void onWidgetDelete(QZWidget*) override { reset(); }

private:
    T* widget_ = nullptr;
};

} // namespace qz
