// Reading of the GSUB table. Positions are absolute byte offsets into the table, always 64-bit, so no
// sum of offsets can wrap; every read is preceded by a check that the bytes lie inside the table.
// Offsets may point at the same bytes any number of times, so a small table could describe records far
// larger than itself: the reading of one table draws on a budget that grows with the table's length, and a
// structure the budget cannot pay for is dropped like one that does not fit.
#include "qz/text/GsubReader.h"

#include <algorithm>
#include <cstdint>

namespace qz {
namespace {

// In GSUB, type 7 wraps subtables of another type so that they can lie beyond the reach of a
// 16-bit offset; lookupAt replaces it with the wrapped type.
constexpr uint16_t kExtensionLookup = 7;

// Budget units: one per 16-bit value kept, and for each record about half its size in bytes.
constexpr uint64_t kBudgetPerTableByte = 64;
// The base lets small tables share structures freely: a table of 1000 bytes gets 1048576 + 64000 =
// 1112576 units.
constexpr uint64_t kBudgetBase = 1 << 20;
constexpr uint64_t kRuleCost = 48;
constexpr uint64_t kCoverageCost = 28;
constexpr uint64_t kClassDefCost = 16;
constexpr uint64_t kRuleSetCost = 16;
constexpr uint64_t kSubtableCost = 64;

// The table bytes with checked big-endian reads, and the reading budget.
struct TableBytes {
    const uint8_t* data;
    uint64_t length;
    uint64_t* budget;

    // A refusal leaves the budget unchanged, so a smaller structure can still be paid for after a
    // large one was dropped.
    bool take(uint64_t units) const {
        if (*budget < units) return false;
        *budget -= units;
        return true;
    }

