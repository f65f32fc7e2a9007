// qz::FontRegistry: where font families are registered, family names and CSS family lists resolve to
// family ids, and fonts are found or created for descriptions. It owns the renderers, every face it
// created and the dummy renderer whose boxes stand in when nothing else can draw. The frame tick lets it
// delete fonts unused for 240 frames and faces nobody holds. Application thread only; no lock.
#pragma once

#include "jx/LinkList.h"
#include "qz/base/FilePath.h"
#include "qz/text/FontDescription.h"
#include "qz/text/FontRendererDummy.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

class FontRegistry {
public:
    // getFace / getFont flags.
    static constexpr uint32_t kFallBackToDefault = 1;
    static constexpr uint32_t kCreate = 2;
    static constexpr uint32_t kDummyLastResort = 4;
    static constexpr int64_t kUnusedFrames = 240;

    struct FontSource {
        uint32_t word = 0; // weight, style and stretch
        FilePath path;
        int32_t faceIndex = 0;
    };
    struct FontFamily {
        std::string name;
        std::vector<FontSource> sources;
        uint16_t id = 0;
    };

    FontRegistry();
    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    void registerFace(std::string_view family, uint32_t style, std::string_view path, int32_t faceIndex);
    void registerFontFile(std::string_view family, std::string_view path, int32_t faceIndex) {
        registerFace(family, 0, path, faceIndex);
    }
    uint16_t ensureFamily(std::string_view family);
    // 0xFFFF for the empty name, 0xFFFE for an unregistered one.
    uint16_t findFamily(std::string_view family) const;
    // "unknown" for 0xFFFE, "" for ids that are not registered.
    std::string_view familyName(uint16_t id) const;
    // First item of a CSS family list that resolves (generic names, registered families, system faces);
    // 0xFFFE when none does.
    uint16_t resolveFamilyList(std::string_view list);
    // Generic or registered family by 32-bit name hash; 0xFFFE when unknown.
    uint16_t genericFamily(uint32_t nameHash);

    const FontDescription& systemUiDefault();
    const FontDescription& uiMonospaceDefault();
    const FontDescription& defaultFontSpec() const { return default_; }
    // The description that fills every unset field of a widget's font.
    const FontDescription& defaultDescription() const noexcept { return default_; }
    const FontDescription& defaultMonospaceSpec() const { return defaultMonospace_; }
    void setDefaultFont(std::string_view family, float px);
    void setDefaultMonospaceFont(std::string_view family, float px);
    void resolveDefaults();

    // Counted results: the caller owns one use.
    Face* getFace(uint32_t spec, uint32_t flags);
    Face* createFace(uint32_t spec);
    Font* getFont(FontDescription description, uint32_t flags);

    // Frame tick, after every UI context ran its frame step, with the toolkit's frame counter.
    bool collectUnusedFonts(int64_t frame);
    bool purgeUnusedFaces();

    // Lists a renderer behind the others and takes ownership of it.
    void addRenderer(std::unique_ptr<FontRendererI> renderer);
    // Lists the portable renderers (platform renderers go first where the platform has them).
    void initRenderers();
    // Deletes faces and renderers; families and defaults stay, and the registry can be started again.
    void shutdown();

    bool hasRenderers() const noexcept { return renderers_.first() != nullptr; }
    int32_t familyVersion() const { return familyVersion_; }
    size_t familyCount() const { return families_.size(); }
    size_t faceCount() const { return faces_.size(); }
    Face& dummyFace() { return dummy_.face(); }

    // The scale at which the viewport being painted draws text: max(DPI / 96, 1).
    float scale = 1.0f;
    // Family lists look names up among the installed fonts unless this reads kNoSystemFaceSearch (a
    // toolkit that must draw the same everywhere, such as a test run, keeps installed fonts out).
    static constexpr uint8_t kNoSystemFaceSearch = 3;
    uint8_t systemFaceSearch = 0;

private:
    static uint32_t specOfFace(uint16_t family);
    bool defaultUsable() const;
    void storeFace(uint32_t spec, Face* face);
    Face* findSystemFace(std::string_view name, uint16_t& family);
    const FontDescription& cachedGeneric(FontDescription& cache, std::string_view list,
                                         uint16_t fallbackFamily);
    uint16_t resolveGeneric(std::string_view name, bool& generic);
    void setDefault(FontDescription& target, std::string_view family, float px);

    std::unordered_map<std::string, uint16_t> names_;
    std::unordered_map<uint32_t, uint16_t> hashes_;
    std::vector<FontFamily> families_;
    std::unordered_map<uint32_t, Face*> faces_;
    FontDescription default_;
    FontDescription defaultMonospace_;
    jx::LinkListOf<FontRendererI> renderers_;
    FontRendererDummy dummy_;
    FontDescription systemUi_;
    FontDescription uiMonospace_;
    int32_t familyVersion_ = 0;
    bool warned_ = false;
};

// The toolkit's registry, a member of the toolkit context, which defines it (qz_core).
FontRegistry* fontRegistry();

} // namespace qz
