#pragma once
// Note names of the step and note grids' row labels: pitch name and octave, with MIDI 0 reading C1.
#include <cstdint>
#include <string_view>

namespace qz {

// A note name in a small fixed buffer, so that painting labels allocates nothing.
struct NoteName {
    static constexpr int32_t kCapacity = 7;
    char text[kCapacity + 1] = {};
    int32_t length = 0;

    std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

// Writes the pitch name of note modulo 12 (taken non-negative) followed by the octave note / 12 + 1 with
// truncating division: 0 gives "C1", 60 gives "C6", -1 gives "B1". Names longer than the buffer (only for
// notes far outside the MIDI range) are cut to its capacity.
void formatNoteName(int32_t note, NoteName& out);

} // namespace qz
