// Property values as text: the text of every value type, the empty text of defaults, unnamed
// enumeration values and composites, and the static getter's override of the default rule. The double
// texts are checked against Python's '%.4g'.
#include "PropertyFixtures.h"

#include "PropertyOracle.inc"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace fixture;
using jx::ImmutableString;
using qz::PropertyAccess;

PropertyAccess accessTo(const qz::PropertyBase& property, Target& target) {
    // The owner is left unset, which is right for properties that sit on the target itself. A
    // field of a record needs its owner filled in by the test.
    PropertyAccess a;
    a.property = &property;
    a.target = &target;
    return a;
}

std::string textOf(const qz::PropertyBase& property, Target& target, bool useStaticGetter = false) {
    // The old content makes a missing write visible: a property that should give the empty text
    // has to clear "stale" itself.
    ImmutableString out("stale");
    property.toText(accessTo(property, target), out, useStaticGetter);
    // The characters are copied into a std::string because the view would dangle once the local
    // text is destroyed.
    return std::string(out.view());
}

TEST(PropertyText, DoublesAndFloatsFollowPrintfG4) {
    Descriptors& d = descriptors();
    for (const DoubleTextCase& c : kDoubleTexts) {
        SCOPED_TRACE(c.text);
        Target target;
        target.amount = c.value;
        EXPECT_EQ(textOf(d.amount, target), c.text);
        // A float is widened first: the float nearest the value prints as the double it widens to.
        const float narrowed = static_cast<float>(c.value);
        // The float check runs only where narrowing loses nothing. 0.5 qualifies, whereas 0.1 does
        // not, since its nearest float widens to about 0.10000000149. The finite test leaves out
        // values that become infinite.
        if (std::isfinite(narrowed) && static_cast<double>(narrowed) == c.value) {
            target.ratio = narrowed;
            EXPECT_EQ(textOf(d.ratio, target), c.text);
        }
    }
}