    // Comparing with the remaining length avoids adding position and size. With length 100 and
    // position 98, size 2 fits and size 3 does not; a position past the end fails before the
    // subtraction could wrap.
    bool fits(uint64_t position, uint64_t size) const {
        return position <= length && size <= length - position;
    }
    // Does no check of its own: the caller must have covered both bytes with fits. The bytes 0x12
    // 0x34 read as 0x1234.
    uint16_t u16(uint64_t position) const {
        return static_cast<uint16_t>((data[position] << 8) | data[position + 1]);
    }
    uint32_t u32(uint64_t position) const { return (uint32_t(u16(position)) << 16) | u16(position + 2); }
};

GsubLookup lookupAt(const TableBytes& t, uint64_t p);
Coverage coverageAt(const TableBytes& t, uint64_t p);
ClassDef classDefAt(const TableBytes& t, uint64_t p);
SingleSubst singleSubstAt(const TableBytes& t, uint64_t p);
bool chainRuleAt(const TableBytes& t, uint64_t p, ChainRule& rule);

// Reads the 16-bit count at `position` and the `count` 16-bit values after it; advances `position` past
// them. False (nothing read) when either does not fit.
bool readU16Array(const TableBytes& t, uint64_t& position, std::vector<uint16_t>& out) {
    if (!t.fits(position, 2)) return false;
    const uint16_t count = t.u16(position);
    // The bounds are tested before the budget is charged, and both before the resize, so a bad
    // count neither costs units nor allocates memory.
    if (!t.fits(position + 2, 2 * uint64_t(count)) || !t.take(count)) return false;
    out.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        out[i] = t.u16(position + 2 + 2 * uint64_t(i));
    position += 2 + 2 * uint64_t(count);
    return true;
}

// A count followed by that many Coverage offsets relative to `base`; the coverages are read.
bool readCoverageArray(const TableBytes& t, uint64_t base, uint64_t& position, std::vector<Coverage>& out) {
    std::vector<uint16_t> offsets;
    // Pays for all Coverage records up front; coverageAt then charges for the contents of each.
    // One that cannot be read stays in the list as an empty coverage, so the others keep their
    // glyph positions.
    if (!readU16Array(t, position, offsets) || !t.take(kCoverageCost * offsets.size())) return false;
    out.clear();
    out.reserve(offsets.size());
    for (uint16_t offset : offsets)
        out.push_back(coverageAt(t, base + offset));
    return true;
}

// Each record is two 16-bit values and costs two units. A count of 3 moves the position by 2 + 12
// = 14 bytes.
bool readLookupRecords(const TableBytes& t, uint64_t& position, std::vector<LookupRecord>& out) {
    if (!t.fits(position, 2)) return false;
    const uint16_t count = t.u16(position);
    if (!t.fits(position + 2, 4 * uint64_t(count)) || !t.take(2 * uint64_t(count))) return false;
    out.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t record = position + 2 + 4 * uint64_t(i);
        out[i] = {t.u16(record), t.u16(record + 2)};
    }
    position += 2 + 4 * uint64_t(count);
    return true;
}

// The rule sets of chaining formats 1 and 2: `count` offsets at `offsetsAt`, relative to `base`.
std::vector<ChainRuleSet> readRuleSets(const TableBytes& t, uint64_t base, uint64_t offsetsAt,
                                       uint16_t count) {
    // The caller has already checked that the offsets fit. When the budget is short, the result is
    // an empty list rather than a list of empty sets.
    if (!t.take(kRuleSetCost * count)) return {};
    std::vector<ChainRuleSet> sets(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t offset = t.u16(offsetsAt + 2 * uint64_t(i));
        // A skipped set stays unset in its slot instead of being removed, because callers address
        // the sets by coverage index (format 1) or by class (format 2).
        if (offset == 0) continue;
        const uint64_t set = base + offset;
        if (!t.fits(set, 2)) continue;
        const uint16_t ruleCount = t.u16(set);
        if (!t.fits(set + 2, 2 * uint64_t(ruleCount))) continue;
        // The set exists from here on, even if none of its rules can be read. Rules that fail are
        // left out, and the rest keep their relative order.
        std::vector<ChainRule>& rules = sets[i].emplace();
        for (uint16_t r = 0; r < ruleCount; ++r) {
            ChainRule rule;
            if (chainRuleAt(t, set + t.u16(set + 2 + 2 * uint64_t(r)), rule))
                rules.push_back(std::move(rule));
        }
    }
    return sets;
}

// The six header bytes are the format, the coverage offset and the rule set count. All offsets in
// the subtable count from its start, s.
bool readChainContext1(const TableBytes& t, uint64_t s, ChainContextFormat1& out) {
    if (!t.fits(s, 6)) return false;
    const uint16_t count = t.u16(s + 4);
    if (!t.fits(s + 6, 2 * uint64_t(count))) return false;
    out.coverage = coverageAt(t, s + t.u16(s + 2));
    out.ruleSets = readRuleSets(t, s, s + 6, count);
    return true;
}

// The twelve header bytes are the format, the coverage offset, three class definition offsets
// (backtrack, input, lookahead) and the set count. An unreadable class definition comes back empty
// and does not reject the subtable.
bool readChainContext2(const TableBytes& t, uint64_t s, ChainContextFormat2& out) {
    if (!t.fits(s, 12)) return false;
    const uint16_t count = t.u16(s + 10);
    if (!t.fits(s + 12, 2 * uint64_t(count))) return false;
    out.coverage = coverageAt(t, s + t.u16(s + 2));
    out.backtrackClassDef = classDefAt(t, s + t.u16(s + 4));
    out.inputClassDef = classDefAt(t, s + t.u16(s + 6));
    out.lookaheadClassDef = classDefAt(t, s + t.u16(s + 8));
    out.classSets = readRuleSets(t, s, s + 12, count);
    return true;
}

bool readChainContext3(const TableBytes& t, uint64_t s, ChainContextFormat3& out) {
    // The arrays follow each other with varying lengths, so each reader must start where the
    // previous one stopped; the && chain keeps that order and ends at the first failure. With one
    // backtrack and two input coverages, the position goes from s + 2 to s + 6 to s + 12.
    uint64_t position = s + 2;
    return readCoverageArray(t, s, position, out.backtrack) && readCoverageArray(t, s, position, out.input) &&
           readCoverageArray(t, s, position, out.lookahead) && readLookupRecords(t, position, out.lookups);
}

bool readReverseChain(const TableBytes& t, uint64_t s, ReverseChainSubst& out) {
    // lookupAt has checked four bytes at s, which covers this format and the coverage offset at s
    // + 2. The arrays after them are checked by their own readers.
    if (t.u16(s) != 1) return false;
    uint64_t position = s + 4;
    if (!readCoverageArray(t, s, position, out.backtrack) ||
        !readCoverageArray(t, s, position, out.lookahead) || !readU16Array(t, position, out.substitutes))
        return false;
    out.coverage = coverageAt(t, s + t.u16(s + 2));
    return true;
}

// Reads one subtable of the (resolved) lookup type at `s` into the lookup's lists.
void readSubtable(const TableBytes& t, uint64_t s, GsubLookup& lookup) {
    // Charged on each visit, so a lookup that lists the same subtable many times pays for it every
    // time.
    if (!t.take(kSubtableCost)) return;
    switch (lookup.type) {
    case 1:
        lookup.singles.push_back(singleSubstAt(t, s));
        return;
    case 6:
        // Chaining contexts of type 6 come in three formats with different layouts, each kept in
        // its own list. A subtable that fails to read is not added.
        switch (t.u16(s)) {
        case 1:
            if (ChainContextFormat1 sub; readChainContext1(t, s, sub))
                lookup.chain1.push_back(std::move(sub));
            return;
        case 2:
            if (ChainContextFormat2 sub; readChainContext2(t, s, sub))
                lookup.chain2.push_back(std::move(sub));
            return;
        case 3:
            if (ChainContextFormat3 sub; readChainContext3(t, s, sub))
                lookup.chain3.push_back(std::move(sub));
            return;
        default:
            return;
        }
    case 8:
        if (ReverseChainSubst sub; readReverseChain(t, s, sub)) lookup.reverse.push_back(std::move(sub));
        return;
    default:
        return; // kept as an empty record of its type
    }
}

// Always returns a record, filled as far as reading got, so that a damaged lookup still occupies
// its place in the caller's list.
GsubLookup lookupAt(const TableBytes& t, uint64_t p) {
    GsubLookup lookup;
    if (!t.fits(p, 6)) return lookup;
    lookup.type = t.u16(p);
    const uint16_t subtableCount = t.u16(p + 4);
    if (!t.fits(p + 6, 2 * uint64_t(subtableCount)) || subtableCount == 0) return lookup;

    const bool extension = lookup.type == kExtensionLookup;
    // The wrapped type is taken from the first extension header and applied to all subtables,
    // which OpenType requires to share one type. If that header does not fit, the type stays 7 and
    // readSubtable adds nothing.
    if (extension) {
        const uint64_t first = p + t.u16(p + 6);
        if (t.fits(first, 8)) lookup.type = t.u16(first + 2);
    }
    for (uint16_t i = 0; i < subtableCount; ++i) {
        uint64_t s = p + t.u16(p + 6 + 2 * uint64_t(i));
        if (extension) {
            // An extension header that does not fit is no subtable of any kind.
            if (!t.fits(s, 8)) continue;
            // The 32-bit offset counts from the extension header itself. A header at 200 with
            // offset 70000 leads to 70200, which a 16-bit offset could not reach.
            s += t.u32(s + 4);
            if (s > t.length) continue;
        }
        // This guarantees the format and the field after it for readSubtable, whose readers use
        // them partly without a further check.
        if (!t.fits(s, 4)) continue;
        readSubtable(t, s, lookup);
    }
    return lookup;
}

Coverage coverageAt(const TableBytes& t, uint64_t p) {
    Coverage coverage;
    if (!t.fits(p, 4)) return coverage;
    coverage.format = t.u16(p);
    const uint16_t count = t.u16(p + 2);
    if (coverage.format == 1) {
        // Points back at the count, because readU16Array reads the count itself. If the array is
        // refused, the coverage keeps its format but contains no glyphs.
        uint64_t position = p + 2;
        readU16Array(t, position, coverage.glyphs);
    } else if (coverage.format == 2 && t.fits(p + 4, 6 * uint64_t(count)) && t.take(3 * uint64_t(count))) {
        coverage.ranges.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint64_t r = p + 4 + 6 * uint64_t(i);
            const CoverageRange range{t.u16(r), t.u16(r + 2), t.u16(r + 4)};
            // A range that ends before it starts covers nothing.
            if (range.startGlyphID <= range.endGlyphID) coverage.ranges.push_back(range);
        }
    }
    return coverage;
}

