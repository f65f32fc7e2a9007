// Test doubles for the vector-graphics context: an allocator that counts, fails on request, fills fresh
// memory with a marker byte and tracks live blocks; a fake renderer callback table that keeps texture
// pixels; a fixture that installs a context as the thread's render context; and a byte builder for
// expected command payloads.
#pragma once

#include "qz/base/ThreadState.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/tests/AlignedTestHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace context_test {

// Fresh bytes of every block the allocator hands out; bytes a writer never touches keep it.
constexpr uint8_t kFreshByte = 0xCD;

class TestAllocator final : public pmw::AllocatorI {
public:
    void* realloc(void* ptr, size_t size, size_t alignment, const char*, uint32_t) override {
        if (size == 0) {
            if (ptr) {
                EXPECT_EQ(blocks_.count(ptr), 1u) << "freeing a block this allocator does not own";
                blocks_.erase(ptr);
                aligned_test_heap::release(ptr);
            }
            return nullptr;
        }
        ++calls_;
        if (calls_ == failAt_ || (failFrom_ && calls_ >= failFrom_)) return nullptr;
        const size_t old = ptr ? blocks_.at(ptr) : 0;
        void* block = aligned_test_heap::resize(ptr, size, alignment);
        if (!block) return nullptr;
        if (ptr) blocks_.erase(ptr);
        blocks_[block] = size;
        if (size > old) std::memset(static_cast<uint8_t*>(block) + old, kFreshByte, size - old);
        return block;
    }

    // Fails exactly the k-th allocating call (1-based), or every call from the k-th on.
    void failAt(uint64_t k) { failAt_ = k; }
    void failFrom(uint64_t k) { failFrom_ = k; }
    void succeed() { failAt_ = failFrom_ = 0; }
    uint64_t calls() const { return calls_; }
    size_t liveBlocks() const { return blocks_.size(); }

private:
    std::map<void*, size_t> blocks_;
    uint64_t calls_ = 0;
    uint64_t failAt_ = 0;
    uint64_t failFrom_ = 0;
};

// A renderer stand-in whose textures are byte arrays.
struct FakeTexture {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t format = 0;
    std::vector<uint8_t> pixels;
};

struct UpdateCall {
    int32_t x, y, w, h, pitch;
};

class FakeRenderer {
public:
    pmw::RendererCallbacks callbacks() {
        pmw::RendererCallbacks table;
        table.user = this;
        table.createTexture = [](void* user, const pmw::ContextTexture* texture,
                                 const void* pixels) -> void* {
            return static_cast<FakeRenderer*>(user)->create(*texture, pixels);
        };
        table.deleteTexture = [](void* user, void* object) {
            auto* self = static_cast<FakeRenderer*>(user);
            ++self->deleted;
            return self->textures.erase(static_cast<FakeTexture*>(object)) == 1;
        };
        table.updateTexture = [](void* user, const pmw::ContextTexture* texture, int32_t x, int32_t y,
                                 int32_t w, int32_t h, int32_t pitch, const void* pixels) {
            return static_cast<FakeRenderer*>(user)->update(*texture, x, y, w, h, pitch, pixels);
        };
        table.maxTextureSize = [](void* user, const pmw::RendererCallbacks*) {
            return static_cast<FakeRenderer*>(user)->maxSize;
        };
        table.render = [](void* user, pmw::Context* context) {
            auto* self = static_cast<FakeRenderer*>(user);
            ++self->renders;
            if (self->returnsBuffers) pmw::releaseDrawnBuffers(*context);
        };
        table.release = [](void* user, pmw::Context*) { ++static_cast<FakeRenderer*>(user)->releases; };
        return table;
    }

    FakeTexture* create(const pmw::ContextTexture& texture, const void* pixels) {
        ++created;
        if (failCreate) return nullptr;
        auto owned = std::make_unique<FakeTexture>();
        owned->width = texture.width;
        owned->height = texture.height;
        owned->format = texture.format;
        const size_t bytes =
            size_t(texture.width) * texture.height * pmw::textureBytesPerPixel(texture.format);
        owned->pixels.assign(bytes, 0);
        if (pixels) std::memcpy(owned->pixels.data(), pixels, bytes);
        FakeTexture* raw = owned.get();
        textures.emplace(raw, std::move(owned));
        return raw;
    }

    bool update(const pmw::ContextTexture& texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pitch,
                const void* pixels) {
        updates.push_back({x, y, w, h, pitch});
        auto* target = static_cast<FakeTexture*>(texture.object);
        if (!target || !textures.count(target)) return false;
        const uint32_t bpp = pmw::textureBytesPerPixel(target->format);
        EXPECT_LE(x + w, int32_t(target->width));
        EXPECT_LE(y + h, int32_t(target->height));
        const uint8_t* source = static_cast<const uint8_t*>(pixels);
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(&target->pixels[(size_t(y + row) * target->width + x) * bpp],
                        source + size_t(row) * pitch, size_t(w) * bpp);
        return true;
    }

    std::map<FakeTexture*, std::unique_ptr<FakeTexture>> textures;
    std::vector<UpdateCall> updates;
    int32_t maxSize = 16384;
    bool returnsBuffers = true; // hands the drawn frame's arrays back, as a renderer does after copying
    // Retained geometry, for tests that install the two context callbacks forwarding here.
    std::function<uintptr_t(const pmw::RetainedGeometryDesc*)> createRetained;
    std::function<void(uintptr_t)> releaseRetained;
    bool failCreate = false;
    int created = 0;
    int deleted = 0;
    int renders = 0;
    int releases = 0;
};

// Little-endian byte builder for expected payloads.
class Bytes {
public:
    template <typename T>
    Bytes& put(T value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
        return *this;
    }
    Bytes& u16(uint16_t v) { return put(v); }
    Bytes& u32(uint32_t v) { return put(v); }
    Bytes& i32(int32_t v) { return put(v); }
    Bytes& f32(float v) { return put(v); }
    Bytes& ptr(const void* p) { return put(p); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// One decoded command of a list.
struct RawCommand {
    uint32_t offset; // of the header
    uint32_t type;
    uint32_t size;
    const uint8_t* payload;
};

inline std::vector<RawCommand> commandsOf(const pmw::Context& context, uint16_t list) {
    std::vector<RawCommand> out;
    const pmw::DrawListRecord* record = context.list(list);
    if (!record) return out;
    for (uint32_t at = 0; at + 16 <= record->commandUsed;) {
        RawCommand c;
        c.offset = at;
        std::memcpy(&c.type, record->commands + at, 4);
        std::memcpy(&c.size, record->commands + at + 4, 4);
        c.payload = record->commands + at + 16;
        out.push_back(c);
        at += 16 + c.size;
    }
    return out;
}

// A context with the test allocator, installed as the calling thread's render context, and one list.
class ContextFixture : public ::testing::Test {
protected:
    void SetUp() override { makeContext(nullptr); }

    void makeContext(const pmw::ContextConfig* config) {
        context = pmw::Context::create(&allocator, config);
        ASSERT_NE(context, nullptr);
        qz::setThreadRenderContext(context);
        list = context->createList(0);
        ASSERT_NE(list, pmw::kNoHandle);
    }

    void TearDown() override {
        qz::setThreadRenderContext(nullptr);
        pmw::Context::destroy(context);
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "the context leaked memory";
    }

    std::vector<RawCommand> commands() const { return commandsOf(*context, list); }

    TestAllocator allocator;
    FakeRenderer renderer; // outlives the context, whose teardown still calls it
    pmw::Context* context = nullptr;
    uint16_t list = pmw::kNoHandle;
};

} // namespace context_test
