// The scalar and enumeration operations stay off the heap: values are copied on the stack, texts share
// their buffers and enumeration names are handed out over the static table text.
#include "PropertyFixtures.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

using namespace fixture;
using qz::PropertyAccess;
using qz::test::ScopedAllocationCounter;

// Every typed and untyped operation of one scalar or enumeration descriptor.
// A field held in place hands out a pointer to itself from getValue; every other one its value.
template <bool InPlace = false, typename Property, typename ValueT>
void exercise(const Property& property, const PropertyAccess& a, const ValueT& value) {
    // Setting first gives the reads below a known value and makes a second run start like the
    // first, even though the reset further down has changed the property in between.
    property.set(a, value);
    (void)property.getIfSet(a, false);
    (void)property.getIfSet(a, true);
    const auto mapped = property.getOptional(a, false);
    // Feeds the value just read back through the record setter, so both directions of that
    // conversion are exercised on matching data.
    property.setFromRecord(a, mapped.value);
    (void)property.getDefault();
    (void)property.getRange();
    // getValue writes through an untyped pointer, so `out` must have exactly the type the
    // descriptor stores there. With InPlace wrongly false for an int16_t field, a whole pointer
    // would be written into two bytes.
    std::conditional_t<InPlace, ValueT*, ValueT> out{};
    (void)property.getValue(a, &out, false, false);
    // Untyped as well: `value` must already be of the property's own type, which is why the cases
    // below spell out int16_t(-5) or uint8_t(5).
    property.setValue(a, &value);
    (void)property.isDefault(a);
    property.resetValue(a);
    (void)property.getElementCount(a);
    (void)property.addElement(a);
}

TEST(PropertyAllocation, ScalarAndEnumerationOperationsAllocateNothing) {
    Descriptors& d = descriptors();
    Target target;
    Container container;
    // Gives the target a size record before any field case runs, as "field of a stored record" and
    // "field through free functions" work inside it.
    target.setSize(SizeRecord());
    // Room taken up front, so that entries added to sizeCalls during a counted run do not make it
    // grow and get charged to the property code.
    target.sizeCalls.reserve(64);
    // Formatted at run time instead of taken from a literal, so the text case covers a string with
    // a buffer of its own. That buffer is allocated here, before a counter exists.
    target.label = jx::ImmutableString::format("%s", "a shared label");
    const jx::ImmutableString label = target.label;
    auto top = [&](const qz::PropertyBase& p) {
        PropertyAccess a;
        a.property = &p;
        a.target = &target;
        a.container = &container;
        return a;
    };
    // For a field, `target` is still the whole object and not the record; `owner` names the
    // descriptor of the record that holds the field.
    auto field = [&](const qz::PropertyBase& p, const qz::PropertyBase& owner) {
        PropertyAccess a = top(p);
        a.owner = &owner;
        return a;
    };
    // Gives the attached property a value for this target and container before its case runs.
    setWeight(&target, &container, 1);

    struct Case {
        const char* what;
        // Wrapping a lambda in std::function may itself allocate. The whole table is built before
        // the first counter, so only what the call does is counted.
        std::function<void()> run;
    };
    const Case cases[] = {
        {"int", [&] { exercise(d.count, top(d.count), 5); }},
        {"short", [&] { exercise(d.small, top(d.small), int16_t(-5)); }},
        {"byte", [&] { exercise(d.byte, top(d.byte), uint8_t(5)); }},
        {"float", [&] { exercise(d.ratio, top(d.ratio), 0.5f); }},
        {"double", [&] { exercise(d.amount, top(d.amount), 0.25); }},
        {"bool", [&] { exercise(d.flag, top(d.flag), true); }},
        {"identifier", [&] { exercise(d.id, top(d.id), qz::QZID(77)); }},
        {"colour", [&] { exercise(d.color, top(d.color), jx::Color(1, 2, 3)); }},
        {"text", [&] { exercise(d.label, top(d.label), label); }},
        {"free pair", [&] { exercise(d.tag, top(d.tag), 3); }},
        {"attached pair", [&] { exercise(d.weight, top(d.weight), 4); }},
        {"enumeration", [&] { exercise(d.align, top(d.align), qz::TextAlign::Right); }},
        {"8-bit enumeration", [&] { exercise(d.overflow, top(d.overflow), qz::TabOverflowMode::Shrink); }},
        {"flags", [&] { exercise(d.gravity, top(d.gravity), qz::Gravity::Default); }},
        {"easing", [&] { exercise(d.easing, top(d.easing), jx::Easing(jx::Easing::Linear)); }},
        {"field of a stored record", [&] { exercise(d.minWidth, field(d.minWidth, d.size), 9); }},
        {"field through free functions", [&] { exercise(d.prefWidth, field(d.prefWidth, d.size), 9); }},
        {"field in place", [&] { exercise<true>(d.insetLeft, field(d.insetLeft, d.insets), int16_t(2)); }},
        {"enumeration text",
         [&] {
             // One string takes all three results in turn, so letting go of the previous text is
             // covered too.
             jx::ImmutableString out;
             d.align.toText(top(d.align), out, false);
             d.easing.toText(top(d.easing), out, false);
             d.align.enumInfo->toText(2, out, " ");
             (void)d.gravity.enumInfo->parseName("left top", 0);
             (void)d.gravity.enumInfo->getName(4);
         }},
        {"bool and shared text",
         [&] {
             jx::ImmutableString out;
             d.flag.toText(top(d.flag), out, false);
             d.label.toText(top(d.label), out, false);
         }},
    };
    for (const Case& c : cases) {
        c.run(); // the first run may settle lazily built statics
        // Created anew for each case, which restarts the count at zero and ties a failure to a
        // single entry of the table.
        ScopedAllocationCounter counter;
        c.run();
        // The count is read before the expectation builds a message, so text made for a failure
        // does not disturb it.
        EXPECT_EQ(counter.allocations(), 0u) << c.what;
    }
}

