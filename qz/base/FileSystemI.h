// The interfaces every mounted file system implements: qz::FileStat (the answer of a stat),
// qz::FileSystemFileI (one open file) and qz::FileSystemFileSystemI (one mountable file system).
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/TypedObject.h"

#include "jx/ImmutableString.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qz {

// An all-zero record means that no file system answered.
struct FileStat {
    enum Kind : uint8_t {
        kUnset = 0,
        kError = 1, // the query failed for another reason than absence, or the path was empty
        kNotFound = 2,
        kFile = 3,
        kDirectory = 4,
        kNeither = 5, // exists but is neither file nor directory; also "not held" for in-memory systems
    };
    enum Flags : uint8_t {
        kHidden = 0x02,
        kSystem = 0x04, // system file or device
        // The path itself is a symbolic link, junction or mount point. The kind is what it leads to
        // (kNeither when it leads nowhere); recursive deletes and copies never go through it.
        kLink = 0x08,
        // Something that is neither file nor folder (a pipe, socket or device) is at the path: kind
        // kNeither alone also means "not held" for in-memory systems, and this tells the two apart.
        kSpecial = 0x10,
    };
    enum DriveType : uint8_t {
        kDriveUnknown = 0,
        kDriveFixed = 1,
        kDriveRemovable = 2,
        kDriveCdRom = 3,
        kDriveRemote = 4,
        kDriveRamDisk = 5,
    };

    uint8_t kind = kUnset;
    uint8_t driveType = kDriveUnknown; // set only for a drive root 'X:/'
    uint8_t flags = 0;
    int64_t size = 0;
    int64_t modifiedTime = 0; // seconds since 1970-01-01 UTC; 0 where the file system keeps no times
    int64_t createdTime = 0;

    bool exists() const noexcept { return kind == kFile || kind == kDirectory; }
    bool isFile() const noexcept { return kind == kFile; }
    bool isDirectory() const noexcept { return kind == kDirectory; }
    bool isLink() const noexcept { return (flags & kLink) != 0; }
    // Something is at the path, a link that leads nowhere and a pipe or socket included.
    bool occupied() const noexcept { return exists() || (flags & (kLink | kSpecial)) != 0; }
};

// One open file. Belongs to the thread that uses it.
class FileSystemFileI {
public:
    // Whether and for how long getMemory's view is valid.
    enum MemoryKind : int {
        kNoMemory = 0,       // no memory view
        kMemoryOfFile = 1,   // the view lives as long as this open file
        kMemoryOfSystem = 2, // the view lives as long as the file system's data
    };
    struct Memory {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };

    virtual ~FileSystemFileI();
    virtual int64_t getSize() = 0;
    // Whole elements read (0 at the end), as fread.
    virtual uint64_t read(void* destination, uint64_t elementSize, uint64_t count) = 0;
    // Elements written; read-only files answer 0.
    virtual uint64_t write(const void* source, uint64_t elementSize, uint64_t count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool seek(int64_t offset, int origin) = 0;
    virtual int64_t tell() = 0;
    virtual bool isEof() = 0;
    // Flushes and closes a file open for writing; false when the last data could not be written (a full
    // disk). Later calls answer true and the object only awaits destruction.
    virtual bool close();
    virtual int getMemoryKind() = 0;
    // The whole content in memory; {null, 0} for kNoMemory.
    virtual Memory getMemory() = 0;
};

// One mountable file system. Paths arrive as views of normalised FilePath text unless said otherwise.
// A find handle is one caller-owned 64-bit word; 0 means that no listing is open.
class FileSystemFileSystemI : public TypedObject {
    QZOBJECT(FileSystemFileSystemI, TypedObject)
public:
    ~FileSystemFileSystemI() override;

    // Binary read; null when the path is not held.
    virtual std::unique_ptr<FileSystemFileI> openRead(std::string_view path) = 0;
    // Binary write, truncating. The defaults of these operations mean "not supported".
    virtual std::unique_ptr<FileSystemFileI> openWrite(std::string_view path);
    // Binary write of a file that does not exist yet: null when something is at the path, created by
    // anyone up to the moment of opening.
    virtual std::unique_ptr<FileSystemFileI> openWriteNew(std::string_view path);
    // Binary update of an existing file.
    virtual std::unique_ptr<FileSystemFileI> openReadWrite(std::string_view path);
    virtual bool deleteFile(std::string_view path);
    virtual bool removeDirectory(std::string_view path);
    virtual bool createDirectory(std::string_view path);
    // Without overwrite, false when something is at `to`, also when it appears during the call.
    virtual bool rename(std::string_view from, std::string_view to, bool overwrite);
    virtual FileStat stat(std::string_view path) = 0;
    // The empty path when the id is not answered.
    virtual FilePath getSpecialFolder(uint32_t folderId);
    // Listing: findFirst and findNext write the full path of the entry they stand on into `out` and
    // answer whether there is one; at the end findNext closes the handle itself.
    virtual bool findNext(uint64_t& handle, const FilePath& directory, FilePath& out) = 0;
    virtual bool findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) = 0;
    // Sets the handle to 0.
    virtual bool findClose(uint64_t& handle);
    // The stat of a listed entry's path (the handle is not needed); answers true.
    virtual bool statFound(FileStat& out, uint64_t handle, const FilePath& entry);
    // A display name for the current entry of a listing (drive labels); false when there is none.
    virtual bool getVolumeName(jx::ImmutableString& out, uint64_t handle);
};

} // namespace qz
