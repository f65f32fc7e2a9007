// The property lists of the audio classes that have properties of their own: each is the list of its base
// class followed by the class's entries, built once on first use (thread-safe), owner class the class.
// Every descriptor reaches the widget through a type check, so a list used with another class does nothing.
#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZLed.h"
#include "qz/audio/widgets/QZScaleContainer.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/audio/widgets/QZSelectorBox.h"
#include "qz/audio/widgets/QZSpriteButton.h"
#include "qz/audio/widgets/QZStepGrid.h"
#include "qz/audio/widgets/QZTimeDisplay.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyTable.h"
#include "qz/properties/QZWidgetProperties.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace qz {

namespace {

// Builds the property list of each audio class here by copying the base class's list and appending
// descriptors that join a key to a setter and a getter. The accessors take a plain QZWidget and
// cast it themselves: a widget of another class is left alone on a write and gives a default on a
// read. Descriptors come from member, custom or rangeProperty, go into one shared vector that owns
// them, and are then held by raw pointer in the entries given to listOf. Each getClassProperties
// builds its list on the first call and returns that same list afterwards.
template <class W, typename T, void (W::*Set)(T), T (W::*Get)() const>
void setThrough(QZWidget* widget, T value) {
    if (W* w = typedCast<W>(widget)) (w->*Set)(value);
}

// A widget of another class reads as T{}, that is false, 0 or 0.0, which a caller cannot tell from
// a real value of that kind.
template <class W, typename T, void (W::*Set)(T), T (W::*Get)() const>
T getThrough(QZWidget* widget) {
    const W* w = typedCast<W>(widget);
    return w ? (w->*Get)() : T{};
}

// The accessors are plain function pointers on QZWidget, so the descriptor's type depends on the
// value type T alone and not on the widget class.
template <typename T>
using WidgetProperty = PropertyDetailT<void (*)(QZWidget*, T), T (*)(QZWidget*)>;
using RangeField = PropertyDetailT<double jx::RangeD::*, double jx::RangeD::*, jx::RangeD>;

// Every descriptor these lists hold, freed with the library: a host that loads and unloads the plug-in
// again and again keeps nothing of them. Made before the first list, so it outlives every list.
std::vector<std::unique_ptr<PropertyBase>>& ownedDescriptors() {
    // The vector is complete before any list is, because the descriptors are created while
    // listOf's arguments are evaluated. Statics are destroyed in reverse order, so the lists go
    // first and their raw pointers do not outlive the descriptors.
    static std::vector<std::unique_ptr<PropertyBase>> owned;
    return owned;
}

// Takes ownership of a newly allocated descriptor and returns it with its concrete type, so that
// rangeField and rangeProperty can go on configuring it before it is passed on as a PropertyBase.
template <class P>
P* owned(P* descriptor) {
    ownedDescriptors().emplace_back(descriptor);
    return descriptor;
}

// A property of class W through its setter and getter.
template <class W, typename T, void (W::*Set)(T), T (W::*Get)() const>
PropertyBase* member(const char* key) {
    // Set and Get are template arguments, so each property gets its own pair of ordinary functions
    // whose addresses fit the descriptor. Both methods must use exactly the type T; where they
    // differ, a pair of free functions goes through custom instead.
    return owned(new WidgetProperty<T>(jx::ImmutableString::fromLiteral(key), &setThrough<W, T, Set, Get>,
                                       &getThrough<W, T, Set, Get>));
}

// One row for listOf. The pointer does not own: the descriptor already belongs to
// ownedDescriptors.
struct Entry {
    PropertyBase* property;
    const char* displayName;
};

// Works on a copy, so the added entries do not show up in the base class's own list. The owner and
// display name are written into the descriptor itself, so each descriptor should be passed here
// once: a second call would overwrite both for the first list too.
std::unique_ptr<PropertyList> listOf(const PropertyList& base, const char* owner,
                                     std::initializer_list<Entry> entries) {
    auto list = std::make_unique<PropertyList>(base);
    for (const Entry& e : entries) {
        // Only the entry's own descriptor is labelled; the "min" and "max" fields beneath a range
        // get neither an owner nor a display name here.
        e.property->ownerClassName = jx::ImmutableString::fromLiteral(owner);
        e.property->setDisplayName(jx::ImmutableString::fromLiteral(e.displayName));
        list->add(e.property);
    }
    return list;
}

// A property through a pair of free functions, for values a class's own setter and getter do not pair up
// for.
template <typename T>
PropertyBase* custom(const char* key, void (*set)(QZWidget*, T), T (*get)(QZWidget*)) {
    return owned(new WidgetProperty<T>(jx::ImmutableString::fromLiteral(key), set, get));
}

// The same member pointer serves for reading and writing, and it addresses a double inside a
// RangeD, not anything in the widget.
PropertyBase* rangeField(const char* key, double jx::RangeD::*field) {
    auto* f = owned(new RangeField(jx::ImmutableString::fromLiteral(key), field, field));
    f->firstSwitch = 0;
    f->secondSwitch = 0;
    return f;
}

// A "range" composite with its "min" and "max" fields.
PropertyBase* rangeProperty(void (*set)(QZWidget*, jx::RangeD), jx::RangeD (*get)(QZWidget*)) {
    // The range's own accessors carry both ends together as one RangeD; the two fields added below
    // only pick out its halves.
    auto* range = owned(new WidgetProperty<jx::RangeD>(jx::ImmutableString::fromLiteral("range"), set, get));
    range->addSubProperty(rangeField("min", &jx::RangeD::min));
    range->addSubProperty(rangeField("max", &jx::RangeD::max));
    return range;
}

// The knob's setter takes a uint8_t while the property's type is TooltipSide, so this pair casts
// in both directions.
void setKnobSide(QZWidget* w, TooltipSide side) {
    if (auto* k = typedCast<QZKnob>(w)) k->setTooltipSide(uint8_t(side));
}
TooltipSide knobSide(QZWidget* w) {
    const auto* k = typedCast<QZKnob>(w);
    return k ? TooltipSide(k->getTooltipSide()) : TooltipSide::Auto;
}
// The knob takes its range as two doubles but returns it as one RangeD, so member cannot pair the
// two methods.
void setKnobRange(QZWidget* w, jx::RangeD r) {
    if (auto* k = typedCast<QZKnob>(w)) k->setRange(r.min, r.max);
}
jx::RangeD knobRange(QZWidget* w) {
    const auto* k = typedCast<QZKnob>(w);
    return k ? k->getRange() : jx::RangeD{};
}
// The display keeps its format as an int32_t; the property shows it as the enum.
void setTimeFormatOf(QZWidget* w, TimeDisplayFormat f) {
    if (auto* d = typedCast<QZTimeDisplay>(w)) d->setTimeFormat(int32_t(f));
}
TimeDisplayFormat timeFormatOf(QZWidget* w) {
    const auto* d = typedCast<QZTimeDisplay>(w);
    // A widget that is not a time display reads as MSms, not as a value-initialized enum.
    return d ? TimeDisplayFormat(d->getTimeFormat()) : TimeDisplayFormat::MSms;
}
void setSelectorRange(QZWidget* w, jx::RangeD r) {
    if (auto* s = typedCast<QZSelector>(w)) s->setRange(r.min, r.max);
}
jx::RangeD selectorRange(QZWidget* w) {
    const auto* s = typedCast<QZSelector>(w);
    return s ? s->getRange() : jx::RangeD{};
}
// "selected" is the index; its setter goes through the value, so it rounds and clamps the same way.
void setSelectorIndex(QZWidget* w, int32_t v) {
    // Index 0 is the value at the range's minimum: with a range from 3 to 7, index 2 sets the
    // value 5.
    if (auto* s = typedCast<QZSelector>(w)) s->setValueDouble(double(v) + s->getRange().min);
}
int32_t selectorIndex(QZWidget* w) {
    const auto* s = typedCast<QZSelector>(w);
    return s ? s->getSelectedIndex() : 0;
}
void setBoxRange(QZWidget* w, jx::RangeD r) {
    if (auto* b = typedCast<QZSelectorBox>(w)) b->setRange(r.min, r.max);
}
jx::RangeD boxRange(QZWidget* w) {
    const auto* b = typedCast<QZSelectorBox>(w);
    // The box gives its limits through two getters, so the RangeD is put together here.
    return b ? jx::RangeD{b->getRangeMin(), b->getRangeMax()} : jx::RangeD{};
}
void setBoxIndex(QZWidget* w, int32_t v) {
    if (auto* b = typedCast<QZSelectorBox>(w)) b->setValueDouble(double(v) + b->getRangeMin());
}
int32_t boxIndex(QZWidget* w) {
    const auto* b = typedCast<QZSelectorBox>(w);
    return b ? int32_t(b->getValue()) : 0;
}

} // namespace

