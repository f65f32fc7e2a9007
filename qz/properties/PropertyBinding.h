// How a typed descriptor reaches its value: one traits class per binding kind, picked at compile time
// from the setter and getter types. Member and free pairs act on the target (or, below a composite, on
// the owner's value), an attached pair on the child and its container, a data member in place, and a
// list accessor or element list member on the elements of a jx::ListAutoDeleteOf or a vector.
#pragma once

#include "jx/PointerArray.h"
#include "qz/properties/PropertyOptional.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace qz {

enum class PropertyBindingKind { Member, Free, Attached, DataMember, ListAccessor, ElementListMember };

// How a getter hands out its value.
enum class PropertyGetterForm { Value, Reference, Pointer };

// An optional value (Optional<V>) stands for a V that may be absent.
template <typename T>
struct PropertyOptionalOf {
    using ValueT = T;
    static constexpr bool kOptional = false;
};
template <typename V>
struct PropertyOptionalOf<Optional<V>> {
    using ValueT = V;
    static constexpr bool kOptional = true;
};

template <typename R>
struct PropertyGetterResult {
    using ValueT = typename PropertyOptionalOf<std::remove_cv_t<R>>::ValueT;
    static constexpr bool kOptional = PropertyOptionalOf<std::remove_cv_t<R>>::kOptional;
    static constexpr PropertyGetterForm kForm = PropertyGetterForm::Value;
};
template <typename V>
struct PropertyGetterResult<V&> {
    using ValueT = std::remove_cv_t<V>;
    static constexpr bool kOptional = false;
    static constexpr PropertyGetterForm kForm = PropertyGetterForm::Reference;
    static ValueT* address(V& v) { return const_cast<ValueT*>(&v); }
};
template <typename V>
struct PropertyGetterResult<V*> {
    using ValueT = std::remove_cv_t<V>;
    static constexpr bool kOptional = false;
    static constexpr PropertyGetterForm kForm = PropertyGetterForm::Pointer;
    static ValueT* address(V* v) { return const_cast<ValueT*>(v); }
};

// The value passed to a setter: the value itself, a present optional value, or the value converted to
// the setter's parameter type where that differs (a text handed to a setter that takes a path).
template <typename P, typename V>
decltype(auto) propertySetterArgument(const V& value) {
    using ParamT = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<ParamT, V>)
        return (value);
    else if constexpr (std::is_same_v<ParamT, Optional<V>>)
        return Optional<V>::of(value);
    else
        return ParamT(value);
}

template <typename SetFuncT, typename GetFuncT>
struct PropertyBinding {
    static_assert(sizeof(SetFuncT) == 0,
                  "unsupported setter/getter pair: use member functions, free functions (object, value), "
                  "attached functions (child, container, value), one data member, one list accessor or "
                  "one jx::ListAutoDeleteOf data member");
};

// The setter and getter of the getter-based kinds, sharing their result handling.
template <typename HolderT_, typename ContainerT_, typename GetResultT, typename ParamT,
          PropertyBindingKind Kind>
struct PropertyGetterBinding {
    using HolderT = HolderT_;
    using ContainerT = ContainerT_;
    using Result = PropertyGetterResult<GetResultT>;
    using ValueT = typename Result::ValueT;
    static constexpr PropertyBindingKind kKind = Kind;
    static constexpr PropertyGetterForm kForm = Result::kForm;
    // The setter takes an optional value, so the property can be made absent.
    static constexpr bool kOptionalSetter = PropertyOptionalOf<std::remove_cvref_t<ParamT>>::kOptional;
};

// Member functions of the holder's class.
template <typename CS, typename SR, typename P, typename CG, typename GR>
struct PropertyBinding<SR (CS::*)(P), GR (CG::*)() const>
    : PropertyGetterBinding<CS, void, GR, P, PropertyBindingKind::Member> {
    static_assert(std::is_base_of_v<CG, CS>, "the getter belongs to the setter's class or a base of it");
    static GR get(GR (CG::*getter)() const, CS* holder, void*) { return (holder->*getter)(); }
    template <typename V>
    static void set(SR (CS::*setter)(P), CS* holder, void*, const V& value) {
        (holder->*setter)(propertySetterArgument<P>(value));
    }
    static void setAbsent(SR (CS::*setter)(P), CS* holder, void*) {
        (holder->*setter)(std::remove_cvref_t<P>{});
    }
};
template <typename CS, typename SR, typename P, typename CG, typename GR>
struct PropertyBinding<SR (CS::*)(P), GR (CG::*)()>
    : PropertyGetterBinding<CS, void, GR, P, PropertyBindingKind::Member> {
    static_assert(std::is_base_of_v<CG, CS>, "the getter belongs to the setter's class or a base of it");
    static GR get(GR (CG::*getter)(), CS* holder, void*) { return (holder->*getter)(); }
    template <typename V>
    static void set(SR (CS::*setter)(P), CS* holder, void*, const V& value) {
        (holder->*setter)(propertySetterArgument<P>(value));
    }
    static void setAbsent(SR (CS::*setter)(P), CS* holder, void*) {
        (holder->*setter)(std::remove_cvref_t<P>{});
    }
};

