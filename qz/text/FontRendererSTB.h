// qz::FontRendererSTB: the portable renderer. It loads TrueType and CFF OpenType files (single fonts and
// collections) through the virtual file system and answers glyph lookup, metrics, kerning, outlines and
// coverage bitmaps with stb_truetype. Font files are checked before stb_truetype reads them. It loads
// no system fonts and offers no background jobs, font tables or text layouts. Glyph outlines are filled
// by the exact-area coverage rasterizer. Application thread only (one scratch bitmap serves every
// rasterisation).
#pragma once

#include "qz/base/ByteBuffer.h"
#include "qz/base/FileSystemHandle.h"
#include "qz/text/CoverageRasterizer.h"
#include "qz/text/FontRendererI.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace qz {

class FileSystem;

class FontRendererSTB : public FontRendererI {
public:
    // One font file shared by the faces loaded from it.
    struct FileEntry : jx::RefCountObjectT<FileEntry> {
        ~FileEntry() override;
        FileHandle file;          // kept open while its bytes are served from memory
        uint8_t* owned = nullptr; // malloc'ed copy otherwise
        const uint8_t* data = nullptr;
        size_t size = 0;
        uint32_t key = 0; // name hash of the path
        std::string path;
    };

    // Files are read from `source`, the process-wide file system when null.
    explicit FontRendererSTB(const FileSystem* source = nullptr);
    ~FontRendererSTB() override;

    Face* loadFaceFile(std::string_view path, int32_t faceIndex, const uint32_t* spec) override;
    Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
    Font* createFont(Face* face, float px) override;
    bool rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                        const FaceGlyphRecord& glyph) override;
    FaceGlyph glyphIndex(Face* face, uint32_t codePoint) override;
    bool glyphOutline(Font* font, FaceGlyph glyph, GlyphOutlineSink& sink) override;
    bool glyphMetrics(Face* face, FaceGlyphRecord& record) override;
    int32_t kerning(Face* face, FaceGlyph left, FaceGlyph right) override;

    // The glyph's box in design units {xMin, yMin, xMax, yMax}: the glyf header for TrueType outlines,
    // the charstring's bounds for CFF; all zero for a glyph without outline.
    static void glyphBox(Face* face, FaceGlyph glyph, int32_t box[4]);

    size_t fileCount() const { return files_.size(); }
    // Drops a face's use of its file; the last use closes it.
    void releaseFile(FileEntry* entry);

private:
    FileEntry* openFile(std::string_view path);

    const FileSystem* source_;
    std::unordered_map<std::string, std::unique_ptr<FileEntry>> files_;
    ByteBuffer scratch_;
    CoverageRasterizer rasterizer_;
};

} // namespace qz
