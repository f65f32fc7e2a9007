// Property paths: walks through copied, stored and in-place records and list elements, the write-back
// order of their setters, static getters, the leaf operations, and the walks that must fail without
// changing anything (no steps, missing records or elements, steps that are not fields of the value
// before, refused node values).
#include "PropertyFixtures.h"

#include "qz/base/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using namespace fixture;
using qz::PropertyAccess;
using qz::PropertyPathGet;
using qz::PropertyPathOp;
using qz::Value;

// A target with three items (the second with two children) and a stored six-int record and transform.
struct World {
    // The size and transform records start out missing. Tests that walk through them either store
    // one first or expect the walk to fail.
    Target target;

    World() {
        for (int i = 0; i < 3; ++i)
            target.items.add(new Item());
        // Item 1 gets two children, while items 0 and 2 keep empty lists. The tests on missing
        // elements and on counts depend on these numbers.
        target.items.get(1)->children.add(new Item());
        target.items.get(1)->children.add(new Item());
    }

    // This access names the target directly, with no owner set. The element index matters when the
    // property is a list and picks the element the next step goes into.
    PropertyAccess top(const qz::PropertyBase& property, int32_t element = 0) {
        PropertyAccess a;
        a.property = &property;
        a.target = &target;
        a.elementIndex = element;
        return a;
    }

    // The steps below `outer`, given outermost first (the array holds them leaf first).
    bool walk(const PropertyAccess& outer, std::initializer_list<PropertyAccess> below, PropertyPathOp op,
              void* request) {
        std::vector<PropertyAccess> steps(below.begin(), below.end());
        // A path written as translate, then x is handed over as x, then translate. The outermost
        // property is not in the array, since it is the object the call is made on. The vector
        // must stay alive until applyPath returns, because only its data pointer is passed.
        std::vector<PropertyAccess> leafFirst(steps.rbegin(), steps.rend());
        return outer.property->applyPath(outer, leafFirst.data(), static_cast<int32_t>(leafFirst.size()),
                                         static_cast<int32_t>(op), request);
    }
};

// No target is set here: the value a step works on comes from the walk, out of the step before it.
PropertyAccess step(const qz::PropertyBase& property, int32_t element = 0) {
    PropertyAccess a;
    a.property = &property;
    a.elementIndex = element;
    return a;
}

const Descriptors& d() {
    return descriptors();
}

TEST(PropertyPath, NoStepBelowTheFirstAnswersFalse) {
    World w;
    w.target.count = 4;
    int32_t count = 0;
    int32_t number = 9;
    PropertyPathGet get{&number, false};
    Value node;
    node.setInt(1);
    // The slot number is the operation number. The requests are passed as void*, so each slot must
    // hold the type its operation expects, and a new operation needs its slot in the same place.
    void* requests[] = {&count, &get, &number, &node, &node};
    for (int32_t op = 0; op <= 4; ++op) {
        SCOPED_TRACE(op);
        const qz::PropertyBase* outermost[] = {&d().count, &d().size, &d().shape};
        for (const qz::PropertyBase* p : outermost) {
            // The access is complete and names a real target, so the false below is due to the
            // step count of 0 alone.
            const PropertyAccess a = w.top(*p);
            EXPECT_FALSE(p->applyPath(a, nullptr, 0, op, requests[op]));
        }
        // A scalar has nothing below it, whatever the steps say.
        EXPECT_FALSE(
            w.walk(w.top(d().count), {step(d().minWidth)}, static_cast<PropertyPathOp>(op), requests[op]));
    }
    // The set request carried 9, so the unchanged 4 shows that the property itself was not written
    // in place of a missing field.
    EXPECT_EQ(w.target.count, 4);
    EXPECT_TRUE(w.target.sizeCalls.empty());
}

