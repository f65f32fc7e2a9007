// The background images of a freshly parsed sheet: which may be tiled (so they go into textures of their
// own that repeat through one pattern paint), their raster sizes, and their loading.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/StyleContext.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace qz::css {

namespace {

// Registers raster sizes for a sheet's background images and prepares them, choosing which ones
// must be able to repeat. A first pass over the rules collects the subject keys of those that set
// a tiling or a non-tiling repeat. A second pass uses these sets to judge each rule that names an
// image, because the repeat may come from a different rule than the image. The choice is an
// estimate from shared type, class and id hashes; no selector is matched against widgets.
bool tiles(CSSValue repeat) {
    return repeat.kind == ValueKeyword &&
           (repeat.payload == KwRepeat || repeat.payload == KwRepeatX || repeat.payload == KwRepeatY);
}

// The non-negated type, class and id hashes of a selector's subject compound.
void subjectKeys(const StyleStore& sheet, const StyleSelector& selector, std::vector<uint32_t>& out) {
    out.clear();
    // Without this check the subject index below would wrap for a selector that has no compounds.
    if (selector.compoundCount == 0) return;
    const SelectorCompound& subject = sheet.compounds()[selector.firstCompound + selector.compoundCount - 1u];
    for (uint32_t w = 0; w < subject.wordCount; ++w) {
        const SelectorWord& word = sheet.selectorWords()[subject.firstWord + w];
        if (word.isKey() && !word.negated()) out.push_back(word.value);
    }
}

// Holds when the selector is a single compound whose words are all universal and have their low 20
// flag bits clear; a compound with no words passes too.
bool universal(const StyleStore& sheet, const StyleSelector& selector) {
    if (selector.compoundCount != 1) return false;
    const SelectorCompound& only = sheet.compounds()[selector.firstCompound];
    for (uint32_t w = 0; w < only.wordCount; ++w) {
        const SelectorWord& word = sheet.selectorWords()[only.firstWord + w];
        if (word.kind() != SelectorWord::KindUniversal || (word.flags & 0xFFFFF) != 0) return false;
    }
    return true;
}

bool meet(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&b](uint32_t h) { return std::find(b.begin(), b.end(), h) != b.end(); });
}

struct RuleImages {
    CSSValue repeat, image, layers, sizeX, sizeY;
};

// A later declaration of the same property replaces an earlier one, and properties the rule does
// not set keep the empty value that callers test for.
RuleImages imagesOf(const StyleStore& sheet, const StyleRule& rule) {
    RuleImages r;
    for (uint32_t d = 0; d < rule.declarationCount; ++d) {
        const StyleDeclaration& declaration = sheet.declarations()[rule.firstDeclaration + d];
        switch (declaration.propertyId) {
        case PropBackgroundRepeat:
            r.repeat = declaration.value;
            break;
        case PropBackgroundImage:
            r.image = declaration.value;
            break;
        case PropBackgroundExtraLayers:
            r.layers = declaration.value;
            break;
        case PropBackgroundSize:
            r.sizeX = declaration.value;
            break;
        case PropBackgroundSizeY:
            r.sizeY = declaration.value;
            break;
        default:
            break;
        }
    }
    return r;
}

// Zero stands for no usable pixel size, which covers other units and keywords as well as a missing
// value.
float pxSize(CSSValue v) {
    return v.kind == ValueFloat && v.unit == UnitPx ? v.asFloat() : 0.0f;
}

} // namespace

void preregisterSheetImages(const StyleStore& sheet, StyleContext& context, bool defer) {
    std::vector<uint32_t> tiledKeys, untiledKeys, keys;
    bool keylessTiles = false, universalUntiled = false;
    // This pass has to finish before any image is judged, since a rule further down the sheet can
    // still change the repeat.
    for (const StyleRule& rule : sheet.rules()) {
        const RuleImages r = imagesOf(sheet, rule);
        if (r.repeat.isNone()) continue;
        const StyleSelector& selector = sheet.selectors()[rule.selector];
        subjectKeys(sheet, selector, keys);
        const bool tiled = tiles(r.repeat);
        (tiled ? tiledKeys : untiledKeys)
            .insert((tiled ? tiledKeys : untiledKeys).end(), keys.begin(), keys.end());
        // A tiling rule without a key could apply to any widget, so it makes every image in the
        // sheet count as tiled.
        if (tiled && keys.empty()) keylessTiles = true;
        if (!tiled && universal(sheet, selector)) universalUntiled = true;
    }
    std::vector<uint32_t> all, tiledImages;
    for (const StyleRule& rule : sheet.rules()) {
        const RuleImages r = imagesOf(sheet, rule);
        std::vector<uint32_t> ids;
        if (r.image.kind == ValueNameHash && r.image.payload != 0) ids.push_back(r.image.payload);
        // The low 32 bits of each layer item serve as the image id; items where these are zero are
        // skipped.
        if (r.layers.kind == ValueInteger)
            for (const CSSValue& item : sheet.backgroundLayerList(uint16_t(r.layers.payload)))
                if (const uint32_t id = uint32_t(std::bit_cast<uint64_t>(item))) ids.push_back(id);
        if (ids.empty()) continue;
        subjectKeys(sheet, sheet.selectors()[rule.selector], keys);
        bool tiled = tiles(r.repeat);
        if (!tiled) {
            // CSS repeats backgrounds by default, so an image counts as tiled unless a non-tiling
            // repeat may reach it. If only ".icon" images exist and no repeat is set, they tile; a
            // separate ".icon" rule with no-repeat makes them untiled, unless a tiling rule shares
            // the key.
            const bool untiledReach = !r.repeat.isNone() || universalUntiled || meet(keys, untiledKeys);
            tiled = untiledReach && !keylessTiles ? meet(keys, tiledKeys) : true;
        }
        for (uint32_t id : ids) {
            all.push_back(id);
            if (tiled) tiledImages.push_back(id);
        }
        // The larger side wins, so 16px by 24px registers 24. The size goes to the main image and
        // not to the extra layers.
        const float size = std::max(pxSize(r.sizeX), pxSize(r.sizeY));
        if (r.image.kind == ValueNameHash && size > 0) context.setImageRasterSize(r.image.payload, size);
    }
    if (!defer) context.loadPendingImages();
    // All ids are prepared as untiled first and the tiled ones once more afterwards, so one tiling
    // use is enough whatever the other rules decided.
    for (uint32_t id : all)
        context.prepareImage(id, defer, false);
    for (uint32_t id : tiledImages)
        context.prepareImage(id, defer, true);
}

} // namespace qz::css
