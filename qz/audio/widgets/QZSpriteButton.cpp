// The sprite button: press and release handling, the two-frame strip and the one-frame layout size.
#include "qz/audio/widgets/QZSpriteButton.h"

#include "qz/audio/widgets/StripFrameSize.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/render/DrawList.h"

namespace qz {

// Keeps one boolean that presses, releases and setValue all change, and paints the matching half
// of the state image. onEvent turns mouse and touch presses into state changes, and a release over
// the widget into a Click that the button sends itself. Changed is dispatched only from setValue,
// so a momentary press repaints without reporting a change. Padding and scale changes both
// recompute the size from the image.
QZSpriteButton::QZSpriteButton() {
    flags |= WidgetFlags::Focusable;
}

void QZSpriteButton::setValue(int64_t v) {
    const bool next = v != 0;
    // Any non-zero value counts as on, so setting 5 while already on returns here without a
    // repaint or a Changed event.
    if (next == on) return;
    on = next;
    invalidatePaint();
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(this, changed);
}

bool QZSpriteButton::onEvent(const WidgetEvent& event) {
    if (event.target != this) return false;
    // The pointer's own Click after a release is replaced by the one sent below.
    if (event.type == EventType::Click) return !sendingClick;
    const bool press = (event.type == EventType::MouseDown && (event.button == 1 || event.ctrlShift)) ||
                       event.type == EventType::TouchDown;
    if (press) {
        if (toggle) {
            setValue(on ? 0 : 1);
        } else if (!on) {
            on = true;
            invalidatePaint();
        }
        return true;
    }
    const bool release =
        (event.type == EventType::MouseUp && event.button == 1) || event.type == EventType::TouchUp;
    if (!release) return false;
    const bool over = hitTest({event.x, event.y}, false) != HitCode::Miss;
    if (!toggle && on) {
        on = false;
        invalidatePaint();
    }
    if (over) {
        WidgetEvent click(EventType::Click);
        click.count = 1;
        // While this flag is set, onEvent answers false to a Click, so the button does not swallow
        // its own. A listener may destroy the button during the dispatch, so the flag is cleared
        // only if the guard still holds.
        sendingClick = true;
        WidgetSafePtrT<QZWidget> guard(this);
        dispatchEvent(this, click);
        if (guard) sendingClick = false;
    }
    return true;
}

void QZSpriteButton::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const BitmapFragment* image = getStateImage();
    if (!image || image->width <= 0 || image->height <= 0) return;
    const jx::RectT<int32_t> r = getPaddingRect();
    const float half = float(image->height) / 2.0f;
    // An image 40 high gives a half of 20, so off samples from 0 and on samples from 20.
    list->drawImageRegion(image->imageHandle(), float(r.x), float(r.y), float(r.w), float(r.h), 0.0f,
                          on ? half : 0.0f, float(image->width), half, 0xffffffffu, 0);
}

void QZSpriteButton::updateSizeFromImage() {
    sizeToStripFrame(*this, 2);
}

void QZSpriteButton::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    updateSizeFromImage();
}

void QZSpriteButton::onScaleFactorChanged(float oldScale) {
    QZWidget::onScaleFactorChanged(oldScale);
    updateSizeFromImage();
}

} // namespace qz
