// qz::QZEditFieldCustom and qz::QZEditField: a text field. This holds the text, its alignment, the kind of
// text it edits, whether focusing it selects everything and its field options; an edit of the text reports
// Changed. A multiline, wrapping field measures and paints its rows (tooltips show one). Caret, selection,
// typing and markup arrive with the text-editing widgets.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qz {

class Font;

// Options of a text field.
namespace EditFieldOptions {
inline constexpr uint32_t ReadOnly = 0x1;
inline constexpr uint32_t Multiline = 0x2;
inline constexpr uint32_t Wrap = 0x4;
inline constexpr uint32_t TightWrap = 0x8;       // as wide as its widest row, not as the width it wraps at
inline constexpr uint32_t AdaptToContent = 0x10; // its preferred size follows its text
} // namespace EditFieldOptions

class QZEditFieldCustom : public QZWidget {
    QZOBJECT(QZEditFieldCustom, QZWidget)

public:
    // Edit types the field understands; other values are kept as given.
    static constexpr int32_t kEditNumber = 6;

    QZEditFieldCustom() = default;
    ~QZEditFieldCustom() override;

    // Replaces the text without a Changed event (as code does).
    void setText(const jx::ImmutableString& value) override;
    jx::ImmutableString getText() const override { return text; }
    void setTextAlign(int32_t align) override { textAlign = align; }
    int32_t getTextAlign() const override { return textAlign; }
    void setEditType(int32_t type) { editType = type; }
    int32_t getEditType() const noexcept { return editType; }
    void setFocusSelectAll(bool on) { focusSelectAll = on; }
    bool getFocusSelectAll() const noexcept { return focusSelectAll; }
    // Replaces the text as the user's typing does and reports Changed.
    void edit(const jx::ImmutableString& value);
    void setOptions(uint32_t value);
    uint32_t getOptions() const noexcept { return options; }
    // Inline markup in the text (kept; the text-editing widgets parse it).
    void setStyling(bool on) { styling = on; }
    bool getStyling() const noexcept { return styling; }
    // The line height of the field's font in pixels; 0 before a font is known.
    int32_t getLineHeight();

    // A wrapping field breaks its rows at the available width.
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onFontChanged() override;

private:
    Font* ensureFont();

    jx::ImmutableString text;
    int32_t textAlign = 0;
    int32_t editType = 0;
    bool focusSelectAll = false;
    bool styling = false;
    uint32_t options = 0;
    Font* font = nullptr; // a use of the resolved font, taken when first measured
};

class QZEditField : public QZEditFieldCustom {
    QZOBJECT(QZEditField, QZEditFieldCustom)
};

} // namespace qz
