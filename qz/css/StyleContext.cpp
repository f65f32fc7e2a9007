// The style context as a container: sheets ordered by origin, parent and child contexts, metrics and
// media state, the rebuild with its merged custom properties, the root style and sheet loading.
#include "qz/css/StyleContext.h"

#include "jx/Hash.h"
#include "qz/base/FilePath.h"
#include "qz/base/FileSystemHandle.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSParser.h"

#include <algorithm>
#include <string>

namespace qz {

// Keeps a context's sheet list sorted by origin and derives the merged custom properties from it.
// Changes to sheets, metrics or media state end in rebuild, which drops the caches, merges from
// the strongest sheet down, resolves var() references and moves the generation on. Changes to the
// sheet list also refresh the selector index first. A child context holds a reference to its
// parent, while the parent keeps bare pointers to its children and their inherited entries share
// its stores. File loading parses into a new store and attaches it through the same path.
void RootStyle::applyCustomProperties(const css::CustomPropertyTable& table) {
    using css::CSSValue;
    auto follow = [&](const css::CustomPropertyEntry* e) -> CSSValue {
        if (!e) return CSSValue{};
        CSSValue v = e->value;
        if (v.kind == css::ValueReference) {
            const css::CustomPropertyEntry* target = table.find(v.payload);
            // A missing target gives an empty value, which fails the kind checks below and leaves
            // the current field as it was.
            v = target ? target->value : CSSValue{};
        }
        return v;
    };
    const CSSValue focus = follow(table.find(jx::hashId("--focus-border")));
    if (focus.kind == css::ValueColor) focusRingColor = focus.payload;
    const CSSValue opacity = follow(table.find(jx::hashId("--disabled-opacity")));
    if (opacity.kind == css::ValueFloat || opacity.kind == css::ValueInteger)
        disabledOpacity = std::clamp(opacity.number(), 0.0f, 1.0f);
}

namespace css {

namespace {
StyleContext*& defaultContextSlot() {
    static StyleContext* context = nullptr;
    return context;
}
} // namespace

void setDefaultStyleContext(StyleContext* context) {
    // Keeps a bare pointer without taking a reference, so the slot has to be changed before that
    // context is destroyed.
    defaultContextSlot() = context;
}
StyleContext* defaultStyleContext() {
    return defaultContextSlot();
}

StyleContext::StyleContext() {
    cache_.emplace();
    colorKeys_.emplace();
    typeFlags_.emplace();
    // Index 0 is the default text style, so textStyle(0) is valid from the start.
    textStyles_.push_back(TextStyle{});
    states_.push_back(AutomatonState{{0, 0}, 0, -1});
}

StyleContext::~StyleContext() {
    // Goes first, because the arena is a member and its memory disappears with the context.
    dropAnimationsOfArena(&layerArena_);
    if (parent_) {
        StyleContext* old = parent_;
        setParent(nullptr);
        (void)old;
    }
    // The children's inherited entries point at stores that may be owned here, so they must be
    // gone before ownedSheets_ is cleared.
    detachChildSheets();
    for (StyleContext* child : children_)
        child->parent_ = nullptr;
    children_.clear();
    clearCaches(true);
    // Tables that widgets still hold (uncached) go with the pools.
    ownedSheets_.clear();
}

void StyleContext::insertEntry(const StyleSheetEntry& entry, size_t position) {
    sheets_.insert(sheets_.begin() + static_cast<ptrdiff_t>(position), entry);
}

void StyleContext::addStyleSheet(StyleStore* store, uint16_t origin, bool owned) {
    if (!store) return;
    if (owned) ownedSheets_.emplace_back(store);
    // Needs sheets_ sorted by origin. A new sheet goes behind those of equal origin: with 200,
    // 400, 400 present, another 400 lands at position 3 and another 200 at position 1.
    auto at = std::upper_bound(sheets_.begin(), sheets_.end(), origin,
                               [](uint16_t o, const StyleSheetEntry& e) { return o < e.origin; });
    insertEntry(StyleSheetEntry{store, origin, 0}, static_cast<size_t>(at - sheets_.begin()));
    // A changed sheet list needs both calls, since rebuild itself does not ask for a new selector
    // index.
    rebuildSelectorIndex();
    rebuild();
}

bool StyleContext::holdsSheetFile(const SheetFileKey& key) const {
    return std::find(sheetFiles_.begin(), sheetFiles_.end(), key) != sheetFiles_.end();
}

void StyleContext::noteSheetFile(const SheetFileKey& key) {
    sheetFiles_.push_back(key);
}

void StyleContext::inheritStyleSheets(const StyleSheetEntry* entries, size_t count) {
    if (count == 0) return;
    for (size_t i = 0; i < count; ++i) {
        // Skips lower origins and entries of the same origin that are already inherited, which
        // keeps the parent's order. With own sheets 200 and 400, inheriting A and B at 200 gives
        // A, B, own 200, own 400. The entries must not point into this context's own list, because
        // inserting can move it.
        size_t position = 0;
        while (position < sheets_.size() &&
               (sheets_[position].origin < entries[i].origin ||
                (sheets_[position].origin == entries[i].origin && sheets_[position].inherited)))
            ++position;
        insertEntry(StyleSheetEntry{entries[i].store, entries[i].origin, 1}, position);
    }
    rebuildSelectorIndex();
    rebuild();
}

void StyleContext::removeInheritedSheets() {
    const size_t before = sheets_.size();
    std::erase_if(sheets_, [](const StyleSheetEntry& e) { return e.inherited != 0; });
    // With nothing removed, the caches and the generation stay as they are.
    if (sheets_.size() == before) return;
    rebuildSelectorIndex();
    rebuild();
}

void StyleContext::detachChildSheets() {
    for (StyleContext* child : children_)
        child->removeInheritedSheets();
}

// Links the contexts only; inheriting the parent's sheets is a separate call.
void StyleContext::setParent(StyleContext* parent) {
    if (parent == parent_) return;
    if (parent) {
        parent->addRef();
        parent->children_.push_back(this);
    }
    if (StyleContext* old = parent_) {
        auto it = std::find(old->children_.begin(), old->children_.end(), this);
        // Filling the gap with the last child avoids shifting the list, so the order of children
        // is not kept.
        if (it != old->children_.end()) {
            *it = old->children_.back();
            old->children_.pop_back();
        }
        // The link is replaced before the release, because dropping the last reference can delete
        // the old parent.
        parent_ = parent;
        old->release();
        return;
    }
    parent_ = parent;
}

void StyleContext::setMetrics(float rootFontSize, uint16_t dpiValue, float exRatioValue, float chRatioValue) {
    if (rootFont.size == rootFontSize && dpi == dpiValue && exRatio == exRatioValue &&
        chRatio == chRatioValue)
        return;
    rootFont.size = rootFontSize;
    dpi = dpiValue;
    exRatio = exRatioValue;
    chRatio = chRatioValue;
    rebuild();
}

void StyleContext::setColorScheme(uint8_t value) {
    // Setting the same value again returns early and so keeps the caches, which a rebuild would
    // drop.
    if (value == colorScheme_) return;
    colorScheme_ = value;
    rebuild();
}

void StyleContext::setContrastPreference(uint8_t value) {
    if (value == contrastPreference_) return;
    contrastPreference_ = value;
    rebuild();
}

void StyleContext::setReducedMotion(uint8_t value) {
    if (value == reducedMotion_) return;
    reducedMotion_ = value;
    rebuild();
}

// Bit 0x40 negates the feature: 0x41 holds unless the colour scheme is 1. Codes without a case
// hold, so 0 is true and 0x40 alone is false.
bool StyleContext::matchesMediaFeature(uint8_t code) const {
    bool holds;
    switch (code & ~0x40) {
    case 1:
        holds = colorScheme_ == 1;
        break;
    case 2:
        holds = colorScheme_ == 2;
        break;
    case 3:
        holds = contrastPreference_ == 1;
        break;
    case 4:
        holds = contrastPreference_ == 2;
        break;
    case 5:
        holds = reducedMotion_ != 0;
        break;
    default:
        holds = true;
        break;
    }
    return (code & 0x40) ? !holds : holds;
}

bool StyleContext::matchesMediaList(const StyleStore& sheet, uint16_t listIndex) const {
    // One word that holds is enough, and an empty list never matches.
    for (uint16_t word : sheet.mediaConditionList(listIndex)) {
        bool holds = matchesMediaFeature(static_cast<uint8_t>(word & 0xFF));
        // A second feature sits in bits 8 to 13 and must hold as well; bit 14 then negates the
        // pair. The word 0x4301 combines features 1 and 3 and holds unless both do.
        if (holds && (word & 0x3FFF) >= 256)
            holds = matchesMediaFeature(static_cast<uint8_t>((word >> 8) & 0x3F));
        if (word & 0x4000) holds = !holds;
        if (holds) return true;
    }
    return false;
}

bool StyleContext::matchesMediaCondition(const StyleStore& sheet, uint16_t condition) const {
    if (condition == 0) return true;
    // Bit 15 marks an index into the sheet's condition lists. Other values hold one or two
    // features directly, and both must hold: 0x0501 asks for features 1 and 5. Here 0x40 in the
    // high byte negates the second feature alone, unlike in a list word.
    if (condition & 0x8000) return matchesMediaList(sheet, condition & 0x7FFF);
    if (!matchesMediaFeature(static_cast<uint8_t>(condition & 0xFF))) return false;
    return condition < 256 || matchesMediaFeature(static_cast<uint8_t>(condition >> 8));
}

void StyleContext::mergeSheetProperties(const StyleStore& sheet) {
    // The cast is needed because sorting reorders the sheet's own table.
    CustomPropertyTable& own = const_cast<StyleStore&>(sheet).customProperties();
    own.sort();
    customProperties_.sort();
    auto& sources = customProperties_.sources();
    auto found = std::find(sources.begin(), sources.end(), &sheet);
    if (found == sources.end()) {
        sources.push_back(&sheet);
        found = sources.end() - 1;
    }
    // Source numbers start at 1, so that 0 can mean no source.
    const auto sourceIndex = static_cast<uint16_t>(found - sources.begin() + 1);
    const size_t n = customProperties_.entries().size();
    const auto& existing = customProperties_.entries();
    // Looks only at the entries that were there before this sheet, using a binary search that
    // relies on the sort above. A name set by a sheet merged earlier therefore wins, while repeats
    // within this sheet are not turned away.
    auto inHead = [&](uint32_t hash) {
        auto it = std::lower_bound(existing.begin(), existing.begin() + static_cast<ptrdiff_t>(n), hash,
                                   [](const CustomPropertyEntry& e, uint32_t h) { return e.nameHash < h; });
        return it != existing.begin() + static_cast<ptrdiff_t>(n) && it->nameHash == hash;
    };
    std::vector<CustomPropertyEntry> appended;
    for (const CustomPropertyEntry& entry : own.entries()) {
        // Media conditions are settled here, which is why a change of media state has to rebuild.
        if (entry.condition != 0 && !matchesMediaCondition(sheet, entry.condition)) continue;
        if (inHead(entry.nameHash)) continue;
        appended.push_back(CustomPropertyEntry{entry.nameHash, entry.value, sourceIndex, 0});
    }
    for (const CustomPropertyEntry& entry : appended)
        customProperties_.add(entry);
}

void StyleContext::resolveCustomReferences() {
    customProperties_.sort();
    if (!customProperties_.hasUnresolvedReferences()) return;
    auto& entries = customProperties_.mutableEntries();
    const auto& sources = customProperties_.sources();
    // Chains follow the declared values, so the result does not depend on the order entries resolve in.
    std::vector<CustomPropertyEntry> declared(entries);
    for (CustomPropertyEntry& entry : entries) {
        if (entry.value.kind != ValueReference) continue;
        uint32_t visited[16];
        int visitedCount = 0;
        visited[visitedCount++] = entry.nameHash;
        CSSValue value = entry.value;
        uint16_t source = entry.source;
        for (int step = 0; step < 16 && value.kind == ValueReference; ++step) {
            const uint32_t name = value.payload;
            // A name seen before means a cycle. With --a: var(--b) and --b: var(--a), resolving
            // --a visits a, then b, then meets a again and ends up empty.
            if (std::find(visited, visited + visitedCount, name) != visited + visitedCount) {
                value = CSSValue{};
                break;
            }
            if (visitedCount < 16) visited[visitedCount++] = name;
            if (const CustomPropertyEntry* target = customProperties_.find(name)) {
                // The copy has the same order as the table, so the target's offset finds its
                // declared value even if the entry itself was already overwritten.
                const CustomPropertyEntry& original = declared[static_cast<size_t>(target - entries.data())];
                value = original.value;
                // The source moves along with the value, because a fallback index has meaning only
                // within the sheet that wrote the reference.
                source = original.source;
            } else if (value.aux != 0 && source != 0 && source <= sources.size()) {
                // Reached when the name has no entry. The index in aux is stored plus one so that
                // 0 means no fallback; the fallback may be another reference, which the loop then
                // follows.
                value = sources[source - 1]->fallbackValue(value.aux - 1u);
            } else {
                value = CSSValue{};
            }
        }
        // A chain still unresolved after 16 steps is given up as empty.
        if (value.kind == ValueReference) value = CSSValue{};
        entry.value = value;
        entry.source = source;
    }
    customProperties_.markReferencesResolved();
}

void StyleContext::rebuild() {
    clearCaches(true);
    customProperties_.clear();
    // Runs from the highest origin down, since the first sheet to define a name keeps it: an App
    // value blocks the Theme value of the same name.
    for (size_t i = sheets_.size(); i-- > 0;)
        mergeSheetProperties(*sheets_[i].store);
    resolveCustomReferences();
    ++generation;
    // Values set by applyCustomProperties are lost here and must be applied again after a rebuild.
    rootStyle = RootStyle{};
    rebuildTypeFlags();
}

void StyleContext::reset() {
    clearCaches(true);
    // The entries go before the stores they point at. Media state and the links to parent and
    // children are left as they are.
    sheets_.clear();
    ownedSheets_.clear();
    sheetFiles_.clear();
    rootFont = RootFont{};
    dpi = 96;
    exRatio = chRatio = 0.5f;
    scale = 1.0f;
    resetImages();
    rebuildSelectorIndex();
    rebuild();
}

ValueEnvironment StyleContext::valueEnvironment() const {
    ValueEnvironment environment;
    environment.dpi = dpi;
    environment.rootFontSize = rootFont.size;
    environment.exRatio = exRatio;
    environment.chRatio = chRatio;
    // The environment points at this context's table but copies the numbers, so it must not
    // outlive the context and goes stale when the metrics change.
    environment.customProperties = &customProperties_;
    return environment;
}

float StyleContext::resolveUnit(float number, uint8_t unit) const {
    switch (unit) {
    case UnitPx:
        return number * dpi / 96.0f;
    case UnitPt:
        // 12pt at 96 DPI gives 12 * 96 / 72 = 16. Em and rem both use the root font size here and
        // are not scaled by the DPI.
        return number * dpi / 72.0f;
    case UnitEm:
    case UnitRem:
        return number * rootFont.size;
    case UnitMm:
        return number * dpi / 25.4f;
    case UnitEx:
        return number * rootFont.size * exRatio;
    case UnitCh:
        return number * rootFont.size * chRatio;
    default:
        return number;
    }
}

// --- Loading.

bool loadStyleSheetFile(const char* path, StyleContext* context, uint16_t origin) {
    if (!path || !context) return false;
    FileHandle file;
    if (!file.open(FilePath(path))) return false;
    std::string text;
    const FileSystemFileI::Memory memory = file.getMemory();
    if (memory.data) {
        text.assign(reinterpret_cast<const char*>(memory.data), memory.size);
    } else {
        const int64_t size = file.getSize();
        if (size < 0) return false;
        text.resize(static_cast<size_t>(size));
        // A short read fails before anything is attached to the context.
        if (size > 0 && file.read(text.data(), 1, static_cast<uint64_t>(size)) != static_cast<uint64_t>(size))
            return false;
    }
    // Built from the contents as well as the path, so unchanged text returns true without being
    // parsed again. Edited text gets a new key and is added behind the earlier version, which
    // stays attached.
    const StyleContext::SheetFileKey key{jx::hashId(path), jx::fnv1aBytes(text.data(), text.size()),
                                         text.size(), origin};
    if (context->holdsSheetFile(key)) return true;
    auto store = std::make_unique<StyleStore>();
    parseStyleSheet(text, *store, context);
    context->addStyleSheet(store.release(), origin, true);
    context->noteSheetFile(key);
    return true;
}

bool loadDefaultStyleSheets(StyleContext* context, const char* extraPath, float rootFontSize) {
    if (!context) return false;
    context->setMetrics(rootFontSize, 96, 0.5f, 0.5f);
    const bool loaded = loadStyleSheetFile(kDefaultStyleSheetPath, context, Origin::Theme);
    // The result of the default sheet is tested last, so the extra sheet is still loaded when the
    // default one could not be read.
    return (!extraPath || loadStyleSheetFile(extraPath, context, Origin::App)) && loaded;
}

void loadDefaultStyleSheets(const char* extraPath, float rootFontSize) {
    UIContext* ui = currentUIContext();
    if (ui) loadDefaultStyleSheets(ui->styleContext, extraPath, rootFontSize);
}

uint32_t varColor(const StyleContext* context, uint32_t nameHash, uint32_t fallback) {
    if (!context) context = defaultStyleContext();
    if (!context) return fallback;
    const CustomPropertyEntry* e = context->customProperties().find(nameHash);
    // References need no following here, since rebuild has already resolved them; a property of
    // another kind gives the fallback.
    return e && e->value.kind == ValueColor ? e->value.payload : fallback;
}

float varFloat(const StyleContext* context, uint32_t nameHash, float fallback) {
    if (!context) context = defaultStyleContext();
    if (!context) return fallback;
    const CustomPropertyEntry* e = context->customProperties().find(nameHash);
    if (!e) return fallback;
    if (e->value.kind == ValueInteger || e->value.kind == ValueFloat) return e->value.number();
    return fallback;
}

} // namespace css
} // namespace qz