TEST(PropertyPath, FieldOfACopyGoesBackThroughTheOwnerSetterOnce) {
    World w;
    // A record must be stored first, because a walk through a missing one fails. Clearing the log
    // afterwards leaves just the calls made by the walk itself.
    w.target.setSize(SizeRecord{});
    w.target.sizeCalls.clear();
    int32_t width = 42;
    ASSERT_TRUE(w.walk(w.top(d().size), {step(d().minWidth)}, PropertyPathOp::Set, &width));
    ASSERT_EQ(w.target.sizeCalls.size(), 1u);
    // Comparing the whole record, with 42 in one field and defaults elsewhere, also shows that the
    // other fields came through the copy unchanged.
    SizeRecord expected;
    expected.minWidth = 42;
    EXPECT_EQ(w.target.sizeCalls[0], expected);

    // A field with a setter: the setter runs on the copy, which the owner's setter then stores.
    int32_t weight = 700;
    ASSERT_TRUE(w.walk(w.top(d().style), {step(d().styleWeight)}, PropertyPathOp::Set, &weight));
    EXPECT_EQ(w.target.styleCalls, 1);
    EXPECT_EQ(w.target.style.weight, 700);
    // The counter is part of the record. It was raised on the copy, so it can show up in the
    // stored style only because the copy was written back.
    EXPECT_EQ(w.target.style.weightSets, 1);
}

TEST(PropertyPath, MissingRecordFailsAndRunsNoSetter) {
    World w;
    int32_t width = 42;
    // With no record stored there is nothing to copy. The walk does not create one with default
    // fields, so the pointer is still null afterwards.
    EXPECT_FALSE(w.walk(w.top(d().size), {step(d().minWidth)}, PropertyPathOp::Set, &width));
    EXPECT_TRUE(w.target.sizeCalls.empty());
    EXPECT_EQ(w.target.size, nullptr);
    double x = 5.0;
    EXPECT_FALSE(
        w.walk(w.top(d().transform), {step(d().translate), step(d().vecX)}, PropertyPathOp::Set, &x));
    EXPECT_TRUE(w.target.transformCalls.empty());
}

TEST(PropertyPath, GetReadsThroughTheStaticGetterWhenAsked) {
    World w;
    int32_t width = 0;
    // The second member asks for the static getter. It is switched off and on below while the path
    // stays the same.
    PropertyPathGet get{&width, true};
    // Nothing stored: only the static getter answers.
    ASSERT_TRUE(w.walk(w.top(d().size), {step(d().minWidth)}, PropertyPathOp::Get, &get));
    EXPECT_EQ(width, 7);
    get.useStaticGetter = false;
    EXPECT_FALSE(w.walk(w.top(d().size), {step(d().minWidth)}, PropertyPathOp::Get, &get));

    SizeRecord stored;
    stored.minWidth = 3;
    w.target.setSize(stored);
    // Once a record is stored, both ways of reading give its 3, so asking for the static getter
    // does not bring back the 7. Resetting width keeps an earlier result from passing as a new
    // one.
    for (bool useStatic : {false, true}) {
        get.useStaticGetter = useStatic;
        width = 0;
        ASSERT_TRUE(w.walk(w.top(d().size), {step(d().minWidth)}, PropertyPathOp::Get, &get));
        EXPECT_EQ(width, 3);
    }
    EXPECT_EQ(w.target.sizeCalls.size(), 1u); // reads call no setter
}

TEST(PropertyPath, ListElementFieldChangesInPlace) {
    World w;
    // The pointer is kept to show that the walk edits this item and does not put another in its
    // place.
    Item* second = w.target.items.get(2);
    jx::ImmutableString text("hello");
    ASSERT_TRUE(w.walk(w.top(d().items, 2), {step(d().itemText)}, PropertyPathOp::Set, &text));
    EXPECT_EQ(w.target.items.get(2), second);
    EXPECT_EQ(second->text.view(), "hello");
    EXPECT_TRUE(w.target.items.get(0)->text.empty());
    // Writing a field of an element does not run the list's hook.
    EXPECT_EQ(w.target.itemHookCalls, 0);

    // A nested list, element by element.
    ASSERT_TRUE(w.walk(w.top(d().items, 1), {step(d().itemChildren, 1), step(d().itemText)},
                       PropertyPathOp::Set, &text));
    EXPECT_EQ(w.target.items.get(1)->children.get(1)->text.view(), "hello");
    EXPECT_TRUE(w.target.items.get(1)->children.get(0)->text.empty());
}

