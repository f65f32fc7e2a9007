// Decodes a draw list's command stream into text, one command per line: its name and its payload
// fields in order (floats as %g, colours and flag words as 0x%08X, pointers as 0x%llX). Painting tests
// compare it; diagnostics print it.
#pragma once

#include <cstdint>
#include <string>

namespace pmw {

class Context;

// The whole list; empty for a dead handle. A command whose payload is shorter than its layout, or of an
// unknown type, prints as "?<type> size <n>".
std::string printCommands(const Context& context, uint16_t list);
// One command (type, payload of `size` bytes); `data` is the list's data area for glyph runs.
std::string printCommand(uint32_t type, const uint8_t* payload, uint32_t size, const uint8_t* data,
                         uint32_t dataSize);
// The name of a command type ("?" outside the table).
const char* commandName(uint32_t type);

} // namespace pmw