// Free functions taking the holder first.
template <typename C, typename SR, typename P, typename CG, typename GR>
struct PropertyBinding<SR (*)(C*, P), GR (*)(CG*)>
    : PropertyGetterBinding<C, void, GR, P, PropertyBindingKind::Free> {
    static_assert(std::is_same_v<std::remove_cv_t<CG>, C> || std::is_base_of_v<std::remove_cv_t<CG>, C>,
                  "the getter takes the setter's class or a base of it");
    static GR get(GR (*getter)(CG*), C* holder, void*) { return getter(holder); }
    template <typename V>
    static void set(SR (*setter)(C*, P), C* holder, void*, const V& value) {
        setter(holder, propertySetterArgument<P>(value));
    }
    static void setAbsent(SR (*setter)(C*, P), C* holder, void*) { setter(holder, std::remove_cvref_t<P>{}); }
};

// Free functions taking the child widget and the container that declares the property.
template <typename C, typename K, typename SR, typename P, typename CG, typename KG, typename GR>
struct PropertyBinding<SR (*)(C*, K*, P), GR (*)(CG*, KG*)>
    : PropertyGetterBinding<C, K, GR, P, PropertyBindingKind::Attached> {
    static GR get(GR (*getter)(CG*, KG*), C* holder, void* container) {
        return getter(holder, static_cast<K*>(container));
    }
    template <typename V>
    static void set(SR (*setter)(C*, K*, P), C* holder, void* container, const V& value) {
        setter(holder, static_cast<K*>(container), propertySetterArgument<P>(value));
    }
    static void setAbsent(SR (*setter)(C*, K*, P), C* holder, void* container) {
        setter(holder, static_cast<K*>(container), std::remove_cvref_t<P>{});
    }
};

template <typename T>
struct IsPropertyList : std::false_type {};
template <typename T>
struct IsPropertyList<jx::ListAutoDeleteOf<T>> : std::true_type {
    using ElementT = T;
};
template <typename T, typename A>
struct IsPropertyList<std::vector<T, A>> : std::true_type {
    using ElementT = T;
};

// A data member of the holder, reached in place. An Optional<V> member holds a V that may be absent.
template <typename X, typename M>
requires(!IsPropertyList<M>::value && !std::is_function_v<M>) struct PropertyBinding<M X::*, M X::*> {
    using HolderT = X;
    using ValueT = typename PropertyOptionalOf<M>::ValueT;
    static constexpr PropertyBindingKind kKind = PropertyBindingKind::DataMember;
    static constexpr bool kOptional = PropertyOptionalOf<M>::kOptional;

    static M* address(M X::*member, X* holder) { return &(holder->*member); }
    static Optional<ValueT> read(M X::*member, X* holder) {
        const M& field = holder->*member;
        if constexpr (kOptional)
            return field;
        else
            return Optional<ValueT>::of(field);
    }
    // Assigns the value unless it is the field itself.
    static void write(M X::*member, X* holder, const ValueT& value) {
        M& field = holder->*member;
        if constexpr (kOptional) {
            if (&field.value != &value) field = Optional<ValueT>::of(value);
        } else {
            if (&field != &value) field = value;
        }
    }
    static void makeAbsent(M X::*member, X* holder) {
        if constexpr (kOptional) (holder->*member).isSet = 0;
    }
};

// A function answering the target's list by reference; the value is one element.
template <typename C, typename L>
requires IsPropertyList<L>::value struct PropertyBinding<L& (*)(C*), L& (*)(C*)> {
    using HolderT = C;
    using ListT = L;
    using ValueT = typename IsPropertyList<L>::ElementT;
    static constexpr PropertyBindingKind kKind = PropertyBindingKind::ListAccessor;
    static L& list(L& (*accessor)(C*), C* holder) { return accessor(holder); }
};

// A jx::ListAutoDeleteOf member of the owner element; the value is one element.
template <typename X, typename T>
struct PropertyBinding<jx::ListAutoDeleteOf<T> X::*, jx::ListAutoDeleteOf<T> X::*> {
    using HolderT = X;
    using ListT = jx::ListAutoDeleteOf<T>;
    using ValueT = T;
    static constexpr PropertyBindingKind kKind = PropertyBindingKind::ElementListMember;
    static ListT& list(ListT X::*member, X* holder) { return holder->*member; }
};

// Elements by index, checked against the count: null outside the list.
template <typename T>
int32_t propertyListCount(const jx::ListAutoDeleteOf<T>& list) {
    return list.count();
}
template <typename T, typename A>
int32_t propertyListCount(const std::vector<T, A>& list) {
    return static_cast<int32_t>(list.size());
}
template <typename T>
T* propertyListElement(jx::ListAutoDeleteOf<T>& list, int32_t index) {
    if (index < 0 || index >= list.count()) return nullptr;
    return list.get(index);
}
template <typename T, typename A>
T* propertyListElement(std::vector<T, A>& list, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(index)];
}

// Appends one default-constructed element; false when memory runs out.
template <typename T>
bool propertyListAppend(jx::ListAutoDeleteOf<T>& list) {
    T* element = new (std::nothrow) T();
    if (!element) return false;
    if (list.add(element)) return true;
    delete element;
    return false;
}
template <typename T, typename A>
bool propertyListAppend(std::vector<T, A>& list) {
    list.emplace_back();
    return true;
}

} // namespace qz
