// qz::QZExpander: a collapsible section. A header button opens and closes a qz::QZToggleContainer that holds
// the section's content; both stack in an inner box layout. The expander's value is the open state, and
// children given to the expander become the section's content.
#pragma once

#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZToggleContainer.h"

namespace qz {

// The section's header: a toggling button that never stretches or shrinks across the expander's axis.
class QZExpanderHeader : public QZButton {
    QZOBJECT(QZExpanderHeader, QZButton)

public:
    PreferredSize getPreferredContentSize(uint32_t available) override;
};

class QZExpander : public QZWidget {
    QZOBJECT(QZExpander, QZWidget)

public:
    QZExpander();
    ~QZExpander() override;

    bool onEvent(const WidgetEvent& event) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // The container: children added to the expander become the section's content.
    QZWidget* getContentRoot(QZWidget* child) override { return container.getContentRoot(child); }
    // The inner layout's axis; the header takes the other one.
    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return layout.getAxis(); }
    // The header's checked state, then the container's value (which animates and reports Changed).
    void setValue(int64_t value) override;
    int64_t getValue() const override { return container.getValue(); }
    int32_t getValueKind() const override { return 3; }
    void setText(const jx::ImmutableString& text) override { header.setText(text); }
    jx::ImmutableString getText() const override { return header.getText(); }

    // With reverse order the header follows the content; the drawer turns so the content still slides
    // towards the header.
    void setReverseOrder(bool on);
    bool getReverseOrder() const noexcept { return layout.getReverseOrder(); }
    // Whether the content slides with the closing edge (else it stays in place and is cut off).
    void setMoveContent(bool on);
    bool getMoveContent() const noexcept { return moveContent; }
    void setAnimationEasing(jx::Easing easing) { container.setAnimationEasing(easing); }
    jx::Easing getAnimationEasing() const noexcept { return container.getAnimationEasing(); }
    void setAnimationDuration(float seconds) { container.setAnimationDuration(seconds); }
    float getAnimationDuration() const noexcept { return container.getAnimationDuration(); }

    QZBoxLayout& getLayout() noexcept { return layout; }
    QZExpanderHeader& getHeader() noexcept { return header; }
    QZToggleContainer& getContainer() noexcept { return container; }

    // --- Reflection (QZExpanderProperties.cpp): the list and its "header", "container" and "layout"
    // targets; the keys are read with animations suspended and the node's value survives the entries.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    void updateToggleEffect();

    QZBoxLayout layout{1};
    QZExpanderHeader header;
    QZToggleContainer container;
    bool moveContent = true;
};

} // namespace qz
