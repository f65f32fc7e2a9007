// The code editor's property list (the edit field's and four rows) and its resource keys.
#include "qz/widgets/editor/QZTextEditor.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace text_editor_properties {

// The cast is unchecked, so w must really be a QZTextEditor; any other widget is undefined
// behaviour.
QZTextEditor* asEditor(QZWidget* w) {
    return static_cast<QZTextEditor*>(w);
}

// This accessor and those below are free functions taking a QZWidget* because PropertyDetailT is
// instantiated here with plain function pointers of that shape; each forwards to the editor's own
// setter or getter.
void setLineHighlightOf(QZWidget* w, bool on) {
    asEditor(w)->setLineHighlight(on);
}
bool lineHighlightOf(QZWidget* w) {
    return asEditor(w)->getLineHighlight();
}
void setIndentGuidesOf(QZWidget* w, bool on) {
    asEditor(w)->setIndentGuides(on);
}
bool indentGuidesOf(QZWidget* w) {
    return asEditor(w)->getIndentGuides();
}
void setCaretStyleOf(QZWidget* w, CaretStyle style) {
    asEditor(w)->setCaretStyle(style);
}
CaretStyle caretStyleOf(QZWidget* w) {
    return asEditor(w)->getCaretStyle();
}
void setLineNumbersOf(QZWidget* w, bool on) {
    asEditor(w)->setLineNumbers(on);
}
bool lineNumbersOf(QZWidget* w) {
    return asEditor(w)->getLineNumbers();
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using CaretStyleProperty = PropertyDetailT<void (*)(QZWidget*, CaretStyle), CaretStyle (*)(QZWidget*)>;

// The rows hold addresses of this object's own descriptor members, so it must stay in place once
// built. Members are constructed in declaration order: the list comes after the descriptors and is
// destroyed before them.
struct Descriptors {
    BoolProperty lineHighlight{"line-highlight", &setLineHighlightOf, &lineHighlightOf};
    BoolProperty indentGuides{"indent-guides", &setIndentGuidesOf, &indentGuidesOf};
    CaretStyleProperty caretStyle{"caret-style", &setCaretStyleOf, &caretStyleOf};
    BoolProperty lineNumbers{"line-numbers", &setLineNumbersOf, &lineNumbersOf};
    PropertyList list{QZEditFieldCustom::getClassProperties()};

    Descriptors() {
        addPropertyRows(list, "QZTextEditor",
                        {
                            {&lineHighlight, "Line Highlight", "Set whether the current line is highlighted"},
                            {&indentGuides, "Indent Guides", "Set whether indentation guides are shown"},
                            {&caretStyle, "Caret Style", "Set how the style of the caret"},
                            {&lineNumbers, "Line Numbers", "Set whether line numbers are shown"},
                        });
    }
};

// The style named exactly by the text; false for any other text.
bool caretStyleNamed(std::string_view text, CaretStyle& out) {
    // Names are compared over their stored length, so a prefix or a different letter case does not
    // match.
    for (const EnumEntry& e : EnumTraits<CaretStyle>::table()) {
        if (std::string_view(e.name, size_t(e.nameLength)) == text) {
            out = CaretStyle(e.value);
            return true;
        }
    }
    // On failure out is left unwritten; callers may read it only after a true result.
    return false;
}

} // namespace text_editor_properties

// The descriptors are built on the first call and live until the program exits, so the returned
// reference stays valid and every editor shares one list.
PropertyList& QZTextEditor::getClassProperties() {
    static text_editor_properties::Descriptors descriptors;
    return descriptors.list;
}

// Each boolean key is read with the current state as its default. Without a node these keys are
// skipped, but the base class still inflates.
void QZTextEditor::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        Logger* logger = context.logger;
        setLineHighlight(readBoolKey(node, "line-highlight", getLineHighlight(), logger));
        setIndentGuides(readBoolKey(node, "indent-guides", getIndentGuides(), logger));
        // Deliberately without a value: it is read only when the lookup succeeds, so an unknown or
        // absent name keeps the present caret style.
        CaretStyle style;
        if (text_editor_properties::caretStyleNamed(node->getValueStringOrEmpty("caret-style", logger).view(),
                                                    style))
            setCaretStyle(style);
        setLineNumbers(readBoolKey(node, "line-numbers", getLineNumbers(), logger));
    }
    QZEditField::onInflate(context);
}

} // namespace qz
