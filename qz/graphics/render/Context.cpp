// Creation and teardown of the vector-graphics context, its list table and the command stream.
#include "qz/graphics/render/Context.h"

#include "qz/base/ThreadState.h"
#include "qz/graphics/render/Paint.h"
#include "qz/graphics/render/PathBuilder.h"
#include "qz/graphics/render/Stroker.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pmw {
namespace {

// Builds and tears down the context and records into its draw lists. create fills fixed tables
// from the configuration, and handles index straight into the list table. Each list holds two
// growing buffers: a command stream of headers and payloads, and a data area that commands refer
// to by offset. Growth can move a buffer, so positions are kept as offsets, and a pointer into one
// holds only until the next append. Groups are records inside the stream, chained from inner to
// outer by offset.
constexpr uint32_t kBlockAlignment = 16;
constexpr uint32_t kMaxLayerRecords = 255;
constexpr uint64_t kMaxStreamBytes = 0xFFFFFFF0u; // the largest 16-byte multiple a u32 size holds

} // namespace

// Fields not set here keep their initial values. A null config passed to create selects
// contextDefaults, not these.
ContextConfig ContextConfig::toolkitDefaults() {
    ContextConfig config;
    config.paintEntries = 256;
    config.patternEntries = 2048;
    config.stateEntries = 256;
    config.textureEntries = 512;
    config.listEntries = 256;
    config.atlasSide = 256;
    config.verticesPerBlock = 32768;
    config.atlasTextureFlags = 166;
    config.maxExecutionDepth = 64;
    config.cacheRebuildsPerFrame = 1;
    return config;
}

// Hands out zeroed memory. Null means either zero bytes or failure, so a caller with a possibly
// empty table must check the entry count too. The SIZE_MAX test matters where size_t is 32 bits.
void* Context::allocate(uint64_t bytes, uint32_t alignment) {
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    void* block = allocator->realloc(nullptr, size_t(bytes), alignment, nullptr, 0);
    if (block) std::memset(block, 0, size_t(bytes));
    return block;
}

void Context::release(void* block, uint32_t alignment) {
    if (block) allocator->realloc(block, 0, alignment, nullptr, 0);
}

// The configuration is copied and then corrected, so the caller's struct is neither changed nor
// kept. Once the context exists, a failure goes through destroy, which gives back what was already
// built.
Context* Context::create(AllocatorI* allocator, const ContextConfig* config) {
    if (!allocator) return nullptr;
    void* block = allocator->realloc(nullptr, sizeof(Context), kBlockAlignment, nullptr, 0);
    if (!block) return nullptr;
    Context* context = new (block) Context();
    context->allocator = allocator;
    context->config = config ? *config : ContextConfig::contextDefaults();
    ContextConfig& c = context->config;
    c.layersPerFrame = std::min<uint16_t>(c.layersPerFrame, kMaxLayerRecords);
    // A side below 32 is replaced, not raised to the limit: 16 becomes 256.
    if (c.atlasSide < 32) c.atlasSide = 256;
    // At least one state always exists, which is why the check below needs no entry count for that
    // table.
    if (c.stateEntries == 0) c.stateEntries = 1;

    context->paints = static_cast<PaintRecord*>(
        context->allocate(uint64_t(c.paintEntries) * sizeof(PaintRecord), kBlockAlignment));
    context->patterns = static_cast<ImagePatternRecord*>(
        context->allocate(uint64_t(c.patternEntries) * sizeof(ImagePatternRecord), kBlockAlignment));
    context->states = static_cast<ContextState*>(
        context->allocate(uint64_t(c.stateEntries) * sizeof(ContextState), kBlockAlignment));
    context->lists = static_cast<DrawListRecord*>(
        context->allocate(uint64_t(c.listEntries) * sizeof(DrawListRecord), kBlockAlignment));
    // Each handle takes 4 bytes, two 16-bit words, in the storage that the handle table works on.
    context->listHandleStorage =
        static_cast<uint16_t*>(context->allocate(uint64_t(c.listEntries) * 4, kBlockAlignment));
    context->textureHandleStorage =
        static_cast<uint16_t*>(context->allocate(uint64_t(c.textureEntries) * 4, kBlockAlignment));
    const bool tablesMissing = (c.paintEntries && !context->paints) ||
                               (c.patternEntries && !context->patterns) || !context->states ||
                               (c.listEntries && (!context->lists || !context->listHandleStorage)) ||
                               (c.textureEntries && !context->textureHandleStorage);
    if (tablesMissing) {
        destroy(context);
        return nullptr;
    }
    // Zeroed memory is not enough here, as the constructors may give members other starting
    // values. The paint and pattern tables are left as zeros.
    for (uint32_t i = 0; i < c.stateEntries; ++i)
        new (&context->states[i]) ContextState();
    for (uint32_t i = 0; i < c.listEntries; ++i)
        new (&context->lists[i]) DrawListRecord();
    context->listHandles.init(context->listHandleStorage, c.listEntries);
    context->textureHandles.init(context->textureHandleStorage, c.textureEntries);

    context->pathBuilder = PathBuilder::create(allocator);
    context->stroker = Stroker::create(allocator, c.verticesPerBlock);
    // This object comes from operator new and not from the allocator, so destroy uses delete for
    // it. The nothrow form gives null on failure, which is tested below.
    context->atlas =
        new (std::nothrow) qz::TextureAtlas(c.atlasSide, c.atlasSide, 256, c.atlasAlphaOnly == 0);
    if (!context->pathBuilder || !context->stroker || !context->atlas || !context->atlas->isValid()) {
        destroy(context);
        return nullptr;
    }
    return context;
}

