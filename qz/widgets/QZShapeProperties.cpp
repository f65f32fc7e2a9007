// QZShape's property list: the composites "shape", "fill" and "stroke" bound to the widget's records in
// place, so a path write changes the member where it lies and runs no setter; and its resource keys.
#include "qz/widgets/QZShape.h"

#include "qz/base/FilePath.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

#include <initializer_list>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace shape_properties {

using Vec2F = jx::Vec2T<float>;
using Shape = QZShape::Shape;
using Fill = QZShape::Fill;
using Stroke = QZShape::Stroke;
using Pattern = QZShape::PattternSpec;
using Linear = QZShape::LinearGradientSpec;
using Box = QZShape::BoxGradientSpec;
using Radial = QZShape::RadialGradientSpec;
using Dashes = QZShape::DashParameters;

// A field of a record reached in place.
template <typename Record, typename M>
using Field = PropertyDetailT<M Record::*, M Record::*, Record&>;
// The same binding for a record that is a member of the widget itself. The third template argument
// stays at its default here, whereas Field names Record& because its member pointer applies to a
// record inside another value.
template <typename M>
using Top = PropertyDetailT<M QZShape::*, M QZShape::*>;

// One entry of an addFields call: the descriptor to attach and the hint bits to set on it, kept as
// a pair so that reordering a list cannot give a field its neighbour's bits. The pointer is
// borrowed from the struct that declares the descriptor.
struct SubField {
    PropertyBase* field;
    uint32_t flags;
};

// Adds the fields in order, each with the record's owner name; flag bits go on after the field is added.
void addFields(MultiPropertyBase& composite, const char* owner, std::initializer_list<SubField> fields) {
    for (const SubField& f : fields) {
        // The name is wrapped as a literal, so pass a string literal, as the calls in this file
        // do.
        f.field->ownerClassName = jx::ImmutableString::fromLiteral(owner);
        composite.addSubProperty(f.field);
        f.field->setHintBits(f.flags, true);
    }
}

// A vector field of a record with its own "x" and "y".
template <typename Record>
struct VectorField {
    // Two levels of binding: vector leads from the record to its Vec2F, and x and y lead from that
    // Vec2F to a float, so these two do not depend on the record type.
    Field<Record, Vec2F> vector;
    Field<Vec2F, float> x{"x", &Vec2F::x, &Vec2F::x};
    Field<Vec2F, float> y{"y", &Vec2F::y, &Vec2F::y};

    // The body runs after x and y have been constructed, so their addresses are ready to hand
    // over. Because vector is given pointers to its siblings, a copied VectorField would still
    // refer to the fields of the old object; build it in place as a member.
    VectorField(const char* key, Vec2F Record::*member) : vector(key, member, member) {
        addFields(vector, "jx::Vec2F", {{&x, 0}, {&y, 0}});
    }
};

// A path reaches the angle as fill, then pattern, then angle: record leads from Fill to the
// PatternSpec and the other descriptors are bound relative to that spec. The key is "pattern" here
// but "image-pattern" in a resource, so a rename has to consider both places.
struct PatternFields {
    Field<Fill, Pattern> record{"pattern", &Fill::pattern, &Fill::pattern};
    VectorField<Pattern> center{"center", &Pattern::center};
    VectorField<Pattern> size{"size", &Pattern::size};
    Field<Pattern, float> angle{"angle", &Pattern::angle, &Pattern::angle};

    PatternFields() {
        // The inner vector descriptor goes into the list, not its VectorField wrapper, which is no
        // property itself; x and y already hang below the vector.
        addFields(record, "PatternSpec", {{&center.vector, 0}, {&size.vector, 0}, {&angle, 0}});
    }
};

struct LinearFields {
    Field<Fill, Linear> record{"linear-gradient", &Fill::linearGradient, &Fill::linearGradient};
    VectorField<Linear> start{"start", &Linear::start};
    VectorField<Linear> end{"end", &Linear::end};
    Field<Linear, jx::Color> innerColor{"innerColor", &Linear::innerColor, &Linear::innerColor};
    Field<Linear, jx::Color> outerColor{"outerColor", &Linear::outerColor, &Linear::outerColor};

