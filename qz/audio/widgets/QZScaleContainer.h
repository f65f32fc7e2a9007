// qz::QZScaleContainer: shows a fixed design at any size by one uniform scale. Children are placed by
// rectangles in design units; the container turns them into pixel rectangles and hands the scale to its
// subtree as the UI scale factor. With a design size it fits the scale to its own size.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZScaleContainer : public QZWidget {
    QZOBJECT(QZScaleContainer, QZWidget)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    static constexpr double kMinScale = 1e-6;

    // The scale, converted to float: the UI scale factor of every child.
    float getScaleFactor() const override { return float(uniformScale); }
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;

    // At least 1e-6 (a non-finite scale changes nothing); a change re-scales and re-places every child.
    void setScale(double s);
    double getScale() const noexcept { return uniformScale; }
    // A component at or below zero turns fitting off; a non-finite one changes nothing.
    void setDesignSize(double width, double height);
    double getDesignWidth() const noexcept { return designWidth; }
    double getDesignHeight() const noexcept { return designHeight; }
    // Records the child's design rectangle {x, y, width, height} and places it; the child must already be
    // a child of this container. Null is ignored.
    void placeChild(QZWidget* child, const jx::RectT<double>& r);
    // The design rectangle recorded for a child; false when it has none.
    static bool getDesignRect(const QZWidget* child, jx::RectT<double>& out);

private:
    void fit();

    double uniformScale = 1.0;
    double designWidth = 0.0;
    double designHeight = 0.0;
};

} // namespace qz
