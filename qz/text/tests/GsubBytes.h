// Test support: a small big-endian writer that lays out GSUB structures with their offsets, so tests can
// hand-build tables. A Blob is a structure's own bytes plus offset fields pointing at child blobs;
// serialize() places every child after its parents and fills the offsets relative to the parent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gsubtest {

struct Blob;
using BlobPtr = std::shared_ptr<Blob>;

struct Blob {
    struct Ref {
        size_t at;
        BlobPtr child;
        bool wide;
    };
    std::vector<uint8_t> data;
    std::vector<Ref> refs;

    Blob& u16(uint32_t v) {
        data.push_back(uint8_t(v >> 8));
        data.push_back(uint8_t(v));
        return *this;
    }
    Blob& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Blob& tag(const char* t) {
        data.insert(data.end(), t, t + 4);
        return *this;
    }
    // A 16-bit (or, wide, 32-bit) offset to `child`; a null child leaves offset 0.
    Blob& off(BlobPtr child, bool wide = false) {
        if (child) refs.push_back({data.size(), child, wide});
        return wide ? u32(0) : u16(0);
    }
    Blob& u16s(const std::vector<uint16_t>& values) {
        for (uint16_t v : values)
            u16(v);
        return *this;
    }
    Blob& counted(const std::vector<uint16_t>& values) { return u16(uint32_t(values.size())).u16s(values); }
};

inline BlobPtr blob() {
    return std::make_shared<Blob>();
}

std::vector<uint8_t> serialize(const BlobPtr& root);

struct Feature {
    std::string tag;
    std::vector<uint16_t> lookups;
};
struct Record {
    uint16_t sequenceIndex;
    uint16_t lookupListIndex;
};
struct Range {
    uint16_t start;
    uint16_t end;
    uint16_t value; // startCoverageIndex or class
};

// The GSUB table: version (major, minor), an empty ScriptList, the features and the lookups.
BlobPtr gsub(const std::vector<Feature>& features, const std::vector<BlobPtr>& lookups, uint16_t minor = 0);
BlobPtr lookup(uint16_t type, const std::vector<BlobPtr>& subtables);
// An Extension lookup (type 7) wrapping each subtable with its extension type.
BlobPtr extensionLookup(uint16_t type, const std::vector<BlobPtr>& subtables);
BlobPtr coverage1(const std::vector<uint16_t>& glyphs);
BlobPtr coverage2(const std::vector<Range>& ranges);
BlobPtr classDef1(uint16_t start, const std::vector<uint16_t>& classes);
BlobPtr classDef2(const std::vector<Range>& ranges);
BlobPtr single1(BlobPtr coverage, int16_t delta);
BlobPtr single2(BlobPtr coverage, const std::vector<uint16_t>& substitutes);

// A chain rule; `input` holds the input sequence from its second element on.
struct Rule {
    std::vector<uint16_t> backtrack;
    std::vector<uint16_t> input;
    std::vector<uint16_t> lookahead;
    std::vector<Record> records;
};
using RuleSet = std::optional<std::vector<Rule>>;
BlobPtr chain1(BlobPtr coverage, const std::vector<RuleSet>& sets);
BlobPtr chain2(BlobPtr coverage, BlobPtr backtrackClasses, BlobPtr inputClasses, BlobPtr lookaheadClasses,
               const std::vector<RuleSet>& sets);
BlobPtr chain3(const std::vector<BlobPtr>& backtrack, const std::vector<BlobPtr>& input,
               const std::vector<BlobPtr>& lookahead, const std::vector<Record>& records);
BlobPtr reverse1(BlobPtr coverage, const std::vector<BlobPtr>& backtrack,
                 const std::vector<BlobPtr>& lookahead, const std::vector<uint16_t>& substitutes);

inline std::vector<uint8_t> calt(const std::vector<BlobPtr>& lookups,
                                 const std::vector<uint16_t>& caltIndices) {
    return serialize(gsub({{"calt", caltIndices}}, lookups));
}

} // namespace gsubtest
