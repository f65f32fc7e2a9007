// qz::QZSelectorBox: a compact chooser. A text area shows the current option's label (or its icon); a press
// opens a popup holding a QZSelector grid of all options as a live preview: the box's value follows the
// grid with pending changes, a release over the grid (or enter with a choice) keeps it, and any other close
// returns to the value the popup opened with. Up and down step through the options while it is closed.
#pragma once

#include "jx/ImmutableString.h"
#include "jx/Signal.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZTextArea.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZPopupWindow;
class QZSelector;

// Application thread only.
class QZSelectorBox : public QZTextArea {
    QZOBJECT(QZSelectorBox, QZTextArea)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    QZSelectorBox();
    ~QZSelectorBox() override;

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    // Selects option v.
    void setValue(int64_t v) override;
    int64_t getValue() const override { return selected; }
    // Selects the option nearest to x − rangeMin (halves away from zero), clamped to the options; a NaN
    // changes nothing. Sends no event.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return double(selected) + rangeMin; }
    int32_t getValueKind() const override { return 2; }
    // The smallest font size the popup's grid uses; subclasses raise it.
    virtual float minimumPopupFontSize() const { return 0.0f; }

    // Copies the labels and icon names (either may be null entries; the icons may be fewer), then shows the
    // selected option.
    void setOptions(const char* const* labels, int32_t count, const char* const* iconNames = nullptr,
                    int32_t iconCount = 0);
    void setColumns(int32_t n) { columns = n < 1 ? 1 : n; }
    void setHorizontalFirst(bool on) { horizontalFirst = on; }
    void setChangeOnHover(bool on) { changeOnHover = on; }
    void setShrinkToFit(bool on);
    void setRange(double min, double max);

    // Closes the open popup or opens one.
    void togglePopup();
    // Shows the selected option's label, or nothing when it has an icon, and fits the label again.
    void updateLabel();
    // After a close: the final Changed, restoring the opening value unless the choice was kept.
    void finishPopup();
    // The label's font size in pixels; stored divided by the UI scale factor.
    void setLabelFontSize(float px);
    float labelFontSize() const;

    int32_t getOptionCount() const { return int32_t(labels.size()); }
    int32_t getColumns() const { return columns; }
    bool getHorizontalFirst() const { return horizontalFirst; }
    bool getChangeOnHover() const { return changeOnHover; }
    bool getShrinkToFit() const { return shrinkToFit; }
    double getRangeMin() const { return rangeMin; }
    double getRangeMax() const { return rangeMax; }
    QZPopupWindow* getPopup() const;
    QZSelector* getPopupSelector() const { return getPopup() ? popupSelector : nullptr; }

private:
    void openPopup();
    void selectIndex(int32_t index);
    bool onPopupEvent(const WidgetEvent& event);
    void onWidgetDying(QZWidget* widget, bool& handled);
    const jx::ImmutableString* iconOf(int32_t index) const;

    std::vector<jx::ImmutableString> labels;
    std::vector<jx::ImmutableString> icons;
    int32_t selected = 0;
    int32_t savedSelected = 0;
    double rangeMin = 0.0;
    double rangeMax = 1.0;
    int32_t columns = 1;
    bool horizontalFirst = false;
    bool changeOnHover = true;
    bool shrinkToFit = false;
    bool labelFitPending = true;
    bool firstFitPending = true;
    bool pointerEntered = false;
    bool changedWhileOpen = false;
    bool commit = false;
    bool forwarding = false;
    WidgetSafePtrT<QZPopupWindow> popup;
    QZSelector* popupSelector = nullptr;
    // The popup may close any way (an outside click, focus loss); its death asks for the layout pass that
    // finishes the opening.
    jx::Slot<QZWidget*, bool&> popupDying;
};

} // namespace qz
