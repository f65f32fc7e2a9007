// qz::ZipReader: what it reads from archives written by Python's zipfile, and how it refuses damaged,
// cut, multi-disk, ZIP64, encrypted and otherwise unreadable ones without reading outside the buffer.
#include "qz/base/ZipReader.h"

#include "FileSystemTestSupport.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using qz::ZipReader;
using Bytes = std::vector<uint8_t>;

// The text is copied into uint8_t elements because plain char may be signed; a byte such as 0x80
// would then sign-extend in the shifts of le32 and spoil the value.
Bytes fixtureBytes(const char* name) {
    const std::string text = qz::test::readHostFile(qz::test::fixturePath(name));
    return Bytes(text.begin(), text.end());
}

// Assembles a little-endian value, so the bytes 50 4b 05 06 give 0x06054b50. Only the top byte
// needs the cast: shifted by 24 as an int, a value of 0x80 or more would reach the sign bit. The
// caller keeps at + 3 inside the buffer.
uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Writes the low byte first, in place: 0x0102 is stored as 02 01. The buffer never grows here, so
// both positions must already exist.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Searches backwards from the last position where a 22-byte end record still fits; for 100 bytes
// the first probe is at 78. The buffer must hold at least 22 bytes, because the start is computed
// by unsigned subtraction. The match nearest the end wins, so callers look the record up before
// they append anything that contains the signature.
size_t endRecordOf(const Bytes& b) {
    for (size_t p = b.size() - 22 + 1; p-- > 0;)
        if (le32(b, p) == 0x06054b50) return p;
    return SIZE_MAX;
}

// Every entry's bytes, or nothing for entries that do not extract.
std::map<uint32_t, std::string> extractAll(const ZipReader& reader) {
    // Keyed by entry index, so a missing key means that the entry was refused, while an empty
    // string means that a zero-length entry extracted properly.
    std::map<uint32_t, std::string> out;
    for (uint32_t i = 0; i < reader.getNumFiles(); ++i) {
        ZipReader::EntryStat stat;
        // A damaged header can claim a huge size. Entries above 16 MiB are skipped so that the
        // sweep over changed bytes does not allocate gigabytes for them.
        if (!reader.fileStat(i, stat) || stat.uncompressedSize > (1u << 24)) continue;
        std::string bytes(static_cast<size_t>(stat.uncompressedSize), '\0');
        if (reader.extractToMem(i, bytes.data(), bytes.size())) out[i] = bytes;
    }
    return out;
}

TEST(ZipReader, ReadsWhatPythonWrote) {
    const auto records = qz::test::expectedRecords("zip");
    ASSERT_FALSE(records.empty()) << "fixtures missing";
    for (const char* archive : {"one.zip", "two.zip"}) {
        const Bytes bytes = fixtureBytes(archive);
        ZipReader reader;
        ASSERT_TRUE(reader.init(bytes.data(), bytes.size())) << archive;
        // Counts only the records of the current archive. It therefore follows the reader's entry
        // order, and the records must list entries in that same order.
        uint32_t index = 0;
        for (const auto& r : records) {
            if (r[1] != archive) continue;
            ZipReader::EntryStat stat;
            ASSERT_TRUE(reader.fileStat(index, stat));
            EXPECT_EQ(stat.index, index);
            EXPECT_EQ(stat.name, r[2]);
            EXPECT_EQ(stat.uncompressedSize, std::stoull(r[3])) << r[2];
            EXPECT_EQ(stat.isDirectory, r[4] == "1") << r[2];
            std::string content(static_cast<size_t>(stat.uncompressedSize), '\0');
            ASSERT_TRUE(reader.extractToMem(index, content.data(), content.size())) << r[2];
            // The checksum covers the whole content even when the record carries no literal bytes.
            // The expected value is written in decimal, as std::stoul reads it here.
            EXPECT_EQ(
                crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())),
                std::stoul(r[5]))
                << r[2];
            // The hex column is optional: it may be absent, or "-" when the content is checked by
            // size and checksum alone.
            if (r.size() > 6 && r[6] != "-") {
                EXPECT_EQ(content, qz::test::fromHex(r[6])) << r[2];
            }
            ++index;
        }
        // After the loop, index is the number of records for this archive, which catches entries
        // the reader lists beyond the expected ones. The same value is also the first index out of
        // range, used for the two refusals below.
        EXPECT_EQ(reader.getNumFiles(), index) << archive;
        ZipReader::EntryStat stat;
        EXPECT_FALSE(reader.fileStat(index, stat));
        EXPECT_FALSE(reader.extractToMem(index, nullptr, 0));
    }
}

