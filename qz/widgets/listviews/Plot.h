// qz::Plot: a line through a ring of float samples, oldest first, scaled into a value range across the
// padding rectangle. The samples belong to whoever set them (the render statistics window's ring).
#pragma once

#include "qz/core/QZWidget.h"

#include "jx/Color.h"

#include <cstdint>

namespace qz {

// Application thread only.
class Plot : public QZWidget {
    QZOBJECT(Plot, QZWidget)

public:
    Plot() = default;

    // `count` samples from `samples` (kept, not copied); `oldest` is the ring position of the first point.
    void setData(const float* samples, int32_t count, int32_t oldest) {
        data = samples;
        sampleCount = count;
        setOldest(oldest);
    }
    void setOldest(int32_t oldest) { oldestIndex = oldest; }
    void setRange(float min, float max) {
        rangeMin = min;
        rangeMax = max;
    }
    void setColor(jx::Color color) { lineColor = color; }

    jx::Color getColor() const noexcept { return lineColor; }
    const float* getData() const noexcept { return data; }
    int32_t getSampleCount() const noexcept { return sampleCount; }
    int32_t getOldest() const noexcept { return oldestIndex; }
    float getRangeMin() const noexcept { return rangeMin; }
    float getRangeMax() const noexcept { return rangeMax; }

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

private:
    jx::Color lineColor = jx::Color::fromWord(0xff0000ffu); // opaque red
    const float* data = nullptr;
    int32_t sampleCount = 0;
    float rangeMin = -1.0f;
    float rangeMax = 1.0f;
    int32_t oldestIndex = 0;
};

} // namespace qz
