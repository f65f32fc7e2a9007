// TypedObject, the root of every reflective class chain: its answers as a class of its own, and the
// default answers for interface queries.
#include "qz/base/TypedObject.h"

namespace qz {

TypedObject::~TypedObject() = default;

TypeID TypedObject::getTypeID() const {
    return staticTypeID();
}

bool TypedObject::isOfTypeID(TypeID id) const {
    return qzChainHasTypeID(id);
}

const char* TypedObject::getClassName() const {
    return staticClassName();
}

int TypedObject::getTypeDepth() const {
    return kQzTypeDepth;
}

const char* TypedObject::getClassNameChain(const char** out) const {
    qzFillClassNameChain(out);
    return staticClassName();
}

TypeID TypedObject::getTypeIDChain(TypeID* out) const {
    qzFillTypeIDChain(out);
    return staticTypeID();
}

bool TypedObject::isOfTypeIDVirtual(TypeID id) const {
    return isOfTypeID(id);
}

void* TypedObject::queryInterface(TypeID /*id*/) {
    return nullptr;
}

} // namespace qz