TEST(ZipReader, RefusesASmallBuffer) {
    const Bytes bytes = fixtureBytes("one.zip");
    ZipReader reader;
    ASSERT_TRUE(reader.init(bytes.data(), bytes.size()));
    ZipReader::EntryStat stat;
    ASSERT_TRUE(reader.fileStat(0, stat));
    // With at least two bytes, the buffer that is one short is still not empty, so the refusal is
    // about its size and not about a missing buffer.
    ASSERT_GT(stat.uncompressedSize, 1u);
    std::string content(static_cast<size_t>(stat.uncompressedSize), '\0');
    EXPECT_FALSE(reader.extractToMem(0, content.data(), content.size() - 1));
    // The same reader must still deliver the entry after the refused call.
    EXPECT_TRUE(reader.extractToMem(0, content.data(), content.size()));
}

TEST(ZipReader, AFlippedByteFailsThatEntryOnly) {
    const Bytes clean = fixtureBytes("one.zip");
    const Bytes flipped = fixtureBytes("flipped.zip");
    ZipReader good, bad;
    ASSERT_TRUE(good.init(clean.data(), clean.size()));
    // The flipped archive must still open; the damage may only show when an entry is extracted.
    ASSERT_TRUE(bad.init(flipped.data(), flipped.size()));
    const auto expected = extractAll(good);
    const auto got = extractAll(bad);
    std::vector<std::string> damaged;
    for (const auto& r : qz::test::expectedRecords("flip"))
        damaged.push_back(r[2]);
    // Pins the number of damaged entries, so that an empty record list cannot turn this into a
    // plain comparison of two good archives.
    ASSERT_EQ(damaged.size(), 2u);
    for (uint32_t i = 0; i < bad.getNumFiles(); ++i) {
        ZipReader::EntryStat stat;
        ASSERT_TRUE(bad.fileStat(i, stat));
        const bool isDamaged = std::find(damaged.begin(), damaged.end(), stat.name) != damaged.end();
        // Checks both directions: a damaged entry must be missing from the result, and an
        // undamaged one must be present.
        EXPECT_EQ(got.count(i) == 0, isDamaged) << stat.name;
        if (!isDamaged) {
            EXPECT_EQ(got.at(i), expected.at(i)) << stat.name;
        }
    }
}

TEST(ZipReader, RejectsCutAndGarbageArchives) {
    for (const char* name : {"truncated.zip", "garbage.zip"}) {
        const Bytes bytes = fixtureBytes(name);
        // An empty buffer would be refused too, so a missing fixture must not pass for a
        // successful rejection.
        ASSERT_FALSE(bytes.empty()) << name;
        ZipReader reader;
        EXPECT_FALSE(reader.init(bytes.data(), bytes.size())) << name;
        EXPECT_EQ(reader.getNumFiles(), 0u);
    }
    ZipReader reader;
    EXPECT_FALSE(reader.init(nullptr, 100));
    // One byte short of the smallest end record, although it starts with the right signature.
    const uint8_t tiny[21] = {0x50, 0x4b, 0x05, 0x06};
    EXPECT_FALSE(reader.init(tiny, sizeof(tiny)));
}

// Every prefix of an archive, and every single-byte change of it: nothing reads outside the buffer
// (the sanitizers watch), and whatever still extracts is exactly the original entry.
TEST(ZipReader, SurvivesEveryCutAndEverySingleByteChange) {
    for (const char* archive : {"stored-dir.zip", "two.zip"}) {
        SCOPED_TRACE(archive);
        const Bytes original = fixtureBytes(archive);
        ASSERT_FALSE(original.empty());
        ZipReader reference;
        ASSERT_TRUE(reference.init(original.data(), original.size()));
        const auto expected = extractAll(reference);

        // Starts with the empty buffer and stops before the full length. A cut archive may be
        // accepted or refused; the point is that opening and extracting it stay within the copy.
        for (size_t length = 0; length < original.size(); ++length) {
            // A copy of exactly `length` bytes, so that a read past it is caught.
            Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
            ZipReader reader;
            if (reader.init(cut.data(), cut.size())) extractAll(reader);
        }
        // XOR masks for the lowest bit, the highest bit and all bits. None is zero, so each one
        // really changes the byte: 0x50 becomes 0x51, 0xD0 or 0xAF.
        const uint8_t changes[] = {0x01, 0x80, 0xFF};
        for (size_t at = 0; at < original.size(); ++at) {
            for (uint8_t change : changes) {
                Bytes damaged = original;
                damaged[at] ^= change;
                ZipReader reader;
                // Refusing the whole archive is a valid outcome; only entries that still extract
                // are compared.
                if (!reader.init(damaged.data(), damaged.size())) continue;
                for (const auto& [index, bytes] : extractAll(reader)) {
                    // Asserted first because at() would throw for an unknown index. Entries are
                    // matched by index and not by name, so a change that only alters a name is
                    // tolerated.
                    ASSERT_TRUE(expected.count(index)) << "byte " << at;
                    EXPECT_EQ(bytes, expected.at(index)) << "byte " << at << " entry " << index;
                }
            }
        }
    }
}

TEST(ZipReader, RefusesStructuresItDoesNotRead) {
    const Bytes original = fixtureBytes("two.zip");
    ASSERT_FALSE(original.empty());
    const size_t end = endRecordOf(original);
    ASSERT_NE(end, SIZE_MAX);
    // The directory offset is read from the end record of the intact archive, so both positions
    // hold for each fresh copy patched below.
    const size_t central = le32(original, end + 16);
    struct Case {
        const char* what;
        void (*patch)(Bytes& b, size_t end, size_t central);
    };
    const Case cases[] = {
        {"second disk", [](Bytes& b, size_t e, size_t) { put16(b, e + 4, 1); }},
        {"central directory on another disk", [](Bytes& b, size_t e, size_t) { put16(b, e + 6, 1); }},
        {"entries on this disk differ", [](Bytes& b, size_t e, size_t) { put16(b, e + 8, 1); }},
        {"ZIP64 entry count",
         [](Bytes& b, size_t e, size_t) {
             // Both counts get the same value; otherwise the check for differing counts could
             // refuse the archive and hide the case meant here.
             put16(b, e + 8, 0xFFFF);
             put16(b, e + 10, 0xFFFF);
         }},
        {"ZIP64 directory offset", [](Bytes& b, size_t e, size_t) { put32(b, e + 16, 0xFFFFFFFF); }},
        {"ZIP64 directory size", [](Bytes& b, size_t e, size_t) { put32(b, e + 12, 0xFFFFFFFF); }},
        {"directory past the end record",
         [](Bytes& b, size_t e, size_t) { put32(b, e + 12, le32(b, e + 12) + 1); }},
        {"directory offset far out", [](Bytes& b, size_t e, size_t) { put32(b, e + 16, 0x7FFFFFF0); }},
        {"more entries than the directory holds",
         [](Bytes& b, size_t e, size_t) {
             // The archive has two entries. Raising both counts to 3 keeps them equal, so the
             // reader has to notice that the directory runs out.
             put16(b, e + 8, 3);
             put16(b, e + 10, 3);
         }},
        {"bad central signature", [](Bytes& b, size_t, size_t c) { b[c] = 'X'; }},
        {"name runs past the directory", [](Bytes& b, size_t, size_t c) { put16(b, c + 28, 0xFFFF); }},
        {"ZIP64 entry sizes", [](Bytes& b, size_t, size_t c) { put32(b, c + 20, 0xFFFFFFFF); }},
        {"local header inside the directory",
         [](Bytes& b, size_t, size_t c) { put32(b, c + 42, static_cast<uint32_t>(c)); }},
        {"ZIP64 locator",
         [](Bytes& b, size_t e, size_t) {
             // Move the end record 20 bytes on and put a locator where it was.
             Bytes record(b.begin() + static_cast<std::ptrdiff_t>(e), b.end());
             // The record was copied out beforehand, since this cuts it off. With e at 300, the
             // locator fills 300 to 319 and the record starts again at 320.
             b.resize(e);
             const uint8_t locator[20] = {0x50, 0x4b, 0x06, 0x07};
             b.insert(b.end(), locator, locator + 20);
             b.insert(b.end(), record.begin(), record.end());
         }},
    };
    for (const Case& c : cases) {
        Bytes patched = original;
        c.patch(patched, end, central);
        ZipReader reader;
        EXPECT_FALSE(reader.init(patched.data(), patched.size())) << c.what;
    }
}

