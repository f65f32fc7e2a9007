/*
 * Keeps a descriptor's node key and its hash in step; the key starts as the name.
 */
#include "qz/properties/PropertyBase.h"

#include "jx/Hash.h"

namespace qz {

uint32_t propertyKeyHash(std::string_view key) {
    return jx::hashId(key);
}

PropertyBase::PropertyBase(const jx::ImmutableString& name, int32_t typeCode, bool attached, bool composite,
                           bool optional)
    : name(name), nodeKey(name), keyHash(propertyKeyHash(name.view())), typeCode(typeCode),
      attached(attached), composite(composite), optional(optional) {}

PropertyBase::~PropertyBase() = default;

void PropertyBase::setNodeKey(const jx::ImmutableString& key) {
    nodeKey = key;
    // Rehashed at once, because getKeyHash returns the stored hash and does not recompute it.
    keyHash = propertyKeyHash(key.view());
}

} // namespace qz
