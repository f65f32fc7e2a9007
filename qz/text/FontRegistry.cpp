/*
 * Turns font requests into counted Face and Font objects. A name or CSS list becomes a 16-bit
 * family id; the id, stored as id + 1, joins weight, style and stretch in a 32-bit spec that keys
 * the face cache. On a miss the closest registered file, or an installed font if the family has no
 * files, is offered to the renderers in list order. The cache itself counts no use, so a face with
 * a count of zero is idle and may be purged.
 */
#include "qz/text/FontRegistry.h"

#include "jx/Hash.h"
#include "qz/base/LogSinkDebugOut.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/PlatformFontRenderers.h"

#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The next item of a CSS family list, advancing `at`; false at the end.
bool nextFamilyItem(std::string_view list, size_t& at, std::string_view& item) {
    // Each pass consumes at least one byte, so empty items are skipped without stalling. After a
    // quoted item followed by a space and a comma, the lone comma is such an empty item.
    while (at < list.size()) {
        while (at < list.size() && (list[at] == ' ' || list[at] == '\t'))
            ++at;
        if (at >= list.size()) return false;
        const char quote = list[at];
        if (quote == '"' || quote == '\'') {
            const size_t start = at + 1;
            size_t end = list.find(quote, start);
            if (end == std::string_view::npos) end = list.size();
            item = list.substr(start, end - start);
            at = end < list.size() ? end + 1 : end;
            if (at < list.size() && list[at] == ',') ++at;
        } else {
            size_t end = list.find(',', at);
            if (end == std::string_view::npos) end = list.size();
            size_t last = end;
            while (last > at && (list[last - 1] == ' ' || list[last - 1] == '\t'))
                --last;
            item = list.substr(at, last - at);
            at = end < list.size() ? end + 1 : end;
        }
        if (!item.empty()) return true;
    }
    return false;
}

enum class Generic { None, SystemUi, UiMonospace, Monospace, Proportional };

Generic genericOfName(std::string_view name) {
    if (equalsIgnoringCase(name, "system-ui")) return Generic::SystemUi;
    if (equalsIgnoringCase(name, "ui-monospace")) return Generic::UiMonospace;
    if (equalsIgnoringCase(name, "monospace")) return Generic::Monospace;
    for (std::string_view word : {"sans-serif", "serif", "cursive", "fantasy"})
        if (equalsIgnoringCase(name, word)) return Generic::Proportional;
    return Generic::None;
}

// A hash cannot be case-folded, so unlike genericOfName this matches the lower-case spellings.
Generic genericOfHash(uint32_t hash) {
    if (hash == jx::hashId("system-ui")) return Generic::SystemUi;
    if (hash == jx::hashId("ui-monospace")) return Generic::UiMonospace;
    if (hash == jx::hashId("monospace")) return Generic::Monospace;
    for (const char* word : {"sans-serif", "serif", "cursive", "fantasy"})
        if (hash == jx::hashId(word)) return Generic::Proportional;
    return Generic::None;
}

int32_t roundHalfAway(double v) {
    return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// How far a source's style is from the requested one, times 100.
int32_t styleScore(uint32_t source, uint32_t wanted) {
    // A field that is zero on either side is unset and adds nothing. One style step costs 100, one
    // weight step 14 and one stretch step 13 (12.5 rounded up), so a wrong style outweighs six
    // weight steps (86).
    double distance = 0.0;
    const auto field = [&](uint32_t a, uint32_t b, double divisor) {
        if (a && b && a != b) distance += std::abs(double(a) - double(b)) / divisor;
    };
    field(FontSpec::weight(source), FontSpec::weight(wanted), 7.0);
    field(FontSpec::style(source), FontSpec::style(wanted), 1.0);
    field(FontSpec::stretch(source), FontSpec::stretch(wanted), 8.0);
    return roundHalfAway(distance * 100.0);
}

} // namespace

FontRegistry::FontRegistry() = default;

FontRegistry::~FontRegistry() {
    shutdown();
}

// A family's id is its index in families_. Ids stop at 0xFFFD because 0xFFFE and 0xFFFF mean
// unknown and none; a full table gives 0xFFFE. Families are never removed, so ids stay valid
// across shutdown.
uint16_t FontRegistry::ensureFamily(std::string_view family) {
    const auto found = names_.find(std::string(family));
    if (found != names_.end()) return found->second;
    if (families_.size() >= 0xFFFE) return FontDescription::kUnknownFamily;
    const uint16_t id = uint16_t(families_.size());
    families_.push_back(FontFamily{std::string(family), {}, id});
    names_.emplace(std::string(family), id);
    // When two names share a hash, emplace keeps the first, and the later family is reachable by
    // name only.
    hashes_.emplace(jx::hashId(family), id);
    ++familyVersion_;
    return id;
}

