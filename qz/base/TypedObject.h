// qz::TypedObject: the toolkit's own run-time types (class names, class chains, type tests and
// interface queries) without compiler RTTI, and the macros that make a class reflective.
#pragma once

namespace qz {

// The identity of a reflective class or interface: the address of a static object of its own.
using TypeID = const void*;

class TypedObject {
public:
    TypedObject() = default;
    virtual ~TypedObject();

    // The identity of the object's most derived reflective class.
    virtual TypeID getTypeID() const;
    // True for the identity of the object's class or of any reflective base, TypedObject included.
    virtual bool isOfTypeID(TypeID id) const;
    // The bare class name without namespace, a static string.
    virtual const char* getClassName() const;
    // Reflective classes from TypedObject (exclusive) down to the object's class (inclusive).
    virtual int getTypeDepth() const;
    // Write getTypeDepth() + 1 entries, from TypedObject's at index 0 to the object's own at the
    // end, and answer the own entry. The caller provides the room.
    virtual const char* getClassNameChain(const char** out) const;
    virtual TypeID getTypeIDChain(TypeID* out) const;
    // isOfTypeID, and true also for the identity of any additional interface the class implements.
    virtual bool isOfTypeIDVirtual(TypeID id) const;
    // The sub-object implementing the interface whose identity is `id`; null for anything else,
    // the object's own class identity included.
    virtual void* queryInterface(TypeID id);

    // Mutable so that no linker folds it with another class's identity.
    static inline char qzTypeIdentity = 0;
    static TypeID staticTypeID() { return &qzTypeIdentity; }
    static const char* staticClassName() { return "TypedObject"; }

    // Building blocks of the QZOBJECT macros, resolved at compile time along the class chain.
    static constexpr int kQzTypeDepth = 0;
    static bool qzChainHasTypeID(TypeID id) { return id == staticTypeID(); }
    static void qzFillClassNameChain(const char** out) { out[0] = staticClassName(); }
    static void qzFillTypeIDChain(TypeID* out) { out[0] = staticTypeID(); }
};

// The object as a T when it is one (or derives from one), else null. Null gives null.
template <typename T, typename U>
T* typedCast(U* object) {
    if (!object || !object->isOfTypeID(T::staticTypeID())) return nullptr;
    return static_cast<T*>(object);
}

template <typename T, typename U>
const T* typedCast(const U* object) {
    if (!object || !object->isOfTypeID(T::staticTypeID())) return nullptr;
    return static_cast<const T*>(object);
}

// Whether the object is a T or derives from one; false for null.
template <typename T>
bool isOfType(const TypedObject* object) {
    return object && object->isOfTypeID(T::staticTypeID());
}

// The object's implementation of interface I (declared with QZINTERFACE), or null.
template <typename I>
I* queryInterfaceAs(TypedObject* object) {
    if (!object) return nullptr;
    return static_cast<I*>(object->queryInterface(I::staticTypeID()));
}

} // namespace qz

// The shared body of QZOBJECT and QZOBJECT_TEMPLATE. The identity is a mutable byte so that no
// linker folds two classes' identities into one address.
#define QZOBJECT_BODY_(ClassNameString)                                                                      \
public:                                                                                                      \
    static inline char qzTypeIdentity = 0;                                                                   \
    static constexpr int kQzTypeDepth = Super::kQzTypeDepth + 1;                                             \
    static ::qz::TypeID staticTypeID() {                                                                     \
        return &qzTypeIdentity;                                                                              \
    }                                                                                                        \
    static const char* staticClassName() {                                                                   \
        return ClassNameString;                                                                              \
    }                                                                                                        \
    static bool qzChainHasTypeID(::qz::TypeID id) {                                                          \
        return id == staticTypeID() || Super::qzChainHasTypeID(id);                                          \
    }                                                                                                        \
    static void qzFillClassNameChain(const char** out) {                                                     \
        Super::qzFillClassNameChain(out);                                                                    \
        out[kQzTypeDepth] = staticClassName();                                                               \
    }                                                                                                        \
    static void qzFillTypeIDChain(::qz::TypeID* out) {                                                       \
        Super::qzFillTypeIDChain(out);                                                                       \
        out[kQzTypeDepth] = staticTypeID();                                                                  \
    }                                                                                                        \
    ::qz::TypeID getTypeID() const override {                                                                \
        return staticTypeID();                                                                               \
    }                                                                                                        \
    bool isOfTypeID(::qz::TypeID id) const override {                                                        \
        return qzChainHasTypeID(id);                                                                         \
    }                                                                                                        \
    const char* getClassName() const override {                                                              \
        return staticClassName();                                                                            \
    }                                                                                                        \
    int getTypeDepth() const override {                                                                      \
        return kQzTypeDepth;                                                                                 \
    }                                                                                                        \
    const char* getClassNameChain(const char** out) const override {                                         \
        qzFillClassNameChain(out);                                                                           \
        return staticClassName();                                                                            \
    }                                                                                                        \
    ::qz::TypeID getTypeIDChain(::qz::TypeID* out) const override {                                          \
        qzFillTypeIDChain(out);                                                                              \
        return staticTypeID();                                                                               \
    }                                                                                                        \
                                                                                                             \
private:

// Makes a class reflective: `class QZButton : public QZWidget { QZOBJECT(QZButton, QZWidget) ... };`
// BaseName is the reflective base (TypedObject or a class declared with a QZOBJECT macro); it is
// available as `Super`. Leaves the class body in private access.
#define QZOBJECT(ClassName, BaseName)                                                                        \
public:                                                                                                      \
    using Super = BaseName;                                                                                  \
    QZOBJECT_BODY_(#ClassName)

// The same for a class template; every instantiation has its own identity and all share the class
// name "QZOBJECT_TEMPLATE(<the macro argument>)". The template names its reflective base first:
//   template <typename ValueT> class PropertyT : public PropertyBase {
//   public:
//       using Super = PropertyBase;
//       QZOBJECT_TEMPLATE(PropertyT<ValueT>)
#define QZOBJECT_TEMPLATE(...) QZOBJECT_BODY_("QZOBJECT_TEMPLATE(" #__VA_ARGS__ ")")

// Gives an interface class (one a reflective class adds as a secondary base) its identity.
#define QZINTERFACE(InterfaceName)                                                                           \
public:                                                                                                      \
    static inline char qzTypeIdentity = 0;                                                                   \
    static ::qz::TypeID staticTypeID() {                                                                     \
        return &qzTypeIdentity;                                                                              \
    }                                                                                                        \
                                                                                                             \
private:

// In a reflective class that derives from InterfaceName (after its QZOBJECT macro): answers the
// interface's identity in isOfTypeIDVirtual and queryInterface, and passes other identities on to
// the reflective base, so interfaces added further up the chain keep answering.
#define QZOBJECT_INTERFACE(InterfaceName)                                                                    \
public:                                                                                                      \
    bool isOfTypeIDVirtual(::qz::TypeID id) const override {                                                 \
        return id == InterfaceName::staticTypeID() || Super::isOfTypeIDVirtual(id);                          \
    }                                                                                                        \
    void* queryInterface(::qz::TypeID id) override {                                                         \
        if (id == InterfaceName::staticTypeID()) return static_cast<InterfaceName*>(this);                   \
        return Super::queryInterface(id);                                                                    \
    }                                                                                                        \
                                                                                                             \
private:
