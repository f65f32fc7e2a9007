// qz::ZipReader: reads a zip archive that lies whole in memory: the end-of-central-directory record,
// the central directory and the local headers; extracts stored and deflated entries (raw inflate by
// zlib) into a caller buffer and checks their CRC-32. Every offset and size is checked against the
// buffer, so a damaged archive is refused, never read outside its bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

// After init the reader only reads; any number of threads may extract at once.
class ZipReader {
public:
    struct EntryStat {
        uint32_t index = 0;
        uint64_t uncompressedSize = 0;
        uint64_t compressedSize = 0;
        uint32_t crc32 = 0;
        uint16_t method = 0;      // 0 stored, 8 deflated; others are not extracted
        uint16_t flags = 0;       // general-purpose bits; bit 0 marks an encrypted entry
        bool isDirectory = false; // the stored name ends in '/'
        std::string_view name;    // the stored name's bytes, inside the archive
    };

    // Parses the archive's directory. False, leaving the reader empty, when the archive is malformed,
    // spans several disks or needs ZIP64 records. The bytes must outlive the reader.
    bool init(const uint8_t* data, uint64_t size);
    // Forgets the archive.
    void end();

    uint32_t getNumFiles() const { return static_cast<uint32_t>(headerOffsets_.size()); }
    bool fileStat(uint32_t index, EntryStat& out) const;
    // Decompresses the entry into `destination` (at least its uncompressed size). False for a bad index,
    // a small buffer, an encrypted entry, a method other than stored or deflated, data outside the
    // archive, a damaged stream or a CRC-32 that does not match.
    bool extractToMem(uint32_t index, void* destination, uint64_t capacity) const;

private:
    // Reads the directory that the end record at `endRecord` describes; false when it is unreadable.
    bool readDirectory(const uint8_t* data, uint64_t endRecord);

    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t centralDirectoryOffset_ = 0; // entry data must end before it
    std::vector<uint64_t> headerOffsets_; // central header of each entry
};

} // namespace qz
