/*
 * Stores a target's name, also as its initial fourthText, while subclasses locate the sub-widget.
 */
#include "qz/properties/InflateTarget.h"

namespace qz {

InflateTargetBase::InflateTargetBase(const jx::ImmutableString& name, uint8_t targetFlag)
    : name(name), fourthText(name), targetFlag(targetFlag) {}

InflateTargetBase::~InflateTargetBase() = default;

} // namespace qz
