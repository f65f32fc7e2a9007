// qz::QZID: the 32-bit identifier of a name (widgets, messages, property keys): jx::hashId of its text,
// 0 meaning "no identifier".
#pragma once

#include <cstdint>

namespace qz {

using QZID = uint32_t;

} // namespace qz
