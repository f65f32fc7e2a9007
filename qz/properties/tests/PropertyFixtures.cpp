/*
 * Supplies the free accessor functions of the fixture and builds the one shared set of
 * descriptors. The constructor works in two stages: the initialiser list binds each descriptor to
 * its key and accessors, then the body sets static getters and defaults and links fields to their
 * parent composites. Links are made by address between members of the same object, so the whole
 * tree lives and dies together. Some field descriptors are linked under two parents, so the result
 * is not a strict tree.
 */
#include "PropertyFixtures.h"

namespace fixture {

using jx::ImmutableString;

void setTag(Target* target, int32_t value) {
    target->tag = value;
}

int32_t getTag(Target* target) {
    return target->tag;
}

// Updates the child's entry in place or appends one, so a child has at most one entry when weights
// are written through here. Children are matched by address and the container does not own them.
void setWeight(Target* child, Container* container, int32_t value) {
    for (auto& entry : container->weights) {
        if (entry.first != child) continue;
        entry.second = value;
        return;
    }
    container->weights.emplace_back(child, value);
}

// A child without an entry reads as 0, the same as a stored weight of 0. The static getter below
// answers 1 instead, so a test can tell which of the two was asked.
int32_t getWeight(Target* child, Container* container) {
    for (const auto& entry : container->weights)
        if (entry.first == child) return entry.second;
    return 0;
}

int32_t weightInEffect(const Target*) {
    return 1;
}

// Returns the target's own list, not a copy, so one function can serve as both setter and getter
// of the descriptor.
jx::ListAutoDeleteOf<Item>& itemsOf(Target* target) {
    return target->items;
}

std::vector<Column>& columnsOf(Target* target) {
    return target->columns;
}

bool addItemHook(Target* target, const qz::PropertyAccess&) {
    // Counted before the add, so the counter shows calls and not successes.
    ++target->itemHookCalls;
    auto* item = new Item();
    // The count is read before the item is added, so it equals the new item's position: the first
    // item gets 1000 and the third 1002.
    item->id = 1000 + target->items.count();
    // Once added, the item belongs to the list, which deletes it. After a failed add it still
    // belongs to this function and must be deleted here.
    if (target->items.add(item)) return true;
    delete item;
    return false;
}

void setPrefWidth(SizeRecord* record, const int32_t& value) {
    record->prefWidth = value;
}

// The mutable reference is part of the signature SizeFreeField expects, so this field exercises a
// different accessor form from its five siblings.
int32_t& prefWidthOf(SizeRecord* record) {
    return record->prefWidth;
}

// Keys need to be distinct only among siblings: "size" names both the target's record and a style
// field, and "id" and "weight" are reused in the same way.
Descriptors::Descriptors()
    : count("count", &Target::setCount, &Target::getCount),
      small("small", &Target::setSmall, &Target::getSmall), byte("byte", &Target::setByte, &Target::getByte),
      ratio("ratio", &Target::setRatio, &Target::getRatio),
      amount("amount", &Target::setAmount, &Target::getAmount),
      flag("flag", &Target::setFlag, &Target::getFlag), id("id", &Target::setId, &Target::getId),
      color("color", &Target::setColor, &Target::getColor),
      label("label", &Target::setLabel, &Target::getLabel),
      align("text-align", &Target::setAlign, &Target::getAlign),
      overflow("tab-overflow", &Target::setOverflow, &Target::getOverflow),
      direction("text-direction", &Target::setDirection, &Target::getDirection),
      gravity("gravity", &Target::setGravity, &Target::getGravity),
      state("state", &Target::setState, &Target::getState),
      easing("easing", &Target::setEasing, &Target::getEasing), tag("tag", &setTag, &getTag),
      weight("weight", &setWeight, &getWeight), size("size", &Target::setSize, &Target::getSize),
      minWidth("min-width", &SizeRecord::minWidth, &SizeRecord::minWidth),
      prefWidth("pref-width", &setPrefWidth, &prefWidthOf),
      maxWidth("max-width", &SizeRecord::maxWidth, &SizeRecord::maxWidth),
      minHeight("min-height", &SizeRecord::minHeight, &SizeRecord::minHeight),
      prefHeight("pref-height", &SizeRecord::prefHeight, &SizeRecord::prefHeight),
      maxHeight("max-height", &SizeRecord::maxHeight, &SizeRecord::maxHeight),
      style("style", &Target::setStyle, &Target::getStyle),
      styleSize("size", &StyleRecord::setSize, &StyleRecord::getSize),
      styleWeight("weight", &StyleRecord::setWeight, &StyleRecord::getWeight),
      styleFamily("family", &StyleRecord::family, &StyleRecord::family),
      insets("insets", &Target::insets, &Target::insets),
      insetLeft("left", &InsetRecord::left, &InsetRecord::left),
      insetTop("top", &InsetRecord::top, &InsetRecord::top), items("items", &itemsOf, &itemsOf),
      itemId("id", &Item::id, &Item::id), itemText("text", &Item::text, &Item::text),
      itemChildren("children", &Item::children, &Item::children), columns("columns", &columnsOf, &columnsOf),
      columnWidth("width", &Column::width, &Column::width), shape("shape", &Target::shape, &Target::shape),
      shapeFill("fill", &Shape::fill, &Shape::fill), fillAlign("align", &Fill::align, &Fill::align),
      fillLinear("linear-gradient", &Fill::linear, &Fill::linear),
      gradientStart("start", &Gradient::start, &Gradient::start), vecX("x", &Vec2::x, &Vec2::x),
      vecY("y", &Vec2::y, &Vec2::y), transform("transform", &Target::setTransform, &Target::getTransform),
      translate("translate", &Transform::setTranslate, &Transform::getTranslate) {
    // With no record stored, getSize gives null, while this static getter still yields a record,
    // with minWidth 7.
    size.staticGetter = &Target::sizeInEffect;
    weight.staticGetter = &weightInEffect;
    // The default equals the unset value in SizeRecord. prefWidth has a different descriptor type
    // and cannot join this list, so it is set separately below.
    for (SizeField* field : {&minWidth, &maxWidth, &minHeight, &prefHeight, &maxHeight})
        field->setDefault(-5555);
    prefWidth.setDefault(-5555);
    size.addSubProperty(&minWidth);
    size.addSubProperty(&prefWidth);
    size.addSubProperty(&maxWidth);
    size.addSubProperty(&minHeight);
    size.addSubProperty(&prefHeight);
    size.addSubProperty(&maxHeight);

    styleSize.setDefault(0.0f);
    styleFamily.setDefault(ImmutableString());
    style.addSubProperty(&styleSize);
    style.addSubProperty(&styleWeight);
    style.addSubProperty(&styleFamily);

    // Only left and top get descriptors. The record's right and bottom cannot be reached through
    // properties.
    insets.addSubProperty(&insetLeft);
    insets.addSubProperty(&insetTop);

    items.addElementHook = &addItemHook;
    items.addSubProperty(&itemId);
    items.addSubProperty(&itemText);
    items.addSubProperty(&itemChildren);
    // The id and text descriptors already belong to items and are shared here. itemChildren is not
    // added to itself, so the described nesting stops at an item's direct children.
    itemChildren.addSubProperty(&itemId);
    itemChildren.addSubProperty(&itemText);
    columns.addSubProperty(&columnWidth);

    // Each level is linked to the one above, giving the path shape, fill, linear-gradient, start,
    // then x or y.
    shape.addSubProperty(&shapeFill);
    shapeFill.addSubProperty(&fillAlign);
    shapeFill.addSubProperty(&fillLinear);
    fillLinear.addSubProperty(&gradientStart);
    gradientStart.addSubProperty(&vecX);
    gradientStart.addSubProperty(&vecY);
    transform.addSubProperty(&translate);
    // The same vector fields serve the translation: they belong to both vectors.
    translate.addSubProperty(&vecX);
    translate.addSubProperty(&vecY);
}

// Callers get the same mutable object, so a change made by one test is seen by later tests in the
// process.
Descriptors& descriptors() {
    static Descriptors all;
    return all;
}

} // namespace fixture
