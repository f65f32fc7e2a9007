// Note names: the pitch name from the note taken non-negative modulo 12, the octave by truncating division
// (so notes just below 0 still read octave 1), and names cut to the buffer far outside the MIDI range.
#include "qz/audio/analysis/NoteNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace qz::testing {
namespace {

TEST(NoteNames, FormatsPitchAndOctave) {
    struct Case {
        int32_t note;
        std::string_view name;
    };
    const Case cases[] = {
        {0, "C1"},
        {1, "C#1"},
        {11, "B1"},
        {12, "C2"},
        {22, "A#2"},
        {60, "C6"},
        {69, "A6"},
        {127, "G11"},
        {-1, "B1"},
        {-11, "C#1"},
        {-12, "C0"},
        {-13, "B0"},
        {-25, "B-1"},
        {1000, "E84"},
        // Truncation of the name to seven characters.
        {std::numeric_limits<int32_t>::min(), "E-17895"},
        {std::numeric_limits<int32_t>::max(), "G178956"},
    };
    for (const Case& c : cases) {
        NoteName out;
        out.length = 99;
        formatNoteName(c.note, out);
        EXPECT_EQ(out.view(), c.name) << "note " << c.note;
        EXPECT_EQ(out.text[out.length], '\0') << "note " << c.note;
    }
}

} // namespace
} // namespace qz::testing
