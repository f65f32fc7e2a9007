/*
 * Maps property names to one-byte ids and back. Two constant tables pair names with ids: the main
 * one serves both directions, the second only the way from id to name. Look-up by name is a binary
 * search over a copy of the main table sorted at compile time, so the search and the sort must
 * agree on one order, the byte order of lower-case names. Look-up by id scans the tables from the
 * top, so the first name listed for a shared id is the one given back. Nothing is built or changed
 * at run time.
 */
#include "qz/css/CSSProperties.h"

#include <algorithm>
#include <array>

namespace qz::css {

namespace {

// One table row. The name views a string literal, so a row can be copied and still point at valid
// text.
struct PropertyName {
    std::string_view name;
    uint8_t id;
};

// Every name a sheet may write, in id order; several names share an id.
constexpr PropertyName kMainNames[] = {
    {"padding-top", PropPaddingTop},
    {"padding-right", PropPaddingRight},
    {"padding-bottom", PropPaddingBottom},
    {"padding-left", PropPaddingLeft},
    {"margin-top", PropMarginTop},
    {"margin-right", PropMarginRight},
    {"margin-bottom", PropMarginBottom},
    {"margin-left", PropMarginLeft},
    {"min-width", PropMinWidth},
    {"min-height", PropMinHeight},
    {"max-width", PropMaxWidth},
    {"max-height", PropMaxHeight},
    {"row-gap", PropRowGap},
    {"column-gap", PropColumnGap},
    {"border-top-width", PropBorderTopWidth},
    {"border-right-width", PropBorderRightWidth},
    {"border-bottom-width", PropBorderBottomWidth},
    {"border-left-width", PropBorderLeftWidth},
    {"border-top-color", PropBorderTopColor},
    {"border-right-color", PropBorderRightColor},
    {"border-bottom-color", PropBorderBottomColor},
    {"border-left-color", PropBorderLeftColor},
    {"border-style", PropBorderStyle},
    {"border-top-left-radius", PropBorderTopLeftRadius},
    {"border-top-right-radius", PropBorderTopRightRadius},
    {"border-bottom-right-radius", PropBorderBottomRightRadius},
    {"border-bottom-left-radius", PropBorderBottomLeftRadius},
    {"outline-width", PropOutlineWidth},
    {"outline-color", PropOutlineColor},
    {"outline-style", PropOutlineStyle},
    {"outline-offset", PropOutlineOffset},
    {"column-rule-width", PropColumnRuleWidth},
    {"column-rule-color", PropColumnRuleColor},
    {"column-rule-style", PropColumnRuleStyle},
    {"row-rule-width", PropRowRuleWidth},
    {"row-rule-color", PropRowRuleColor},
    {"row-rule-style", PropRowRuleStyle},
    {"background-color", PropBackgroundColor},
    {"background-image", PropBackgroundImage},
    {"background-repeat", PropBackgroundRepeat},
    {"background-size", PropBackgroundSize},
    {"background-clip", PropBackgroundClip},
    {"background-origin", PropBackgroundOrigin},
    {"background-blend-mode", PropBackgroundBlendMode},
    {"color", PropColor},
    {"font-family", PropFontFamily},
    {"font-size", PropFontSize},
    {"font-weight", PropFontWeight},
    {"font-style", PropFontStyle},
    {"font-stretch", PropFontStretch},
    {"font-feature-settings", PropFontFeatures},
    {"font-variant", PropFontFeatures},
    {"font-variant-caps", PropFontFeatures},
    {"font-variant-ligatures", PropFontFeatures},
    {"font-variant-numeric", PropFontFeatures},
    {"font-variant-position", PropFontFeatures},
    {"font-variant-east-asian", PropFontFeatures},
    {"font-variant-alternates", PropFontFeatures},
    {"font-variant-emoji", PropFontFeatures},
    {"text-align", PropTextAlign},
    {"text-indent", PropTextIndent},
    {"letter-spacing", PropLetterSpacing},
    {"word-spacing", PropWordSpacing},
    {"line-height", PropLineHeight},
    {"text-transform", PropTextTransform},
    {"text-shadow", PropTextShadow},
    {"background-position", PropBackgroundPosition},
    {"background-position-x", PropBackgroundPositionX},
    {"background-position-y", PropBackgroundPositionY},
    {"text-decoration-line", PropTextDecorationLine},
    {"text-decoration-style", PropTextDecorationStyle},
    {"text-decoration-color", PropTextDecorationColor},
    {"text-decoration-thickness", PropTextDecorationThickness},
    {"opacity", PropOpacity},
    {"content", PropContent},
    {"transform", PropTransform},
    {"pref-width", PropPrefWidth},
    {"--pref-width", PropPrefWidth},
    {"pref-height", PropPrefHeight},
    {"--pref-height", PropPrefHeight},
    {"icon-color", PropIconColor},
    {"--icon-color", PropIconColor},
    {"placeholder-color", PropPlaceholderColor},
    {"--placeholder-color", PropPlaceholderColor},
    {"caret-color", PropCaretColor},
    {"scroll-fade-size", PropScrollFadeSize},
    {"--scroll-fade-size", PropScrollFadeSize},
    {"scroll-fade-color", PropScrollFadeColor},
    {"--scroll-fade-color", PropScrollFadeColor},
    {"filter", PropFilter},
    {"backdrop-filter", PropBackdropFilter},
    {"will-change", PropWillChange},
    {"position", PropPosition},
    {"top", PropTop},
    {"left", PropLeft},
    {"right", PropRight},
    {"bottom", PropBottom},
    {"width", PropWidth},
    {"height", PropHeight},
    {"overflow", PropOverflow},
    {"z-index", PropZIndex},
    {"all", PropAll},
    {"box-sizing", PropBoxSizing},
    {"box-shadow", PropBoxShadow},
};
// A row added or removed stops the build here until the count is changed with it. The sorted index
// takes its size from the table and needs no edit of its own.
static_assert(std::size(kMainNames) == 104);

// Names of the ids that only other parsers write.
constexpr PropertyName kSecondNames[] = {
    {"-qz-background-size-y", PropBackgroundSizeY},
    {"-qz-background-extra-layers", PropBackgroundExtraLayers},
    {"-qz-background-gradient", PropBackgroundGradient},
    {"-qz-content-attr", PropContentAttr},
    {"-qz-transform-translate-x", PropTranslateX},
    {"-qz-transform-translate-y", PropTranslateY},
    {"-qz-transform-scale-x", PropScaleX},
    {"-qz-transform-scale-y", PropScaleY},
    {"-qz-transform-origin-x", PropTransformOriginX},
    {"-qz-transform-origin-y", PropTransformOriginY},
    {"-qz-transform-skew-x", PropSkewX},
    {"-qz-transform-skew-y", PropSkewY},
    {"-qz-filter-functions", PropFilterFunctions},
    {"-qz-filter-drop-shadow", PropFilterDropShadow},
    {"transition-property", PropTransitionProperty},
    {"transition-duration", PropTransitionDuration},
    {"transition-timing-function", PropTransitionTimingFunction},
    {"transition-delay", PropTransitionDelay},
    {"border-image", PropBorderImage},
    {"animation-name", PropAnimationName},
    {"animation-duration", PropAnimationDuration},
    {"animation-timing-function", PropAnimationTimingFunction},
    {"animation-delay", PropAnimationDelay},
    {"animation-iteration-count", PropAnimationIterationCount},
    {"animation-direction", PropAnimationDirection},
    {"animation-fill-mode", PropAnimationFillMode},
    {"animation-play-state", PropAnimationPlayState},
};
// These rows are not in the sorted index, so findPropertyId answers kUnknownProperty for them, for
// instance for "transition-delay".
static_assert(std::size(kSecondNames) == 27);

// Folds ASCII only: 'A' (65) becomes 'a' (97), while digits, '-' and bytes above 127 pass
// unchanged, whatever the locale.
constexpr char foldPropertyChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Orders a name in any letter case against a lower-case table name.
constexpr int comparePropertyName(std::string_view text, std::string_view tableName) {
    // Only the shared length is compared byte by byte; the lengths decide afterwards.
    size_t n = std::min(text.size(), tableName.size());
    for (size_t i = 0; i < n; ++i) {
        // Only the sheet's text is folded. A table name with an upper-case letter could therefore
        // never match.
        char a = foldPropertyChar(text[i]);
        if (a != tableName[i]) return a < tableName[i] ? -1 : 1;
    }
    // With equal prefixes the shorter name sorts first, as in string_view's own order:
    // "background-position" comes before "background-position-x".
    return text.size() == tableName.size() ? 0 : text.size() < tableName.size() ? -1 : 1;
}

// The search index, sorted by the compiler, so it costs no start-up work and has no initialisation
// order to respect.
constexpr auto kSortedNames = [] {
    std::array<PropertyName, std::size(kMainNames)> sorted{};
    // Sorts a copy, because propertyName relies on the order in which kMainNames lists the names
    // of a shared id.
    std::copy(std::begin(kMainNames), std::end(kMainNames), sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const PropertyName& a, const PropertyName& b) { return a.name < b.name; });
    return sorted;
}();

} // namespace