// The order matters: the retained geometry goes first, while the lists that refer to it are still
// live, and the tables go last, because destroyList still works in them. Null is accepted.
void Context::destroy(Context* context) {
    if (!context) return;
    context->releaseRetainedGeometry(true);
    if (context->callbacks.release) context->callbacks.release(context->callbacks.user, context);
    context->freeBufferPools();
    for (uint32_t slot = 0; slot < 4; ++slot)
        context->releaseAtlasSlot(slot);
    for (uint32_t i = 0; i < context->textureRecordCount; ++i)
        context->deleteTextureObject(context->textures[i]);
    // Destroying a list releases its handle, so the first live handle is taken again each time
    // instead of counting upwards through a shrinking set.
    while (context->listHandles.count() > 0)
        context->destroyList(context->listHandles.handleAt(0));
    PathBuilder::destroy(context->pathBuilder);
    Stroker::destroy(context->stroker);
    delete context->atlas;
    context->release(context->paints, kBlockAlignment);
    context->release(context->patterns, kBlockAlignment);
    context->release(context->states, kBlockAlignment);
    context->release(context->lists, kBlockAlignment);
    context->release(context->listHandleStorage, kBlockAlignment);
    context->release(context->textureHandleStorage, kBlockAlignment);
    context->release(context->textures, kBlockAlignment);
    // The allocator pointer lives inside the context, so it is copied out before the destructor
    // ends the object's life.
    AllocatorI* allocator = context->allocator;
    context->~Context();
    allocator->realloc(context, 0, kBlockAlignment, nullptr, 0);
}

Context* Context::current() {
    return static_cast<Context*>(qz::threadRenderContext());
}

// ---- Lists ----

uint16_t Context::createList(uint32_t flags) {
    const uint16_t handle = listHandles.allocate();
    if (handle == kNoHandle) return kNoHandle;
    lists[handle] = DrawListRecord();
    lists[handle].flags = flags;
    return handle;
}

// Null for a handle that is not live; the methods taking a handle test for this and fail or do
// nothing.
DrawListRecord* Context::list(uint16_t handle) {
    return listHandles.isLive(handle) ? &lists[handle] : nullptr;
}

const DrawListRecord* Context::list(uint16_t handle) const {
    return listHandles.isLive(handle) ? &lists[handle] : nullptr;
}

