// qz::css::StyleContext, the reference-counted unit of styling shared by the subtree of a style root, and
// qz::RootStyle, its root-level skin values. A context holds the sheets ordered by cascade origin, the
// merged custom properties, the media state, the root font size and DPI that relative lengths resolve
// against, the selector index with its ancestor automaton, and the pools and caches of resolved styles.
// Application thread only.
#pragma once

#include "jx/Arena.h"
#include "qz/base/HandlePool.h"
#include "qz/base/U64HandleMap.h"
#include "qz/css/CSSUnits.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/CustomPropertyTable.h"
#include "qz/css/StyleFilters.h"
#include "qz/css/StyleStore.h"
#include "qz/css/StyleTable.h"
#include "qz/css/WidgetStyleKey.h"
#include "qz/text/FontDescription.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class BitmapFragmentTable;
struct BitmapFragment;
struct BitmapData;

// Root-level skin values of a style context; rebuild restores these defaults.
struct RootStyle {
    uint32_t textColor = 0xff838383;
    FontDescription font{};
    float disabledOpacity = 0.3f;
    float secondOpacity = 0.3f;
    int32_t reserved[2] = {5, 5};
    uint32_t focusRingColor = 0xff3139f8;
    float focusRingWidth = 2.0f;
    float focusRingOffset = 1.0f;

    // Reads "--focus-border" (a colour, or a var() to a colour followed once) and "--disabled-opacity"
    // (a number, after at most one var() step, clamped to 0..1).
    void applyCustomProperties(const css::CustomPropertyTable& table);
};

namespace css {

class StyleContext;

// Removes a registered context from the toolkit context's list and deletes it (the toolkit context
// defines it; called when the last reference goes).
void destroyRegisteredStyleContext(StyleContext* context);

// Cascade origins.
namespace Origin {
inline constexpr uint16_t Fallback = 100;
inline constexpr uint16_t Theme = 200;
inline constexpr uint16_t App = 400;
inline constexpr uint16_t Widget = 600;
inline constexpr uint16_t User = 800;
} // namespace Origin

struct StyleSheetEntry {
    StyleStore* store = nullptr;
    uint16_t origin = 0;
    uint8_t inherited = 0;
};

// One rule that applies to a key, in cascade order after collection.
struct MatchedRule {
    uint16_t rule = 0;  // index within its sheet
    uint16_t sheet = 0; // position of the sheet in the context's list
    uint32_t specificity = 0;
    uint16_t sourceOrder = 0;
    uint16_t originAndPseudo = 0; // (pseudo-element << 14) | (origin & 0x3FFF)

    uint8_t pseudoElement() const { return static_cast<uint8_t>(originAndPseudo >> 14); }
    uint16_t origin() const { return originAndPseudo & 0x3FFF; }
};

using MatchedRules = std::vector<MatchedRule>;

// The state bits of a compound: the OR of (flags & 0xBC0FF) over its words.
uint32_t compoundStateBits(const SelectorWord* words, uint32_t first, uint32_t count);

// Builds one pooled computed style from matched rules in cascade order. With useMask, rule i applies when
// bit i of ruleMask is set; otherwise when its required states are contained in variantState.
ComputedStyle* buildComputedStyle(StyleContext& context, const MatchedRules& rules, uint32_t variantState,
                                  const ComputedStyle* parentStyle, uint64_t ruleMask, bool useMask);

struct TextStyle {
    float letterSpacing = 0.0f;
    float wordSpacing = 0.0f;
    float lineHeight = 0.0f;
    uint8_t textTransform = 0;
};

class StyleContext {
public:
    static constexpr float kMinScale = 0.25f;
    static constexpr float kMaxScale = 8.0f;
    static constexpr uint16_t kInitialPurgeThreshold = 40000;

    struct RootFont {
        float size = 14.0f; // px
        float reserved[3] = {};
    };

