// Our own declarations of the VST3 base types and interfaces (FUnknown, IBStream,
// IPluginBase, the factory), laid out to match the binary interface that real
// Windows x64 hosts use: same identifiers, vtable order and struct layout.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// Part of each method's binary signature on 32-bit Windows. The x64 compilers accept the keyword
// and ignore it, so it changes nothing there.
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

namespace Steinberg {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using TUID = char8[16];

// Result codes (COM HRESULT values on Windows).
enum : tresult {
    kResultOk = 0,
    kResultTrue = kResultOk,
    // Positive, unlike the error codes below, which are negative as int32. A test for values below
    // zero therefore misses it; compare with kResultOk instead.
    kResultFalse = 1,
    // The literal does not fit into int32, so without the cast the enumerator would be an
    // ill-formed narrowing conversion.
    kNoInterface = static_cast<tresult>(0x80004002),
    kInvalidArgument = static_cast<tresult>(0x80070057),
    kNotImplemented = static_cast<tresult>(0x80004001),
    kInternalError = static_cast<tresult>(0x80004005),
    kNotInitialized = static_cast<tresult>(0x8000FFFF),
    kOutOfMemory = static_cast<tresult>(0x8007000E),
};

// A 16-byte interface or class identifier in COM byte order: the first word
// little-endian, the second word's two halves each little-endian, the last two
// words big-endian.
struct FUID {
    TUID data;

    // Builds the bytes at compile time, independent of the machine's own byte order. For example,
    // l1 = 0x11223344 is stored as 44 33 22 11, l2 = 0x55667788 as 66 55 88 77, and l3 =
    // 0x99AABBCC unchanged as 99 AA BB CC.
    static constexpr FUID fromWords(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        FUID id{};
        const uint32 words[4] = {l1, l2, l3, l4};
        id.data[0] = static_cast<char8>(l1 & 0xFF);
        id.data[1] = static_cast<char8>((l1 >> 8) & 0xFF);
        id.data[2] = static_cast<char8>((l1 >> 16) & 0xFF);
        id.data[3] = static_cast<char8>((l1 >> 24) & 0xFF);
        // The second word is two 16-bit halves, high half first, each with its low byte in front.
        // Storing it like the first word would swap the halves and no host would find the
        // interface.
        id.data[4] = static_cast<char8>((l2 >> 16) & 0xFF);
        id.data[5] = static_cast<char8>((l2 >> 24) & 0xFF);
        id.data[6] = static_cast<char8>(l2 & 0xFF);
        id.data[7] = static_cast<char8>((l2 >> 8) & 0xFF);
        for (int w = 2; w < 4; ++w) {
            for (int b = 0; b < 4; ++b) {
                // Shifts of 24, 16, 8 and 0 put the highest byte first; w = 2 fills bytes 8 to 11
                // and w = 3 fills bytes 12 to 15.
                id.data[w * 4 + b] = static_cast<char8>((words[w] >> (24 - 8 * b)) & 0xFF);
            }
        }
        return id;
    }

    // Compares against raw identifier bytes handed over by a host.
    bool equals(const char8* other) const { return other && std::memcmp(data, other, sizeof(data)) == 0; }
};
static_assert(sizeof(FUID) == 16);

// The root of all interfaces here, with the three slots of COM's IUnknown in the same order. It
// has no virtual destructor on purpose of layout: one would take up vtable slots and shift each
// method of the derived interfaces. Lifetime goes through addRef and release.
class FUnknown {
public:
    // On success the caller receives a pointer that already carries a reference and must release
    // it. The iid parameter decays to a plain pointer, so sizeof on it does not give 16.
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;

    static constexpr FUID iid = FUID::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IBStream : public FUnknown {
public:
    enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };

    // The result code alone does not show how much arrived: a stream may deliver fewer bytes than
    // asked for. Loop on numBytesRead and stop at 0.
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;

    static constexpr FUID iid = FUID::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// The iid declared in a derived interface hides the one inherited from here. An interface without
// its own would compile and answer to its base's identifier.
class IPluginBase : public FUnknown {
public:
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;

    static constexpr FUID iid = FUID::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Character arrays and 4-byte fields leave no padding: 64 + 256 + 128 + 4 = 452, and 16 + 4 + 32 +
// 64 = 116. PClassInfo2 begins with the same 116 bytes and adds 4 + 128 + 3 * 64 for 440.
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);

class IPluginFactory : public FUnknown {
public:
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 PLUGIN_API countClasses() = 0;
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both identifiers are pointers to 16 raw bytes despite the string type. They can contain zero
    // bytes, so compare them with FUID::equals and not with string functions.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;

    static constexpr FUID iid = FUID::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Extends the first factory by appending to its vtable, so an object of this type also serves
// hosts that know only IPluginFactory.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;

    static constexpr FUID iid = FUID::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

} // namespace Steinberg