// Empties the list for recording again but keeps both buffers and their capacity, and leaves the
// flags alone. The geometry cache goes because it belongs to the commands being dropped.
void Context::clearList(uint16_t handle) {
    DrawListRecord* record = list(handle);
    if (!record) return;
    if (record->geometryCache && geometryCacheOps.free) geometryCacheOps.free(this, record->geometryCache);
    record->geometryCache = nullptr;
    record->commandUsed = 0;
    record->dataUsed = 0;
    record->paintCounter = 0;
    record->patternCounter = 0;
    record->usesMasks = 0;
    record->openGroup = -1;
}

// Frees what the record owns and resets it, so no stale pointer stays behind. The handle stays
// live; only destroyList gives it up.
void Context::freeList(DrawListRecord& record) {
    if (record.geometryCache && geometryCacheOps.free) geometryCacheOps.free(this, record.geometryCache);
    release(record.commands, kBlockAlignment);
    release(record.data, kBlockAlignment);
    record = DrawListRecord();
}

void Context::destroyList(uint16_t handle) {
    DrawListRecord* record = list(handle);
    if (!record) return;
    freeList(*record);
    listHandles.release(handle);
}

// Returns uninitialised space at the end of the stream and counts it as used. On failure the
// record is unchanged.
uint8_t* Context::reserveCommandBytes(DrawListRecord* record, uint64_t needed) {
    const uint64_t end = uint64_t(record->commandUsed) + needed;
    if (end > kMaxStreamBytes) return nullptr;
    if (record->commandCapacity < end) {
        // Growing by the largest of the three at least doubles the buffer and always covers the
        // request. An empty list asking for 24 bytes gets 256; one with 500 of 512 used asking for
        // 2000 gets 2512.
        const uint64_t growth = std::max<uint64_t>({needed, 256, record->commandCapacity});
        const uint64_t capacity = std::min(uint64_t(record->commandCapacity) + growth, kMaxStreamBytes);
        void* grown = allocator->realloc(record->commands, size_t(capacity), kBlockAlignment, nullptr, 0);
        if (!grown) return nullptr;
        stats.counters[kStatCommandBytesAllocated] += uint32_t(capacity - record->commandCapacity);
        record->commands = static_cast<uint8_t*>(grown);
        record->commandCapacity = uint32_t(capacity);
    }
    uint8_t* at = record->commands + record->commandUsed;
    record->commandUsed = uint32_t(end);
    stats.counters[kStatCommandBytesRecorded] += uint32_t(needed);
    return at;
}

// Writes the header with the rounded payload size and returns the payload for the caller to fill
// before the next append. The bytes are not cleared, so padding may hold old contents.
uint8_t* Context::appendCommand(uint16_t handle, Cmd type, uint64_t payloadBytes) {
    DrawListRecord* record = list(handle);
    // Turning away huge sizes first keeps the rounding below from wrapping.
    if (!record || payloadBytes > kMaxStreamBytes) return nullptr;
    const uint64_t aligned = alignCommandBytes(payloadBytes);
    uint8_t* header = reserveCommandBytes(record, kCommandHeaderBytes + aligned);
    if (!header) return nullptr;
    const uint32_t words[2] = {uint32_t(type), uint32_t(aligned)};
    std::memcpy(header, words, sizeof(words));
    return header + kCommandHeaderBytes;
}

// Copies commands that are already encoded, headers included. The bytes must be whole commands, or
// a walk through the stream loses its place. They must not lie in this list's own stream, which
// may move while growing.
bool Context::appendCommandBytes(uint16_t handle, const uint8_t* commands, uint32_t size) {
    DrawListRecord* record = list(handle);
    if (!record) return false;
    uint8_t* at = reserveCommandBytes(record, size);
    if (!at) return false;
    std::memcpy(at, commands, size);
    return true;
}

