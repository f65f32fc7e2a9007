// The recording device.
#include "qz/graphics/gpu/testing/RecordingGpuDevice.h"

#include <cstring>

namespace qz::gpu {

// Each device call passes through here, so the list and the per-op counts move together. Values
// the caller leaves out are 0, and the meaning of the four numbers depends on the op: a created
// texture gives width, height, format and row pitch.
void RecordingGpuDevice::record(Op op, Handle handle, int64_t a, int64_t b, int64_t c, int64_t d) {
    calls.push_back(Call{op, handle, {a, b, c, d}});
    ++counts[size_t(op)];
}

// The one place where creation can fail. failNextCreation is used up by the first object asked
// for, whatever its kind, and nothing is stored for it.
Handle RecordingGpuDevice::add(Object object) {
    if (failNextCreation) {
        failNextCreation = false;
        return kNone;
    }
    // Handles count upwards and are not handed out twice, so a released handle keeps naming its
    // own dead object rather than a newer one.
    const Handle handle = next_++;
    objects.emplace(handle, std::move(object));
    return handle;
}

Handle RecordingGpuDevice::createTexture(const TextureDesc& desc, const void*, uint32_t rowPitch) {
    Object o;
    o.kind = Kind::Texture;
    o.texture = desc;
    const Handle h = add(std::move(o));
    // A failed creation is recorded too, with kNone as its handle, so counts of creations are
    // counts of attempts. The pixels are not kept, only their row pitch.
    record(Op::CreateTexture, h, desc.width, desc.height, int64_t(desc.format), rowPitch);
    return h;
}

bool RecordingGpuDevice::updateTexture(Handle texture, const TextureBox* box, const void*,
                                       uint32_t rowPitch) {
    // A null box means the whole texture and is recorded as -1, a left edge that no box inside a
    // texture has, followed by the row pitch.
    if (box)
        record(Op::UpdateTexture, texture, box->left, box->top, box->right, box->bottom);
    else
        record(Op::UpdateTexture, texture, -1, rowPitch);
    return object(texture) != nullptr;
}

Handle RecordingGpuDevice::createBuffer(BufferKind kind, uint32_t bytes) {
    Object o;
    o.kind = Kind::Buffer;
    o.bufferKind = kind;
    o.bytes = bytes;
    const Handle h = add(std::move(o));
    record(Op::CreateBuffer, h, int64_t(kind), bytes);
    return h;
}

bool RecordingGpuDevice::writeBuffer(Handle buffer, const void* data, uint32_t bytes) {
    record(Op::WriteBuffer, buffer, bytes);
    auto found = objects.find(buffer);
    // The call is already recorded when a write is refused. A write may be shorter than the buffer
    // but not longer: 64 bytes into a 32-byte buffer fail and leave the earlier bytes.
    if (found == objects.end() || !found->second.live || bytes > found->second.bytes) return false;
    // Replaces the bytes rather than patching them, so the vector's size is that of the last
    // write. Writing the same size again reuses its storage and allocates nothing.
    found->second.written.assign(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + bytes);
    return true;
}

Handle RecordingGpuDevice::createProgram(const ProgramDesc& desc) {
    Object o;
    o.kind = Kind::Program;
    // A std::string cannot be built from a null pointer, so a missing entry name becomes an empty
    // one.
    o.vertexEntry = desc.vertexEntry ? desc.vertexEntry : "";
    o.pixelEntry = desc.pixelEntry ? desc.pixelEntry : "";
    o.vertexTarget = desc.vertexTarget;
    o.pixelTarget = desc.pixelTarget;
    o.vertexInput = desc.vertexInput;
    const Handle h = add(std::move(o));
    record(Op::CreateProgram, h);
    return h;
}

Handle RecordingGpuDevice::createBlendState(const BlendDesc& desc) {
    Object o;
    o.kind = Kind::Blend;
    o.blend = desc;
    const Handle h = add(std::move(o));
    record(Op::CreateBlendState, h, desc.factors[0], desc.factors[1], desc.factors[2], desc.factors[3]);
    return h;
}

Handle RecordingGpuDevice::createSampler(const SamplerDesc& desc) {
    Object o;
    o.kind = Kind::Sampler;
    o.sampler = desc;
    const Handle h = add(std::move(o));
    record(Op::CreateSampler, h, desc.key);
    return h;
}

Handle RecordingGpuDevice::createDepthStencil(int32_t width, int32_t height) {
    Object o;
    o.kind = Kind::DepthStencil;
    o.width = width;
    o.height = height;
    const Handle h = add(std::move(o));
    record(Op::CreateDepthStencil, h, width, height);
    return h;
}

void RecordingGpuDevice::release(Handle handle) {
    record(Op::Release, handle);
    auto found = objects.find(handle);
    // The object stays in the map marked dead, which makes object() answer null and liveObjects()
    // skip it. An unknown handle is recorded and otherwise ignored.
    if (found != objects.end()) found->second.live = false;
}

Handle RecordingGpuDevice::createSwapChain(void* window, int32_t width, int32_t height, bool composition) {
    Object o;
    o.kind = Kind::SwapChain;
    o.window = window;
    o.composition = composition;
    const Handle h = add(std::move(o));
    record(Op::CreateSwapChain, h, width, height, composition);
    return h;
}

uint32_t RecordingGpuDevice::resizeSwapChain(Handle chain, int32_t width, int32_t height) {
    record(Op::ResizeSwapChain, chain, width, height);
    // Unlike a present status, this code is not used up: each later resize answers it until it is
    // changed.
    return nextResizeCode;
}

PresentStatus RecordingGpuDevice::present(Handle chain, uint32_t syncInterval) {
    record(Op::Present, chain, syncInterval);
    // The prepared status is copied out before the reset, so it answers exactly one present.
    const PresentStatus status = nextPresent;
    nextPresent = PresentStatus();
    return status;
}

void RecordingGpuDevice::clearTarget(Handle target, const float rgba[4]) {
    // Channels are stored as rounded bytes, so they compare as whole numbers: 1.0 becomes 255.5
    // and is cut to 255.
    int64_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = int64_t(rgba[i] * 255.0f + 0.5f);
    record(Op::ClearTarget, target, bytes[0], bytes[1], bytes[2], bytes[3]);
}

void RecordingGpuDevice::setViewport(float x, float y, float width, float height) {
    record(Op::SetViewport, kNone, int64_t(x), int64_t(y), int64_t(width), int64_t(height));
}

void RecordingGpuDevice::setScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    record(Op::SetScissor, kNone, left, top, right, bottom);
}