TEST(PropertyText, ScalarValueTypes) {
    Descriptors& d = descriptors();
    Target target;
    target.count = 42;
    target.small = -5555;
    // 200 would read as -56 in a signed byte, so this catches a wrong conversion on the way to
    // text.
    target.byte = 200;
    target.flag = true;
    // All 32 bits are set and the expected text is "-1", so ids are printed as signed numbers.
    target.id = 0xFFFFFFFFu;
    target.label = ImmutableString::format("%s", "shared text");
    target.align = qz::TextAlign::Center;
    target.overflow = qz::TabOverflowMode::Shrink;
    target.gravity = static_cast<qz::Gravity>(15);
    target.state = static_cast<qz::WidgetState>(1);
    target.easing = jx::Easing::EaseInQuad;
    struct Case {
        const qz::PropertyBase* property;
        const char* text;
    };
    const Case cases[] = {
        {&d.count, "42"},    {&d.small, "-5555"},       {&d.byte, "200"},          {&d.flag, "true"},
        {&d.id, "-1"},       {&d.label, "shared text"}, {&d.align, "center"},      {&d.overflow, "shrink"},
        {&d.gravity, "all"}, {&d.state, "disabled"},    {&d.easing, "EaseInQuad"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(*c.property, target), c.text) << c.property->getName().view();

    // A string's text shares its buffer.
    ImmutableString out;
    d.label.toText(accessTo(d.label, target), out, false);
    EXPECT_EQ(out.buffer(), target.label.buffer());

    // 3 combines two flags, and their names are joined by a space. The 15 used above has a name of
    // its own, "all", which is given in place of the list of single names.
    target.gravity = static_cast<qz::Gravity>(3);
    EXPECT_EQ(textOf(d.gravity, target), "left right");
    target.flag = false;
    EXPECT_EQ(textOf(d.flag, target), "false");
}

TEST(PropertyText, ColoursGiveSevenOrNineCharacters) {
    Descriptors& d = descriptors();
    struct Case {
        jx::Color color;
        const char* text;
    };
    // Alpha comes last and is left out when it is 255. That gives seven characters for opaque
    // colours and nine for the rest, including alpha 0. The digits are upper case and padded, so
    // 1, 2, 3 becomes "#010203".
    const Case cases[] = {
        {jx::Color(255, 0, 0), "#FF0000"},
        {jx::Color(0, 0, 0, 0x80), "#00000080"},
        {jx::Color(0x12, 0xAB, 0xCD, 0), "#12ABCD00"},
        {jx::Color(1, 2, 3, 255), "#010203"},
    };
    for (const Case& c : cases) {
        Target target;
        target.color = c.color;
        EXPECT_EQ(textOf(d.color, target), c.text);
    }
}

TEST(PropertyText, DefaultsGiveTheEmptyTextUnlessTheStaticGetterAnswers) {
    Target target;
    // A local descriptor is used because the default and the static getter set here would
    // otherwise stay on the shared one.
    IntMember count("count", &Target::setCount, &Target::getCount);
    count.setDefault(0);
    EXPECT_EQ(textOf(count, target), "");
    EXPECT_TRUE(count.isDefault(accessTo(count, target)));
    // Without a static getter, asking for it changes nothing.
    EXPECT_EQ(textOf(count, target, true), "");
    // The value is still at its default of 0, yet the text becomes "0" once a static getter exists
    // and is asked for. Without the request the default rule applies as before.
    count.staticGetter = [](const Target*) { return 0; };
    EXPECT_EQ(textOf(count, target, true), "0");
    target.count = -3;
    EXPECT_EQ(textOf(count, target), "-3");
    EXPECT_FALSE(count.isDefault(accessTo(count, target)));

    using LabelProperty =
        Detail<void (Target::*)(const ImmutableString&), const ImmutableString& (Target::*)() const>;
    LabelProperty label("label", &Target::setLabel, &Target::getLabel);
    label.setDefault("abc");
    target.label = "abc";
    EXPECT_EQ(textOf(label, target), "");
    // The default is a prefix of this text, so the comparison has to cover the full length.
    target.label = "abcd";
    EXPECT_EQ(textOf(label, target), "abcd");

    // Without a default a value is never at its default; only texts without characters are empty.
    const Descriptors& d = descriptors();
    Target plain;
    EXPECT_FALSE(d.count.isDefault(accessTo(d.count, plain)));
    EXPECT_EQ(textOf(d.count, plain), "0");
    EXPECT_FALSE(d.label.isDefault(accessTo(d.label, plain)));
    EXPECT_EQ(textOf(d.label, plain), "");
}

TEST(PropertyText, EnumerationValuesWithoutANameGiveTheEmptyText) {
    Descriptors& d = descriptors();
    Target target;
    target.align = static_cast<qz::TextAlign>(9);
    EXPECT_EQ(textOf(d.align, target), "");
    // An empty text does not mean that a value is at its default: this property has no default,
    // and the value merely lacks a name.
    EXPECT_FALSE(d.align.isDefault(accessTo(d.align, target)));
    target.state = qz::WidgetState::None;
    EXPECT_EQ(textOf(d.state, target), "");
    // 16 is the next bit after the four that make up 15, and no name belongs to it.
    target.gravity = static_cast<qz::Gravity>(16);
    EXPECT_EQ(textOf(d.gravity, target), "");
    target.easing = jx::Easing(44u);
    EXPECT_EQ(textOf(d.easing, target), "");
}

TEST(PropertyText, CompositesHaveNoText) {
    Descriptors& d = descriptors();
    Target target;
    // With one item in the list, the empty text cannot be put down to an empty list.
    target.items.add(new Item());
    const qz::PropertyBase* composites[] = {&d.size, &d.style, &d.insets, &d.items, &d.columns};
    for (const qz::PropertyBase* property : composites) {
        SCOPED_TRACE(property->getName().view());
        EXPECT_EQ(textOf(*property, target), "");
        EXPECT_EQ(textOf(*property, target, true), "");
    }
    // The six-int record is at its default while the target stores none; a by-value record never is.
    EXPECT_TRUE(d.size.isDefault(accessTo(d.size, target)));
    EXPECT_FALSE(d.style.isDefault(accessTo(d.style, target)));
    EXPECT_FALSE(d.insets.isDefault(accessTo(d.insets, target)));
    // The stored record holds nothing but default fields and still ends the default state. What
    // counts is whether a record exists, not what is in it.
    target.setSize(SizeRecord());
    EXPECT_FALSE(d.size.isDefault(accessTo(d.size, target)));
    EXPECT_EQ(textOf(d.size, target), "");
}

TEST(PropertyText, FieldsOfAMissingOwnerGiveTheEmptyText) {
    Descriptors& d = descriptors();
    Target target;
    // The target stores no size record, so there is nothing to read the width from. The owner set
    // below tells the property which record it belongs to.
    PropertyAccess a = accessTo(d.minWidth, target);
    a.owner = &d.size;
    ImmutableString out("stale");
    d.minWidth.toText(a, out, false);
    EXPECT_TRUE(out.empty());
    // With no record to read, the field counts as being at its default, in line with its owner.
    EXPECT_TRUE(d.minWidth.isDefault(a));
    // Through the owner's static getter the field has a value to show.
    d.minWidth.toText(a, out, true);
    EXPECT_EQ(out, "7");
}

TEST(PropertyText, EmptyingKeepsAnUnsharedBuffer) {
    Descriptors& d = descriptors();
    Target target;
    target.align = static_cast<qz::TextAlign>(9);
    // The text must have no second holder here. Copying it before the call would share the buffer,
    // and emptying could then no longer reuse it.
    ImmutableString out = ImmutableString::format("%s", "a previous text");
    const ImmutableString::Buffer* buffer = out.buffer();
    d.align.toText(accessTo(d.align, target), out, false);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.buffer(), buffer);
    // The second call finds the text already empty and must keep the same buffer too, this time
    // for a composite, which has no text at all.
    d.size.toText(accessTo(d.size, target), out, false);
    EXPECT_EQ(out.buffer(), buffer);
}

} // namespace