    StyleContext();
    ~StyleContext();
    StyleContext(const StyleContext&) = delete;
    StyleContext& operator=(const StyleContext&) = delete;

    void addRef() noexcept { ++refCount; }
    // Drops one reference; a registered context whose count reaches zero leaves the toolkit's list and is
    // deleted.
    void release() {
        if (--refCount == 0 && registered) destroyRegisteredStyleContext(this);
    }

    // --- Sheets.
    // Inserts after every sheet of a lower or equal origin; with `owned` the context deletes the store.
    void addStyleSheet(StyleStore* store, uint16_t origin, bool owned);
    // A sheet file, known by its path, text and origin, that loadStyleSheetFile attached: every editor
    // window that opens loads its sheets into the shared context again, and unchanged text is attached
    // once. Forgotten on reset.
    struct SheetFileKey {
        uint32_t pathHash = 0;
        uint32_t textHash = 0;
        uint64_t textSize = 0;
        uint16_t origin = 0;
        bool operator==(const SheetFileKey&) const = default;
    };
    bool holdsSheetFile(const SheetFileKey& key) const;
    void noteSheetFile(const SheetFileKey& key);
    // Inserts copies of a parent's entries before this context's own entries of the same origin.
    void inheritStyleSheets(const StyleSheetEntry* entries, size_t count);
    void removeInheritedSheets();
    void detachChildSheets();
    void setParent(StyleContext* parent);
    const std::vector<StyleSheetEntry>& sheets() const { return sheets_; }
    StyleContext* parentContext() const { return parent_; }
    const std::vector<StyleContext*>& children() const { return children_; }

    // --- Metrics and media state; each change rebuilds.
    // Clamped to 0.25..8; a change drops every decoded image and produces the loaded ones again at the
    // new scale.
    void setScale(float value);
    // Sets root font size, DPI and ratios; rebuilds when any differs.
    void setMetrics(float rootFontSize, uint16_t dpiValue, float exRatioValue, float chRatioValue);
    void setColorScheme(uint8_t value);
    void setContrastPreference(uint8_t value);
    void setReducedMotion(uint8_t value);
    uint8_t colorScheme() const { return colorScheme_; }
    uint8_t contrastPreference() const { return contrastPreference_; }
    uint8_t reducedMotion() const { return reducedMotion_; }

    bool matchesMediaFeature(uint8_t code) const;
    bool matchesMediaCondition(const StyleStore& sheet, uint16_t condition) const;
    bool matchesMediaList(const StyleStore& sheet, uint16_t listIndex) const;

    // Re-derives everything from the sheets: caches dropped, custom properties merged and resolved, root
    // style defaults restored, the type-flags table refilled; the generation moves on.
    void rebuild();
    // Toolkit shutdown: drops caches and sheets and restores the root values.
    void reset();

    const CustomPropertyTable& customProperties() const { return customProperties_; }
    ValueEnvironment valueEnvironment() const;
    float resolveUnit(float number, uint8_t unit) const;
    // var(), calc() and unit resolution of one declaration value of a sheet.
    CSSValue resolveValue(const StyleStore*& sheet, CSSValue value) const;

    // --- Style images: every url() a sheet names, known by the FNV-1a of the url; raster files decode at
    // once, SVG files rasterise on the task pool (at most 4 jobs in flight) at the context's scale.
    struct ImageRegistration {
        uint32_t id = 0;
        std::string path;   // handed to the virtual file system
        uint32_t mode = 0;  // placement (BitmapPlacement)
        uint8_t loaded = 0; // a load or rasterisation was attempted
        uint8_t rasterising = 0;
        float rasterSize = 0; // CSS px; > 0 rasterises a vector image at that size
        uint32_t alias = 0;   // non-zero: look-ups go to that id's registration
        int32_t next = -1;    // the previous registration with the same id
    };
    static constexpr int32_t kMaxRasterJobs = 4;
    // The fragment when it is available already, else null; `report` logs a raster file that cannot be read.
    BitmapFragment* registerImage(std::string_view url, std::string_view path, uint32_t mode, bool report);
    ImageRegistration* setImageRasterSize(uint32_t id, float cssSize);
    ImageRegistration* findImageRegistration(uint32_t id);
    // The fragment for painting, starting the image's production when needed (null until it is ready).
    BitmapFragment* getImageFragment(uint32_t id);
    void startImageRaster(ImageRegistration& registration);
    void loadImageNow(ImageRegistration& registration);
    void loadPendingImages();
    // Moves an image that may be tiled into a standalone texture (or marks it to load there).
    void prepareImage(uint32_t id, bool defer, bool tiled);
    // Decodes the id's file again at the context's scale (this context first, then its parents).
    bool loadImagePixels(uint32_t id, BitmapData& out);
    BitmapFragmentTable& imageTable();
    uint32_t scaleGeneration() const;
    int32_t rasterJobsInFlight() const;
    size_t imageRegistrationCount() const;

    // --- Selector index and matching.
    void rebuildSelectorIndex();
    void collectMatchingRules(const WidgetStyleKey& key, MatchedRules& out);
    uint32_t ancestorState(const WidgetStyleKey& key);
    uint64_t siblingKeyBits(const WidgetStyleKey& key) const;

    // --- Resolution and caches.
    void computeStyle(WidgetStyleKey& key, const ComputedStyle* parentStyle);
    void clearCaches(bool walkAndFree);
    bool needsPurge();
    void purgeCaches();
    uint32_t ancestorStateBitsOfKey(const WidgetStyleKey& key) const;
    uint32_t siblingStateBitsOfKey(const WidgetStyleKey& key, bool& generalFlag) const;
    uint8_t widgetStyleFlags(const WidgetStyleKey& key);
    uint16_t internTextStyle(float letter, float word, float line, uint8_t transform);
    const TextStyle& textStyle(uint16_t index) const { return textStyles_[index]; }
    uint32_t inheritedColor(const ComputedStyle* style, const WidgetStyleKey& key) const;
    // The colour a style without its own `color` inherits while the scratch key resolves (parent style,
    // nearest ancestor that sets it, root style); noted in the scratch as used.
    uint32_t inheritedColorFor(const ComputedStyle* parentStyle);
    // Drops the cached styles, then resets the styles of the subtree.
    void invalidateSubtree(WidgetStyleKey& key);
    void resetWidgetStyles(WidgetStyleKey& key);
    void releaseWidgetStyleNode(WidgetStyleKey& key);

    // --- Tables and styles.
    static uint32_t mapSelectorStates(uint32_t selectorBits);
    static uint32_t ancestorForm(uint32_t widgetBits);
    StyleTable* buildStyleTable(const MatchedRules& rules, const ComputedStyle* parentStyle,
                                uint8_t* outFlags);
    StyleTable* buildStyleTableWithPseudo(const MatchedRules& rules, const ComputedStyle* parentStyle,
                                          uint8_t* outFlags);
    StyleTable* newDefaultStyleTable();
    void releaseStyleTable(StyleTable* table);
    // A pooled style initialised to the defaults (count 0); null when the pool is full.
    ComputedStyle* allocateStyle();
    void freeStyleIfUnused(ComputedStyle* style);
    size_t liveTableCount() const { return tablePool_.count(); }
    uint16_t purgeThreshold() const { return purgeThreshold_; }
    // Pool counts as the purge sees them (tests set them to rehearse thresholds).
    void setPurgeCountOverride(int64_t count) { purgeCountOverride_ = count; }

    // Counters for measurements: look-ups answered by the cache and cascades run.
    uint64_t cacheHits = 0;
    uint64_t cascadesRun = 0;

