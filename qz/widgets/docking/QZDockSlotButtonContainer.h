// What a docking drag shows over its target: qz::QZDockSlotButtonContainer, the cross of five target
// buttons centred on the window or empty layout under the pointer, and qz::QZDockRegionIndicator, the
// translucent preview of the region a hovered button would give the window.
#pragma once

#include "qz/core/MessageHandler.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/listviews/QZListBox.h"

#include <cstdint>

namespace qz {

// Application thread only.
class QZDockSlotButtonContainer : public QZListBox, public MessageHandler {
    QZOBJECT(QZDockSlotButtonContainer, QZListBox)

public:
    QZDockSlotButtonContainer(QZWidget* window, QZWidget* target);
    // The buttons leave their rows before the rows go.
    ~QZDockSlotButtonContainer() override;

    // Styled as a list box.
    QZID getClassID() const override;
    void onDie() override;
    void onScaleFactorChanged(float oldScale) override;
    // Any message repaints the cross, which keeps frames coming while the pointer rests on it.
    void onMessageReceived(Message& message) override;

    // The buttons in the order left, top, right, bottom, middle.
    QZDockContainer::QZDockSlotButton& getButton(int32_t index) noexcept { return buttons[index]; }

    WidgetSafePtrT<QZWidget> window;
    WidgetSafePtrT<QZWidget> target;

private:
    void applySpacing();

    QZDockContainer::QZDockSlotButton buttons[5];
};

// Application thread only.
class QZDockRegionIndicator : public QZWidget {
    QZOBJECT(QZDockRegionIndicator, QZWidget)

public:
    // Inserted into `parent` right after the dragged window when that is its child, else first.
    QZDockRegionIndicator(QZWidget* parent, int32_t side, QZWidget* target, bool edge, QZWidget* window);

    // Painted by the slot buttons' preview rule.
    QZID getClassID() const override;
    bool animateShow() override;
    bool animateHide() override;
    // The part of the target's root rect the side stands for.
    void updateRect();
    // The previewed region of r for the side; empty for an unknown side.
    static jx::RectT<int32_t> regionOf(const jx::RectT<int32_t>& r, int32_t side, bool edge);

    bool edge = false;
    WidgetSafePtrT<QZWidget> target;
    int32_t side = 0;
};

} // namespace qz
