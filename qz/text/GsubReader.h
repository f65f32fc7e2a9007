// The OpenType "GSUB" table read into plain records: the LookupList indices that the "calt" features
// name, and every lookup with the subtable kinds the ligature builder compiles (single substitution,
// chaining contextual formats 1-3, reverse chaining). Every offset, count and array is checked against
// the table length in 64-bit arithmetic; what does not fit is dropped silently. readGsubTable also bounds
// what one table may unfold into (offsets can name the same bytes again and again) by a budget that grows
// with the table's length; structures beyond it are dropped the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qz {

struct CoverageRange {
    uint16_t startGlyphID = 0;
    uint16_t endGlyphID = 0; // inclusive
    uint16_t startCoverageIndex = 0;
};

struct Coverage {
    uint16_t format = 0;
    std::vector<uint16_t> glyphs;      // format 1, table order
    std::vector<CoverageRange> ranges; // format 2, as stored (records with start > end dropped)

    // The glyph's coverage index, or -1 when the glyph is not covered.
    int32_t coverageIndex(uint16_t glyph) const;
};

struct ClassRange {
    uint16_t start = 0;
    uint16_t end = 0; // inclusive
    uint16_t cls = 0;
};

// Always ranges: a format-1 table is converted while reading and then reports format 2.
struct ClassDef {
    uint16_t format = 0;
    std::vector<ClassRange> ranges;

    // The class of the first range holding the glyph, or -1 when no range lists it (never taken as 0).
    int32_t classOf(uint16_t glyph) const;
};

struct SingleSubst {
    uint16_t format = 0;
    Coverage coverage;
    int16_t deltaGlyphID = 0;          // format 1
    std::vector<uint16_t> substitutes; // format 2

    // The substitute of a glyph, or -1 when this subtable does not substitute it.
    int32_t substitute(uint16_t glyph) const;
    // The same for a glyph whose coverage index is already known (-1: not covered).
    int32_t substituteAt(uint16_t glyph, int32_t coverageIndex) const;
};

struct LookupRecord {
    uint16_t sequenceIndex = 0;
    uint16_t lookupListIndex = 0;
};

// Values are glyph ids in format 1 and class values in format 2. `input` starts at the second input
// position; the first is given by the coverage or by the class set that holds the rule.
struct ChainRule {
    std::vector<uint16_t> backtrack;
    std::vector<uint16_t> input;
    std::vector<uint16_t> lookahead;
    std::vector<LookupRecord> lookups;
};

// Absent when the set's offset is 0 or the set does not fit.
using ChainRuleSet = std::optional<std::vector<ChainRule>>;

struct ChainContextFormat1 {
    Coverage coverage;
    std::vector<ChainRuleSet> ruleSets;
};

struct ChainContextFormat2 {
    Coverage coverage;
    ClassDef backtrackClassDef;
    ClassDef inputClassDef;
    ClassDef lookaheadClassDef;
    std::vector<ChainRuleSet> classSets;
};

struct ChainContextFormat3 {
    std::vector<Coverage> backtrack;
    std::vector<Coverage> input;
    std::vector<Coverage> lookahead;
    std::vector<LookupRecord> lookups;
};

struct ReverseChainSubst {
    Coverage coverage;
    std::vector<Coverage> backtrack;
    std::vector<Coverage> lookahead;
    std::vector<uint16_t> substitutes;
};

// One LookupList entry. For an Extension lookup, type is the extension type of its first subtable.
// Lookups of other types stay as empty records of their type so LookupList indices keep their meaning.
// The LookupFlag is not read: no glyph is ever skipped as a mark, ligature or base.
struct GsubLookup {
    uint16_t type = 0;
    std::vector<SingleSubst> singles;
    std::vector<ChainContextFormat1> chain1;
    std::vector<ChainContextFormat2> chain2;
    std::vector<ChainContextFormat3> chain3;
    std::vector<ReverseChainSubst> reverse;
};

// Clears both outputs, then fills caltLookups (ascending, each once, from the "calt" features of every
// script and language) and, when that is not empty, lookups (the whole LookupList in order).
void readGsubTable(const uint8_t* bytes, uint64_t length, std::vector<GsubLookup>& lookups,
                   std::vector<uint16_t>& caltLookups);

// Readers at an absolute position of the table; each answers an empty record where nothing fits.
GsubLookup readGsubLookup(const uint8_t* bytes, uint64_t length, uint64_t position);
Coverage readCoverage(const uint8_t* bytes, uint64_t length, uint64_t position);
ClassDef readClassDef(const uint8_t* bytes, uint64_t length, uint64_t position);
SingleSubst readSingleSubst(const uint8_t* bytes, uint64_t length, uint64_t position);
// Fills `rule`; false when any part of the rule does not fit.
bool readChainRule(const uint8_t* bytes, uint64_t length, uint64_t position, ChainRule& rule);

} // namespace qz