    // Member initialisation has finished at this point, so start and end arrive with their own x
    // and y attached and only the link to the record is left to make.
    LinearFields() {
        addFields(record, "LinearGradientSpec",
                  {{&start.vector, 0x110}, {&end.vector, 0x110}, {&innerColor, 0x100}, {&outerColor, 0x100}});
    }
};

// Some keys recur in other records, such as "size" in the pattern and "innerColor" in the other
// gradients. They stay distinct because each descriptor hangs under its own record and has that
// record's type in its member pointer.
struct BoxFields {
    Field<Fill, Box> record{"box-gradient", &Fill::boxGradient, &Fill::boxGradient};
    VectorField<Box> topLeft{"topLeft", &Box::topLeft};
    VectorField<Box> size{"size", &Box::size};
    Field<Box, float> fade{"fade", &Box::fade, &Box::fade};
    Field<Box, float> radius{"radius", &Box::radius, &Box::radius};
    Field<Box, jx::Color> innerColor{"innerColor", &Box::innerColor, &Box::innerColor};
    Field<Box, jx::Color> outerColor{"outerColor", &Box::outerColor, &Box::outerColor};

    BoxFields() {
        addFields(record, "BoxGradientSpec",
                  {{&topLeft.vector, 0x110},
                   {&size.vector, 0x110},
                   {&fade, 0x10},
                   {&radius, 0x110},
                   {&innerColor, 0x100},
                   {&outerColor, 0x100}});
    }
};

struct RadialFields {
    Field<Fill, Radial> record{"radial-gradient", &Fill::radialGradient, &Fill::radialGradient};
    VectorField<Radial> center{"center", &Radial::center};
    Field<Radial, float> innerRadius{"innerRadius", &Radial::innerRadius, &Radial::innerRadius};
    Field<Radial, float> outerRadius{"outerRadius", &Radial::outerRadius, &Radial::outerRadius};
    Field<Radial, jx::Color> innerColor{"innerColor", &Radial::innerColor, &Radial::innerColor};
    Field<Radial, jx::Color> outerColor{"outerColor", &Radial::outerColor, &Radial::outerColor};

    RadialFields() {
        addFields(record, "RadialGradientSpec",
                  {{&center.vector, 0x110},
                   {&innerRadius, 0x110},
                   {&outerRadius, 0x110},
                   {&innerColor, 0x100},
                   {&outerColor, 0x100}});
    }
};

// Holds the descriptors by value and links them by address, so the object has to stay in one place
// for as long as the list is in use. The links form a tree: shape, fill and stroke at the top,
// then the fill's four records and the dashes, then their fields. Neither image has a descriptor:
// a name has to be loaded by setFillImage or setStrokeImage, which a plain write to the member
// would not do.
struct Descriptors {
    Top<Shape> shape{"shape", &QZShape::shape, &QZShape::shape};
    Field<Shape, ShapeType> type{"type", &Shape::type, &Shape::type};
    Field<Shape, bool> clipPath{"clip-path", &Shape::clipPath, &Shape::clipPath};
    Field<Shape, float> cornerRadius{"corner-radius", &Shape::cornerRadius, &Shape::cornerRadius};
    Field<Shape, int32_t> cornerCount{"corner-count", &Shape::cornerCount, &Shape::cornerCount};
    Field<Shape, float> ratio{"ratio", &Shape::ratio, &Shape::ratio};
    Field<Shape, ShapePaintOrder> paintOrder{"paint-order", &Shape::paintOrder, &Shape::paintOrder};
    Field<Shape, BlendMode> blendMode{"blend-mode", &Shape::blendMode, &Shape::blendMode};
    Field<Shape, jx::Color> textColor{"text-color", &Shape::textColor, &Shape::textColor};

    Top<Fill> fill{"fill", &QZShape::fill, &QZShape::fill};
    Field<Fill, ShapeFillType> fillType{"type", &Fill::type, &Fill::type};
    Field<Fill, jx::Color> fillColor{"color", &Fill::color, &Fill::color};
    PatternFields pattern;
    LinearFields linear;
    BoxFields box;
    RadialFields radial;

