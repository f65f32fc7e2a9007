// Transform, filter, font weight and stretch, background axes, content, blend modes and image lists.
#include "qz/css/CSSKeywords.h"
#include "qz/css/tests/DeclarationTestSupport.h"

#include "jx/Hash.h"

#include <vector>

namespace qz::css {
namespace {

using testing::Case;
using testing::expectLines;

// Feeds short declarations through the style sheet parser and checks what the store ends up
// holding. Plain outcomes go through expectLines, which compares dump lines and the first message.
// Results that the dump shows as a bare number, such as filter, border image and font feature
// lists, are fetched from the store by that number and compared entry by entry. Where a bad
// declaration is followed by "width: 1px", that line in the dump proves that parsing went on after
// the drop.
TEST(CssSpecialProperties, Transform) {
    // The bare transform value is the rotation in degrees, so 0.5turn reads 180.0. matrix(0, 1,
    // -1, 0, 5, 6) is split back into parts: atan2(1, 0) gives 90 degrees, and both axes have
    // length 1. matrix(1, 2, 2, 4, 0, 0) has determinant 1*4 - 2*2 = 0, so the longhands keep
    // their neutral values and a message is reported.
    const Case cases[] = {
        {"transform: rotate(90deg) translate(10px, 20%) scale(2)",
         "transform: 90.0 | -qz-transform-translate-x: 10px | -qz-transform-translate-y: 20.0% | "
         "-qz-transform-scale-x: 2.0 | -qz-transform-scale-y: 2.0 | -qz-transform-skew-x: 0.0 | "
         "-qz-transform-skew-y: 0.0",
         "", true},
        {"transform: none",
         "transform: 0.0 | -qz-transform-translate-x: 0.0% | -qz-transform-translate-y: 0.0% | "
         "-qz-transform-scale-x: 1.0 | -qz-transform-scale-y: 1.0 | -qz-transform-skew-x: 0.0 | "
         "-qz-transform-skew-y: 0.0",
         "", true},
        {"transform: scaleY(3) skewY(10deg) translateX(4px) rotateZ(0.5turn)",
         "transform: 180.0 | -qz-transform-translate-x: 4px | -qz-transform-translate-y: 0.0% | "
         "-qz-transform-scale-x: 1.0 | -qz-transform-scale-y: 3.0 | -qz-transform-skew-x: 0.0 | "
         "-qz-transform-skew-y: 10.0",
         "", true},
        {"transform: matrix(0, 1, -1, 0, 5, 6)",
         "transform: 90.0 | -qz-transform-translate-x: 5.0px | -qz-transform-translate-y: 6.0px | "
         "-qz-transform-scale-x: 1.0 | -qz-transform-scale-y: 1.0 | -qz-transform-skew-x: 0.0 | "
         "-qz-transform-skew-y: 0.0",
         "", true},
        {"transform: matrix(1, 2, 2, 4, 0, 0)",
         "transform: 0.0 | -qz-transform-translate-x: 0.0% | -qz-transform-translate-y: 0.0% | "
         "-qz-transform-scale-x: 1.0 | -qz-transform-scale-y: 1.0 | -qz-transform-skew-x: 0.0 | "
         "-qz-transform-skew-y: 0.0",
         "matrix() is singular (determinant 0)", true},
    };
    expectLines(cases);
}

TEST(CssSpecialProperties, Filters) {
    // The filter value itself is the blur radius; the other two longhands are list numbers, with
    // 65535 for no list. A var() among complete functions leaves the shadow list intact, but one
    // inside drop-shadow() turns the three longhands unset. A negative blur ends up as 0.
    const Case cases[] = {
        {"filter: blur(4px) sepia(50%)",
         "filter: 4.0 | -qz-filter-functions: 0 | -qz-filter-drop-shadow: 65535", "", true},
        {"filter: none", "filter: 0.0 | -qz-filter-functions: 65535 | -qz-filter-drop-shadow: 65535", "",
         true},
        {"filter: drop-shadow(2px 3px 4px red) var(--x)",
         "filter: 0.0 | -qz-filter-functions: 65535 | -qz-filter-drop-shadow: 0", "", true},
        {"filter: drop-shadow(2px var(--missing))",
         "filter: unset | -qz-filter-functions: unset | -qz-filter-drop-shadow: unset", "", true},
        {"backdrop-filter: saturate(2) blur(-3px)", "backdrop-filter: 0.0"},
        {"backdrop-filter: blur(6px)", "backdrop-filter: 6.0"},
    };
    expectLines(cases);
}

TEST(CssSpecialProperties, FilterLists) {
    StyleStore store;
    parseStyleSheet(
        "a { filter: brightness(150%) greyscale() hue-rotate(0.25turn) drop-shadow(1px 2px #00f) }", store);
    std::span<const CSSValue> functions = store.filterList(0);
    ASSERT_EQ(functions.size(), 3u);
    // Pairs of function code and amount: 150% becomes 1.5, the empty greyscale() counts as 1, and
    // 0.25turn becomes 90 degrees.
    const std::pair<uint16_t, float> expected[] = {{0, 1.5f}, {2, 1.0f}, {7, 90.0f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(functions[i].aux, expected[i].first) << i;
        EXPECT_FLOAT_EQ(functions[i].asFloat(), expected[i].second) << i;
    }
    ASSERT_EQ(store.shadowList(0).size(), 1u);
    // The shadow has its own list and is not counted among the three functions. Colours are
    // 0xAABBGGRR, so #00f is 0xFFFF0000; the omitted blur stays 0.
    EXPECT_EQ(store.shadowList(0)[0], (ShadowLayer{1, 2, 0, 0, 0xFFFF0000, 0}));
}

TEST(CssSpecialProperties, FontsAxesContentAndImages) {
    // Content is stored as a code point: \f101 is 0xF101 = 61697, and \110000 lies past U+10FFFF,
    // so it becomes U+FFFD = 65533. The empty string gives 1 to stay distinct from none, which is
    // 0. Blend modes take four bits per layer, the first layer lowest: 1 | 0 << 4 | 15 << 8 =
    // 3841. A stretch of 120% is nearer to 125% (step 7) than to 112.5% (step 6).
    const Case cases[] = {
        {"font-weight: semibold", "font-weight: 600"},
        {"font-weight: bold", "font-weight: bold"},
        {"font-weight: 350", "font-weight: 350"},
        {"font-stretch: 120%", "font-stretch: 7"},
        {"font-stretch: semi-condensed", "font-stretch: 4"},
        {"font-stretch: squashed", ""},
        {"background-position-x: right", "background-position-x: 100.0%"},
        {"background-position-y: 12", "background-position-y: 12px"},
        {"background-position-y: left; width: 1px", "width: 1px",
         "background-position expects a length, percentage or keyword"},
        {"content: \"\\f101\"", "content: 61697"},
        {"content: \"é\"", "content: 233"},
        {"content: \"\"", "content: 1"},
        {"content: \"\\110000\"", "content: 65533"},
        {"content: none", "content: 0"},
        {"will-change: scroll-position, Transform", "will-change: 1.0"},
        {"will-change: contents", "will-change: 0.0"},
        {"font-variant: normal", "font-feature-settings: 65535"},
        {"background-blend-mode: multiply, normal, luminosity", "background-blend-mode: 3841"},
        {"background-image: url(a.png), url(b.png), url(c.png)",
         "background-image: \"a.png\" | -qz-background-gradient: none | -qz-background-extra-layers: 0", "",
         true},
    };
    expectLines(cases);
}

TEST(CssSpecialProperties, AttributeContentAndImageLayers) {
    StyleStore store;
    parseStyleSheet("a { content: attr(title); background-image: url(a.png), url(b.png), url(c.png) }",
                    store);
    // One declaration comes from content and three from background-image, which also stores its
    // gradient and extra-layers longhands.
    ASSERT_EQ(store.declarations().size(), 4u);
    EXPECT_EQ(store.declarations()[0].propertyId, 70);
    EXPECT_EQ(store.declarations()[0].value, CSSValue::integer(static_cast<int32_t>(jx::hashId("title"))));
    // The first image is the background-image value itself, so the list holds the two after it.
    std::span<const CSSValue> layers = store.backgroundLayerList(0);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].word(), uint64_t(jx::hashId("b.png")));
    EXPECT_EQ(layers[1].word(), uint64_t(jx::hashId("c.png")));
}

TEST(CssSpecialProperties, BorderImage) {
    struct Image {
        const char* declaration;
        BorderImage record;
        const char* error;
    };
    BorderImage rounded;
    rounded.image = jx::hashId("a.png");
    for (float& s : rounded.slice)
        s = 30;
    rounded.slicePercentBits = 0;
    for (float& w : rounded.width)
        w = 2;
    rounded.widthsGiven = 1;
    // Two bits per side: 0 is a length, 1 a plain number, 2 a percentage. The unitless 2 therefore
    // gives 01 four times, 0x55.
    rounded.widthKinds = 0x55;
    for (float& o : rounded.outset)
        o = 1;
    rounded.repeat = KwRound;
    BorderImage mixed;
    mixed.image = jx::hashId("b.png");
    mixed.slice[0] = mixed.slice[2] = 10, mixed.slice[1] = mixed.slice[3] = 20;
    // One bit per side. The first value of a pair goes to sides 0 and 2, so 10% sets bits 0 and 2.
    mixed.slicePercentBits = 0b0101;
    // 1in is 96 px.
    mixed.width[0] = mixed.width[2] = 96, mixed.width[1] = mixed.width[3] = 50;
    mixed.widthsGiven = 1;
    mixed.widthKinds = 0b10001000;
    mixed.fill = 1;
    const Image cases[] = {
        {"border-image: url(a.png) 30 / 2 / 1px round", rounded, ""},
        {"border-image: url(b.png) 10% 20 fill / 1in 50% stretch", mixed, ""},
    };
    for (const Image& c : cases) {
        StyleStore store;
        parseStyleSheet(std::string("a { ") + c.declaration + " }", store);
        ASSERT_EQ(store.declarations().size(), 1u) << c.declaration;
        // The declaration's payload is the number of the record in the store.
        const BorderImage* record =
            store.borderImage(static_cast<uint16_t>(store.declarations()[0].value.payload));
        ASSERT_NE(record, nullptr) << c.declaration;
        EXPECT_EQ(*record, c.record) << c.declaration;
    }
    // A relative unit in width or outset drops the whole declaration with a message. Without an
    // image the declaration is kept, silently, as 65535.
    const Case failures[] = {
        {"border-image: url(a.png) 1 / 2em; width: 1px", "width: 1px",
         "border-image-width needs an absolute length unit"},
        {"border-image: url(a.png) 1 / 1 / 3em; width: 1px", "width: 1px",
         "border-image-outset needs an absolute length unit"},
        {"border-image: 10 round", "border-image: 65535"},
    };
    expectLines(failures);
}

TEST(CssSpecialProperties, FontFeatures) {
    struct Features {
        const char* declaration;
        std::vector<std::pair<const char*, uint32_t>> features;
    };
    // Entries that are not a quoted four-character tag, such as "x" and the bare tnum, are skipped
    // without losing their neighbours. The escape in "cv1\0" is not decoded, so the fourth byte is
    // the backslash. Values are cut to whole numbers, 7.9 to 7, and -3 becomes 0.
    const Features cases[] = {
        {"font-feature-settings: \"liga\" 0, \"ss01\", \"kern\" off, \"x\" 2, tnum, \"cv1\\0\" on",
         {{"liga", 0}, {"ss01", 1}, {"kern", 0}, {"cv1\\", 1}}},
        {"font-feature-settings: \"smcp\" 7.9, \"onum\" -3", {{"smcp", 7}, {"onum", 0}}},
        {"font-variant: all-small-caps tabular-nums", {{"smcp", 1}, {"c2sc", 1}, {"tnum", 1}}},
        {"font-variant-ligatures: NO-COMMON-LIGATURES contextual", {{"liga", 0}, {"clig", 0}, {"calt", 1}}},
    };
    for (const Features& c : cases) {
        StyleStore store;
        parseStyleSheet(std::string("a { ") + c.declaration + " }", store);
        ASSERT_EQ(store.declarations().size(), 1u) << c.declaration;
        std::span<const CSSValue> list =
            store.fontFeatureList(static_cast<uint16_t>(store.declarations()[0].value.payload));
        ASSERT_EQ(list.size(), c.features.size()) << c.declaration;
        for (size_t i = 0; i < list.size(); ++i) {
            const char* tag = c.features[i].first;
            // The tag is packed big-endian with its value in the upper 32 bits: "ss01" on is
            // 0x0000000173733031. The casts to uint8_t keep a negative char from spreading sign
            // bits over the other bytes.
            uint32_t packed = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
                              uint32_t(uint8_t(tag[2])) << 8 | uint8_t(tag[3]);
            EXPECT_EQ(list[i].word(), uint64_t(c.features[i].second) << 32 | packed)
                << c.declaration << " " << i;
        }
    }
}

} // namespace
} // namespace qz::css
