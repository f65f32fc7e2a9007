// The work one fuzzing input drives through the font readers: the bytes as a whole font file through the
// file check, loaded as a face by the TrueType renderer (first and second face, for collections) with
// glyph lookup, metrics, kerning, outlines and bitmaps of a few code points, and the file's "GSUB" table
// through the ligature table builder, whose table is then applied to a text. The spans a table finds must
// lie in the text, sorted and apart; a broken promise traps. Shared by the libFuzzer target and the test
// that replays the seeds.
#pragma once

#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/FontFileCheck.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/LigatureBuilder.h"
#include "qz/text/LigatureTable.h"

#include "jx/Hash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace qz::fuzzing {

// The face description the renderer's tests load with: regular weight and style at the default size.
inline constexpr uint32_t kFuzzFaceSpec = 0x2A5 | 1u << 11;
inline constexpr const char* kFuzzFontPath = "/fuzz_fonts/font.ttf";
inline constexpr uint32_t kFuzzCodePoints[] = {'A', 'g', ' ', '-', '>', '=', 'f', 'i', 0xE9, 0x4E00, 0x1F600};
// Runs of the programming ligatures and the classic ones, which "calt" tables of coding fonts rewrite.
inline constexpr std::string_view kFuzzLigatureText = "a->b => c != d === e <!-- f ffi www ::= |> <$> /* */";

struct FuzzOutline final : GlyphOutlineSink {
    int moves = 0, closes = 0;
    void moveTo(float, float) override { ++moves; }
    void lineTo(float, float) override {}
    void quadTo(float, float, float, float) override {}
    void cubicTo(float, float, float, float, float, float) override {}
    void close() override { ++closes; }
};

inline uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// The bytes of the single font's table `tag`, empty when its directory entry is missing or outside.
inline std::vector<uint8_t> fontTableBytes(const uint8_t* data, size_t size, uint32_t tag) {
    if (size < 12) return {};
    const uint32_t count = bigEndian(data + 4, 2);
    for (uint32_t i = 0; i < count && 12 + 16 * size_t(i) + 16 <= size; ++i) {
        const uint8_t* entry = data + 12 + 16 * size_t(i);
        if (bigEndian(entry, 4) != tag) continue;
        const uint64_t offset = bigEndian(entry + 8, 4), length = bigEndian(entry + 12, 4);
        if (offset > size || length > size - offset) return {};
        return std::vector<uint8_t>(data + offset, data + offset + length);
    }
    return {};
}

struct FuzzGlyphSource {
    FontRendererSTB* renderer;
    Face* face;
};

inline uint16_t fuzzGlyphOf(void* context, uint32_t codePoint) {
    const auto& source = *static_cast<const FuzzGlyphSource*>(context);
    const FaceGlyph glyph = source.renderer->glyphIndex(source.face, codePoint);
    return glyph.faceIndex == 0 ? glyph.id : 0;
}

inline void driveFace(FontRendererSTB& renderer, Face& face) {
    Font* font = renderer.createFont(&face, 17.0f);
    for (const uint32_t codePoint : kFuzzCodePoints) {
        renderer.glyphIndex(&face, codePoint);
        const GlyphHandle handle = face.handleFor(codePoint);
        if (handle >= face.glyphs.size()) __builtin_trap();
        const FaceGlyphRecord& glyph = face.glyphs[handle];
        if (font) {
            FontGlyph record;
            AsyncGlyphResult bitmap;
            if (renderer.rasterizeGlyph(font, bitmap, record, glyph) && bitmap.stride < bitmap.width)
                __builtin_trap();
            FuzzOutline outline;
            if (renderer.glyphOutline(font, glyph.glyph, outline) && outline.moves != outline.closes)
                __builtin_trap();
        }
        int32_t box[4];
        FontRendererSTB::glyphBox(&face, glyph.glyph, box);
        if (face.hasKerning) renderer.kerning(&face, glyph.glyph, face.glyphs[0].glyph);
    }
}

inline void buildAndApplyLigatures(FontRendererSTB* renderer, Face* face, const std::vector<uint8_t>& gsub) {
    LigatureTable table;
    buildLigatureTable(table, gsub.data(), gsub.size());
    if (!table.usable()) return;
    // Without a face every code point maps to its low byte, so the table meets glyph ids of every kind.
    FuzzGlyphSource source{renderer, face};
    LigatureGlyphOf glyphOf =
        face ? &fuzzGlyphOf : [](void*, uint32_t codePoint) { return uint16_t(codePoint & 0xFF); };
    std::vector<LigatureSpan> spans;
    applyLigatures(table, kFuzzLigatureText, glyphOf, &source, spans);
    int32_t end = 0;
    for (const LigatureSpan& span : spans) {
        if (span.start < end || span.end <= span.start || size_t(span.end) > kFuzzLigatureText.size())
            __builtin_trap();
        end = span.end;
    }
}

inline void runFontFile(const uint8_t* data, size_t size) {
    // The file in a buffer of exactly its size, so that any read past its end is caught.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    checkFontFile(bytes.get(), size, 0);
    const std::vector<uint8_t> gsub = fontTableBytes(bytes.get(), size, 0x47535542); // "GSUB"
    if (!gsub.empty()) buildAndApplyLigatures(nullptr, nullptr, gsub);
    if (size == 0) return;

    FileSystem files;
    auto memory = std::make_unique<MemoryFileSystem>();
    memory->addFile(kFuzzFontPath, bytes.get(), size);
    files.mount(std::move(memory), jx::hashId("fuzz_fonts"));
    FontRendererSTB renderer(&files);
    for (const int32_t faceIndex : {0, 1}) {
        std::unique_ptr<Face> face(renderer.loadFaceFile(kFuzzFontPath, faceIndex, &kFuzzFaceSpec));
        if (!face) continue;
        driveFace(renderer, *face);
        if (!gsub.empty()) buildAndApplyLigatures(&renderer, face.get(), gsub);
    }
}

} // namespace qz::fuzzing
