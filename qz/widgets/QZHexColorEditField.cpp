// The hex colour field: formatting the colour, committing typed text, and the keys and focus changes that
// commit or drop it.
#include "qz/widgets/QZHexColorEditField.h"

#include "jx/Hash.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/ChangedEvent.h"

#include <cstdio>

namespace qz {

namespace hex_color_field {

constexpr uint32_t kCloseCommand = jx::hashId("close");
constexpr int32_t kCaretToEnd = 1;

} // namespace hex_color_field

QZHexColorEditField::QZHexColorEditField() {
    setEditType(EditType::Text);
    setFocusSelectAll(true);
    updateText();
}

QZHexColorEditField::~QZHexColorEditField() = default;

QZID QZHexColorEditField::getClassID() const {
    return jx::hashId(QZEditFieldCustom::staticClassName());
}
jx::ImmutableString QZHexColorEditField::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(QZEditFieldCustom::staticClassName());
}

void QZHexColorEditField::setColor(jx::Color value) {
    if (value == color) return;
    color = value;
    updateText();
}

void QZHexColorEditField::setUppercase(bool on) {
    if (on == uppercase) return;
    uppercase = on;
    updateText();
}

void QZHexColorEditField::setShowAlpha(bool on) {
    if (on == showAlpha) return;
    showAlpha = on;
    updateText();
}

void QZHexColorEditField::updateText() {
    // The text change reports events of its own; they stop here.
    InflatingFlagScope quiet(this);
    char text[16];
    int length;
    if (showAlpha)
        length = std::snprintf(text, sizeof text, uppercase ? "#%02X%02X%02X%02X" : "#%02x%02x%02x%02x",
                               color.r, color.g, color.b, color.a);
    else
        length = std::snprintf(text, sizeof text, uppercase ? "#%02X%02X%02X" : "#%02x%02x%02x", color.r,
                               color.g, color.b);
    setText(jx::ImmutableString(text, size_t(length)));
    getEngine().moveCaretToBoundary(hex_color_field::kCaretToEnd);
}

void QZHexColorEditField::commit(bool revert) {
    const jx::Color old = color;
    jx::Color parsed;
    if (jx::tryParseHexColor(getText().view(), parsed)) {
        if (!showAlpha) parsed.a = 255;
        color = parsed;
        updateText();
    } else if (revert) {
        updateText();
    }
    if (color != old) sendChanged(this, false);
}

bool QZHexColorEditField::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
        commit(false);
        return true;
    }
    if (event.type == EventType::Shortcut && event.id == hex_color_field::kCloseCommand) {
        updateText();
        return true;
    }
    return QZEditFieldCustom::onEvent(event);
}

void QZHexColorEditField::onFocusChanged(bool focused, int32_t reason) {
    if (focused) {
        QZEditFieldCustom::onFocusChanged(focused, reason);
        return;
    }
    // A listener of the commit's Changed event may delete the field.
    WidgetSafePtrT<QZWidget> alive(this);
    commit(true);
    if (alive.get()) QZEditFieldCustom::onFocusChanged(focused, reason);
}

// Unlike the plain field, typing reports no Changed: only a commit does.
void QZHexColorEditField::onChanged() {
    if (isAdaptToContent()) getScrollRoot().invalidate(3, true);
    emitCaretEvents(false);
}

} // namespace qz