    Top<Stroke> stroke{"stroke", &QZShape::stroke, &QZShape::stroke};
    Field<Stroke, ShapeStrokeType> strokeType{"type", &Stroke::type, &Stroke::type};
    Field<Stroke, float> strokeWidth{"width", &Stroke::width, &Stroke::width};
    // Both a field of the stroke and the parent of the three descriptors after it, which are
    // therefore bound to Dashes and not to Stroke.
    Field<Stroke, Dashes> dashes{"dashes", &Stroke::dashes, &Stroke::dashes};
    Field<Dashes, float> dashLength{"length", &Dashes::length, &Dashes::length};
    Field<Dashes, float> dashRatio{"ratio", &Dashes::ratio, &Dashes::ratio};
    Field<Dashes, float> dashOffset{"offset", &Dashes::offset, &Dashes::offset};
    Field<Stroke, jx::Color> strokeColor{"color", &Stroke::color, &Stroke::color};

    // Constructed from the base widget's list; the constructor body then adds this class's three
    // rows to it.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        // A hard minimum without a hard maximum: the soft range below is stored apart from the
        // limits, and kMaxCorners is what bounds the corners drawn.
        cornerCount.limits.minimum = Optional<int32_t>::of(2);
        cornerCount.limits.softRange = Optional<PropertySoftRange<int32_t>>::of({2, 12});
        // Generic because the fields passed to it differ in type: ratio belongs to Shape, the
        // other two to Dashes.
        const auto fraction = [](auto& field) {
            field.limits.minimum = Optional<float>::of(0.0f);
            field.limits.maximum = Optional<float>::of(1.0f);
        };
        fraction(ratio);
        fraction(dashRatio);
        fraction(dashOffset);
        addFields(shape, "Shape",
                  {{&type, 0},
                   {&clipPath, 0},
                   {&cornerRadius, 0x100},
                   {&cornerCount, 0x100},
                   {&ratio, 0x100},
                   {&paintOrder, 0},
                   {&blendMode, 0},
                   {&textColor, 0x100}});
        addFields(fill, "Fill",
                  {{&fillType, 0},
                   {&fillColor, 0x100},
                   {&pattern.record, 0},
                   {&linear.record, 0},
                   {&box.record, 0},
                   {&radial.record, 0}});
        addFields(dashes, "DashParameters", {{&dashLength, 0x110}, {&dashRatio, 0}, {&dashOffset, 0}});
        addFields(stroke, "Stroke",
                  {{&strokeType, 0}, {&strokeWidth, 0x100}, {&dashes, 0}, {&strokeColor, 0x100}});
        // The three composites become rows; their fields are reached through them and get no row
        // of their own.
        addPropertyRows(list, "QZShape",
                        {
                            {&shape, "Shape", ""},
                            {&fill, "Fill", ""},
                            {&stroke, "Stroke", ""},
                        });
    }
};

// An empty text keeps the colour; any other text that is not a colour gives transparent black.
void readColor(QZNode* node, std::string_view key, jx::Color& color, Logger* logger) {
    // The local keeps the text alive while the views into it are tested and parsed.
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    if (!text.view().empty()) color = jx::parseHexColor(text.view());
}

// A child node with the float keys "x" and "y"; whatever is missing stays.
void readVector(QZNode* node, std::string_view key, Vec2F& vector, Logger* logger) {
    QZNode* child = node->getNode(key);
    if (!child) return;
    // Each coordinate falls back on its own: an "end" node holding just x = 300 turns the default
    // (500, 500) into (300, 500).
    vector.x = child->getValueFloat("x", vector.x, logger);
    vector.y = child->getValueFloat("y", vector.y, logger);
}

void readFloat(QZNode* node, std::string_view key, float& value, Logger* logger) {
    // The current value doubles as the fallback, so without "stroke-width" a fresh stroke keeps
    // its width of 1.
    value = node->getValueFloat(key, value, logger);
}

// Reads on top of what the record already holds, so the defaults from the header survive for
// missing keys. It assigns straight to the members and does not consult the limits on the
// descriptors, so code that uses the corner count or the ratio has to cope with values outside
// them.
void readShapeKeys(QZNode* node, Shape& shape, Logger* logger) {
    shape.clipPath = node->getValueBool("clip-path", shape.clipPath, logger);
    readFloat(node, "corner-radius", shape.cornerRadius, logger);
    shape.cornerCount = node->getValueInt("corner-count", shape.cornerCount, logger);
    readFloat(node, "ratio", shape.ratio, logger);
    shape.type = readEnumValue(node, "type", shape.type, logger);
    shape.paintOrder = readEnumValue(node, "paint-order", shape.paintOrder, logger);
    shape.blendMode = readEnumValue(node, "blend-mode", shape.blendMode, logger);
    readColor(node, "text-color", shape.textColor, logger);
}

