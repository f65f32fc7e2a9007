// qz::TypedObject run-time types: names, depths and chains, type tests and down-casts, template
// instantiations with one shared name, and interface queries.
#include "qz/base/TypedObject.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using qz::TypedObject;
using qz::TypeID;

// Counts living Shape sub-objects of every derived class; the deletion test reads it to see
// whether a destructor chain reached Shape.
int shapesAlive = 0;

class Shape : public TypedObject {
    QZOBJECT(Shape, qz::TypedObject)
public:
    Shape() { ++shapesAlive; }
    ~Shape() override { --shapesAlive; }
};

class Circle : public Shape {
    QZOBJECT(Circle, Shape)
};

class Square : public Shape {
    QZOBJECT(Square, Shape)
};

// A secondary interface with state of its own, so its sub-object never shares the object's address.
class Selectable {
    QZINTERFACE(Selectable)
public:
    virtual ~Selectable() = default;
    virtual std::string selectionName() const = 0;
    int selectedCount = 0;
};

// Only Circle is named as the parent, so Selectable adds no level: the depth is 3 (TypedObject 0,
// Shape 1, Circle 2, SelectableCircle 3). The interface is declared by its own macro and is
// reached through queryInterface instead.
class SelectableCircle : public Circle, public Selectable {
    QZOBJECT(SelectableCircle, Circle)
    QZOBJECT_INTERFACE(Selectable)
public:
    std::string selectionName() const override { return "circle"; }
};

// Inherits the interface answers from its reflective base.
class LabeledCircle : public SelectableCircle {
    QZOBJECT(LabeledCircle, SelectableCircle)
};

// QZOBJECT_TEMPLATE is given the class but no parent, unlike QZOBJECT, so the parent is stated by
// the Super alias declared ahead of it. Keep Super equal to the real base class.
template <typename ValueT>
class HolderT : public Shape {
public:
    using Super = Shape;
    // The reported class name is the literal text of this macro call, parameter names included.
    // Renaming ValueT therefore changes the strings expected in NamesDepthsAndChains.
    QZOBJECT_TEMPLATE(HolderT<ValueT>)
public:
    ValueT value{};
};

// Only FirstT selects the base, so PairT<int, float> and PairT<int, int> both descend from
// HolderT<int>, while SecondT still gives each an identity of its own.
template <typename FirstT, typename SecondT>
class PairT : public HolderT<FirstT> {
public:
    using Super = HolderT<FirstT>;
    QZOBJECT_TEMPLATE(PairT<FirstT, SecondT>)
public:
    SecondT second{};
};

// Collects the names from the root down to the object's own class, and checks on the way that the
// returned pointer names that same class.
std::vector<std::string> nameChain(const TypedObject& object) {
    // The depth counts steps below the root, so the buffer needs one entry more: a Circle has
    // depth 2 and writes 3 names. Each entry must be filled, because a std::string cannot be built
    // from a null pointer.
    std::vector<const char*> out(object.getTypeDepth() + 1, nullptr);
    const char* own = object.getClassNameChain(out.data());
    EXPECT_STREQ(own, object.getClassName());
    return std::vector<std::string>(out.begin(), out.end());
}

// Works like nameChain, but an entry left unwritten stays null here and shows up as a mismatch
// against the expected list.
std::vector<TypeID> idChain(const TypedObject& object) {
    std::vector<TypeID> out(object.getTypeDepth() + 1, nullptr);
    TypeID own = object.getTypeIDChain(out.data());
    EXPECT_EQ(own, object.getTypeID());
    return out;
}