ClassDef classDefAt(const TableBytes& t, uint64_t p) {
    ClassDef classDef;
    if (!t.fits(p, 4)) return classDef;
    classDef.format = t.u16(p);
    // Format 1 lists one class per consecutive glyph and is turned into ranges here. Start 10 with
    // classes 2, 2, 0, 3 gives the ranges 10 to 11 in class 2 and 13 to 13 in class 3.
    if (classDef.format == 1) {
        if (!t.fits(p, 6)) return classDef;
        const uint32_t start = t.u16(p + 2);
        const uint16_t count = t.u16(p + 4);
        if (!t.fits(p + 6, 2 * uint64_t(count)) || !t.take(count)) return classDef;
        // Stops after glyph 0xFFFF; going on would wrap the 16-bit glyph number and assign classes
        // to low glyphs.
        for (uint32_t i = 0; i < count && start + i <= 0xFFFF; ++i) {
            const uint16_t cls = t.u16(p + 6 + 2 * uint64_t(i));
            if (cls == 0) continue;
            const uint16_t glyph = static_cast<uint16_t>(start + i);
            if (!classDef.ranges.empty() && classDef.ranges.back().end + 1 == glyph &&
                classDef.ranges.back().cls == cls)
                classDef.ranges.back().end = glyph;
            else
                classDef.ranges.push_back({glyph, glyph, cls});
        }
        // The stored form is now a range list, so the format is set to match. A format 1 table
        // refused earlier keeps format 1 and has no ranges.
        classDef.format = 2;
        return classDef;
    }
    if (classDef.format != 2) return classDef;
    const uint16_t count = t.u16(p + 2);
    if (!t.fits(p + 4, 6 * uint64_t(count)) || !t.take(3 * uint64_t(count))) return classDef;
    classDef.ranges.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t r = p + 4 + 6 * uint64_t(i);
        const ClassRange range{t.u16(r), t.u16(r + 2), t.u16(r + 4)};
        if (range.start <= range.end) classDef.ranges.push_back(range);
    }
    return classDef;
}