PropertyList& QZKnob::getClassProperties() {
    // The initializer runs once, and a thread that arrives during it waits for the finished list.
    // The base class's list is requested as an argument, so it is built before this one.
    static const std::unique_ptr<PropertyList> list = listOf(
        QZWidgetProperties::getClassProperties(), "QZKnob",
        {{member<QZKnob, bool, &QZKnob::setMouseLock, &QZKnob::getMouseLock>("mouse-lock"), "Mouse Lock"},
         {member<QZKnob, float, &QZKnob::setSpeed, &QZKnob::getSpeed>("speed"), "Speed"},
         {member<QZKnob, int32_t, &QZKnob::setStepCount, &QZKnob::getStepCount>("step-count"), "Step Count"},
         {member<QZKnob, bool, &QZKnob::setDragTooltip, &QZKnob::getDragTooltip>("drag-tooltip"),
          "Drag Tooltip"},
         {custom<TooltipSide>("tooltip-side", &setKnobSide, &knobSide), "Tooltip Side"},
         {rangeProperty(&setKnobRange, &knobRange), "Value Range"},
         {member<QZKnob, int32_t, &QZKnob::setStripFrames, &QZKnob::getStripFrames>("strip-frames"),
          "Strip Frames"},
         {member<QZKnob, int32_t, &QZKnob::setStripColumns, &QZKnob::getStripColumns>("strip-columns"),
          "Strip Columns"}});
    // The reference is mutable and shared, so a change made through it is seen by every later
    // caller.
    return *list;
}

