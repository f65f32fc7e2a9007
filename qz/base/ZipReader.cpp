// qz::ZipReader: the zip records we read and the checks that keep every read inside the archive.
#include "qz/base/ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qz {

namespace zip_reader_detail {

constexpr uint32_t kEndOfCentralDirectorySignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint64_t kEndOfCentralDirectorySize = 22;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kCentralHeaderSize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

uint16_t readLe16(const uint8_t* p) noexcept {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readLe32(const uint8_t* p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Raw deflate data of `inputSize` bytes must inflate to exactly `outputSize` bytes. Both sizes come from
// 32-bit header fields, so each fits zlib's 32-bit counters in one go.
bool inflateRaw(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize) {
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    uint8_t spare = 0; // somewhere to point at when the entry is empty
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputSize;
    stream.next_out = outputSize ? output : &spare;
    stream.avail_out = outputSize;
    // With all input and all room given at once, anything but the stream's end is a failure: bad data,
    // a cut stream, or one that inflates to more than the entry says.
    const int status = inflate(&stream, Z_FINISH);
    const bool complete = status == Z_STREAM_END && stream.total_out == outputSize;
    inflateEnd(&stream);
    return complete;
}

uint32_t crcOf(const uint8_t* bytes, uint64_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    constexpr uint64_t kSlice = 1u << 30;
    while (size > 0) {
        const uint64_t n = std::min(size, kSlice);
        crc = crc32(crc, bytes, static_cast<uInt>(n));
        bytes += n;
        size -= n;
    }
    return static_cast<uint32_t>(crc);
}

} // namespace zip_reader_detail

bool ZipReader::init(const uint8_t* data, uint64_t size) {
    using namespace zip_reader_detail;
    end();
    if (data == nullptr || size < kEndOfCentralDirectorySize) return false;
    // The end record sits at the very end, followed only by its comment. A comment may itself hold the
    // signature, so every candidate from the back is tried until one describes a readable directory.
    const uint64_t lowest = size - kEndOfCentralDirectorySize > kMaxCommentSize
                                ? size - kEndOfCentralDirectorySize - kMaxCommentSize
                                : 0;
    for (uint64_t p = size - kEndOfCentralDirectorySize + 1; p-- > lowest;) {
        if (readLe32(data + p) != kEndOfCentralDirectorySignature) continue;
        const uint64_t commentSize = readLe16(data + p + 20);
        if (p + kEndOfCentralDirectorySize + commentSize > size) continue;
        if (readDirectory(data, p)) {
            data_ = data;
            size_ = size;
            return true;
        }
    }
    return false;
}

bool ZipReader::readDirectory(const uint8_t* data, uint64_t endRecord) {
    using namespace zip_reader_detail;
    const uint8_t* record = data + endRecord;
    const uint16_t diskNumber = readLe16(record + 4);
    const uint16_t centralDisk = readLe16(record + 6);
    const uint16_t entriesOnDisk = readLe16(record + 8);
    const uint16_t totalEntries = readLe16(record + 10);
    const uint32_t centralSize = readLe32(record + 12);
    const uint32_t centralOffset = readLe32(record + 16);
    if (diskNumber != 0 || centralDisk != 0 || entriesOnDisk != totalEntries) return false;
    // ZIP64 archives mark these fields as "see the ZIP64 record", which we do not read.
    if (totalEntries == 0xFFFF || centralSize == 0xFFFFFFFFu || centralOffset == 0xFFFFFFFFu) return false;
    if (endRecord >= kZip64LocatorSize &&
        readLe32(data + endRecord - kZip64LocatorSize) == kZip64LocatorSignature) {
        return false;
    }
    const uint64_t centralEnd = static_cast<uint64_t>(centralOffset) + centralSize;
    if (centralEnd > endRecord) return false;

    std::vector<uint64_t> offsets;
    offsets.reserve(totalEntries);
    uint64_t p = centralOffset;
    for (uint32_t i = 0; i < totalEntries; ++i) {
        if (p + kCentralHeaderSize > centralEnd) return false;
        const uint8_t* header = data + p;
        if (readLe32(header) != kCentralHeaderSignature) return false;
        const uint32_t compressedSize = readLe32(header + 20);
        const uint32_t uncompressedSize = readLe32(header + 24);
        const uint64_t variableSize =
            static_cast<uint64_t>(readLe16(header + 28)) + readLe16(header + 30) + readLe16(header + 32);
        const uint16_t startDisk = readLe16(header + 34);
        const uint32_t localOffset = readLe32(header + 42);
        if (compressedSize == 0xFFFFFFFFu || uncompressedSize == 0xFFFFFFFFu || localOffset == 0xFFFFFFFFu ||
            startDisk != 0) {
            return false;
        }
        if (p + kCentralHeaderSize + variableSize > centralEnd) return false;
        if (static_cast<uint64_t>(localOffset) + kLocalHeaderSize > centralOffset) return false;
        offsets.push_back(p);
        p += kCentralHeaderSize + variableSize;
    }
    centralDirectoryOffset_ = centralOffset;
    headerOffsets_ = std::move(offsets);
    return true;
}

void ZipReader::end() {
    data_ = nullptr;
    size_ = 0;
    centralDirectoryOffset_ = 0;
    headerOffsets_.clear();
}

bool ZipReader::fileStat(uint32_t index, EntryStat& out) const {
    using namespace zip_reader_detail;
    if (index >= headerOffsets_.size()) return false;
    const uint8_t* header = data_ + headerOffsets_[index];
    out.index = index;
    out.flags = readLe16(header + 8);
    out.method = readLe16(header + 10);
    out.crc32 = readLe32(header + 16);
    out.compressedSize = readLe32(header + 20);
    out.uncompressedSize = readLe32(header + 24);
    const uint16_t nameSize = readLe16(header + 28);
    out.name = std::string_view(reinterpret_cast<const char*>(header + kCentralHeaderSize), nameSize);
    out.isDirectory = !out.name.empty() && out.name.back() == '/';
    return true;
}

bool ZipReader::extractToMem(uint32_t index, void* destination, uint64_t capacity) const {
    using namespace zip_reader_detail;
    EntryStat entry;
    if (!fileStat(index, entry)) return false;
    if ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) return false;
    if (entry.uncompressedSize > capacity || (destination == nullptr && entry.uncompressedSize > 0))
        return false;

    const uint8_t* header = data_ + headerOffsets_[index];
    const uint64_t localOffset = readLe32(header + 42);
    // init checked that the fixed part of the local header lies before the central directory.
    const uint8_t* local = data_ + localOffset;
    if (readLe32(local) != kLocalHeaderSignature) return false;
    const uint64_t dataOffset = localOffset + kLocalHeaderSize + readLe16(local + 26) + readLe16(local + 28);
    if (dataOffset > centralDirectoryOffset_ || entry.compressedSize > centralDirectoryOffset_ - dataOffset) {
        return false;
    }
    const uint8_t* source = data_ + dataOffset;
    auto* target = static_cast<uint8_t*>(destination);

    if (entry.method == kMethodStored) {
        if (entry.compressedSize != entry.uncompressedSize) return false;
        if (entry.uncompressedSize > 0)
            std::memcpy(target, source, static_cast<size_t>(entry.uncompressedSize));
    } else if (entry.method == kMethodDeflated) {
        if (!inflateRaw(source, static_cast<uint32_t>(entry.compressedSize), target,
                        static_cast<uint32_t>(entry.uncompressedSize))) {
            return false;
        }
    } else {
        return false;
    }
    return crcOf(target, entry.uncompressedSize) == entry.crc32;
}

} // namespace qz