// The field at p + 4 depends on the format: the signed delta in format 1, the count of the
// substitute array in format 2. A substitute array that cannot be read stays empty, so
// substituteAt finds no replacement.
SingleSubst singleSubstAt(const TableBytes& t, uint64_t p) {
    SingleSubst single;
    if (!t.fits(p, 6)) return single;
    single.format = t.u16(p);
    single.coverage = coverageAt(t, p + t.u16(p + 2));
    if (single.format == 1) {
        single.deltaGlyphID = static_cast<int16_t>(t.u16(p + 4));
    } else if (single.format == 2) {
        uint64_t position = p + 4;
        readU16Array(t, position, single.substitutes);
    }
    return single;
}

// Reads backtrack, input, lookahead and lookup records in file order. The fixed charge covers the
// record itself and is due even if a later part fails. On false, the rule may hold the parts read
// so far and should be discarded.
bool chainRuleAt(const TableBytes& t, uint64_t p, ChainRule& rule) {
    if (!t.fits(p, 6) || !t.take(kRuleCost)) return false;
    uint64_t position = p;
    if (!readU16Array(t, position, rule.backtrack)) return false;
    // inputGlyphCount counts the first input glyph, which the rule does not store.
    if (!t.fits(position, 2)) return false;
    const uint16_t inputCount = t.u16(position);
    // An input count of 3 stores two glyphs. A count of 0 is handled apart, since subtracting 1
    // would give a negative number that turns huge as an unsigned length.
    const uint64_t stored = inputCount == 0 ? 0 : inputCount - 1;
    if (!t.fits(position + 2, 2 * stored)) return false;
    rule.input.resize(stored);
    for (uint64_t i = 0; i < stored; ++i)
        rule.input[i] = t.u16(position + 2 + 2 * i);
    position += 2 + 2 * stored;
    return readU16Array(t, position, rule.lookahead) && readLookupRecords(t, position, rule.lookups);
}

} // namespace

// Searches linearly, so unsorted glyph lists and ranges work too, and the first match wins. A
// range 10 to 14 starting at index 3 gives glyph 12 the index 3 + 2 = 5. Unknown formats have no
// ranges and give -1.
int32_t Coverage::coverageIndex(uint16_t glyph) const {
    if (format == 1) {
        const auto it = std::find(glyphs.begin(), glyphs.end(), glyph);
        return it == glyphs.end() ? -1 : static_cast<int32_t>(it - glyphs.begin());
    }
    for (const CoverageRange& r : ranges)
        if (r.startGlyphID <= glyph && glyph <= r.endGlyphID)
            return r.startCoverageIndex + (glyph - r.startGlyphID);
    return -1;
}

// Returns -1 for a glyph in no range. Zero entries of a format 1 table were skipped when reading
// and also give -1, while a format 2 range of class 0 gives 0.
int32_t ClassDef::classOf(uint16_t glyph) const {
    for (const ClassRange& r : ranges)
        if (r.start <= glyph && glyph <= r.end) return r.cls;
    return -1;
}

int32_t SingleSubst::substitute(uint16_t glyph) const {
    return substituteAt(glyph, coverage.coverageIndex(glyph));
}

