/*
 * Looks up style-sheet words in two constant tables, one of keywords and one of colour names, and
 * supplies the case-insensitive comparison that the parsers use on words and units. Both lookups
 * are a binary search followed by an equality test, so each table has to stay sorted by byte value
 * with lower-case names; a misplaced row can make entries unfindable without an error. The keyword
 * search folds the case of the text while comparing, whereas the colour search expects lower-case
 * text. The tables never change at run time, so results can point straight into them.
 */
#include "qz/css/CSSKeywords.h"

#include <algorithm>
#include <array>

namespace qz::css {

namespace {

// Sorted by name (all names are lower case).
constexpr CSSKeyword kKeywords[] = {
    {"absolute", KeywordOrdinary, KwAbsolute},
    {"auto", KeywordOrdinary, KwAuto},
    {"bold", KeywordOrdinary, KwBold},
    {"border-box", KeywordOrdinary, KwBorderBox},
    {"capitalize", KeywordOrdinary, KwCapitalize},
    {"center", KeywordOrdinary, KwCenter},
    {"contain", KeywordOrdinary, KwContain},
    {"content-box", KeywordOrdinary, KwContentBox},
    {"cover", KeywordOrdinary, KwCover},
    {"currentcolor", KeywordOrdinary, KwCurrentColor},
    {"dashed", KeywordOrdinary, KwDashed},
    {"dotted", KeywordOrdinary, KwDotted},
    {"double", KeywordOrdinary, KwDouble},
    {"fixed", KeywordOrdinary, KwFixed},
    {"groove", KeywordOrdinary, KwGroove},
    {"hidden", KeywordOrdinary, KwHidden},
    {"inherit", KeywordInherit, 0},
    {"initial", KeywordOrdinary, KwInitial},
    {"inset", KeywordOrdinary, KwInset},
    {"italic", KeywordOrdinary, KwItalic},
    {"left", KeywordOrdinary, KwLeft},
    {"line-through", KeywordOrdinary, KwLineThrough},
    {"lowercase", KeywordOrdinary, KwLowercase},
    {"medium", KeywordBorderWidth, 3},
    {"no-repeat", KeywordOrdinary, KwNoRepeat},
    {"none", KeywordOrdinary, KwNone},
    {"normal", KeywordOrdinary, KwNormal},
    {"outset", KeywordOrdinary, KwOutset},
    {"overline", KeywordOrdinary, KwOverline},
    {"padding-box", KeywordOrdinary, KwPaddingBox},
    {"relative", KeywordOrdinary, KwRelative},
    {"repeat", KeywordOrdinary, KwRepeat},
    {"repeat-x", KeywordOrdinary, KwRepeatX},
    {"repeat-y", KeywordOrdinary, KwRepeatY},
    {"ridge", KeywordOrdinary, KwRidge},
    {"right", KeywordOrdinary, KwRight},
    {"solid", KeywordOrdinary, KwSolid},
    {"static", KeywordOrdinary, KwStatic},
    {"stretch", KeywordOrdinary, KwStretch},
    {"thick", KeywordBorderWidth, 5},
    {"thin", KeywordBorderWidth, 1},
    {"transparent", KeywordTransparent, 0},
    {"underline", KeywordOrdinary, KwUnderline},
    {"unset", KeywordOrdinary, KwUnset},
    {"uppercase", KeywordOrdinary, KwUppercase},
    {"visible", KeywordOrdinary, KwVisible},
    {"zigzag", KeywordOrdinary, KwZigzag},
};
// Guards against a lost or doubled row, but checks the count alone. The order is not checked, so a
// new row has to be put in its sorted place by hand and this number raised.
static_assert(std::size(kKeywords) == 47);

// Sorted by name for findNamedColor. Red is in the lowest byte and alpha in the highest, the
// reverse of the usual #rrggbb notation: orange, #ffa500, is written 0xff00a5ff.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xfffff8f0},
    {"antiquewhite", 0xffd7ebfa},
    {"aqua", 0xffffff00},
    {"aquamarine", 0xffd4ff7f},
    {"azure", 0xfffffff0},
    {"beige", 0xffdcf5f5},
    {"bisque", 0xffc4e4ff},
    {"black", 0xff000000},
    {"blanchedalmond", 0xffcdebff},
    {"blue", 0xffff0000},
    {"blueviolet", 0xffe22b8a},
    {"brown", 0xff2a2aa5},
    {"burlywood", 0xff87b8de},
    {"cadetblue", 0xffa09e5f},
    {"chartreuse", 0xff00ff7f},
    {"chocolate", 0xff1e69d2},
    {"coral", 0xff507fff},
    {"cornflowerblue", 0xffed9564},
    {"cornsilk", 0xffdcf8ff},
    {"crimson", 0xff3c14dc},
    {"cyan", 0xffffff00},
    {"darkblue", 0xff8b0000},
    {"darkcyan", 0xff8b8b00},
    {"darkgoldenrod", 0xff0b86b8},
    {"darkgray", 0xffa9a9a9},
    {"darkgreen", 0xff006400},
    {"darkgrey", 0xffa9a9a9},
    {"darkkhaki", 0xff6bb7bd},
    {"darkmagenta", 0xff8b008b},
    {"darkolivegreen", 0xff2f6b55},
    {"darkorange", 0xff008cff},
    {"darkorchid", 0xffcc3299},
    {"darkred", 0xff00008b},
    {"darksalmon", 0xff7a96e9},
    {"darkseagreen", 0xff8fbc8f},
    {"darkslateblue", 0xff8b3d48},
    {"darkslategray", 0xff4f4f2f},
    {"darkslategrey", 0xff4f4f2f},
    {"darkturquoise", 0xffd1ce00},
    {"darkviolet", 0xffd30094},
    {"deeppink", 0xff9314ff},
    {"deepskyblue", 0xffffbf00},
    {"dimgray", 0xff696969},
    {"dimgrey", 0xff696969},
    {"dodgerblue", 0xffff901e},
    {"firebrick", 0xff2222b2},
    {"floralwhite", 0xfff0faff},
    {"forestgreen", 0xff228b22},
    {"fuchsia", 0xffff00ff},
    {"gainsboro", 0xffdcdcdc},
    {"ghostwhite", 0xfffff8f8},
    {"gold", 0xff00d7ff},
    {"goldenrod", 0xff20a5da},
    {"gray", 0xff808080},
    {"green", 0xff008000},
    {"greenyellow", 0xff2fffad},
    {"grey", 0xff808080},
    {"honeydew", 0xfff0fff0},
    {"hotpink", 0xffb469ff},
    {"indianred", 0xff5c5ccd},
    {"indigo", 0xff82004b},
    {"ivory", 0xfff0ffff},
    {"khaki", 0xff8ce6f0},
    {"lavender", 0xfffae6e6},
    {"lavenderblush", 0xfff5f0ff},
    {"lawngreen", 0xff00fc7c},
    {"lemonchiffon", 0xffcdfaff},
    {"lightblue", 0xffe6d8ad},
    {"lightcoral", 0xff8080f0},
    {"lightcyan", 0xffffffe0},
    {"lightgoldenrodyellow", 0xffd2fafa},
    {"lightgray", 0xffd3d3d3},
    {"lightgreen", 0xff90ee90},
    {"lightgrey", 0xffd3d3d3},
    {"lightpink", 0xffc1b6ff},
    {"lightsalmon", 0xff7aa0ff},
    {"lightseagreen", 0xffaab220},
    {"lightskyblue", 0xffface87},
    {"lightslategray", 0xff998877},
    {"lightslategrey", 0xff998877},
    {"lightsteelblue", 0xffdec4b0},
    {"lightyellow", 0xffe0ffff},
    {"lime", 0xff00ff00},
    {"limegreen", 0xff32cd32},
    {"linen", 0xffe6f0fa},
    {"magenta", 0xffff00ff},
    {"maroon", 0xff000080},
    {"mediumaquamarine", 0xffaacd66},
    {"mediumblue", 0xffcd0000},
    {"mediumorchid", 0xffd355ba},
    {"mediumpurple", 0xffdb7093},
    {"mediumseagreen", 0xff71b33c},
    {"mediumslateblue", 0xffee687b},
    {"mediumspringgreen", 0xff9afa00},
    {"mediumturquoise", 0xffccd148},
    {"mediumvioletred", 0xff8515c7},
    {"midnightblue", 0xff701919},
    {"mintcream", 0xfffafff5},
    {"mistyrose", 0xffe1e4ff},
    {"moccasin", 0xffb5e4ff},
    {"navajowhite", 0xffaddeff},
    {"navy", 0xff800000},
    {"oldlace", 0xffe6f5fd},
    {"olive", 0xff008080},
    {"olivedrab", 0xff238e6b},
    {"orange", 0xff00a5ff},
    {"orangered", 0xff0045ff},
    {"orchid", 0xffd670da},
    {"palegoldenrod", 0xffaae8ee},
    {"palegreen", 0xff98fb98},
    {"paleturquoise", 0xffeeeeaf},
    {"palevioletred", 0xff9370db},
    {"papayawhip", 0xffd5efff},
    {"peachpuff", 0xffb9daff},
    {"peru", 0xff3f85cd},
    {"pink", 0xffcbc0ff},
    {"plum", 0xffdda0dd},
    {"powderblue", 0xffe6e0b0},
    {"purple", 0xff800080},
    {"rebeccapurple", 0xff993366},
    {"red", 0xff0000ff},
    {"rosybrown", 0xff8f8fbc},
    {"royalblue", 0xffe16941},
    {"saddlebrown", 0xff13458b},
    {"salmon", 0xff7280fa},
    {"sandybrown", 0xff60a4f4},
    {"seagreen", 0xff578b2e},
    {"seashell", 0xffeef5ff},
    {"sienna", 0xff2d52a0},
    {"silver", 0xffc0c0c0},
    {"skyblue", 0xffebce87},
    {"slateblue", 0xffcd5a6a},
    {"slategray", 0xff908070},
    {"slategrey", 0xff908070},
    {"snow", 0xfffafaff},
    {"springgreen", 0xff7fff00},
    {"steelblue", 0xffb48246},
    {"tan", 0xff8cb4d2},
    {"teal", 0xff808000},
    {"thistle", 0xffd8bfd8},
    {"tomato", 0xff4763ff},
    {"turquoise", 0xffd0e040},
    {"violet", 0xffee82ee},
    {"wheat", 0xffb3def5},
    {"white", 0xffffffff},
    {"whitesmoke", 0xfff5f5f5},
    {"yellow", 0xff00ffff},
    {"yellowgreen", 0xff32cd9a},
};
// As with the keywords, this catches a changed row count and not a wrong order.
static_assert(std::size(kNamedColors) == 148);

// Folds A to Z and leaves every other byte alone, so the result does not depend on the locale and
// bytes of multi-byte characters pass through unchanged.
inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Compares a table name (lower case) with text in any case.
int compareFolded(std::string_view tableName, std::string_view text) {
    size_t n = std::min(tableName.size(), text.size());
    for (size_t i = 0; i < n; ++i) {
        char a = tableName[i];
        char b = lower(text[i]);
        // Compares as unsigned, so bytes above 127 sort after ASCII whether or not plain char is
        // signed on the platform. This has to agree with the order of the table.
        if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
    }
    // With an equal common part the shorter string comes first: "repeat" against "REPEAT-X" gives
    // -1, matching the table, where "repeat" stands before "repeat-x".
    if (tableName.size() == text.size()) return 0;
    return tableName.size() < text.size() ? -1 : 1;
}

} // namespace

