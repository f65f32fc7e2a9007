// The portable half of OLE drag and drop: which drop effect a target answers for the keys held and the
// effects a source offers, and the DROPFILES block that carries a file list out of the toolkit.
#pragma once

#include "jx/ImmutableString.h"

#include <cstdint>
#include <vector>

namespace qz::platform {

// The system's drop effects and the key-state bits OLE passes to a drop target.
namespace DropEffect {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Copy = 1;
inline constexpr uint32_t Move = 2;
inline constexpr uint32_t Link = 4;
inline constexpr uint32_t All = Copy | Move | Link;
} // namespace DropEffect

namespace DragKeyState {
inline constexpr uint32_t LeftButton = 0x1;
inline constexpr uint32_t Shift = 0x4;
inline constexpr uint32_t Control = 0x8;
} // namespace DragKeyState

// The effect a drop target answers: Control asks for a copy, Shift for a move; with neither (or when the
// asked one is not available) a move when it is available, else a copy. A link is never chosen.
uint32_t chooseDropEffect(uint32_t allowedEffects, uint32_t offeredEffects, uint32_t keyState);

// The 20-byte DROPFILES header at (pointX, pointY), non-client and wide flags set, followed by each
// path as NUL-terminated UTF-16 and one more NUL ending the list. Empty for an empty list.
inline constexpr uint32_t kDropFilesHeaderSize = 20;
std::vector<uint8_t> buildDropFiles(const std::vector<jx::ImmutableString>& paths, int32_t pointX,
                                    int32_t pointY);

} // namespace qz::platform
