// Fixture classes for the property tests: a reflective target with a member of every value type, the
// record shapes the widgets use (a six-int record behind a pointer getter with a static getter, a
// by-value record, an in-place record, a chain of in-place records, a stored record whose vector field
// goes through setters), an owning list of items with nested lists, a vector list, an attached pair
// with its container, and the descriptors bound to all of them.
#pragma once

#include "jx/Color.h"
#include "jx/ImmutableString.h"
#include "jx/PointerArray.h"
#include "qz/base/QZID.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyTable.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace fixture {

// A signed 32-bit enumeration (the shape of a text direction).
enum class Direction : int32_t { Horizontal = 0, Up = 1, Down = 2 };

inline constexpr qz::EnumEntry kDirectionNames[] = {
    qz::enumEntry("horizontal", 0),
    qz::enumEntry("up", 1),
    qz::enumEntry("down", 2),
};

} // namespace fixture

template <>
struct qz::EnumTraits<fixture::Direction> : qz::EnumTraitsOf<fixture::Direction, false> {
    static std::span<const qz::EnumEntry> table() { return fixture::kDirectionNames; }
};

namespace fixture {

// Six ints, all -5555 (unset) until set: the shape of a widget's layout parameters.
struct SizeRecord {
    int32_t minWidth = -5555;
    int32_t prefWidth = -5555;
    int32_t maxWidth = -5555;
    int32_t minHeight = -5555;
    int32_t prefHeight = -5555;
    int32_t maxHeight = -5555;

    friend bool operator==(const SizeRecord&, const SizeRecord&) = default;
};

// A record the target hands out by value: the shape of a font style.
struct StyleRecord {
    float size = 0.0f;
    int32_t weight = 400;
    jx::ImmutableString family;
    int weightSets = 0;

    void setSize(float value) { size = value; }
    float getSize() const { return size; }
    void setWeight(int32_t value) {
        ++weightSets;
        weight = value;
    }
    int32_t getWeight() const { return weight; }
};

// A record stored in place inside the target.
struct InsetRecord {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// A list element with a nested list. A copy carries the data, not the children.
struct Item {
    int32_t id = 0;
    jx::ImmutableString text;
    jx::ListAutoDeleteOf<Item> children;

    Item() = default;
    Item(const Item& other) : id(other.id), text(other.text) {}
    Item& operator=(const Item& other) {
        id = other.id;
        text = other.text;
        return *this;
    }
};

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Records nested in place: the shape of a shape widget's fill with its gradient.
struct Gradient {
    Vec2 start;
    Vec2 end;
};
struct Fill {
    qz::TextAlign align = qz::TextAlign::Undefined;
    Gradient linear;
};
struct Shape {
    Fill fill;
};

// A record stored behind a pointer getter whose vector field goes through a setter: the shape of a
// render transform.
struct Transform {
    Vec2 translate;
    int translateSets = 0;

    void setTranslate(const Vec2& v) {
        ++translateSets;
        translate = v;
    }
    Vec2 getTranslate() const { return translate; }
};

struct Column {
    int32_t width = 100;
    jx::ImmutableString title;
};

class Target {
public:
    // A member of every value type, with a plain setter and getter each.
    void setCount(int32_t v) { count = v; }
    int32_t getCount() const { return count; }
    void setSmall(int16_t v) { small = v; }
    int16_t getSmall() const { return small; }
    void setByte(uint8_t v) { byte = v; }
    uint8_t getByte() const { return byte; }
    void setRatio(float v) { ratio = v; }
    float getRatio() const { return ratio; }
    void setAmount(double v) { amount = v; }
    double getAmount() const { return amount; }
    void setFlag(bool v) { flag = v; }
    bool getFlag() const { return flag; }
    void setId(qz::QZID v) { id = v; }
    qz::QZID getId() const { return id; }
    void setColor(jx::Color v) { color = v; }
    jx::Color getColor() const { return color; }
    void setLabel(const jx::ImmutableString& v) { label = v; }
    const jx::ImmutableString& getLabel() const { return label; }
    void setAlign(qz::TextAlign v) { align = v; }
    qz::TextAlign getAlign() const { return align; }
    void setOverflow(qz::TabOverflowMode v) { overflow = v; }
    qz::TabOverflowMode getOverflow() const { return overflow; }
    void setDirection(Direction v) { direction = v; }
    Direction getDirection() const { return direction; }
    void setGravity(qz::Gravity v) { gravity = v; }
    qz::Gravity getGravity() const { return gravity; }
    void setState(qz::WidgetState v) { state = v; }
    qz::WidgetState getState() const { return state; }
    void setEasing(jx::Easing v) { easing = v; }
    jx::Easing getEasing() const { return easing; }

