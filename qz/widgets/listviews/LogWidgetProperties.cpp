// The log view's property list and resource keys: "word-wrap", "colorize" and "wheel-zoom".
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/listviews/QZLogWidget.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace log_widget_properties {

// The setter and getter are template arguments, so each instantiation gives two plain static
// functions whose addresses fit the pointer types in BoolProperty.
template <void (QZLogWidget::*Set)(bool), bool (QZLogWidget::*Get)() const>
struct BoolAccess {
    // The cast is unchecked: `w` has to be a QZLogWidget, here and in get().
    static void set(QZWidget* w, bool v) { (static_cast<QZLogWidget*>(w)->*Set)(v); }
    static bool get(QZWidget* w) { return (static_cast<QZLogWidget*>(w)->*Get)(); }
};
using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using WordWrap = BoolAccess<&QZLogWidget::setWordWrap, &QZLogWidget::getWordWrap>;
using Colorize = BoolAccess<&QZLogWidget::setColorize, &QZLogWidget::getColorize>;
using WheelZoom = BoolAccess<&QZLogWidget::setWheelZoom, &QZLogWidget::getWheelZoom>;

// The rows are registered by the addresses of the three property members. They are declared before
// `list` so that they exist first, and the object should stay where it was built.
struct Descriptors {
    BoolProperty wordWrap{"word-wrap", &WordWrap::set, &WordWrap::get};
    BoolProperty colorize{"colorize", &Colorize::set, &Colorize::get};
    BoolProperty wheelZoom{"wheel-zoom", &WheelZoom::set, &WheelZoom::get};
    // Starts from the list view's own properties, to which the constructor adds the three rows.
    PropertyList list{QZListViewVirtual::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        addPropertyRows(list, "QZLogWidget",
                        {
                            {&wordWrap, "Word Wrap", "Wrap long lines in the log widget."},
                            {&colorize, "Colorize", "Interpret ANSI color codes in log messages."},
                            {&wheelZoom, "Mouse Wheel Zoom", "Zoom font size with the mouse wheel."},
                        });
    }
};

} // namespace log_widget_properties

PropertyList& QZLogWidget::getClassProperties() {
    // Built on the first call and shared by later ones; static storage keeps the registered
    // addresses valid after the function returns.
    static log_widget_properties::Descriptors descriptors;
    return descriptors.list;
}

// Each key is read with the present value passed in, and the result goes through the setter, not
// straight into the member. The base class reads its keys last, when these three are already set.
void QZLogWidget::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    setWordWrap(readBoolKey(node, "word-wrap", wordWrap, logger));
    setColorize(readBoolKey(node, "colorize", colorize, logger));
    setWheelZoom(readBoolKey(node, "wheel-zoom", wheelZoom, logger));
    QZListViewVirtual::onInflate(context);
}

} // namespace qz