// Starts from the label's list, not the plain widget's, so a time display offers the label's
// properties as well as its format.
PropertyList& QZTimeDisplay::getClassProperties() {
    static const std::unique_ptr<PropertyList> list =
        listOf(QZLabel::getClassProperties(), "QZTimeDisplay",
               {{custom<TimeDisplayFormat>("time-format", &setTimeFormatOf, &timeFormatOf), "Time format"}});
    return *list;
}

PropertyList& QZScaleContainer::getClassProperties() {
    static const std::unique_ptr<PropertyList> list = listOf(
        QZWidgetProperties::getClassProperties(), "QZScaleContainer",
        {{member<QZScaleContainer, double, &QZScaleContainer::setScale, &QZScaleContainer::getScale>("scale"),
          "Scale"}});
    return *list;
}

PropertyList& QZSpriteButton::getClassProperties() {
    static const std::unique_ptr<PropertyList> list = listOf(
        QZWidgetProperties::getClassProperties(), "QZSpriteButton",
        {{member<QZSpriteButton, bool, &QZSpriteButton::setToggle, &QZSpriteButton::isToggle>("toggle"),
          "Toggle"}});
    return *list;
}

PropertyList& QZLed::getClassProperties() {
    static const std::unique_ptr<PropertyList> list =
        listOf(QZWidgetProperties::getClassProperties(), "QZLed",
               {{member<QZLed, float, &QZLed::setLitThreshold, &QZLed::getLitThreshold>("lit-threshold"),
                 "Lit Threshold"},
                {member<QZLed, float, &QZLed::setGlowGain, &QZLed::getGlowGain>("glow-gain"), "Glow Gain"}});
    return *list;
}