// Unlike compareFolded it folds both sides, so neither argument has to be lower case. The length
// test also keeps b[i] in range; two empty strings are equal.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const CSSKeyword* findKeyword(std::string_view name) {
    // Finds the first entry that is not less than the name. The lambda takes the entry first and
    // the name second, which is the argument order lower_bound uses.
    auto it = std::lower_bound(
        std::begin(kKeywords), std::end(kKeywords), name,
        [](const CSSKeyword& k, std::string_view n) { return compareFolded(k.name, n) < 0; });
    // The entry found may merely be the next one in order, so equality is tested again: "bolder"
    // lands on "border-box" and gives null. The pointer leads into the static table and stays
    // valid for the whole run.
    return it != std::end(kKeywords) && compareFolded(it->name, name) == 0 ? it : nullptr;
}

// Case matters here: "Red" finds nothing, because 'R' sorts before all lower-case letters and the
// search stops at "aliceblue". Callers fold the text first.
bool findNamedColor(std::string_view lowerCaseName, uint32_t& color) {
    auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), lowerCaseName,
                               [](const NamedColor& c, std::string_view n) { return c.name < n; });
    // On a miss color keeps its former value, so a caller must look at the result before using it.
    if (it == std::end(kNamedColors) || it->name != lowerCaseName) return false;
    color = it->color;
    return true;
}

// A view of the static table in its sorted order; nothing is copied and the span does not expire.
std::span<const NamedColor> namedColors() {
    return kNamedColors;
}
// The same kind of view for the keywords. An entry's id has to be read together with its class,
// since "thin" and "auto" both carry 1.
std::span<const CSSKeyword> keywords() {
    return kKeywords;
}

} // namespace qz::css