void FontRegistry::registerFace(std::string_view family, uint32_t style, std::string_view path,
                                int32_t faceIndex) {
    const uint16_t id = ensureFamily(family);
    if (id >= families_.size()) return;
    // Done before the comparison, so a style of 0 and its spelled-out default count as the same
    // source.
    FontSpec::applyDefaults(style);
    // Every editor window that opens registers its fonts again: a source already known is kept once.
    std::vector<FontSource>& sources = families_[id].sources;
    for (const FontSource& known : sources)
        if (known.word == style && known.faceIndex == faceIndex && known.path.view() == path) return;
    sources.push_back(FontSource{style, FilePath(path), faceIndex});
}

uint16_t FontRegistry::findFamily(std::string_view family) const {
    if (family.empty()) return FontDescription::kNoFamily;
    const auto found = names_.find(std::string(family));
    return found == names_.end() ? FontDescription::kUnknownFamily : found->second;
}

std::string_view FontRegistry::familyName(uint16_t id) const {
    if (id == FontDescription::kUnknownFamily) return "unknown";
    return id < families_.size() ? std::string_view(families_[id].name) : std::string_view();
}

// Sets generic for a generic keyword even if the id returned is unknown, and the caller ends its
// search there. The lists behind the defaults hold no generic names, so the call back through
// resolveFamilyList cannot loop.
uint16_t FontRegistry::resolveGeneric(std::string_view name, bool& generic) {
    generic = true;
    switch (genericOfName(name)) {
    case Generic::SystemUi:
        return systemUiDefault().family;
    case Generic::UiMonospace:
        return uiMonospaceDefault().family;
    case Generic::Monospace:
        return defaultMonospace_.family < FontDescription::kUnknownFamily ? defaultMonospace_.family
                                                                          : uiMonospaceDefault().family;
    case Generic::Proportional:
        return default_.family < FontDescription::kUnknownFamily ? default_.family : systemUiDefault().family;
    case Generic::None:
        break;
    }
    generic = false;
    return FontDescription::kUnknownFamily;
}

// Registers the name only once a renderer has delivered a face, so a misspelt family leaves no
// entry. The caller owns the returned face.
Face* FontRegistry::findSystemFace(std::string_view name, uint16_t& family) {
    const uint32_t probe = 677; // weight 5, style 1, stretch 5, size unset
    jx::LinkListOf<FontRendererI>::Iterator walk(renderers_);
    while (FontRendererI* renderer = walk.getAndStep()) {
        Face* face = renderer->loadSystemFace(name, &probe);
        if (!face) continue;
        family = ensureFamily(name);
        if (family >= FontDescription::kUnknownFamily) {
            delete face;
            return nullptr;
        }
        // Keeps bits 0-10 and 27-31 and writes the family as id + 1 into the 16 bits between: id 3
        // is stored as 4, and 0 is left to mean no family.
        face->spec = (face->spec & 0xF80007FFu) | uint32_t(family + 1) << FontSpec::kSizeShift;
        return face;
    }
    return nullptr;
}

uint16_t FontRegistry::resolveFamilyList(std::string_view list) {
    size_t at = 0;
    std::string_view item;
    while (nextFamilyItem(list, at, item)) {
        bool generic = false;
        const uint16_t id = resolveGeneric(item, generic);
        if (generic) return id;
        const uint16_t known = findFamily(item);
        if (known < FontDescription::kUnknownFamily) return known;
        if (systemFaceSearch == kNoSystemFaceSearch) continue;
        uint16_t family = FontDescription::kUnknownFamily;
        if (Face* face = findSystemFace(item, family)) {
            // Loading the face proved that the family exists; storing it lets a later getFace
            // reuse it. storeFace may delete it, so only the family id is used from here on.
            storeFace(face->spec, face);
            return family;
        }
    }
    return FontDescription::kUnknownFamily;
}

uint16_t FontRegistry::genericFamily(uint32_t nameHash) {
    switch (genericOfHash(nameHash)) {
    case Generic::SystemUi:
        return resolveFamilyList("system-ui");
    case Generic::UiMonospace:
        return resolveFamilyList("ui-monospace");
    case Generic::Monospace:
        return resolveFamilyList("monospace");
    case Generic::Proportional:
        return resolveFamilyList("sans-serif");
    case Generic::None:
        break;
    }
    const auto found = hashes_.find(nameHash);
    return found == hashes_.end() ? FontDescription::kUnknownFamily : found->second;
}

