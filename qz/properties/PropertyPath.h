// Property paths: a walk from a property of an object down through record fields and list elements to
// one nested value (the leaf), carrying one operation there. The steps are qz::PropertyAccess records,
// leaf first; see PropertyBase::applyPath and PropertyBase::applyToValue.
#pragma once

#include <cstdint>

namespace qz {

// The operation a walk applies at its leaf, with what its request points to.
enum class PropertyPathOp : int32_t {
    Count = 0,      // int32_t: 1 for a scalar or a record, the element count for a list
    Get = 1,        // PropertyPathGet
    Set = 2,        // a value of the leaf's mapped type
    WriteValue = 3, // qz::Value receiving the leaf's node form
    ReadValue = 4,  // qz::Value the leaf is read from
};

// The request of PropertyPathOp::Get. The storage has the leaf's mapped type: int32_t for the integer
// types, double for floats, bool, QZID, jx::Color, jx::ImmutableString, int64_t for enumerations.
struct PropertyPathGet {
    void* storage = nullptr;
    // Take values from static getters where the steps have them.
    bool useStaticGetter = false;
};

} // namespace qz
