// qz::QZHexColorEditField: an edit field that shows a packed colour as "#RRGGBB" or "#RRGGBBAA" text. Typed
// text becomes the colour only when committed (Enter or focus loss); typing itself reports no Changed.
#pragma once

#include "jx/Color.h"
#include "qz/widgets/QZEditField.h"

namespace qz {

class PropertyList;

// Application thread only.
class QZHexColorEditField : public QZEditFieldCustom {
    QZOBJECT(QZHexColorEditField, QZEditFieldCustom)

public:
    QZHexColorEditField();
    ~QZHexColorEditField() override;

    // Each stores and rewrites the text when the value differs; none reports Changed.
    void setColor(jx::Color value);
    void setUppercase(bool on);
    void setShowAlpha(bool on);
    jx::Color getColor() const noexcept { return color; }
    bool getUppercase() const noexcept { return uppercase; }
    bool getShowAlpha() const noexcept { return showAlpha; }

    // Parses the text: a valid one becomes the colour (opaque without show-alpha) and is rewritten in the
    // field's own form; an invalid one is rewritten from the colour when `revert`, else left for editing.
    // Reports Changed when the colour changed.
    void commit(bool revert);
    // The colour's text in the field's form, written with the caret at the end.
    void updateText();

    // Style rules see the field as an edit field.
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onChanged() override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    jx::Color color{0, 0, 0, 255};
    bool uppercase = true;
    bool showAlpha = true;
};

} // namespace qz