TEST(TypedObject, NamesDepthsAndChains) {
    const TypedObject root;
    const Shape shape;
    const Circle circle;
    const SelectableCircle selectable;
    const HolderT<int> holder;
    const PairT<int, float> pair;
    struct Case {
        const TypedObject* object;
        std::vector<std::string> names; // TypedObject first, the object's own class last
        std::vector<TypeID> ids;
    };
    // The expected identities come from staticTypeID, so the loop below also proves that the
    // virtual answers agree with the static ones.
    const Case cases[] = {
        {&root, {"TypedObject"}, {TypedObject::staticTypeID()}},
        {&shape, {"TypedObject", "Shape"}, {TypedObject::staticTypeID(), Shape::staticTypeID()}},
        {&circle,
         {"TypedObject", "Shape", "Circle"},
         {TypedObject::staticTypeID(), Shape::staticTypeID(), Circle::staticTypeID()}},
        {&selectable,
         {"TypedObject", "Shape", "Circle", "SelectableCircle"},
         {TypedObject::staticTypeID(), Shape::staticTypeID(), Circle::staticTypeID(),
          SelectableCircle::staticTypeID()}},
        {&holder,
         {"TypedObject", "Shape", "QZOBJECT_TEMPLATE(HolderT<ValueT>)"},
         {TypedObject::staticTypeID(), Shape::staticTypeID(), HolderT<int>::staticTypeID()}},
        {&pair,
         {"TypedObject", "Shape", "QZOBJECT_TEMPLATE(HolderT<ValueT>)",
          "QZOBJECT_TEMPLATE(PairT<FirstT, SecondT>)"},
         {TypedObject::staticTypeID(), Shape::staticTypeID(), HolderT<int>::staticTypeID(),
          PairT<int, float>::staticTypeID()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.back());
        EXPECT_STREQ(c.object->getClassName(), c.names.back().c_str());
        // Follows from the list length: four names for PairT<int, float> mean depth 3, and the
        // single name of the root means depth 0.
        EXPECT_EQ(c.object->getTypeDepth(), int(c.names.size()) - 1);
        EXPECT_EQ(c.object->getTypeID(), c.ids.back());
        EXPECT_EQ(nameChain(*c.object), c.names);
        EXPECT_EQ(idChain(*c.object), c.ids);
    }
}

// A set drops duplicates, so two classes sharing an identity would leave 10 entries instead of 11.
// The interface is included because its identity must not clash with that of a class. A type added
// to the list needs the number raised too.
TEST(TypedObject, EveryClassHasItsOwnIdentity) {
    const std::set<TypeID> ids = {
        TypedObject::staticTypeID(),      Shape::staticTypeID(),
        Circle::staticTypeID(),           Square::staticTypeID(),
        SelectableCircle::staticTypeID(), LabeledCircle::staticTypeID(),
        Selectable::staticTypeID(),       HolderT<int>::staticTypeID(),
        HolderT<float>::staticTypeID(),   PairT<int, float>::staticTypeID(),
        PairT<int, int>::staticTypeID(),
    };
    EXPECT_EQ(ids.size(), 11u);
}

// The pairs cover a class against itself, its bases, its siblings and its derived classes. A
// PairT<int, float> is a HolderT<int> but not a HolderT<float>, although both holders report the
// same name, so the test must compare identities and not names. A null identity matches nothing.
TEST(TypedObject, IsOfTypeIDFollowsTheChainOnly) {
    const Shape shape;
    const Circle circle;
    const Square square;
    const HolderT<int> intHolder;
    const HolderT<float> floatHolder;
    const PairT<int, float> pair;
    struct Case {
        const TypedObject* object;
        TypeID id;
        bool expected;
    };
    const Case cases[] = {
        {&shape, TypedObject::staticTypeID(), true},
        {&circle, TypedObject::staticTypeID(), true},
        {&pair, TypedObject::staticTypeID(), true},
        {&circle, Shape::staticTypeID(), true},
        {&circle, Circle::staticTypeID(), true},
        {&circle, Square::staticTypeID(), false},
        {&square, Circle::staticTypeID(), false},
        {&shape, Circle::staticTypeID(), false}, // a base is not its derived class
        {&intHolder, HolderT<int>::staticTypeID(), true},
        {&intHolder, HolderT<float>::staticTypeID(), false},
        {&floatHolder, HolderT<int>::staticTypeID(), false},
        {&pair, HolderT<int>::staticTypeID(), true},
        {&pair, HolderT<float>::staticTypeID(), false},
        {&pair, PairT<int, int>::staticTypeID(), false},
        {&circle, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->getClassName());
        EXPECT_EQ(c.object->isOfTypeID(c.id), c.expected);
        EXPECT_EQ(c.object->isOfTypeIDVirtual(c.id), c.expected); // no interfaces here
    }
}

// The names are compared as text, not as pointers. Since they are equal, code that has to tell
// instantiations apart must use the type identity.
TEST(TypedObject, TemplateInstantiationsShareTheNameOnly) {
    const HolderT<int> intHolder;
    const HolderT<float> floatHolder;
    EXPECT_STREQ(intHolder.getClassName(), floatHolder.getClassName());
    EXPECT_NE(intHolder.getTypeID(), floatHolder.getTypeID());
}

TEST(TypedObject, SafeDownCastAndTypeTest) {
    Circle circle;
    Square square;
    // The static types hide the real classes, so the casts below can succeed or fail only by what
    // the objects say at run time.
    Shape* asShape = &circle;
    TypedObject* asRoot = &square;
    const Shape* constShape = &circle;

    EXPECT_EQ(qz::typedCast<Circle>(asShape), &circle);
    EXPECT_EQ(qz::typedCast<Square>(asShape), nullptr);
    EXPECT_EQ(qz::typedCast<Square>(asRoot), &square);
    // A cast may stop at a class in the middle of the chain; it need not name the object's own
    // class.
    EXPECT_EQ(qz::typedCast<Shape>(asRoot), static_cast<Shape*>(&square));
    EXPECT_EQ(qz::typedCast<Circle>(constShape), &circle);
    // Null comes back as null, the same result as a wrong type, so one check on the result covers
    // both.
    EXPECT_EQ(qz::typedCast<Circle>(static_cast<Shape*>(nullptr)), nullptr);

    EXPECT_TRUE(qz::isOfType<Circle>(asShape));
    EXPECT_TRUE(qz::isOfType<Shape>(asShape));
    EXPECT_FALSE(qz::isOfType<Square>(asShape));
    EXPECT_FALSE(qz::isOfType<Circle>(nullptr));
}

// PairT adds two levels above Shape, yet one object raises the count by exactly one. The count
// returns to its start only if deletion through a TypedObject pointer dispatches to the derived
// destructor.
TEST(TypedObject, DeletingThroughTheRootRunsTheWholeDestructor) {
    // Measured relative to the current count, so the test does not depend on the counter being
    // zero when it starts.
    const int before = shapesAlive;
    TypedObject* object = new PairT<int, float>();
    EXPECT_EQ(shapesAlive, before + 1);
    delete object;
    EXPECT_EQ(shapesAlive, before);
}

TEST(TypedObject, InterfaceQueriesAnswerTheInterfaceIdentityOnly) {
    SelectableCircle selectable;
    LabeledCircle labeled;
    // The second object declares no interface itself and must answer through SelectableCircle. The
    // cast gives both list elements one pointer type.
    for (SelectableCircle* object : {&selectable, static_cast<SelectableCircle*>(&labeled)}) {
        SCOPED_TRACE(object->getClassName());
        TypedObject* root = object;
        Selectable* expected = object;
        // The two addresses must differ, or the checks below could not tell a correctly adjusted
        // interface pointer from the plain object address.
        ASSERT_NE(static_cast<void*>(expected), static_cast<void*>(root));

        EXPECT_EQ(root->queryInterface(Selectable::staticTypeID()), static_cast<void*>(expected));
        EXPECT_EQ(qz::queryInterfaceAs<Selectable>(root), expected);
        // A virtual call through the result would go wrong if the pointer were not adjusted to the
        // Selectable sub-object.
        EXPECT_EQ(qz::queryInterfaceAs<Selectable>(root)->selectionName(), "circle");
        // Class identities are not interfaces: the object's own class, a base and the root all
        // give null here, even though isOfTypeIDVirtual accepts the first two below.
        EXPECT_EQ(root->queryInterface(root->getTypeID()), nullptr);
        EXPECT_EQ(root->queryInterface(Circle::staticTypeID()), nullptr);
        EXPECT_EQ(root->queryInterface(TypedObject::staticTypeID()), nullptr);

        // The virtual test accepts an interface identity as well as any class of the chain,
        // whereas isOfTypeID looks at the chain alone.
        EXPECT_TRUE(root->isOfTypeIDVirtual(Selectable::staticTypeID()));
        EXPECT_TRUE(root->isOfTypeIDVirtual(root->getTypeID()));
        EXPECT_TRUE(root->isOfTypeIDVirtual(Circle::staticTypeID()));
        EXPECT_FALSE(root->isOfTypeIDVirtual(Square::staticTypeID()));
        EXPECT_FALSE(root->isOfTypeID(Selectable::staticTypeID())); // not a class of the chain
    }
}

TEST(TypedObject, ClassesWithoutTheInterfaceAnswerNull) {
    Circle circle;
    TypedObject root;
    // Covers a derived class that declares no interface and the bare root, whose own
    // implementation has to answer null.
    for (TypedObject* object : {static_cast<TypedObject*>(&circle), &root}) {
        EXPECT_EQ(object->queryInterface(Selectable::staticTypeID()), nullptr);
        EXPECT_FALSE(object->isOfTypeIDVirtual(Selectable::staticTypeID()));
    }
    // A null object is allowed and yields null, so callers need not check before asking.
    EXPECT_EQ(qz::queryInterfaceAs<Selectable>(nullptr), nullptr);
}

} // namespace
