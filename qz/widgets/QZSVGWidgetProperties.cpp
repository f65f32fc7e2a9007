// QZSVGWidget's property list (file, scale and the composite "params") and resource keys.
#include "qz/widgets/QZSVGWidget.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

#include <initializer_list>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace svg_widget_properties {

using Params = QZSVGWidget::Params;

// An unchecked cast: the accessors below may be called only with a QZSVGWidget, which holds
// because they are registered in that class's own property list.
QZSVGWidget* asSvg(QZWidget* widget) {
    return static_cast<QZSVGWidget*>(widget);
}
// Goes through setFilePath, so setting the property loads the file at once, on the calling thread.
void setSvgFilePathOf(QZWidget* w, const jx::ImmutableString& path) {
    asSvg(w)->setFilePath(path.view());
}
jx::ImmutableString svgFilePathOf(QZWidget* w) {
    return asSvg(w)->getFilePath();
}
void setSvgScaleOf(QZWidget* w, double scale) {
    asSvg(w)->setScale(scale);
}
double svgScaleOf(QZWidget* w) {
    return asSvg(w)->getScale();
}
// Passing the whole struct lets setParams take its own copy of the hiddenClass string and mark the
// recording stale, which a direct write to one field would miss.
void setParamsOf(QZWidget* w, const Params& params) {
    asSvg(w)->setParams(params);
}
// Returns the widget's live struct, not a copy, so the reference is good only as long as the
// widget and shows later changes.
const Params& paramsOf(QZWidget* w) {
    return asSvg(w)->getParams();
}

// A field of the parameters: a change is written into a copy that goes back through setParams.
template <typename V>
using ParamField = PropertyDetailT<V Params::*, V Params::*, const Params&>;

// Holds the property objects and the list that refers to them by address. The object must
// therefore stay where it was built and outlive its users, which the static in getClassProperties
// provides.
struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)>
        filePath{"filepath", &setSvgFilePathOf, &svgFilePathOf};
    PropertyDetailT<void (*)(QZWidget*, double), double (*)(QZWidget*)> scale{"scale", &setSvgScaleOf,
                                                                              &svgScaleOf};
    PropertyDetailT<void (*)(QZWidget*, const Params&), const Params& (*)(QZWidget*)> params{
        "params", &setParamsOf, &paramsOf};
    // The member pointer is given twice, once for writing and once for reading. The name is the
    // same as the resource key that onInflate reads, so a rename has to be made in both places.
    ParamField<bool> replaceFillWithStroke{"replace-fill-with-stroke", &Params::replaceFillWithStroke,
                                           &Params::replaceFillWithStroke};
    ParamField<bool> noFill{"no-fill", &Params::noFill, &Params::noFill};
    ParamField<bool> noFillAntialias{"no-fill-antialias", &Params::noFillAntialias, &Params::noFillAntialias};
    ParamField<bool> noStroke{"no-stroke", &Params::noStroke, &Params::noStroke};
    ParamField<bool> noStrokeAntialias{"no-stroke-antialias", &Params::noStrokeAntialias,
                                       &Params::noStrokeAntialias};
    ParamField<bool> overrideStrokeJoin{"override-stroke-join", &Params::overrideStrokeJoin,
                                        &Params::overrideStrokeJoin};
    ParamField<int32_t> strokeJoin{"stroke-join", &Params::strokeJoin, &Params::strokeJoin};
    ParamField<float> widthMultiply{"width-multiply", &Params::widthMultiply, &Params::widthMultiply};

    // Starts from the base widget's properties; the constructor adds the three rows of this class
    // to them.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        filePath.setHintBits(0x4, true);
        // A hint for editors: nothing limits the scale.
        scale.limits.softRange = Optional<PropertySoftRange<double>>::of({0.1, 10.0});
        // The fields become children of params rather than rows of the list. hiddenClass and
        // useOffscreen have no entry here, so they are set from code through setParams.
        for (PropertyBase* field : std::initializer_list<PropertyBase*>{
                 &replaceFillWithStroke, &noFill, &noFillAntialias, &noStroke, &noStrokeAntialias,
                 &overrideStrokeJoin, &strokeJoin, &widthMultiply}) {
            field->ownerClassName = jx::ImmutableString::fromLiteral("SVGParams");
            params.addSubProperty(field);
        }
        addPropertyRows(list, "QZSVGWidget",
                        {
                            {&filePath, "File Path", "SVG file path."},
                            {&scale, "Scale", "SVG image scale."},
                            {&params, "Rendering params", "SVG rendering parameters."},
                        });
    }
};

} // namespace svg_widget_properties

// Built on the first call and shared by the widgets of this class. The language makes the
// initialisation of a local static safe when threads race for it.
PropertyList& QZSVGWidget::getClassProperties() {
    static svg_widget_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZSVGWidget::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        const jx::ImmutableString path = node->getValueStringOrEmpty("filepath", logger);
        // A missing or empty path leaves the present document in place instead of clearing it.
        if (!path.view().empty()) setFilePath(path.view());
    }
    // The current value is handed over as the default, and the readers below follow the same
    // pattern, so a resource needs to name just the keys it changes.
    setScale(readDoubleKey(node, "scale", scale, logger));
    // Edits a copy and applies it once, so the eight keys mark the recording stale together.
    // Fields without a key, such as useOffscreen, keep their values. The copy's hiddenClass still
    // points into the widget's own string, which setParams then assigns to itself.
    Params next = params;
    next.replaceFillWithStroke =
        readBoolKey(node, "replace-fill-with-stroke", next.replaceFillWithStroke, logger);
    next.noFill = readBoolKey(node, "no-fill", next.noFill, logger);
    next.noFillAntialias = readBoolKey(node, "no-fill-antialias", next.noFillAntialias, logger);
    next.noStroke = readBoolKey(node, "no-stroke", next.noStroke, logger);
    next.noStrokeAntialias = readBoolKey(node, "no-stroke-antialias", next.noStrokeAntialias, logger);
    next.overrideStrokeJoin = readBoolKey(node, "override-stroke-join", next.overrideStrokeJoin, logger);
    next.strokeJoin = readIntKey(node, "stroke-join", next.strokeJoin, logger);
    next.widthMultiply = readFloatKey(node, "width-multiply", next.widthMultiply, logger);
    setParams(next);
    QZWidget::onInflate(context);
}

} // namespace qz