void RecordingGpuDevice::setTextures(const Handle* textures, uint32_t count) {
    // The first texture is the call's handle, values[0] is the count and values[1] to values[3]
    // are the second to fourth textures. Textures past the fourth show only in the count.
    record(Op::SetTextures, count ? textures[0] : kNone, count, count > 1 ? textures[1] : 0,
           count > 2 ? textures[2] : 0, count > 3 ? textures[3] : 0);
}

void RecordingGpuDevice::setVertexTextures(const Handle* textures, uint32_t count) {
    record(Op::SetVertexTextures, count ? textures[0] : kNone, count, count > 1 ? textures[1] : 0,
           count > 2 ? textures[2] : 0, count > 3 ? textures[3] : 0);
}

void RecordingGpuDevice::setVertexStreams(Handle positions, Handle colors, Handle uvs, uint32_t firstVertex) {
    record(Op::SetVertexStreams, positions, colors, uvs, firstVertex);
}

void RecordingGpuDevice::setIndexBuffer(Handle indices, uint32_t firstIndex, bool wide) {
    record(Op::SetIndexBuffer, indices, firstIndex, wide);
}

void RecordingGpuDevice::setConstants(Handle vertexConstants, Handle pixelConstants) {
    record(Op::SetConstants, vertexConstants, pixelConstants);
}

bool RecordingGpuDevice::readTexture(Handle texture, uint8_t* rgba, uint32_t width, uint32_t height) {
    record(Op::ReadTexture, texture, width, height);
    const Object* o = object(texture);
    if (!o || o->kind != Kind::Texture) return false;
    // Nothing is drawn, so a live texture reads back as zeros, four bytes a pixel; the caller's
    // buffer must hold width * height * 4 bytes.
    std::memset(rgba, 0, size_t(width) * height * 4);
    return true;
}

bool RecordingGpuDevice::recreate() {
    // The objects and their handles stay as they were, so whatever the renderer fills again after
    // a loss lands in the same entries.
    record(Op::Recreate);
    return recreateSucceeds;
}

std::vector<Call> RecordingGpuDevice::callsOf(Op op) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

// Only the history goes. Objects, debug output and the prepared failures stay, as does whatever
// the renderer remembers having set.
void RecordingGpuDevice::clearCalls() {
    calls.clear();
    for (uint32_t& c : counts)
        c = 0;
}

// Null for an unknown or a released handle alike. The pointer stays usable while more objects are
// added, because an unordered_map does not move its elements.
const RecordingGpuDevice::Object* RecordingGpuDevice::object(Handle handle) const {
    auto found = objects.find(handle);
    return found != objects.end() && found->second.live ? &found->second : nullptr;
}

uint32_t RecordingGpuDevice::liveObjects(Kind kind) const {
    uint32_t n = 0;
    for (const auto& entry : objects)
        n += entry.second.live && entry.second.kind == kind;
    return n;
}

} // namespace qz::gpu