TEST(ZipReader, ListsButDoesNotExtractUnsupportedEntries) {
    const Bytes original = fixtureBytes("two.zip");
    const size_t end = endRecordOf(original);
    const size_t central = le32(original, end + 16);
    struct Case {
        const char* what;
        size_t field; // offset in the first central header
        uint16_t value;
    };
    // Offset 8 holds the entry's flags and offset 10 its compression method. The value 0x0041 sets
    // bit 0 together with bit 6.
    const Case cases[] = {
        {"encrypted", 8, 0x0001},
        {"strongly encrypted", 8, 0x0041},
        {"bzip2", 10, 12},
        {"deflate64", 10, 9},
    };
    for (const Case& c : cases) {
        Bytes patched = original;
        put16(patched, central + c.field, c.value);
        ZipReader reader;
        // An unsupported entry must not make the archive unreadable: opening and listing succeed,
        // and only the extraction of entry 0 fails.
        ASSERT_TRUE(reader.init(patched.data(), patched.size())) << c.what;
        ZipReader::EntryStat stat;
        ASSERT_TRUE(reader.fileStat(0, stat));
        std::string bytes(static_cast<size_t>(stat.uncompressedSize), '\0');
        EXPECT_FALSE(reader.extractToMem(0, bytes.data(), bytes.size())) << c.what;
        // The neighbouring entry stays usable. Its content fits in 64 bytes, and a buffer larger
        // than the entry is accepted.
        std::string second(64, '\0');
        EXPECT_TRUE(reader.extractToMem(1, second.data(), second.size())) << c.what;
    }
    // A stored entry whose two sizes disagree.
    Bytes patched = original;
    // Lowers only the compressed size in the central header, so sizes of 10 and 10 would become 9
    // and 10. Stored data is not compressed, so the two have to match.
    put32(patched, central + 20, le32(patched, central + 20) - 1);
    ZipReader reader;
    ASSERT_TRUE(reader.init(patched.data(), patched.size()));
    std::string bytes(64, '\0');
    EXPECT_FALSE(reader.extractToMem(0, bytes.data(), bytes.size()));
}

TEST(ZipReader, AcceptsAnEmptyArchiveAndATrailingComment) {
    // The remaining 18 bytes are zero: no entries, an empty directory and no comment.
    const uint8_t empty[22] = {0x50, 0x4b, 0x05, 0x06};
    ZipReader reader;
    EXPECT_TRUE(reader.init(empty, sizeof(empty)));
    EXPECT_EQ(reader.getNumFiles(), 0u);

    Bytes commented = fixtureBytes("two.zip");
    const size_t end = endRecordOf(commented);
    // The signature inside the comment lies behind the real record, so a search from the end meets
    // it first and has to reject it and go on.
    const std::string comment = "a comment that holds PK\x05\x06 but is no record";
    put16(commented, end + 20, static_cast<uint16_t>(comment.size()));
    commented.insert(commented.end(), comment.begin(), comment.end());
    // The same reader is opened again, so init must replace what the empty archive left behind.
    ASSERT_TRUE(reader.init(commented.data(), commented.size()));
    EXPECT_EQ(reader.getNumFiles(), 2u);
    // A comment longer than what follows the record is refused.
    put16(commented, end + 20, static_cast<uint16_t>(comment.size() + 1));
    EXPECT_FALSE(reader.init(commented.data(), commented.size()));
}

} // namespace