    // The six-int record, stored only once set; every call of the setter is recorded.
    void setSize(const SizeRecord& v) {
        sizeCalls.push_back(v);
        if (!size) size = std::make_unique<SizeRecord>();
        *size = v;
    }
    const SizeRecord* getSize() const { return size.get(); }
    // What the record would be in effect: minWidth reports 7 when nothing is stored.
    static SizeRecord sizeInEffect(const Target* target) {
        if (target->size) return *target->size;
        SizeRecord r;
        r.minWidth = 7;
        return r;
    }

    void setStyle(const StyleRecord& v) {
        ++styleCalls;
        style = v;
    }
    StyleRecord getStyle() const { return style; }

    int32_t count = 0;
    int16_t small = 0;
    uint8_t byte = 0;
    float ratio = 0.0f;
    double amount = 0.0;
    bool flag = false;
    qz::QZID id = 0;
    jx::Color color;
    jx::ImmutableString label;
    qz::TextAlign align = qz::TextAlign::Undefined;
    qz::TabOverflowMode overflow = qz::TabOverflowMode::Scroll;
    Direction direction = Direction::Horizontal;
    qz::Gravity gravity = qz::Gravity::None;
    qz::WidgetState state = qz::WidgetState::None;
    jx::Easing easing;
    int32_t tag = 0;

    std::unique_ptr<SizeRecord> size;
    std::vector<SizeRecord> sizeCalls;
    StyleRecord style;
    int styleCalls = 0;
    Shape shape;

