// What widgets read from their matched style: CSS gaps, the state image and the style context's custom
// properties, on widgets styled by short sheets through the real cascade.
#include "StyleTestSupport.h"

#include "jx/Hash.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"

#include <string_view>

namespace qz::testing {
namespace {

// Stands in for the image decoder: "wide.png" decodes to 6 × 2 pixels, "tall.png" to 2 × 5, others fail.
int decodeBySize(std::string_view path, uint32_t, BitmapData& out, uint64_t) {
    const bool wide = path.ends_with("wide.png");
    if (!wide && !path.ends_with("tall.png")) return kImageUndecodable;
    const int32_t w = wide ? 6 : 2, h = wide ? 2 : 5;
    if (!out.resize(w, h, 0)) return kImageUndecodable;
    for (int64_t i = 0; i < out.byteSize(); ++i)
        out.pixels[i] = 0xFF;
    return kImageDecoded;
}

class StyleQueries : public StyledTreeFixture {
protected:
    void SetUp() override {
        StyledTreeFixture::SetUp();
        setStyleImageLoader(&decodeBySize);
    }
    void TearDown() override {
        StyledTreeFixture::TearDown();
        setStyleImageLoader(nullptr);
    }
};

// How the queried widget stands towards its style (a child gets its context from the style pass).
enum class Styling { Current, NeverStyled, Stale, NoContext };

TEST_F(StyleQueries, GapsAndStateImageFollowTheMatchedEntry) {
    struct Case {
        const char* name;
        const char* sheet;
        Styling styling;
        uint32_t state;
        float scale;
        int32_t columnGap, rowGap;
        int32_t imageWidth, imageHeight; // 0, 0: no image
    };
    const char* const gaps = ".q{column-gap:4px;row-gap:3px}";
    const char* const byState = ".q{column-gap:2px;background-image:url(wide.png)}"
                                ".q:disabled{column-gap:8px;row-gap:1px;background-image:url(tall.png)}";
    const Case cases[] = {
        {"gaps at scale 1", gaps, Styling::Current, 0, 1.0f, 4, 3, 0, 0},
        {"gaps scaled, 4.5 rounds away from zero", gaps, Styling::Current, 0, 1.5f, 6, 5, 0, 0},
        {"an entry without gaps", ".q{padding:1px}", Styling::Current, 0, 1.0f, kUnsetSize, kUnsetSize, 0, 0},
        {"a zero gap is set", ".q{gap:0}", Styling::Current, 0, 2.0f, 0, 0, 0, 0},
        {"no computed style yet", gaps, Styling::NeverStyled, 0, 1.0f, kUnsetSize, kUnsetSize, 0, 0},
        {"a style of an older generation", ".q{gap:4px;background-image:url(wide.png)}", Styling::Stale, 0,
         1.0f, kUnsetSize, kUnsetSize, 0, 0},
        {"no style context", byState, Styling::NoContext, 0, 1.0f, kUnsetSize, kUnsetSize, 0, 0},
        {"default state of a state-dependent style", byState, Styling::Current, 0, 1.0f, 2, kUnsetSize, 6, 2},
        {"the disabled variant's gaps and image", byState, Styling::Current, StateBits::Disabled, 2.0f, 16, 2,
         2, 5},
        {"gaps stay the default's when only the image varies",
         ".q{gap:3px;background-image:url(wide.png)} .q:disabled{background-image:url(tall.png)}",
         Styling::Current, StateBits::Disabled, 1.0f, 3, 3, 2, 5},
        {"an image that cannot be decoded", ".q{background-image:url(broken.png)}", Styling::Current, 0, 1.0f,
         kUnsetSize, kUnsetSize, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceSheets(c.sheet);
        makeRoot();
        QZWidget* widget = addChild(root.get(), "q");
        widget->scale = c.scale;
        widget->setState(c.state);
        if (c.styling == Styling::NeverStyled) {
            widget->setStyleContext(&style); // a context, but no style computed in it
        } else if (c.styling == Styling::Current || c.styling == Styling::Stale) {
            restyle();
            ASSERT_TRUE(widget->isStyleCurrent());
            // The context moves on (as a sheet change does) while the widget's table stays as it was.
            if (c.styling == Styling::Stale) ++style.generation;
        }
        EXPECT_EQ(widget->getCssColumnGap(), c.columnGap);
        EXPECT_EQ(widget->getCssRowGap(), c.rowGap);
        const BitmapFragment* image = widget->getStateImage();
        if (c.imageWidth == 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, c.imageWidth);
            EXPECT_EQ(image->height, c.imageHeight);
        }
    }
}

TEST_F(StyleQueries, CustomPropertiesOfTheContextOrTheDefault) {
    addSheet(":root{--accent:#ff0000;--weight:2.5;--count:3;--word:bold}");
    // The toolkit's default context knows the names too: a widget without context must not read them.
    auto defaults = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(":root{--accent:#00ff00;--weight:9}", *defaults, toolkit->rootStyleContext);
    toolkit->rootStyleContext->addStyleSheet(defaults.release(), css::Origin::App, true);
    ASSERT_NE(css::varColor(nullptr, jx::hashId("--accent"), 0), 0u);
    makeRoot();
    QZWidget* styled = addChild(root.get(), nullptr);
    restyle();
    ASSERT_EQ(styled->styleKey.context, &style);
    QZWidget* loose = new QZWidget; // no style context at all
    std::unique_ptr<QZWidget> looseOwner(loose);
    constexpr uint32_t kFallback = 0x11223344u;
    constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
    struct Case {
        const char* name;
        const QZWidget* widget;
        const char* property;
        uint32_t color;
        float number;
    };
    const Case cases[] = {
        {"a colour", styled, "--accent", kRed, -1.0f},
        {"a float", styled, "--weight", kFallback, 2.5f},
        {"an integer reads as a number", styled, "--count", kFallback, 3.0f},
        {"a keyword is neither", styled, "--word", kFallback, -1.0f},
        {"an unknown property", styled, "--missing", kFallback, -1.0f},
        {"the name without its dashes", styled, "accent", kFallback, -1.0f},
        {"an empty name", styled, "", kFallback, -1.0f},
        {"a null name", styled, nullptr, kFallback, -1.0f},
        {"the root reads its own context", root.get(), "--accent", kRed, -1.0f},
        {"without context", loose, "--accent", kFallback, -1.0f},
        {"without context, a number", loose, "--weight", kFallback, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->getCSSVarColor(c.property, kFallback), c.color);
        EXPECT_EQ(c.widget->getCSSVarColorByHash(jx::hashId(c.property), kFallback), c.color);
        EXPECT_EQ(c.widget->getCSSVarFloat(c.property, -1.0f), c.number);
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// Under a general-sibling rule on a state, a widget's state key takes that state from every sibling before
// it, however the siblings are asked (in order, as painting asks, or one alone).
TEST_F(StyleQueries, GeneralSiblingStateComesFromEveryPreviousSibling) {
    addSheet(".item{padding:1px} .item:hover ~ .item{padding:3px}");
    QZWidget* row = makeRoot();
    QZWidget* items[6];
    for (int i = 0; i < 6; ++i)
        items[i] = addChild(row, "item", {i * 10, 0, 10, 10});
    settleTree();
    auto keyOf = [](const QZWidget* w) {
        return QZWidget::getMatchState(w, QZWidget::computeWidgetState(w), 0, w->styleKey.styleNode);
    };
    struct Case {
        const char* name;
        int hovered; // -1: none
    };
    const Case cases[] = {{"none hovered", -1}, {"the first", 0}, {"one in the middle", 3}, {"the last", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i)
            items[i]->setState(i == c.hovered ? StateBits::Hovered : 0);
        ++ui->frameNumber;
        // The hovered item's own key carries its own hover; the others' keys carry it from before them.
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const uint32_t key = keyOf(items[i]);
            if (i == c.hovered) continue;
            EXPECT_EQ((key & StateBits::Hovered) != 0, c.hovered >= 0 && i > c.hovered);
        }
        for (int i = 5; i >= 0; --i) {
            SCOPED_TRACE(i);
            const uint32_t key = keyOf(items[i]);
            if (i == c.hovered) continue;
            EXPECT_EQ((key & StateBits::Hovered) != 0, c.hovered >= 0 && i > c.hovered);
        }
    }

    // The widget before the one asked was asked last, in an earlier frame; the first sibling's state has
    // changed since.
    for (QZWidget* item : items)
        item->setState(0);
    ++ui->frameNumber;
    EXPECT_FALSE(keyOf(items[3]) & StateBits::Hovered);
    items[0]->setState(StateBits::Hovered);
    ++ui->frameNumber;
    EXPECT_TRUE(keyOf(items[4]) & StateBits::Hovered);
}

TEST_F(StyleQueries, SiblingStateBitsPassTheSiblingFilter) {
    addSheet(".item:hover ~ .item{padding:3px}");
    QZWidget* row = makeRoot();
    QZWidget* item = addChild(row, "item", {0, 0, 10, 10});
    QZWidget* other = addChild(row, "other", {10, 0, 10, 10});
    (void)other;
    settleTree();
    item->setState(StateBits::Hovered);
    ASSERT_EQ(item->getSiblingStateBits(), StateBits::Hovered) << "no filter";
    css::StyleFilters filter{};
    struct Case {
        const char* name;
        const char* passingClass;
        uint32_t bits;
    };
    const Case cases[] = {{"the element's class passes", "item", StateBits::Hovered},
                          {"another class passes", "other", 0u},
                          {"nothing passes", nullptr, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter.siblingClasses = c.passingClass ? uint64_t(1) << (jx::hashId(c.passingClass) & 63) : 0;
        EXPECT_EQ(item->getSiblingStateBits(&filter), c.bits);
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// The UI context's defaults may keep large style images out of the shared atlas (0: no limit).
TEST_F(StyleQueries, AtlasImageSizeLimitsOfTheDefaultsGiveLargerImagesATexture) {
    struct Case {
        const char* url; // "wide" decodes to 6 x 2, "tall" to 2 x 5
        int32_t largestWidth;
        int32_t largestHeight;
        bool standalone;
    };
    const Case cases[] = {
        {"a-wide.png", 0, 0, false}, {"b-wide.png", 4, 0, true},  {"c-wide.png", 6, 0, false},
        {"d-tall.png", 0, 4, true},  {"e-tall.png", 0, 5, false}, {"f-tall.png", 4, 0, false},
        {"g-wide.png", 10, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ui->defaults().largestAtlasImageWidth = c.largestWidth;
        ui->defaults().largestAtlasImageHeight = c.largestHeight;
        BitmapFragment* fragment = style.registerImage(c.url, c.url, 0, false);
        ASSERT_NE(fragment, nullptr);
        EXPECT_EQ(fragment->isStandalone(), c.standalone);
    }
    ui->defaults().largestAtlasImageWidth = 4;
    BitmapFragment* atlasAlways = style.registerImage("h-wide.png", "h-wide.png", 1, false);
    ASSERT_NE(atlasAlways, nullptr);
    EXPECT_FALSE(atlasAlways->isStandalone()) << "mode 1 keeps the atlas";
    ui->defaults().largestAtlasImageWidth = 0;
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// A state change of a widget that sibling rules watch repaints the siblings those rules reach: every
// following one under "~", the next one only under "+".
TEST_F(StyleQueries, AWatchedStateChangeRepaintsTheSiblingsItsRulesReach) {
    struct Case {
        const char* sheet;
        bool repainted[4]; // items 1 to 4 after item 0's hover
    };
    const Case cases[] = {
        {".item:hover ~ .item{background-color:#ff0000}", {true, true, true, true}},
        {".item:hover + .item{background-color:#ff0000}", {true, false, false, false}},
        {".item:hover{background-color:#ff0000}", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        QZWidget* row = makeRoot();
        QZWidget* items[5];
        for (int i = 0; i < 5; ++i)
            items[i] = addChild(row, "item", {i * 10, 0, 10, 10});
        settleTree();
        for (QZWidget* item : items)
            ASSERT_FALSE(item->getFlags() & WidgetFlags::NeedsPaint);
        items[0]->setState(StateBits::Hovered);
        for (int i = 1; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ((items[i]->getFlags() & WidgetFlags::NeedsPaint) != 0, c.repainted[i - 1]);
        }
    }
}

} // namespace
} // namespace qz::testing
