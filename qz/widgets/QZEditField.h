// qz::QZEditFieldCustom and qz::QZEditField: a one-line text field. This holds the text, its
// alignment, the kind of text it edits and whether focusing it selects everything; an edit of the
// text reports Changed. Caret, selection and typing arrive with the text-editing widgets.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"

namespace qz {

class QZEditFieldCustom : public QZWidget {
    QZOBJECT(QZEditFieldCustom, QZWidget)

public:
    // Edit types the field understands; other values are kept as given.
    static constexpr int32_t kEditNumber = 6;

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

private:
    jx::ImmutableString text;
    int32_t textAlign = 0;
    int32_t editType = 0;
    bool focusSelectAll = false;
};

class QZEditField : public QZEditFieldCustom {
    QZOBJECT(QZEditField, QZEditFieldCustom)
};

} // namespace qz