    int32_t refCount = 0;
    bool registered = false;
    // What the widget core reads to restyle only what rules can tell apart (filled with the index).
    StyleFilters filters;
    uint32_t generation = 0;
    RootFont rootFont{};
    uint16_t dpi = 96;
    float exRatio = 0.5f;
    float chRatio = 0.5f;
    RootStyle rootStyle{};
    float scale = 1.0f;

    // The united index over all attached sheets.
    struct Index {
        KeyMasks nonSubjectKeyMask, positionalSubjectMask, combinatorSubjectMask, combinatorAncestorMask,
            siblingSubjectMask, subjectKeyMask, inheritSubjectMask, ancestorStateMask, siblingStateMask;
        uint64_t generalSiblingStateMask = 0;
        uint64_t keylessAncestorStateMask = 0;
        StateKeyList ancestorStateKeys[3]; // class, id, type
        StateKeyList siblingStateKeys[3];
        uint8_t usesNthChild = 0, usesNthLastChild = 0, usesRoot = 0, hasSiblingCombinator = 0,
                hasGeneralSiblingCombinator = 0, hasAdjacentSiblingCombinator = 0, hasInheritDeclarations = 0,
                keylessInheritSubject = 0, longestSiblingChain = 0, generalSiblingSimple = 1;
        std::vector<uint32_t> generalSiblingSourceKeys;
        uint64_t generalSiblingSourceMask = 0;
        KeyMasks fallbackMask;
        uint8_t fallbackChildCombinator = 0;
        KeyMasks uncacheableSubjectMask;
        uint8_t contextSelector = 0;
        uint8_t contextSelectorKeyless = 0;
    };
    const Index& index() const { return index_; }
    size_t keySetCount() const { return keySets_.size(); }
    size_t automatonStateCount() const { return states_.size(); }

    // Scratch of one resolution that the cascade reads and writes.
    struct ResolveScratch {
        const WidgetStyleKey* key = nullptr;
        uint8_t colorUsed = 0;
        uint8_t colorConflict = 0;
        uint32_t color = 0;
    };
    ResolveScratch scratch;
    jx::Arena& layerArena() { return layerArena_; }
    jx::Arena& variantArena() { return variantArena_; }
    CSSValue cachedResolvedValue(size_t sheetPosition, uint32_t declaration, const StyleStore* sheet,
                                 CSSValue value, const StyleStore*& resolvedSheet);

private:
    struct KeySet {
        uint64_t start[2] = {};
        uint64_t advance[2] = {};
        uint32_t firstWord = 0;
        uint32_t wordCount = 0;
    };
    struct KeySetWord {
        uint32_t hash;
        uint32_t kind;
        uint8_t negated;
    };
    struct AutomatonState {
        uint64_t progress[2];
        uint32_t hash;
        int32_t memo;
    };
    struct KeySetSlot {
        uint32_t key = 0;
        uint8_t used = 0;
        uint64_t sets = 0;
    };

    void insertEntry(const StyleSheetEntry& entry, size_t position);
    void mergeSheetProperties(const StyleStore& sheet);
    void resolveCustomReferences();
    void rebuildTypeFlags();
    void buildAncestorAutomaton();
    void fillStyleFilters();
    uint32_t internKeySet(const std::vector<KeySetWord>& words);
    bool allocateAncestorChain(const std::vector<uint32_t>& entries);
    void noteContextSelector(const StyleStore& sheet, const StyleSelector& selector);
    uint32_t advanceAncestorState(uint32_t parentState, const uint64_t sets, uint32_t fallbackHash);
    uint32_t internAncestorState(uint64_t p0, uint64_t p1, uint32_t hash);
    uint32_t ownAncestorState(const WidgetStyleKey& key, uint32_t parentState);
    uint8_t computeTypeFlags(uint32_t typeHash) const;
    uint64_t cacheKey(const WidgetStyleKey& key, uint32_t parentState, uint32_t ownState);
    uint32_t parentInheritedColor(const ComputedStyle* parentStyle, const WidgetStyleKey& key) const;
    StyleTable* allocateTable();
    void freeTableStorage(StyleTable* table);