    void setTransform(const Transform& v) {
        transformCalls.push_back(v);
        if (!transform) transform = std::make_unique<Transform>();
        *transform = v;
    }
    const Transform* getTransform() const { return transform.get(); }
    std::unique_ptr<Transform> transform;
    std::vector<Transform> transformCalls;
    InsetRecord insets;
    jx::ListAutoDeleteOf<Item> items;
    int itemHookCalls = 0;
    std::vector<Column> columns;
};

// A container that keeps one weight per child: the attached pair.
class Container {
public:
    std::vector<std::pair<const Target*, int32_t>> weights;
};

void setTag(Target* target, int32_t value);
int32_t getTag(Target* target);
void setWeight(Target* child, Container* container, int32_t value);
int32_t getWeight(Target* child, Container* container);
int32_t weightInEffect(const Target* child);
jx::ListAutoDeleteOf<Item>& itemsOf(Target* target);
std::vector<Column>& columnsOf(Target* target);
// Appends an item whose id is 1000 + its position, and counts the calls.
bool addItemHook(Target* target, const qz::PropertyAccess& access);
// The pref-width field of a six-int record through free functions (owner free pair).
void setPrefWidth(SizeRecord* record, const int32_t& value);
int32_t& prefWidthOf(SizeRecord* record);

// The descriptors, built once.
template <typename S, typename G, typename P = void>
using Detail = qz::PropertyDetailT<S, G, P>;

using IntMember = Detail<void (Target::*)(int32_t), int32_t (Target::*)() const>;
using SizeProperty = Detail<void (Target::*)(const SizeRecord&), const SizeRecord* (Target::*)() const>;
using SizeField = Detail<int32_t SizeRecord::*, int32_t SizeRecord::*, const SizeRecord&>;
using SizeFreeField =
    Detail<void (*)(SizeRecord*, const int32_t&), int32_t& (*)(SizeRecord*), const SizeRecord&>;
using StyleProperty = Detail<void (Target::*)(const StyleRecord&), StyleRecord (Target::*)() const>;
using StyleSizeField = Detail<void (StyleRecord::*)(float), float (StyleRecord::*)() const, StyleRecord>;
using StyleWeightField =
    Detail<void (StyleRecord::*)(int32_t), int32_t (StyleRecord::*)() const, StyleRecord>;
using StyleFamilyField =
    Detail<jx::ImmutableString StyleRecord::*, jx::ImmutableString StyleRecord::*, StyleRecord>;
using InsetProperty = Detail<InsetRecord Target::*, InsetRecord Target::*>;
using InsetField = Detail<int16_t InsetRecord::*, int16_t InsetRecord::*, InsetRecord&>;
using ItemsProperty =
    Detail<jx::ListAutoDeleteOf<Item>& (*)(Target*), jx::ListAutoDeleteOf<Item>& (*)(Target*)>;
using ItemIdField = Detail<int32_t Item::*, int32_t Item::*, Item&>;
using ItemTextField = Detail<jx::ImmutableString Item::*, jx::ImmutableString Item::*, Item&>;
using ItemChildren = Detail<jx::ListAutoDeleteOf<Item> Item::*, jx::ListAutoDeleteOf<Item> Item::*, Item&>;
using ColumnsProperty = Detail<std::vector<Column>& (*)(Target*), std::vector<Column>& (*)(Target*)>;
using ColumnWidthField = Detail<int32_t Column::*, int32_t Column::*, Column&>;
using ShapeProperty = Detail<Shape Target::*, Shape Target::*>;
using ShapeFill = Detail<Fill Shape::*, Fill Shape::*, Shape&>;
using FillAlign = Detail<qz::TextAlign Fill::*, qz::TextAlign Fill::*, Fill&>;
using FillLinear = Detail<Gradient Fill::*, Gradient Fill::*, Fill&>;
using GradientStart = Detail<Vec2 Gradient::*, Vec2 Gradient::*, Gradient&>;
using VecField = Detail<float Vec2::*, float Vec2::*, Vec2&>;
using TransformProperty = Detail<void (Target::*)(const Transform&), const Transform* (Target::*)() const>;
using TransformTranslate =
    Detail<void (Transform::*)(const Vec2&), Vec2 (Transform::*)() const, const Transform&>;
using TagProperty = Detail<void (*)(Target*, int32_t), int32_t (*)(Target*)>;
using WeightProperty = Detail<void (*)(Target*, Container*, int32_t), int32_t (*)(Target*, Container*)>;

struct Descriptors {
    // One per scalar and enumeration value type.
    IntMember count;
    Detail<void (Target::*)(int16_t), int16_t (Target::*)() const> small;
    Detail<void (Target::*)(uint8_t), uint8_t (Target::*)() const> byte;
    Detail<void (Target::*)(float), float (Target::*)() const> ratio;
    Detail<void (Target::*)(double), double (Target::*)() const> amount;
    Detail<void (Target::*)(bool), bool (Target::*)() const> flag;
    Detail<void (Target::*)(qz::QZID), qz::QZID (Target::*)() const> id;
    Detail<void (Target::*)(jx::Color), jx::Color (Target::*)() const> color;
    Detail<void (Target::*)(const jx::ImmutableString&), const jx::ImmutableString& (Target::*)() const>
        label;
    Detail<void (Target::*)(qz::TextAlign), qz::TextAlign (Target::*)() const> align;
    Detail<void (Target::*)(qz::TabOverflowMode), qz::TabOverflowMode (Target::*)() const> overflow;
    Detail<void (Target::*)(Direction), Direction (Target::*)() const> direction;
    Detail<void (Target::*)(qz::Gravity), qz::Gravity (Target::*)() const> gravity;
    Detail<void (Target::*)(qz::WidgetState), qz::WidgetState (Target::*)() const> state;
    Detail<void (Target::*)(jx::Easing), jx::Easing (Target::*)() const> easing;
    TagProperty tag;
    WeightProperty weight;

    // "size" (by constant reference) and its six fields, the second one through free functions.
    SizeProperty size;
    SizeField minWidth;
    SizeFreeField prefWidth;
    SizeField maxWidth;
    SizeField minHeight;
    SizeField prefHeight;
    SizeField maxHeight;
    // "style" (by value) and its fields.
    StyleProperty style;
    StyleSizeField styleSize;
    StyleWeightField styleWeight;
    StyleFamilyField styleFamily;
    // "insets" (in place) and two of its fields.
    InsetProperty insets;
    InsetField insetLeft;
    InsetField insetTop;
    // "items" (owning list with a hook), an item's "id" and "children"; "columns" (vector) and "width".
    ItemsProperty items;
    ItemIdField itemId;
    ItemTextField itemText;
    ItemChildren itemChildren;
    ColumnsProperty columns;
    ColumnWidthField columnWidth;
    // "shape" (in place) -> "fill" -> "linear-gradient" -> "start" -> "x"/"y", and "align" of the fill.
    ShapeProperty shape;
    ShapeFill shapeFill;
    FillAlign fillAlign;
    FillLinear fillLinear;
    GradientStart gradientStart;
    VecField vecX;
    VecField vecY;
    // "transform" (by constant reference) and its "translate" vector, whose fields are "x" and "y" too.
    TransformProperty transform;
    TransformTranslate translate;

    Descriptors();
};

// The process-wide descriptors, built on first use.
Descriptors& descriptors();

} // namespace fixture