TEST(PropertyPath, ElementOutsideTheListFailsTheWalk) {
    World w;
    jx::ImmutableString text("x");
    struct Case {
        int32_t item;
        int32_t child;
    };
    // With three items, 3 lies just past the end and -1 before the start. Item 1 exists but has
    // two children, so child 2 and child -1 fail one level deeper. Item 0 has no children, so even
    // child 0 is missing.
    const Case cases[] = {{3, 0}, {-1, 0}, {1, 2}, {1, -1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << "/" << c.child);
        EXPECT_FALSE(w.walk(w.top(d().items, c.item), {step(d().itemChildren, c.child), step(d().itemText)},
                            PropertyPathOp::Set, &text));
    }
    for (int32_t i = 0; i < w.target.items.count(); ++i)
        EXPECT_TRUE(w.target.items.get(i)->text.empty());
}

TEST(PropertyPath, CountAnswersElementsForAListLeafAndOneOtherwise) {
    World w;
    struct Case {
        int32_t item;
        bool childList;
        int32_t expected;
    };
    // An empty list gives 0 and still counts as success. The id, being no list, gives 1.
    const Case cases[] = {{1, true, 2}, {0, true, 0}, {0, false, 1}};
    for (const Case& c : cases) {
        // Starting at -1 separates a count of 0 that was written from a request that was left
        // alone.
        int32_t count = -1;
        // The list step keeps element index 0, which does not exist in item 0's empty list.
        // Counting still works, because a list at the end of the path is counted as a whole and no
        // element is looked up.
        const PropertyAccess leaf = c.childList ? step(d().itemChildren) : step(d().itemId);
        ASSERT_TRUE(w.walk(w.top(d().items, c.item), {leaf}, PropertyPathOp::Count, &count));
        EXPECT_EQ(count, c.expected);
    }
}

TEST(PropertyPath, InPlaceChainIsChangedWhereItLies) {
    World w;
    // The request is a double although the stored coordinate is a float. 2.5 is exact in both, so
    // the comparisons can ask for equality.
    double x = 2.5;
    ASSERT_TRUE(w.walk(w.top(d().shape),
                       {step(d().shapeFill), step(d().fillLinear), step(d().gradientStart), step(d().vecX)},
                       PropertyPathOp::Set, &x));
    EXPECT_EQ(w.target.shape.fill.linear.start.x, 2.5f);
    // The neighbouring coordinate shows that the write touched the x alone.
    EXPECT_EQ(w.target.shape.fill.linear.start.y, 0.0f);
    double read = 0.0;
    PropertyPathGet get{&read, false};
    ASSERT_TRUE(w.walk(w.top(d().shape),
                       {step(d().shapeFill), step(d().fillLinear), step(d().gradientStart), step(d().vecX)},
                       PropertyPathOp::Get, &get));
    EXPECT_EQ(read, 2.5);
}

