// qz::Language: the table of user-visible texts by key, filled from ".qzr" language files, and
// qz::translations(), the process-wide table that widgets and "@key" node values read.
#pragma once

#include "jx/HashTable.h"
#include "jx/ImmutableString.h"

#include <cstdint>
#include <string_view>

namespace qz {

class QZNode;

// Keys are the 32-bit name hashes (jx::hashId) of the key texts; each key has at most one text.
// Used on the application thread only; lookups take no lock.
class Language : public jx::HashTableAutoDeleteOf<jx::ImmutableString> {
public:
    // Reads a language file and adds its entries. False, with the table unchanged, when the file cannot
    // be read.
    bool load(std::string_view path);
    // Each top-level child of `root` sets the text of the key hashed from its name to its value's text
    // form, replacing an earlier text of that key. Deeper nodes are ignored.
    void addEntries(QZNode& root);
    // The text of the key, or the empty string.
    jx::ImmutableString getString(uint32_t key) const;
    // The text of the key, or `fallback`.
    jx::ImmutableString getStringOr(uint32_t key, const jx::ImmutableString& fallback) const;
    // Deletes every entry (toolkit shutdown).
    void clear();
};

// The process-wide language table, empty until a language file is loaded. The program defines it: in the
// toolkit it is the toolkit context's translation table (qz_core).
Language& translations();

} // namespace qz