TEST(PropertyAllocation, NumberTextAllocatesOnlyItsBuffer) {
    Descriptors& d = descriptors();
    Target target;
    // Written to the field directly, so no setter takes part in this test.
    target.count = 1234;
    PropertyAccess a;
    a.property = &d.count;
    a.target = &target;
    jx::ImmutableString out;
    ScopedAllocationCounter counter;
    d.count.toText(a, out, false);
    // Exactly one: a temporary buffer besides the final text would give 2. There is no warm-up run
    // here, so anything toText allocated on its first use would show up as well.
    EXPECT_EQ(counter.allocations(), 1u);
    EXPECT_EQ(out, "1234");
}

// Walks keep their copies on the stack: no operation through a path to a non-text leaf allocates, and
// neither do the node forms of numbers and enumeration names.
TEST(PropertyAllocation, PathsAndNodeFormsOfNonTextLeavesAllocateNothing) {
    Descriptors& d = descriptors();
    Target target;
    // The size and transform walks go through stored records, so both are set before counting
    // starts. The two reserves then keep the call lists from growing while the walks write back.
    target.setSize(SizeRecord());
    target.setTransform(Transform());
    target.sizeCalls.reserve(64);
    target.transformCalls.reserve(64);
    PropertyAccess size;
    size.property = &d.size;
    size.target = &target;
    PropertyAccess shape = size;
    // Copied from `size` to keep the same target; only the property differs.
    shape.property = &d.shape;
    PropertyAccess transform = size;
    transform.property = &d.transform;
    // A step names just its descriptor. The target is given once, in the outer access.
    auto stepOf = [](const qz::PropertyBase& p) {
        PropertyAccess a;
        a.property = &p;
        return a;
    };
    PropertyAccess sizeSteps[] = {stepOf(d.minWidth)};
    // Listed from the leaf outwards, so this path reads shape, shapeFill, fillLinear,
    // gradientStart, vecX. With four steps it is the deepest walk in the test.
    PropertyAccess shapeSteps[] = {stepOf(d.vecX), stepOf(d.gradientStart), stepOf(d.fillLinear),
                                   stepOf(d.shapeFill)};
    PropertyAccess transformSteps[] = {stepOf(d.vecX), stepOf(d.translate)};
    PropertyAccess alignSteps[] = {stepOf(d.fillAlign), stepOf(d.shapeFill)};
    qz::Value number;
    qz::Value name;
    // Prepared before the counter starts, because the first use of `name` is as input to a
    // ReadValue.
    name.setString(jx::ImmutableString::fromLiteral("center"));

    ScopedAllocationCounter counter;
    int32_t width = 12;
    double x = 1.5;
    qz::PropertyPathGet getWidth{&width, true};
    qz::PropertyPathGet getX{&x, false};
    const auto run = [&](const PropertyAccess& outer, PropertyAccess* steps, int32_t n, qz::PropertyPathOp op,
                         void* request) {
        // The expectation runs while counting, so the total of zero also relies on a passing
        // EXPECT_TRUE not allocating. It is needed because a walk that gave up early would
        // allocate nothing and look like a success.
        EXPECT_TRUE(outer.property->applyPath(outer, steps, n, static_cast<int32_t>(op), request));
    };
    run(size, sizeSteps, 1, qz::PropertyPathOp::Set, &width);
    run(size, sizeSteps, 1, qz::PropertyPathOp::Get, &getWidth);
    // The order matters: WriteValue fills `number` from the width, and the ReadValue after it
    // needs that number as its input.
    run(size, sizeSteps, 1, qz::PropertyPathOp::WriteValue, &number);
    run(size, sizeSteps, 1, qz::PropertyPathOp::ReadValue, &number);
    run(shape, shapeSteps, 4, qz::PropertyPathOp::Set, &x);
    run(shape, shapeSteps, 4, qz::PropertyPathOp::Get, &getX);
    // `number` is reused: this overwrites the width with the translation's x, which the next call
    // writes back.
    run(transform, transformSteps, 2, qz::PropertyPathOp::WriteValue, &number);
    run(transform, transformSteps, 2, qz::PropertyPathOp::ReadValue, &number);
    // Here reading comes first, because `name` already holds "center". The WriteValue that follows
    // replaces it with the name of the stored alignment.
    run(shape, alignSteps, 2, qz::PropertyPathOp::ReadValue, &name);
    run(shape, alignSteps, 2, qz::PropertyPathOp::WriteValue, &name);
    PropertyAccess align = shape;
    align.property = &d.align;
    // The same pair without a path, called on the descriptor itself. The name written here is what
    // readValue must then be able to parse.
    d.align.writeValue(align, name, false);
    EXPECT_TRUE(d.align.readValue(align, name));
    // A single total covers all the walks above, so a failure does not tell which one allocated.
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
