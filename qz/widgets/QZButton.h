// qz::QZButton: the push button and the base of every button-like widget. It holds one inner layout
// holding its label; anything added to the button lands in that layout beside the label. A button can
// fire clicks, toggle, act as one member of a radio group (through its group id) and repeat its click
// while held.
#pragma once

#include "qz/core/MessageHandler.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZLabel.h"

namespace qz {

class QZButton : public QZWidget, public MessageHandler {
    QZOBJECT(QZButton, QZWidget)

public:
    // The inner layout: a row (or, through setAxis, a column) of the label and whatever is added beside it.
    class ButtonLayout : public QZBoxLayout {
    public:
        ButtonLayout() : QZBoxLayout(0) {}
        // A child added or removed outside a destructor re-runs the label-visibility rule.
        void onChildAdded(QZWidget* child, uint32_t info) override;
        void onChildRemoved(QZWidget* child, uint32_t info) override;
    };

    // Button flag bits.
    static constexpr uint16_t kAutoRepeat = 0x01;
    static constexpr uint16_t kToggleMode = 0x02;
    static constexpr uint16_t kToggleOnDown = 0x04;
    static constexpr uint16_t kKeepLabel = 0x08;
    static constexpr uint16_t kToggleText = 0x10;
    static constexpr uint16_t kConsumeMove = 0x20;
    static constexpr uint16_t kOverflowTooltip = 0x40;
    static constexpr uint16_t kClickOnOnly = 0x80;
    static constexpr uint16_t kNoGroupSlide = 0x100;

    QZButton();
    ~QZButton() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    // Starts the auto-repeat clicks with the capture and ends them with it.
    void onCaptureChanged(bool captured) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    // The inner layout's axis: a button's content can be stacked vertically.
    void setAxis(int32_t axis) override { layout.setAxis(axis); }
    int32_t getAxis() const override { return layout.getAxis(); }
    // A toggling button's value is its active bit, a plain one's its pressed bit; a toggling button
    // reports changes and unchecks its group.
    void setValue(int64_t value) override;
    int64_t getValue() const override;
    void setText(const jx::ImmutableString& text) override;
    jx::ImmutableString getText() const override { return label.getText(); }
    int32_t getValueKind() const override { return 3; }
    void setTextAlign(int32_t align) override { label.setTextAlign(align); }
    int32_t getTextAlign() const override { return label.getTextAlign(); }
    // A custom tooltip, else (with the overflow-tooltip flag) the label's text when it does not fit.
    bool getTooltip(TooltipInfo* out) const override;
    // The inner layout's constraints for an unrestricted size, whatever the caller offers.
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onMessageReceived(Message& message) override;

    // --- Reflection (QZButtonProperties.cpp): the list every button class without its own answers; the
    // keys, then the common ones, then the "textfield" and "layout" child nodes on the inner widgets.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    // Toggling: the toggle-mode flag or a group id.
    bool isToggling() const noexcept { return (buttonFlags & kToggleMode) || groupId != 0; }
    // Switching the mode clears the state bit of the old mode when the button was on.
    void setToggleMode(bool on);
    // While on, the label shows the text after the first newline.
    void setToggleText(bool on);
    void setButtonFlag(uint16_t bit, bool on) {
        buttonFlags = on ? (buttonFlags | bit) : (buttonFlags & ~bit);
    }
    bool hasButtonFlag(uint16_t bit) const noexcept { return (buttonFlags & bit) != 0; }
    uint16_t getButtonFlags() const noexcept { return buttonFlags; }
    void setSqueezable(bool on) { label.setSqueezable(on); }
    bool getSqueezable() const noexcept { return label.getSqueezable(); }
    void setTextDirection(int32_t direction) { label.setTextDirection(direction); }
    int32_t getTextDirection() const noexcept { return label.getTextDirection(); }
    // The label is gone while its text is empty beside other content (unless kKeepLabel).
    void updateLabelVisibility();

    QZLabel& getLabel() noexcept { return label; }
    const QZLabel& getLabel() const noexcept { return label; }
    ButtonLayout& getLayout() noexcept { return layout; }

private:
    // The pointer's or keyboard's toggle request in this event.
    bool isToggleTrigger(const WidgetEvent& event) const;
    bool slideGroup(const WidgetEvent& event);
    void syncToggleText();

    ButtonLayout layout;
    QZLabel label;
    uint16_t buttonFlags = 0;
};

} // namespace qz
