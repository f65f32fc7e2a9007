// Layout of hand-built GSUB structures.
#include "GsubBytes.h"

#include <gtest/gtest.h>

#include <map>

namespace gsubtest {

// Works in two passes: the first gives each reachable blob a position and copies its bytes, the
// second writes the offsets, which are known only once everything is placed.
std::vector<uint8_t> serialize(const BlobPtr& root) {
    std::vector<uint8_t> out;
    std::map<const Blob*, size_t> placed;
    std::vector<const Blob*> queue{root.get()};
    // Breadth first, so the top-level lists come before the structures they point at.
    for (size_t i = 0; i < queue.size(); ++i) {
        const Blob* b = queue[i];
        // A blob reached twice is written once, and both parents then point at the same bytes.
        if (placed.count(b)) continue;
        placed[b] = out.size();
        out.insert(out.end(), b->data.begin(), b->data.end());
        for (const Blob::Ref& ref : b->refs)
            queue.push_back(ref.child.get());
    }
    for (const auto& [b, at] : placed) {
        for (const Blob::Ref& ref : b->refs) {
            const size_t childAt = placed[ref.child.get()];
            // Offsets are unsigned and can only point forward. A blob shared by a top table and a
            // much deeper one is placed at its first visit, ahead of the deeper parent, and the
            // subtraction below would wrap.
            if (childAt < at)
                ADD_FAILURE() << "a hand-built table shares a structure above one of its parents";
            // Offsets count from the start of the blob that holds them: a parent at 10 and a child
            // at 50 give 40. The patch overwrites bytes in place, so the blob must already have
            // room for the field.
            const size_t offset = childAt - at;
            const size_t field = at + ref.at;
            if (ref.wide) {
                for (int k = 0; k < 4; ++k)
                    out[field + k] = uint8_t(offset >> (24 - 8 * k));
            } else {
                // The failure is recorded but writing goes on with the low 16 bits, so the
                // returned table is then wrong.
                EXPECT_LT(offset, 0x10000u) << "a 16-bit offset overflowed in a hand-built table";
                out[field] = uint8_t(offset >> 8);
                out[field + 1] = uint8_t(offset);
            }
        }
    }
    return out;
}

// Builds the header and its three lists. The script list is empty, so features are reachable only
// through the feature list. A lookup's position in the vector is the index that features and rule
// records use.
BlobPtr gsub(const std::vector<Feature>& features, const std::vector<BlobPtr>& lookups, uint16_t minor) {
    BlobPtr scripts = blob();
    scripts->u16(0);
    BlobPtr featureList = blob();
    featureList->u16(uint32_t(features.size()));
    for (const Feature& f : features) {
        BlobPtr table = blob();
        table->u16(0).counted(f.lookups);
        featureList->tag(f.tag.c_str()).off(table);
    }
    BlobPtr lookupList = blob();
    lookupList->u16(uint32_t(lookups.size()));
    for (const BlobPtr& l : lookups)
        lookupList->off(l);
    BlobPtr header = blob();
    header->u16(1).u16(minor).off(scripts).off(featureList).off(lookupList);
    // Version 1.1 has one more field, a 32-bit offset to feature variations; zero means there are
    // none.
    if (minor == 1) header->u32(0);
    return header;
}

BlobPtr lookup(uint16_t type, const std::vector<BlobPtr>& subtables) {
    BlobPtr l = blob();
    l->u16(type).u16(0).u16(uint32_t(subtables.size()));
    for (const BlobPtr& s : subtables)
        l->off(s);
    return l;
}

// Wraps each subtable in a small type 7 record that names the real type and points at it with a
// 32-bit offset, so the target may lie beyond the reach of 16 bits.
BlobPtr extensionLookup(uint16_t type, const std::vector<BlobPtr>& subtables) {
    std::vector<BlobPtr> wrapped;
    for (const BlobPtr& s : subtables) {
        BlobPtr ext = blob();
        ext->u16(1).u16(type).off(s, true);
        wrapped.push_back(ext);
    }
    return lookup(7, wrapped);
}

BlobPtr coverage1(const std::vector<uint16_t>& glyphs) {
    BlobPtr c = blob();
    c->u16(1).counted(glyphs);
    return c;
}

// For coverage, a range's value is the coverage index of its first glyph. Ranges are written as
// given, so the caller must keep them sorted and the indices running on.
BlobPtr coverage2(const std::vector<Range>& ranges) {
    BlobPtr c = blob();
    c->u16(2).u16(uint32_t(ranges.size()));
    for (const Range& r : ranges)
        c->u16(r.start).u16(r.end).u16(r.value);
    return c;
}

// Classes belong to consecutive glyphs: start 10 with {1, 0, 2} puts glyph 10 in class 1 and glyph
// 12 in class 2.
BlobPtr classDef1(uint16_t start, const std::vector<uint16_t>& classes) {
    BlobPtr c = blob();
    c->u16(1).u16(start).counted(classes);
    return c;
}

BlobPtr classDef2(const std::vector<Range>& ranges) {
    // Both structures have the same bytes, format 2 and then start, end and value; here the value
    // is a class.
    return coverage2(ranges);
}

BlobPtr single1(BlobPtr coverage, int16_t delta) {
    BlobPtr s = blob();
    // The delta is added modulo 65536, so -1 is stored as 65535 and still steps one glyph back.
    s->u16(1).off(coverage).u16(uint16_t(delta));
    return s;
}

BlobPtr single2(BlobPtr coverage, const std::vector<uint16_t>& substitutes) {
    BlobPtr s = blob();
    s->u16(2).off(coverage).counted(substitutes);
    return s;
}

namespace {

BlobPtr ruleBlob(const Rule& r) {
    BlobPtr b = blob();
    // The input count includes the first glyph, which the coverage or class has already matched
    // and which is not stored: two listed glyphs write a count of 3.
    b->counted(r.backtrack).u16(uint32_t(r.input.size() + 1)).u16s(r.input).counted(r.lookahead);
    b->u16(uint32_t(r.records.size()));
    for (const Record& rec : r.records)
        b->u16(rec.sequenceIndex).u16(rec.lookupListIndex);
    return b;
}

void ruleSets(Blob& b, const std::vector<RuleSet>& sets) {
    b.u16(uint32_t(sets.size()));
    for (const RuleSet& set : sets) {
        if (!set) {
            // A null set becomes offset 0, meaning no rules. It still takes its slot, because sets
            // are found by position: coverage index in format 1, input class in format 2.
            b.u16(0);
            continue;
        }
        BlobPtr s = blob();
        s->u16(uint32_t(set->size()));
        for (const Rule& r : *set)
            s->off(ruleBlob(r));
        b.off(s);
    }
}

void coverages(Blob& b, const std::vector<BlobPtr>& list) {
    b.u16(uint32_t(list.size()));
    for (const BlobPtr& c : list)
        b.off(c);
}

} // namespace

BlobPtr chain1(BlobPtr coverage, const std::vector<RuleSet>& sets) {
    BlobPtr s = blob();
    s->u16(1).off(coverage);
    ruleSets(*s, sets);
    return s;
}

BlobPtr chain2(BlobPtr coverage, BlobPtr backtrackClasses, BlobPtr inputClasses, BlobPtr lookaheadClasses,
               const std::vector<RuleSet>& sets) {
    BlobPtr s = blob();
    s->u16(2).off(coverage).off(backtrackClasses).off(inputClasses).off(lookaheadClasses);
    ruleSets(*s, sets);
    return s;
}

// Here the input list holds a coverage for the first glyph too, so its count needs no extra one.
BlobPtr chain3(const std::vector<BlobPtr>& backtrack, const std::vector<BlobPtr>& input,
               const std::vector<BlobPtr>& lookahead, const std::vector<Record>& records) {
    BlobPtr s = blob();
    s->u16(3);
    coverages(*s, backtrack);
    coverages(*s, input);
    coverages(*s, lookahead);
    s->u16(uint32_t(records.size()));
    for (const Record& rec : records)
        s->u16(rec.sequenceIndex).u16(rec.lookupListIndex);
    return s;
}

// This form replaces a single glyph directly, so it has no input list or lookup records;
// substitutes follow the order of the coverage.
BlobPtr reverse1(BlobPtr coverage, const std::vector<BlobPtr>& backtrack,
                 const std::vector<BlobPtr>& lookahead, const std::vector<uint16_t>& substitutes) {
    BlobPtr s = blob();
    s->u16(1).off(coverage);
    coverages(*s, backtrack);
    coverages(*s, lookahead);
    s->counted(substitutes);
    return s;
}

} // namespace gsubtest