// A non-empty answer is kept, fallback family included, so families registered later do not change
// it. 98981 is the 677 of findSystemFace plus 48 shifted left by 11: a size of 48 quarter pixels,
// or 12 px.
const FontDescription& FontRegistry::cachedGeneric(FontDescription& cache, std::string_view list,
                                                   uint16_t fallbackFamily) {
    if (!cache.isEmpty()) return cache;
    uint16_t family = resolveFamilyList(list);
    if (family >= FontDescription::kUnknownFamily) family = fallbackFamily;
    cache = FontDescription{98981, family};
    return cache;
}

const FontDescription& FontRegistry::systemUiDefault() {
    return cachedGeneric(systemUi_, "Segoe UI", default_.family);
}

const FontDescription& FontRegistry::uiMonospaceDefault() {
    return cachedGeneric(uiMonospace_, "Cascadia Code, Cascadia Mono, Consolas", defaultMonospace_.family);
}

// Unset fields come from default_, which is read before target is written because target may be
// default_ itself. The monospace font fills its gaps from the default font as it is at the time of
// the call.
void FontRegistry::setDefault(FontDescription& target, std::string_view family, float px) {
    FontDescription description;
    description.family = findFamily(family);
    description.setSizePx(px);
    description.normalizeWith(default_);
    target = description;
}

void FontRegistry::setDefaultFont(std::string_view family, float px) {
    setDefault(default_, family, px);
}

void FontRegistry::setDefaultMonospaceFont(std::string_view family, float px) {
    setDefault(defaultMonospace_, family, px);
}

// Defaults set earlier stay. Installed families are found through the renderers, so these must be
// listed first.
void FontRegistry::resolveDefaults() {
    if (default_.isEmpty()) default_ = systemUiDefault();
    if (defaultMonospace_.isEmpty()) defaultMonospace_ = uiMonospaceDefault();
}

bool FontRegistry::defaultUsable() const {
    return default_.family != FontDescription::kNoFamily && default_.sizeQuarterPixels() != 0 &&
           FontSpec::weight(default_.word) && FontSpec::style(default_.word) &&
           FontSpec::stretch(default_.word);
}

void FontRegistry::storeFace(uint32_t spec, Face* face) {
    auto [slot, inserted] = faces_.try_emplace(spec, face);
    if (inserted) return;
    // A face somebody holds stays where it is; only an idle one is replaced.
    if (slot->second && slot->second->refCount() > 0) {
        delete face;
        return;
    }
    delete slot->second;
    slot->second = face;
}

// Scores the family's files against the spec when no face is cached; the lowest score wins and
// ties go to the file registered first. That one file is offered to each renderer in turn, and if
// all refuse it no second file is tried.
Face* FontRegistry::createFace(uint32_t spec) {
    const uint32_t family = FontSpec::family(spec);
    if (family >= FontDescription::kUnknownFamily || family >= families_.size()) return nullptr;
    const auto existing = faces_.find(spec);
    if (existing != faces_.end() && existing->second) {
        existing->second->addRef();
        return existing->second;
    }
    const FontFamily& entry = families_[family];
    const FontSource* pick = nullptr;
    int32_t best = 0;
    for (const FontSource& source : entry.sources) {
        const int32_t score = styleScore(source.word, spec);
        if (!pick || score < best) {
            pick = &source;
            best = score;
        }
        if (score == 0) break;
    }
    // Registered files win over installed fonts of the same name: what the user has installed under that
    // name may be another version, or another font (an icon font with other glyphs at the same code
    // points). System faces serve families that have no files.
    Face* face = nullptr;
    jx::LinkListOf<FontRendererI>::Iterator walk(renderers_);
    while (!face) {
        FontRendererI* renderer = walk.getAndStep();
        if (!renderer) break;
        face = pick ? renderer->loadFaceFile(pick->path.view(), pick->faceIndex, &spec)
                    : renderer->loadSystemFace(entry.name, &spec);
    }
    if (!face) return nullptr;
    face->spec = spec;
    // The renderer delivers the face with no uses and the map adds none; addRef counts the
    // caller's.
    faces_[spec] = face;
    face->addRef();
    return face;
}

