// The developers' view of a parsed sheet: a text dump of a StyleStore (rules in cascade order with their
// selectors printed back from the words, specificity, media condition and state masks, declarations by
// property name, custom properties, keyframe sets and errors), and a printer that writes the store back as
// CSS of the supported subset. The store keeps only hashes, so both take a hash-to-text dictionary built
// from the sheet's own names.
#pragma once

#include "qz/css/StyleStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qz::css {

using NameDictionary = std::unordered_map<uint32_t, std::string>;

// Hashes the text of every identifier, hash, string, url, function and at-keyword token of `text`
// (with "--" and "@" spellings as the parsers hash them).
NameDictionary buildNameDictionary(std::string_view text);

// One value word as text; names come from the dictionary, else "hash:XXXXXXXX".
std::string formatValue(CSSValue value, const NameDictionary& names);
// The selector at `index` printed back from its words.
std::string formatSelector(const StyleStore& store, uint16_t index, const NameDictionary& names);

// The whole store as lines: "rule", "decl", "custom", "keyframes", "keyframe", "media-list" and "error".
std::string dumpStyleStore(const StyleStore& store, const NameDictionary& names);

// The store's rules (in source order), custom properties and keyframe sets as CSS that parses back into
// an equal store; media conditions come back as @media blocks. Custom properties go into the first rule of
// their media condition; one without such a rule (written in a keyframe block) comes back in a ":root" rule.
std::string printStyleSheet(const StyleStore& store, const NameDictionary& names);

} // namespace qz::css