// Takes the coverage index from the caller, so one who already has it need not search again. A
// negative index means the glyph is not covered.
int32_t SingleSubst::substituteAt(uint16_t glyph, int32_t index) const {
    if (index < 0) return -1;
    // The cast wraps modulo 65536, as the format defines: glyph 10 with delta -3 becomes 7, and
    // glyph 2 with delta -5 becomes 65533.
    if (format == 1) return static_cast<uint16_t>(glyph + deltaGlyphID);
    if (format == 2 && static_cast<uint32_t>(index) < substitutes.size()) return substitutes[index];
    return -1;
}

void readGsubTable(const uint8_t* bytes, uint64_t length, std::vector<GsubLookup>& lookups,
                   std::vector<uint16_t>& caltLookups) {
    lookups.clear();
    caltLookups.clear();
    // The header takes ten bytes, with the feature list offset at 6 and the lookup list offset at
    // 8. Only major version 1 is accepted; the minor version is not looked at.
    if (bytes == nullptr || length <= 9 || bytes[0] != 0 || bytes[1] != 1) return;
    uint64_t budget = kBudgetBase + kBudgetPerTableByte * length;
    const TableBytes t{bytes, length, &budget};

    const uint64_t featureList = t.u16(6);
    if (!t.fits(featureList, 2)) return;
    const uint16_t featureCount = t.u16(featureList);
    if (!t.fits(featureList + 2, 6 * uint64_t(featureCount))) return;
    for (uint16_t i = 0; i < featureCount; ++i) {
        const uint64_t record = featureList + 2 + 6 * uint64_t(i);
        // Takes every feature record tagged "calt" and does not consult scripts or languages, so
        // the lookups of all of them are combined.
        if (bytes[record] != 'c' || bytes[record + 1] != 'a' || bytes[record + 2] != 'l' ||
            bytes[record + 3] != 't')
            continue;
        const uint64_t feature = featureList + t.u16(record + 4);
        if (!t.fits(feature, 4)) continue;
        const uint16_t indexCount = t.u16(feature + 2);
        if (indexCount == 0 || !t.fits(feature + 4, 2 * uint64_t(indexCount))) continue;
        for (uint16_t k = 0; k < indexCount; ++k)
            caltLookups.push_back(t.u16(feature + 4 + 2 * uint64_t(k)));
    }
    // Several features may name the same lookup. Sorting brings equal indices together for unique
    // and leaves them in lookup list order, the order in which OpenType applies lookups.
    std::sort(caltLookups.begin(), caltLookups.end());
    caltLookups.erase(std::unique(caltLookups.begin(), caltLookups.end()), caltLookups.end());
    // Without "calt" lookups the lookup list is not read at all, and both results stay empty.
    if (caltLookups.empty()) return;

    const uint64_t lookupList = t.u16(8);
    if (!t.fits(lookupList, 2)) return;
    const uint16_t lookupCount = t.u16(lookupList);
    if (!t.fits(lookupList + 2, 2 * uint64_t(lookupCount))) return;
    lookups.reserve(lookupCount);
    // Adds one record per listed offset, even for a lookup that cannot be read, so lookups[i] is
    // lookup i of the table. The indices in caltLookups are not compared with this count, so users
    // must check them.
    for (uint16_t i = 0; i < lookupCount; ++i)
        lookups.push_back(lookupAt(t, lookupList + t.u16(lookupList + 2 + 2 * uint64_t(i))));
}

// Reads a single structure at an absolute position. With the largest 64-bit value as budget, only
// the table bounds limit the reading in practice; the readers below do the same.
GsubLookup readGsubLookup(const uint8_t* bytes, uint64_t length, uint64_t position) {
    uint64_t unlimited = UINT64_MAX;
    return lookupAt({bytes, length, &unlimited}, position);
}

Coverage readCoverage(const uint8_t* bytes, uint64_t length, uint64_t position) {
    uint64_t unlimited = UINT64_MAX;
    return coverageAt({bytes, length, &unlimited}, position);
}

ClassDef readClassDef(const uint8_t* bytes, uint64_t length, uint64_t position) {
    uint64_t unlimited = UINT64_MAX;
    return classDefAt({bytes, length, &unlimited}, position);
}

SingleSubst readSingleSubst(const uint8_t* bytes, uint64_t length, uint64_t position) {
    uint64_t unlimited = UINT64_MAX;
    return singleSubstAt({bytes, length, &unlimited}, position);
}

bool readChainRule(const uint8_t* bytes, uint64_t length, uint64_t position, ChainRule& rule) {
    uint64_t unlimited = UINT64_MAX;
    return chainRuleAt({bytes, length, &unlimited}, position, rule);
}

} // namespace qz