// Tries the requested spec, then the default font, then the dummy face, as far as the flags allow;
// each hit adds one use. An unknown family with kDummyLastResort skips the default font and shows
// as boxes.
Face* FontRegistry::getFace(uint32_t spec, uint32_t flags) {
    FontSpec::applyDefaults(spec);
    const bool usable = defaultUsable();
    const uint32_t family = FontSpec::family(spec);
    if ((flags & kFallBackToDefault) && usable) {
        // An empty family field holds 0 and reads as 0 - 1, hence 0xFFFFFFFF. Only the family is
        // swapped here, so a requested weight or style is kept.
        const bool takeDefault = family == 0xFFFFFFFFu ||
                                 (family == FontDescription::kUnknownFamily && !(flags & kDummyLastResort));
        if (takeDefault)
            spec = (spec & ~FontSpec::kSizeMask) | uint32_t(default_.family + 1) << FontSpec::kSizeShift;
    }
    const auto found = faces_.find(spec);
    if (found != faces_.end() && found->second) {
        found->second->addRef();
        return found->second;
    }
    if ((flags & kCreate) && FontSpec::isComplete(spec))
        if (Face* face = createFace(spec)) return face;
    // Second chance: the whole default spec replaces the request, its style included.
    if ((flags & kFallBackToDefault) && FontSpec::family(spec) != FontDescription::kUnknownFamily && usable) {
        const uint32_t fallback = default_.packSpec();
        const auto known = faces_.find(fallback);
        if (known != faces_.end() && known->second) {
            known->second->addRef();
            return known->second;
        }
        if (Face* face = createFace(fallback)) return face;
    }
    if (!(flags & kDummyLastResort)) return nullptr;
    if (!warned_ && (families_.empty() || !usable)) {
        warned_ = true;
        platformDebugOutput("Warning: No fonts registered. Using dummy font fallback.\n");
    }
    dummy_.face().addRef();
    return &dummy_.face();
}

// The face is held only while the font is found or made: the font gets the caller's use, then the
// face's is given back. Without kCreate, a size the face does not list gives null.
Font* FontRegistry::getFont(FontDescription description, uint32_t flags) {
    description.normalizeWith(default_);
    if (description.sizeQuarterPixels() == 0) description.setSizePx(12.0f);
    Face* face = getFace(description.packSpec(), flags);
    if (!face) return nullptr;
    const float px = description.sizePixels();
    Font* font = face->findFontBySize(px);
    if (!font && (flags & kCreate) && face->renderer) font = face->renderer->createFont(face, px);
    if (font) font->addRef();
    Face::release(face);
    return font;
}

// A font's clock starts at the first tick that finds it without uses, and a tick that finds it
// held resets it. One first seen idle at frame 1000 is kept at 1239 and deleted at 1240. The dummy
// face is not in faces_, so its fonts are not visited.
bool FontRegistry::collectUnusedFonts(int64_t frame) {
    bool deleted = false;
    for (auto& [spec, face] : faces_) {
        if (!face) continue;
        for (Face::FontEntry& entry : face->fonts) {
            Font* font = entry.font;
            if (!font) continue;
            if (font->refCount() >= 1) {
                entry.unusedSince = -1;
                continue;
            }
            if (entry.unusedSince < 0) entry.unusedSince = frame;
            if (frame - entry.unusedSince < kUnusedFrames) continue;
            // Atlas entries are given back while the font still exists. Its list entry stays, with
            // a null font, so the loop can go on.
            font->releaseAtlasEntries();
            delete font;
            entry.font = nullptr;
            deleted = true;
        }
    }
    return deleted;
}

bool FontRegistry::purgeUnusedFaces() {
    bool deleted = false;
    for (auto it = faces_.begin(); it != faces_.end();) {
        Face* face = it->second;
        if (face && face->refCount() > 0) {
            ++it;
            continue;
        }
        deleted = deleted || face != nullptr;
        delete face;
        it = faces_.erase(it);
    }
    return deleted;
}

void FontRegistry::addRenderer(std::unique_ptr<FontRendererI> renderer) {
    if (renderer && renderers_.addLast(renderer.get())) renderer.release();
}

// The first renderer to deliver a face wins, so platform renderers are asked before stb_truetype.
// Further calls do nothing until shutdown has emptied the list.
void FontRegistry::initRenderers() {
    if (hasRenderers()) return;
    addPlatformFontRenderers(*this);
    addRenderer(std::make_unique<FontRendererSTB>());
}

// Faces go before renderers because destroying one can call back into its renderer, as FaceSTB
// does to release its file. Use counts are ignored here, so nobody may still hold a face or font.
// A second call, such as the destructor's, finds nothing left to delete.
void FontRegistry::shutdown() {
    for (auto& [spec, face] : faces_)
        delete face;
    faces_.clear();
    dummy_.deleteFonts();
    while (FontRendererI* renderer = renderers_.first()) {
        renderers_.remove(renderer);
        delete renderer;
    }
    scale = 1.0f;
}

} // namespace qz
