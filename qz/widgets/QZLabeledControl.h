// qz::QZLabeledControl: a clickable row made of an inner layout holding a control and a label; pointer
// input anywhere on the row is forwarded to the control.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZLabel.h"

namespace qz {

class QZLabeledControl : public QZWidget {
    QZOBJECT(QZLabeledControl, QZWidget)

public:
    // The inner layout: the control and the label side by side (or, through setAxis, one above the other).
    class RowLayout : public QZBoxLayout {
    public:
        RowLayout() : QZBoxLayout(0) {}
    };

    QZLabeledControl();
    ~QZLabeledControl() override;

    bool onEvent(const WidgetEvent& event) override;
    void onHoverChanged(bool hovered, int32_t reason) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    void setAxis(int32_t axis) override { layout.setAxis(axis); }
    int32_t getAxis() const override { return layout.getAxis(); }
    void setValue(int64_t value) override;
    int64_t getValue() const override;
    void setText(const jx::ImmutableString& text) override { label.setText(text); }
    jx::ImmutableString getText() const override { return label.getText(); }
    void setTextAlign(int32_t align) override { label.setTextAlign(align); }
    int32_t getTextAlign() const override { return label.getTextAlign(); }
    int32_t getValueKind() const override { return 1; }
    bool getTooltip(TooltipInfo* out) const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;

    // The layout's first child, or its last when the first is the label; none with fewer than two
    // children or when that child is itself a labelled control.
    QZWidget* getControl() const;
    void setSqueezable(bool on) { label.setSqueezable(on); }
    bool getSqueezable() const noexcept { return label.getSqueezable(); }

    QZLabel& getLabel() noexcept { return label; }
    RowLayout& getLayout() noexcept { return layout; }

    // --- Reflection (QZLabeledControlProperties.cpp): also the list of check boxes and radio buttons. A
    // "layout" child node's widgets go into the inner layout before its keys apply.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    RowLayout layout;
    QZLabel label;
};

} // namespace qz