TEST(PropertyPath, OutermostFieldStoresIntoACopyOfItsOwner) {
    World w;
    Transform stored;
    // Both coordinates are given values so that the unchanged y of 2 can prove that the new record
    // began as a copy of the stored one.
    stored.translate = {1.0f, 2.0f};
    w.target.setTransform(stored);
    w.target.transformCalls.clear();
    PropertyAccess outer = w.top(d().translate);
    // Here the outermost property is itself a field. The owner tells the walk which record of the
    // target to copy before the field is changed, and whose setter stores the result.
    outer.owner = &d().transform;
    double x = 5.0;
    ASSERT_TRUE(w.walk(outer, {step(d().vecX)}, PropertyPathOp::Set, &x));
    ASSERT_EQ(w.target.transformCalls.size(), 1u);
    EXPECT_EQ(w.target.transformCalls[0].translate.x, 5.0f);
    EXPECT_EQ(w.target.transformCalls[0].translate.y, 2.0f);
    // One write runs the chain from the inside out: x is changed to 5 in a copy of the
    // translation, the translation's setter puts it into the copied transform, and setTransform
    // stores that once.
    EXPECT_EQ(w.target.transformCalls[0].translateSets, 1);
    EXPECT_EQ(w.target.transform->translate.x, 5.0f);

    // A field whose owner is not the record the access names fails.
    outer.owner = &d().size;
    EXPECT_FALSE(w.walk(outer, {step(d().vecX)}, PropertyPathOp::Set, &x));
    // The count is still 1, so the wrong owner was noticed before any setter ran.
    EXPECT_EQ(w.target.transformCalls.size(), 1u);
}

TEST(PropertyPath, RefusedNodeValueWritesNothingBackAtAnyDepth) {
    World w;
    // A stored transform rules out the missing record as a cause of failure, so what is refused
    // below is the text itself.
    w.target.setTransform(Transform{});
    w.target.transformCalls.clear();
    Value text;
    text.setString("abc");
    EXPECT_FALSE(w.walk(w.top(d().transform), {step(d().translate), step(d().vecX)},
                        PropertyPathOp::ReadValue, &text));
    EXPECT_FALSE(w.walk(w.top(d().style), {step(d().styleWeight)}, PropertyPathOp::ReadValue, &text));
    EXPECT_TRUE(w.target.transformCalls.empty());
    EXPECT_EQ(w.target.styleCalls, 0);
    EXPECT_EQ(w.target.style.weightSets, 0);

    Value number;
    // The same path with a number succeeds. This confirms that the earlier false came from the
    // value and not from the steps.
    number.setDouble(3.0);
    ASSERT_TRUE(w.walk(w.top(d().transform), {step(d().translate), step(d().vecX)}, PropertyPathOp::ReadValue,
                       &number));
    ASSERT_EQ(w.target.transformCalls.size(), 1u);
    EXPECT_EQ(w.target.transformCalls[0].translateSets, 1);
    EXPECT_EQ(w.target.transform->translate.x, 3.0f);
}

TEST(PropertyPath, StepThatIsNoFieldOfTheValueBeforeFails) {
    World w;
    w.target.setSize(SizeRecord{});
    w.target.sizeCalls.clear();
    int32_t number = 1;
    double x = 9.0;
    // The weight is a field of the style record and the count belongs to the target itself, so
    // neither can be applied to a size record, even though all of them are integers.
    EXPECT_FALSE(w.walk(w.top(d().size), {step(d().styleWeight)}, PropertyPathOp::Set, &number));
    EXPECT_FALSE(w.walk(w.top(d().size), {step(d().count)}, PropertyPathOp::Set, &number));
    // "linear-gradient" skipped: "start" is no field of the fill.
    EXPECT_FALSE(w.walk(w.top(d().shape), {step(d().shapeFill), step(d().gradientStart), step(d().vecX)},
                        PropertyPathOp::Set, &x));
    EXPECT_TRUE(w.target.sizeCalls.empty());
    EXPECT_EQ(w.target.shape.fill.linear.start.x, 0.0f);
}

