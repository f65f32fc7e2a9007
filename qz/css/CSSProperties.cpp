#include "qz/css/CSSProperties.h"

#include <algorithm>
#include <array>

namespace qz::css {

namespace {

struct PropertyName {
    std::string_view name;
    uint8_t id;
};

// Every name a sheet may write, in id order; several names share an id.
constexpr PropertyName kMainNames[] = {
    {"padding-top", 0}, {"padding-right", 1}, {"padding-bottom", 2}, {"padding-left", 3},
    {"margin-top", 4}, {"margin-right", 5}, {"margin-bottom", 6}, {"margin-left", 7},
    {"min-width", 8}, {"min-height", 9}, {"max-width", 10}, {"max-height", 11},
    {"row-gap", 12}, {"column-gap", 13},
    {"border-top-width", 14}, {"border-right-width", 15}, {"border-bottom-width", 16}, {"border-left-width", 17},
    {"border-top-color", 18}, {"border-right-color", 19}, {"border-bottom-color", 20}, {"border-left-color", 21},
    {"border-style", 22},
    {"border-top-left-radius", 23}, {"border-top-right-radius", 24}, {"border-bottom-right-radius", 25},
    {"border-bottom-left-radius", 26},
    {"outline-width", 27}, {"outline-color", 28}, {"outline-style", 29}, {"outline-offset", 30},
    {"column-rule-width", 31}, {"column-rule-color", 32}, {"column-rule-style", 33},
    {"row-rule-width", 34}, {"row-rule-color", 35}, {"row-rule-style", 36},
    {"background-color", 37}, {"background-image", 38}, {"background-repeat", 39}, {"background-size", 40},
    {"background-clip", 42}, {"background-origin", 43}, {"background-blend-mode", 45},
    {"color", 47}, {"font-family", 48}, {"font-size", 49}, {"font-weight", 50}, {"font-style", 51},
    {"font-stretch", 52},
    {"font-feature-settings", 53}, {"font-variant", 53}, {"font-variant-caps", 53}, {"font-variant-ligatures", 53},
    {"font-variant-numeric", 53}, {"font-variant-position", 53}, {"font-variant-east-asian", 53},
    {"font-variant-alternates", 53}, {"font-variant-emoji", 53},
    {"text-align", 54}, {"text-indent", 55}, {"letter-spacing", 56}, {"word-spacing", 57}, {"line-height", 58},
    {"text-transform", 59}, {"text-shadow", 60},
    {"background-position", 61}, {"background-position-x", 62}, {"background-position-y", 63},
    {"text-decoration-line", 64}, {"text-decoration-style", 65}, {"text-decoration-color", 66},
    {"text-decoration-thickness", 67},
    {"opacity", 68}, {"content", 69}, {"transform", 71},
    {"pref-width", 72}, {"--pref-width", 72}, {"pref-height", 73}, {"--pref-height", 73},
    {"icon-color", 74}, {"--icon-color", 74}, {"placeholder-color", 75}, {"--placeholder-color", 75},
    {"caret-color", 76}, {"scroll-fade-size", 77}, {"--scroll-fade-size", 77},
    {"scroll-fade-color", 78}, {"--scroll-fade-color", 78},
    {"filter", 87}, {"backdrop-filter", 90}, {"will-change", 91},
    {"position", 92}, {"top", 93}, {"left", 94}, {"right", 95}, {"bottom", 96}, {"width", 97}, {"height", 98},
    {"overflow", 99}, {"z-index", 100}, {"all", 101}, {"box-sizing", 102},
    {"box-shadow", 107},
};
static_assert(std::size(kMainNames) == 104);

// Names of the ids that only other parsers write.
constexpr PropertyName kSecondNames[] = {
    {"-qz-background-size-y", 41}, {"-qz-background-extra-layers", 44}, {"-qz-background-gradient", 46},
    {"-qz-content-attr", 70},
    {"-qz-transform-translate-x", 79}, {"-qz-transform-translate-y", 80}, {"-qz-transform-scale-x", 81},
    {"-qz-transform-scale-y", 82}, {"-qz-transform-origin-x", 83}, {"-qz-transform-origin-y", 84},
    {"-qz-transform-skew-x", 85}, {"-qz-transform-skew-y", 86},
    {"-qz-filter-functions", 88}, {"-qz-filter-drop-shadow", 89},
    {"transition-property", 103}, {"transition-duration", 104}, {"transition-timing-function", 105},
    {"transition-delay", 106}, {"border-image", 108},
    {"animation-name", 109}, {"animation-duration", 110}, {"animation-timing-function", 111},
    {"animation-delay", 112}, {"animation-iteration-count", 113}, {"animation-direction", 114},
    {"animation-fill-mode", 115}, {"animation-play-state", 116},
};
static_assert(std::size(kSecondNames) == 27);

constexpr char foldPropertyChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Orders a name in any letter case against a lower-case table name.
constexpr int comparePropertyName(std::string_view text, std::string_view tableName) {
    size_t n = std::min(text.size(), tableName.size());
    for (size_t i = 0; i < n; ++i) {
        char a = foldPropertyChar(text[i]);
        if (a != tableName[i]) return a < tableName[i] ? -1 : 1;
    }
    return text.size() == tableName.size() ? 0 : text.size() < tableName.size() ? -1 : 1;
}

constexpr auto kSortedNames = [] {
    std::array<PropertyName, std::size(kMainNames)> sorted{};
    std::copy(std::begin(kMainNames), std::end(kMainNames), sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const PropertyName& a, const PropertyName& b) { return a.name < b.name; });
    return sorted;
}();

} // namespace

uint8_t findPropertyId(std::string_view name) {
    size_t low = 0;
    size_t high = kSortedNames.size();
    while (low < high) {
        size_t middle = (low + high) / 2;
        int order = comparePropertyName(name, kSortedNames[middle].name);
        if (order == 0) return kSortedNames[middle].id;
        if (order < 0) high = middle;
        else low = middle + 1;
    }
    return kUnknownProperty;
}

std::string_view propertyName(uint8_t id) {
    for (const PropertyName& entry : kMainNames)
        if (entry.id == id) return entry.name;
    for (const PropertyName& entry : kSecondNames)
        if (entry.id == id) return entry.name;
    return {};
}

} // namespace qz::css