// Halves the range until a name matches; 104 names take at most seven comparisons. An empty name
// sorts before each entry and ends as kUnknownProperty.
uint8_t findPropertyId(std::string_view name) {
    size_t low = 0;
    size_t high = kSortedNames.size();
    // A match can only lie in low..high, with high excluded. Each round drops the middle entry
    // too, so the range shrinks and the loop ends.
    while (low < high) {
        size_t middle = (low + high) / 2;
        int order = comparePropertyName(name, kSortedNames[middle].name);
        if (order == 0) return kSortedNames[middle].id;
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    // This value is one past the last id, so it cannot be mistaken for a property.
    return kUnknownProperty;
}

// A linear scan, since the sorted index is ordered by name and is of no help in finding an id.
std::string_view propertyName(uint8_t id) {
    // The first row wins for shared ids: PropFontFeatures gives "font-feature-settings" and
    // PropPrefWidth gives "pref-width", not "--pref-width".
    for (const PropertyName& entry : kMainNames)
        if (entry.id == id) return entry.name;
    // Reached only by ids without a main name, such as PropBackgroundSizeY.
    for (const PropertyName& entry : kSecondNames)
        if (entry.id == id) return entry.name;
    // This view has a null data pointer, so a caller should test empty() before handing it to a C
    // string function.
    return {};
}

} // namespace qz::css