// Gives back an offset instead of a pointer, as later growth may move the data. The buffer grows
// like the command stream, but by at least 128 bytes. `offset` is written only on success.
bool Context::appendData(uint16_t handle, const void* bytes, uint64_t size, uint32_t* offset) {
    DrawListRecord* record = list(handle);
    if (!record) return false;
    const uint64_t end = uint64_t(record->dataUsed) + size;
    if (end > kMaxStreamBytes) return false;
    if (record->dataCapacity < end) {
        const uint64_t growth = std::max<uint64_t>({record->dataCapacity, size, 128});
        const uint64_t capacity = std::min(uint64_t(record->dataCapacity) + growth, kMaxStreamBytes);
        void* grown = allocator->realloc(record->data, size_t(capacity), kBlockAlignment, nullptr, 0);
        if (!grown) return false;
        record->data = static_cast<uint8_t*>(grown);
        record->dataCapacity = uint32_t(capacity);
    }
    // With size 0 either pointer may be null, which memcpy does not allow.
    if (size) std::memcpy(record->data + record->dataUsed, bytes, size_t(size));
    *offset = record->dataUsed;
    record->dataUsed = uint32_t(end);
    return true;
}

// The offset points at the payload of the innermost open group, and a negative one means none is
// open.
GroupRecord* Context::openGroup(uint16_t handle) {
    DrawListRecord* record = list(handle);
    if (!record || record->openGroup < 0) return nullptr;
    return reinterpret_cast<GroupRecord*>(record->commands + record->openGroup);
}

bool Context::beginGroup(uint16_t handle, const GroupDesc& desc) {
    DrawListRecord* record = list(handle);
    if (!record) return false;
    // A list with groups is drawn through layers, which its geometry cache cannot replay.
    record->flags &= ~kListKeepGeometryCache;
    uint8_t* payload = appendCommand(handle, Cmd::BeginGroup, sizeof(GroupRecord));
    if (!payload) return false;
    GroupRecord group;
    group.desc = desc;
    group.endOffset = 0;
    // Remembering the outer group turns the open groups into a stack kept inside the stream;
    // endGroup pops it.
    group.enclosingOffset = record->openGroup;
    group.containsMasks = 0;
    // Holds the counter's value at the start for now; endGroup replaces it with the number created
    // inside the group.
    group.paintsCreated = uint16_t(record->paintCounter);
    group.patternsCreated = uint16_t(record->patternCounter);
    std::memcpy(payload, &group, sizeof(group));
    record->openGroup = int32_t(payload - record->commands);
    return true;
}

bool Context::endGroup(uint16_t handle) {
    DrawListRecord* record = list(handle);
    if (!record || record->openGroup < 0) return false;
    // Appending comes before the group record is looked up, because it may move the stream. If it
    // fails, the group stays open.
    if (!appendCommand(handle, Cmd::EndGroup, 0)) return false;
    GroupRecord* group = reinterpret_cast<GroupRecord*>(record->commands + record->openGroup);
    // The end lies just past the EndGroup command, so skipping to it passes over the whole group.
    group->endOffset = record->commandUsed;
    // From 5 at the start to 8 at the end gives 3. The 16-bit result also holds for large
    // counters: 40000 is read back as -25536, and 40010 + 25536 cut to 16 bits is 10.
    group->paintsCreated = uint16_t(record->paintCounter - int16_t(group->paintsCreated));
    group->patternsCreated = uint16_t(record->patternCounter - int16_t(group->patternsCreated));
    record->openGroup = group->enclosingOffset;
    return true;
}

// Marks only the innermost open group, and does so even when listUsesMasks is false; the groups
// around it are not touched.
void Context::markMasks(uint16_t handle, bool listUsesMasks) {
    DrawListRecord* record = list(handle);
    if (!record) return;
    if (listUsesMasks) record->usesMasks = 1;
    if (GroupRecord* group = openGroup(handle)) group->containsMasks = 1;
}

// The records keep their cache pointers, so clearing or destroying a list still frees the cache
// itself. The list's handle is passed on only at shutdown, otherwise kNoHandle.
void Context::releaseRetainedGeometry(bool atShutdown) {
    if (!geometryCacheOps.releaseRetained) return;
    for (uint16_t i = 0; i < listHandles.count(); ++i) {
        const uint16_t handle = listHandles.handleAt(i);
        if (lists[handle].geometryCache)
            geometryCacheOps.releaseRetained(this, lists[handle].geometryCache,
                                             atShutdown ? handle : kNoHandle);
    }
}

} // namespace pmw