    std::vector<StyleSheetEntry> sheets_;
    uint8_t colorScheme_ = 0;
    uint8_t contrastPreference_ = 0;
    uint8_t reducedMotion_ = 0;
    GrowableHandlePool<PooledStyle> stylePool_;
    GrowableHandlePool<StyleTable> tablePool_;
    CustomPropertyTable customProperties_;
    std::vector<std::unique_ptr<StyleStore>> ownedSheets_;
    std::vector<SheetFileKey> sheetFiles_;
    StyleContext* parent_ = nullptr;
    std::vector<StyleContext*> children_;
    jx::Arena layerArena_{16384};
    jx::Arena styleArena_{16384};
    jx::Arena variantArena_{8192};

    Index index_;
    std::vector<KeySet> keySets_;
    std::vector<KeySetWord> keySetWords_;
    std::vector<uint32_t> registrationKeys_;
    uint64_t registrationMask_ = 0;
    std::vector<KeySetSlot> keySetIndex_;
    std::vector<std::pair<uint16_t, uint16_t>> chains_;
    std::vector<uint32_t> chainEntries_;
    uint64_t sticky_[2] = {};
    uint32_t bitsUsed_ = 0;
    std::vector<AutomatonState> states_;
    std::vector<uint32_t> stateIndex_;
    const WidgetStyleKey* memoKey_ = nullptr;
    uint32_t memoState_ = 0;
    std::vector<const WidgetStyleKey*> ancestorWalk_;

    std::optional<U64HandleMap> cache_;
    std::optional<U64HandleMap> colorKeys_;
    uint64_t colorKeyMask_ = 0;
    std::optional<U64HandleMap> typeFlags_;
    uint32_t typeFlagsGeneration_ = 0;
    uint16_t purgeThreshold_ = kInitialPurgeThreshold;
    bool recomputeThreshold_ = false;
    int64_t purgeCountOverride_ = -1;
    struct SiblingCache {
        const WidgetStyleKey* parent = nullptr;
        uint16_t index = 0;
        uint64_t bits = 0;
    } siblingCache_;
    std::vector<TextStyle> textStyles_;
    MatchedRules matched_;

    // Per-declaration cache of resolved values: a base per sheet position, words and a resolved bit set.
    std::vector<uint32_t> declarationBase_;
    std::vector<CSSValue> declarationValues_;
    std::vector<uint16_t> declarationSheets_;
    std::vector<uint64_t> declarationResolved_;
    uint32_t declarationGeneration_ = ~0u;

    struct ImageState;
    struct ImageStateDeleter {
        void operator()(ImageState* state) const;
    };
    ImageState& images();
    std::unique_ptr<ImageState, ImageStateDeleter> images_;
    void resetImages();
};

// Adds the sheet file at the origin: false when the context is null or the file cannot be read; a sheet
// with parse errors is still added.
bool loadStyleSheetFile(const char* path, StyleContext* context, uint16_t origin);
// Sets the metrics (root font size, DPI 96, ratios 0.5) and loads the default sheet at the theme origin
// and extraPath, when given, at the app origin. False when the context is null or a sheet could not be
// read.
bool loadDefaultStyleSheets(StyleContext* context, const char* extraPath, float rootFontSize);
// The same for the current UI context's style context (nothing without one).
void loadDefaultStyleSheets(const char* extraPath, float rootFontSize);

// Colour and number of a custom property (the default context when null).
uint32_t varColor(const StyleContext* context, uint32_t nameHash, uint32_t fallback);
float varFloat(const StyleContext* context, uint32_t nameHash, float fallback);
// The context look-ups without a context use; installed by the toolkit context.
void setDefaultStyleContext(StyleContext* context);
StyleContext* defaultStyleContext();

inline constexpr char kDefaultStyleSheetPath[] = "/resources/default_css/default.css";

} // namespace css
} // namespace qz
