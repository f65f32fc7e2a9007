// The text area's inline markup: four one-pass parsers ("minecraft" section-sign codes, "bbcode" bracket
// tags, "discord" emphasis markers, "ansi" SGR escapes) that turn a raw UTF-8 text into a display text
// without the markup they understood and style runs over it. Nothing is an error: what a parser cannot
// read stays in the display text as written. Any thread; no state between calls.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qz {

// One stretch of display text with one style; colours in the 0xAABBGGRR form, used only with hasColour.
struct StyleRun {
    int32_t start = 0;
    int32_t end = 0;
    uint8_t hasColour = 0;
    uint32_t colour = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike = 0;

    bool sameStyle(const StyleRun& o) const {
        return hasColour == o.hasColour && (!hasColour || colour == o.colour) && bold == o.bold &&
               italic == o.italic && underline == o.underline && strike == o.strike;
    }
};

// Runs are in order, non-empty, touching and cover the display text; a new run starts at every piece of
// accepted markup. Each empties `runs` and replaces `display`.
void parseMinecraftText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs);
void parseBBCodeText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs);
void parseDiscordText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs);
void parseAnsiText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs);
// The parser of `format`; "none" gives the raw text and no runs.
void parseMarkupText(TextFormatType format, std::string_view raw, jx::ImmutableString& display,
                     std::vector<StyleRun>& runs);

// Applies one section-sign code (already folded to lower case) to a style; answers whether it is a code.
bool applyMinecraftCode(StyleRun& style, uint8_t code);

struct BBCodeTag {
    int32_t kind = 0; // 1 b, 2 i, 3 u, 4 s, 5 color
    bool closing = false;
    bool hasColour = false;
    uint32_t colour = 0;
    int32_t length = 0; // bytes, both brackets included
};
// The tag at text[open] == '[', ending at the first "]" after it; nothing when it is no tag.
std::optional<BBCodeTag> parseBBCodeTag(std::string_view text, size_t open);
// "#RRGGBB" in either case as 0xff000000 + BB x 65536 + GG x 256 + RR; nothing for any other form.
std::optional<uint32_t> parseHexColor7(std::string_view text);

} // namespace qz
