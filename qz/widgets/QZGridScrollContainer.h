// qz::QZGridScrollContainer: a zoomable canvas, a scroll container whose content (normally a
// qz::QZRenderScaleContainer) is drawn over a grid of lines that follows scrolling and zoom; control +
// wheel changes the content's render scale. qz::QZRenderScaleContainer draws its subtree at a uniform
// scale while its children keep their design-size layout.
#pragma once

#include "jx/Hash.h"
#include "qz/widgets/GridLineStyle.h"
#include "qz/widgets/QZScrollContainer.h"

#include <cstdint>

namespace qz {

class QZRenderScaleContainer : public QZWidget {
    QZOBJECT(QZRenderScaleContainer, QZWidget)

public:
    // Styled as a plain widget: no sheet selects it by its own type.
    QZID getClassID() const override { return jx::hashId("QZWidget"); }
    jx::ImmutableString getClassNameString() const override {
        return jx::ImmutableString::fromLiteral("QZWidget");
    }

    // At least 0.000001; the render transform becomes that uniform scale, without rotation or offset.
    void setScale(double value);
    double getScale() const noexcept { return scale; }
    // Every child is painted whatever its unscaled rectangle (no clip culling below).
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    double scale = 1.0;
};

class QZGridScrollContainer : public QZScrollContainer {
    QZOBJECT(QZGridScrollContainer, QZScrollContainer)

public:
    QZGridScrollContainer();

    // The content when it is a render-scale container, else null.
    QZRenderScaleContainer* getScaledContent() const;
    ZoomInfo getZoom() const override;
    void applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool flag, bool& changed) override;
    bool onEvent(const WidgetEvent& event) override;
    void paintContentBackground(DrawList* list, const PaintProps& props,
                                const jx::RectT<int32_t>& r) override;

    GridLineStyle grid;
    uint32_t background = 0; // filled under the grid when not transparent
};

} // namespace qz
