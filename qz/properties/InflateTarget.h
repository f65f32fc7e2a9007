// qz::InflateTargetBase and qz::InflateTargetT: the named member sub-widgets a class lists beside its
// properties. A class's resource node configures each of them through a child node of that name.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/TypedObject.h"

#include <cstdint>
#include <type_traits>

namespace qz {

class InflateTargetBase : public TypedObject {
    QZOBJECT(InflateTargetBase, TypedObject)

public:
    InflateTargetBase(const jx::ImmutableString& name, uint8_t targetFlag);
    ~InflateTargetBase() override;
    InflateTargetBase(const InflateTargetBase&) = delete;
    InflateTargetBase& operator=(const InflateTargetBase&) = delete;

    // The address of the member sub-widget inside `owner`, the object whose class lists the target.
    virtual void* getTarget(void* owner) const = 0;

    const jx::ImmutableString& getName() const { return name; }

    jx::ImmutableString firstText;
    jx::ImmutableString name;
    jx::ImmutableString thirdText;
    jx::ImmutableString fourthText;
    uint8_t targetFlag = 0;
};

template <typename GetFuncT>
class InflateTargetT;

// The sub-widget is a data member of the owner.
template <typename OwnerT, typename MemberT>
class InflateTargetT<MemberT OwnerT::*> : public InflateTargetBase {
public:
    using Super = InflateTargetBase;
    QZOBJECT_TEMPLATE(InflateTargetT<GetFuncT>)

public:
    InflateTargetT(const jx::ImmutableString& name, MemberT OwnerT::*member, uint8_t targetFlag)
        : InflateTargetBase(name, targetFlag), member_(member) {}

    void* getTarget(void* owner) const override { return &(static_cast<OwnerT*>(owner)->*member_); }

private:
    MemberT OwnerT::*member_;
};

// A member function of the owner answers the sub-widget.
template <typename OwnerT, typename ResultT>
class InflateTargetT<ResultT* (OwnerT::*)()> : public InflateTargetBase {
public:
    using Super = InflateTargetBase;
    QZOBJECT_TEMPLATE(InflateTargetT<GetFuncT>)

public:
    InflateTargetT(const jx::ImmutableString& name, ResultT* (OwnerT::*function)(), uint8_t targetFlag)
        : InflateTargetBase(name, targetFlag), function_(function) {}

    void* getTarget(void* owner) const override { return (static_cast<OwnerT*>(owner)->*function_)(); }

private:
    ResultT* (OwnerT::*function_)();
};

} // namespace qz
