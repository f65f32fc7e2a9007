// Widgets the touch-pad gesture tests put under the fingers: content of a fixed size (taller than its
// scroll container) and a widget that zooms between 0.25 and 8 without scrolling.
#pragma once

#include "qz/core/QZWidget.h"

#include <vector>

namespace qz::testing {

class GestureTallContent : public QZWidget {
public:
    explicit GestureTallContent(jx::Vec2T<int32_t> size) : size(size) {}
    PreferredSize getPreferredSize(uint32_t) override {
        PreferredSize s;
        s.minWidth = s.prefWidth = s.maxWidth = size.x;
        s.minHeight = s.prefHeight = s.maxHeight = size.y;
        return s;
    }
    jx::Vec2T<int32_t> size;
};

// Application thread only: records the anchors it is zoomed about.
class GestureZoomable : public QZWidget {
public:
    ZoomInfo getZoom() const override { return {{0.25, 8.0, zoom.x, 0.25, 8.0, zoom.y}, true}; }
    void setZoom(jx::Vec2T<double> z, jx::Vec2T<int32_t> anchor, bool) override {
        zoom = z;
        anchors.push_back(anchor);
    }
    jx::Vec2T<double> zoom{1.0, 1.0};
    std::vector<jx::Vec2T<int32_t>> anchors;
};

} // namespace qz::testing