TEST(PropertyPath, LeafWritesAndReadsNodeValues) {
    World w;
    w.target.setSize(SizeRecord{});
    Value out;
    // A value at its default is written as itself.
    ASSERT_TRUE(w.walk(w.top(d().size), {step(d().minWidth)}, PropertyPathOp::WriteValue, &out));
    // The text form of a property at its default is empty, but a node value always states the
    // number, here -5555.
    EXPECT_EQ(out.type(), Value::kInt);
    EXPECT_EQ(out.getInt(), -5555);

    // An enumeration text naming nothing keeps the current value.
    w.target.shape.fill.align = qz::TextAlign::Right;
    Value in;
    // The walk reports success for an unknown name and leaves the alignment at Right. That differs
    // from a number field, which answers false to the text "abc".
    in.setString("Nope");
    ASSERT_TRUE(
        w.walk(w.top(d().shape), {step(d().shapeFill), step(d().fillAlign)}, PropertyPathOp::ReadValue, &in));
    EXPECT_EQ(w.target.shape.fill.align, qz::TextAlign::Right);
    in.setString("center");
    ASSERT_TRUE(
        w.walk(w.top(d().shape), {step(d().shapeFill), step(d().fillAlign)}, PropertyPathOp::ReadValue, &in));
    EXPECT_EQ(w.target.shape.fill.align, qz::TextAlign::Center);
}

TEST(PropertyPath, LeafHooksAnswerBeforeTheConversion) {
    World w;
    w.target.setSize(SizeRecord{});
    // The hooks are set on descriptors local to this test. On the shared ones they would stay in
    // place and change the results of other tests.
    SizeProperty size("size", &Target::setSize, &Target::getSize);
    SizeField width("min-width", &SizeRecord::minWidth, &SizeRecord::minWidth);
    size.addSubProperty(&width);
    // The hook sees the leaf's own access, so element index 4 gives 400. Returning true ends the
    // operation before the stored width is looked at.
    width.writeHook = [](const PropertyAccess& access, Value& out) {
        out.setInt(access.elementIndex * 100);
        return true;
    };
    // For a bool the hook answers true and stores nothing. For any other type it answers false,
    // which hands the value on to the normal conversion.
    width.readHook = [](const PropertyAccess&, const Value& in) { return in.type() == Value::kBool; };
    PropertyAccess leaf = step(width, 4);
    PropertyAccess outer = w.top(size);
    Value node;
    ASSERT_TRUE(size.applyPath(outer, &leaf, 1, int32_t(PropertyPathOp::WriteValue), &node));
    EXPECT_EQ(node.getInt(), 400);
    // The hook's false falls back to the conversion, which refuses a bool.
    node.setBool(1);
    EXPECT_TRUE(size.applyPath(outer, &leaf, 1, int32_t(PropertyPathOp::ReadValue), &node));
    // The hook turns down an int, so the conversion runs and 12 reaches the stored record through
    // the owner's setter.
    node.setInt(12);
    ASSERT_TRUE(size.applyPath(outer, &leaf, 1, int32_t(PropertyPathOp::ReadValue), &node));
    EXPECT_EQ(w.target.size->minWidth, 12);
}

TEST(PropertyPath, RecordLeafSupportsOnlyCountAndHooks) {
    World w;
    int32_t count = 0;
    Vec2 v;
    PropertyPathGet get{&v, false};
    Value node;
    node.setInt(1);
    // The path stops at the fill, which is a record and has no single value to read or write.
    // Count still gives 1, since the fill is not a list.
    const PropertyAccess outer = w.top(d().shape);
    EXPECT_TRUE(w.walk(outer, {step(d().shapeFill)}, PropertyPathOp::Count, &count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(w.walk(outer, {step(d().shapeFill)}, PropertyPathOp::Get, &get));
    EXPECT_FALSE(w.walk(outer, {step(d().shapeFill)}, PropertyPathOp::Set, &v));
    EXPECT_FALSE(w.walk(outer, {step(d().shapeFill)}, PropertyPathOp::WriteValue, &node));
    EXPECT_FALSE(w.walk(outer, {step(d().shapeFill)}, PropertyPathOp::ReadValue, &node));
    // An operation number outside the five known ones answers false as well.
    EXPECT_FALSE(w.walk(outer, {step(d().shapeFill)}, static_cast<PropertyPathOp>(7), &node));
}

} // namespace
