// Note names of the grids' row labels.
#include "qz/audio/analysis/NoteNames.h"

#include <charconv>

namespace qz {

namespace {

constexpr std::string_view kPitchNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};

} // namespace

void formatNoteName(int32_t note, NoteName& out) {
    int32_t pitch = note % 12;
    if (pitch < 0) pitch += 12;
    // Widened so that the octave of the most negative note cannot overflow.
    const int64_t octave = static_cast<int64_t>(note) / 12 + 1;

    char scratch[32];
    const std::string_view name = kPitchNames[pitch];
    size_t size = name.copy(scratch, name.size());
    size = static_cast<size_t>(std::to_chars(scratch + size, scratch + sizeof scratch, octave).ptr - scratch);

    const size_t kept = size < static_cast<size_t>(NoteName::kCapacity) ? size : NoteName::kCapacity;
    std::string_view(scratch, kept).copy(out.text, kept);
    out.text[kept] = '\0';
    out.length = static_cast<int32_t>(kept);
}

} // namespace qz