// "selected" depends on "range", because its setter adds the minimum in force at that moment:
// index 1 sets the value 1 when the range starts at 0, but 11 when it starts at 10. Code that sets
// both has to set the range first.
PropertyList& QZSelector::getClassProperties() {
    static const std::unique_ptr<PropertyList> list = listOf(
        QZWidgetProperties::getClassProperties(), "QZSelector",
        {{member<QZSelector, int32_t, &QZSelector::setColumns, &QZSelector::getColumns>("columns"),
          "Columns"},
         {member<QZSelector, float, &QZSelector::setFontSize, &QZSelector::getFontSize>("font-size"),
          "Font Size"},
         {member<QZSelector, bool, &QZSelector::setHorizontalFirst, &QZSelector::getHorizontalFirst>(
              "horizontal-first"),
          "Horizontal First"},
         {member<QZSelector, bool, &QZSelector::setAllowNoSelection, &QZSelector::getAllowNoSelection>(
              "allow-no-selection"),
          "Allow No Selection"},
         {member<QZSelector, bool, &QZSelector::setChangeOnHover, &QZSelector::getChangeOnHover>(
              "change-on-hover"),
          "Change On Hover"},
         {member<QZSelector, bool, &QZSelector::setPointerPending, &QZSelector::getPointerPending>(
              "pointer-pending"),
          "Pointer Pending"},
         {member<QZSelector, int32_t, &QZSelector::setPreviousSelected, &QZSelector::getPreviousSelected>(
              "previous-selected"),
          "Previous Selected"},
         {rangeProperty(&setSelectorRange, &selectorRange), "Value Range"},
         {custom<int32_t>("selected", &setSelectorIndex, &selectorIndex), "Selected Index"}});
    return *list;
}

// The base here is the text area's list. As with the selector, setting "selected" adds the current
// minimum, so the range has to be in place before it.
PropertyList& QZSelectorBox::getClassProperties() {
    static const std::unique_ptr<PropertyList> list = listOf(
        QZTextArea::getClassProperties(), "QZSelectorBox",
        {{member<QZSelectorBox, int32_t, &QZSelectorBox::setColumns, &QZSelectorBox::getColumns>("columns"),
          "Columns"},
         {member<QZSelectorBox, bool, &QZSelectorBox::setHorizontalFirst, &QZSelectorBox::getHorizontalFirst>(
              "horizontal-first"),
          "Horizontal First"},
         {member<QZSelectorBox, bool, &QZSelectorBox::setChangeOnHover, &QZSelectorBox::getChangeOnHover>(
              "change-on-hover"),
          "Change On Hover"},
         {member<QZSelectorBox, bool, &QZSelectorBox::setShrinkToFit, &QZSelectorBox::getShrinkToFit>(
              "shrink-to-fit"),
          "Shrink To Fit"},
         {rangeProperty(&setBoxRange, &boxRange), "Value Range"},
         {custom<int32_t>("selected", &setBoxIndex, &boxIndex), "Selected Index"}});
    return *list;
}

PropertyList& QZStepGrid::getClassProperties() {
    static const std::unique_ptr<PropertyList> list = listOf(
        QZWidgetProperties::getClassProperties(), "QZStepGrid",
        {{member<QZStepGrid, bool, &QZStepGrid::setOctaveWrap, &QZStepGrid::getOctaveWrap>("octave-wrap"),
          "Octave Wrap"},
         {member<QZStepGrid, int32_t, &QZStepGrid::setRowsPerOctave, &QZStepGrid::getRowsPerOctave>(
              "rows-per-octave"),
          "Rows Per Octave"}});
    return *list;
}

} // namespace qz