// Reads the four records whatever the fill type is, so a later change of type finds the values the
// resource gave. An absent child node leaves its record as it was.
void readPaintRecords(QZNode* node, Fill& fill, Logger* logger) {
    if (QZNode* pattern = node->getNode("image-pattern")) {
        readVector(pattern, "center", fill.pattern.center, logger);
        readVector(pattern, "size", fill.pattern.size, logger);
        readFloat(pattern, "angle", fill.pattern.angle, logger);
    }
    if (QZNode* linear = node->getNode("linear-gradient")) {
        readVector(linear, "start", fill.linearGradient.start, logger);
        readVector(linear, "end", fill.linearGradient.end, logger);
        readColor(linear, "innerColor", fill.linearGradient.innerColor, logger);
        readColor(linear, "outerColor", fill.linearGradient.outerColor, logger);
    }
    if (QZNode* box = node->getNode("box-gradient")) {
        readVector(box, "topLeft", fill.boxGradient.topLeft, logger);
        readVector(box, "size", fill.boxGradient.size, logger);
        readFloat(box, "fade", fill.boxGradient.fade, logger);
        readFloat(box, "radius", fill.boxGradient.radius, logger);
        readColor(box, "innerColor", fill.boxGradient.innerColor, logger);
        readColor(box, "outerColor", fill.boxGradient.outerColor, logger);
    }
    if (QZNode* radial = node->getNode("radial-gradient")) {
        readVector(radial, "center", fill.radialGradient.center, logger);
        readFloat(radial, "innerRadius", fill.radialGradient.innerRadius, logger);
        readFloat(radial, "outerRadius", fill.radialGradient.outerRadius, logger);
        readColor(radial, "innerColor", fill.radialGradient.innerColor, logger);
        readColor(radial, "outerColor", fill.radialGradient.outerColor, logger);
    }
}

} // namespace shape_properties

PropertyList& QZShape::getClassProperties() {
    // Built on the first call and shared by the shapes from then on. Being static, the object does
    // not move, which keeps the addresses linked inside it valid, and the returned reference
    // outlives the widgets that use it.
    static shape_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZShape::onInflate(InflateContext& context) {
    using namespace shape_properties;
    // Keys directly in the fill and stroke nodes carry a prefix, such as "fill-type" or
    // "stroke-width", where the property paths say "type" and "width". The two sets of names are
    // independent: changing one does not change the other.
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // A null node skips the three sections, yet the base call at the end still gets the context.
    if (QZNode* shapeNode = node ? node->getNode("shape") : nullptr) readShapeKeys(shapeNode, shape, logger);
    if (QZNode* fillNode = node ? node->getNode("fill") : nullptr) {
        fill.type = readEnumValue(fillNode, "fill-type", fill.type, logger);
        readColor(fillNode, "fill-color", fill.color, logger);
        const jx::ImmutableString image = fillNode->getValueStringOrEmpty("fill-image", logger);
        // The FilePath is a temporary that lives until the end of this statement, so the view is
        // valid during the call and no longer. An empty name makes no call and leaves the present
        // image in place.
        if (!image.view().empty()) setFillImage(FilePath(image.view()).view());
        readPaintRecords(fillNode, fill, logger);
    }
    if (QZNode* strokeNode = node ? node->getNode("stroke") : nullptr) {
        stroke.type = readEnumValue(strokeNode, "stroke-type", stroke.type, logger);
        readFloat(strokeNode, "stroke-width", stroke.width, logger);
        readColor(strokeNode, "stroke-color", stroke.color, logger);
        const jx::ImmutableString image = strokeNode->getValueStringOrEmpty("stroke-image", logger);
        if (!image.view().empty()) setStrokeImage(FilePath(image.view()).view());
        // Read for a solid stroke too, so the pattern is in place if the type later becomes
        // dashed.
        if (QZNode* dashNode = strokeNode->getNode("dashes")) {
            readFloat(dashNode, "length", stroke.dashes.length, logger);
            readFloat(dashNode, "ratio", stroke.dashes.ratio, logger);
            readFloat(dashNode, "offset", stroke.dashes.offset, logger);
        }
    }
    QZWidget::onInflate(context);
}

} // namespace qz
