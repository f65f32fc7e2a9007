#include "FontTestSupport.h"

#include "qz/base/LogSinkDebugOut.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/testing/BlankFontRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qz;
using namespace qz::testing;

namespace {

// Global because the debug handler is a plain function pointer and cannot carry state; the test
// that uses it clears it first.
std::vector<std::string> debugLines;
void captureDebug(const char* text) {
    debugLines.emplace_back(text);
}

// Style and stretch are left at 0, which counts as unset.
FontDescription describe(uint16_t family, uint32_t weightClass, float px) {
    FontDescription d;
    d.family = family;
    d.word = FontSpec::make(weightClass, 0, 0);
    d.setSizePx(px);
    return d;
}

// The product's registration: Roboto Regular and Medium (as weight class 8) and Fork Awesome.
class FontRegistryTest : public ::testing::Test {
protected:
    // Adds the renderer but registers no family, so that a test can register its own fonts before
    // the product's.
    void SetUp() override {
        regular = fonts.addHost("/resources/fonts/Roboto-Regular.ttf", kRobotoRegular);
        medium = fonts.addHost("/resources/fonts/Roboto-Medium.ttf", kRobotoMedium);
        fonts.addHost("/resources/fonts/forkawesome-webfont.ttf", kForkAwesome);
        registry.addRenderer(std::make_unique<FontRendererSTB>(&fonts.files));
    }
    void registerProductFonts() {
        registry.registerFontFile("FontAwesome", "/resources/fonts/forkawesome-webfont.ttf", 0);
        registry.registerFontFile("Roboto", "/resources/fonts/Roboto-Regular.ttf", 0);
        // Adds a second source to the existing family instead of a new one, so the three files
        // make two families.
        registry.registerFace("Roboto", FontSpec::make(8, 0, 0), "/resources/fonts/Roboto-Medium.ttf", 0);
        registry.setDefaultFont("Roboto", 18.0f);
        registry.resolveDefaults();
    }
    // Design units of the face, not pixels, so fonts of different sizes can be compared directly.
    float advanceOf(Font* font, uint32_t cp) {
        return float(font->face->glyphs[font->face->handleFor(cp)].advanceUnits());
    }

    // The registry's renderer points into these files, so they are declared before the registry
    // and destroyed after it.
    MemoryFonts fonts;
    std::vector<uint8_t> regular, medium;
    FontRegistry registry;
};

} // namespace

TEST_F(FontRegistryTest, FamilyNamesResolveToIds) {
    registerProductFonts();
    // Two different ids stand for no family: 0xFFFF for an empty name and 0xFFFE for a name that
    // is not known.
    EXPECT_EQ(registry.findFamily(""), 0xFFFF);
    EXPECT_EQ(registry.findFamily("Nope"), 0xFFFE);
    EXPECT_EQ(registry.findFamily("roboto"), 0xFFFE); // names are case-sensitive
    const uint16_t roboto = registry.findFamily("Roboto");
    EXPECT_EQ(registry.familyName(roboto), "Roboto");
    EXPECT_EQ(registry.familyName(0xFFFE), "unknown");
    EXPECT_EQ(registry.familyName(999), "");
    EXPECT_EQ(registry.familyCount(), 2u);

    struct Case {
        const char* list;
        uint16_t family;
    };
    // Entries are tried from left to right, without surrounding blanks or quotes of either kind. A
    // generic name gives the default family whatever its case, unlike a registered name, and a
    // quote left open at the start still yields the name after it. A list in which nothing
    // matches, or which holds no name at all, gives 0xFFFE.
    const Case cases[] = {
        {"'Roboto' , sans-serif", roboto},
        {"\"FontAwesome\",Roboto", registry.findFamily("FontAwesome")},
        {"'Missing Font' , sans-serif", roboto}, // falls through to the default family
        {"SERIF", roboto},
        {"Unterminated 'quote", 0xFFFE},
        {"'Roboto", roboto},
        {"", 0xFFFE},
        {" , ,\t, ", 0xFFFE},
        {"Missing, Other", 0xFFFE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.resolveFamilyList(c.list), c.family) << c.list;
    // Takes the hash of a name rather than the name, and answers for registered families as well
    // as for generic ones.
    EXPECT_EQ(registry.genericFamily(jx::hashId("FontAwesome")), registry.findFamily("FontAwesome"));
    EXPECT_EQ(registry.genericFamily(jx::hashId("cursive")), roboto);
    EXPECT_EQ(registry.genericFamily(jx::hashId("Missing")), 0xFFFE);
}

TEST_F(FontRegistryTest, GenericDefaultsAndMonospace) {
    registerProductFonts();
    // No system fonts: "system-ui" takes the default family at 12 px, weight 5, style 1, stretch 5.
    const FontDescription ui = registry.systemUiDefault();
    // 12 px is 48 quarter pixels, and 48 << 11 = 98304; with 0x2A5 = 677 for weight, style and
    // stretch that makes 98981.
    EXPECT_EQ(ui.word, 98981u);
    EXPECT_EQ(ui.family, registry.findFamily("Roboto"));
    EXPECT_EQ(registry.resolveFamilyList("monospace"), registry.uiMonospaceDefault().family);

    FontRegistry other;
    other.ensureFamily("Mono");
    other.setDefaultMonospaceFont("Mono", 13.0f);
    EXPECT_EQ(other.resolveFamilyList("monospace"), other.findFamily("Mono"));
}

// Weight is matched to the nearest registered source, and the advances show which file was used,
// since Regular and Medium differ in some letters.
TEST_F(FontRegistryTest, TheClosestSourceServesAWeight) {
    registerProductFonts();
    const uint16_t roboto = registry.findFamily("Roboto");
    Font* bold = registry.getFont(describe(roboto, 8, 18.0f), 7);
    Font* plain = registry.getFont(describe(roboto, 5, 18.0f), 7);
    ASSERT_TRUE(bold && plain);
    EXPECT_NE(bold->face, plain->face);
    // Class 8 is served by the Medium file: its advances are Medium's, read through a face of its own.
    FontRendererSTB direct(&fonts.files);
    const uint32_t spec = 0x2A5;
    std::unique_ptr<Face> mediumFace(direct.loadFaceFile("/resources/fonts/Roboto-Medium.ttf", 0, &spec));
    ASSERT_TRUE(mediumFace);
    int differing = 0;
    for (uint32_t cp = 'a'; cp <= 'z'; ++cp) {
        EXPECT_EQ(advanceOf(bold, cp), float(mediumFace->glyphs[mediumFace->handleFor(cp)].advanceUnits()))
            << cp;
        // Counts the letters whose advances differ between the two weights. Were there none, the
        // comparison above would also hold for the Regular file and prove nothing.
        differing += advanceOf(bold, cp) != advanceOf(plain, cp);
    }
    EXPECT_GT(differing, 0);
    // Weight class 9 is nearest to Medium (class 8): a distance of 1/7 against 4/7.
    Font* heavier = registry.getFont(describe(roboto, 9, 18.0f), 7);
    ASSERT_TRUE(heavier);
    EXPECT_EQ(advanceOf(heavier, 'a'), advanceOf(bold, 'a'));
    for (Font* f : {bold, plain, heavier})
        Font::release(f);
}

// One unknown family is asked for with three fallback values: 7 gives the dummy face that draws
// boxes, 3 gives the default family, and 2 gives null.
TEST_F(FontRegistryTest, FallbacksForUnknownFamiliesAndSizes) {
    registerProductFonts();
    FontDescription unknown = describe(0xFFFE, 5, 14.0f);
    Font* boxes = registry.getFont(unknown, 7);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->face, &registry.dummyFace());
    Font* roboto = registry.getFont(unknown, 3);
    ASSERT_TRUE(roboto);
    EXPECT_EQ(FontSpec::family(roboto->face->spec), registry.findFamily("Roboto"));
    EXPECT_EQ(registry.getFont(unknown, 2), nullptr);

    // The family is known and only the size is missing, so the size alone is filled in.
    FontDescription sizeless;
    sizeless.family = registry.findFamily("FontAwesome");
    Font* icons = registry.getFont(sizeless, 7);
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->description.sizePixels(), 18.0f); // the default font's size
    const GlyphHandle close = icons->face->handleFor(0xF00D);
    EXPECT_NE(close, 0);
    EXPECT_GT(icons->face->glyphs[close].advanceUnits(), 0u);
    for (Font* f : {boxes, roboto, icons})
        Font::release(f);

    // Without a default font there is no size to borrow, and 12 px is used.
    FontRegistry bare;
    Font* twelve = bare.getFont(FontDescription{}, 7);
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->description.sizePixels(), 12.0f);
    Font::release(twelve);
}

TEST(FontRegistry, NothingRegisteredDrawsBoxesAndWarnsOnce) {
    debugLines.clear();
    setPlatformDebugOutputHandler(captureDebug);
    FontRegistry registry;
    registry.resolveDefaults();
    FontDescription d;
    d.setSizePx(20.0f);
    Font* first = registry.getFont(d, 7);
    Font* second = registry.getFont(d, 7);
    // Reset before the assertions, because a failing ASSERT returns at once and would leave the
    // handler installed for later tests.
    setPlatformDebugOutputHandler(nullptr);
    ASSERT_TRUE(first);
    // Equal descriptions share one font object. Each call still counts a reference, hence the two
    // releases at the end.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->face, &registry.dummyFace());
    // The dummy face has an ascent of 0.8 em, and 0.8 * 20 = 16.
    EXPECT_EQ(first->ascent, 16.0f);
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0], "Warning: No fonts registered. Using dummy font fallback.\n");
    Font::release(first);
    Font::release(second);
}

// Collection works on frame numbers passed in by the caller. The first call that finds a font
// unreferenced only stamps it, and a later call drops it once 240 frames have passed since the
// stamp; both calls return true only when something was removed.
TEST_F(FontRegistryTest, UnusedFontsGoAfter240FramesAndTheirFaceWithThem) {
    registerProductFonts();
    const uint16_t roboto = registry.findFamily("Roboto");
    Font* font = registry.getFont(describe(roboto, 5, 18.0f), 7);
    Font* kept = registry.getFont(describe(roboto, 8, 18.0f), 7);
    ASSERT_TRUE(font && kept);
    const size_t faces = registry.faceCount();
    Font::release(font);
    EXPECT_FALSE(registry.collectUnusedFonts(1000)); // stamped now
    EXPECT_FALSE(registry.collectUnusedFonts(1239)); // 239 frames unused
    // The idle font still exists and uses its face, so no face can go yet.
    EXPECT_FALSE(registry.purgeUnusedFaces());
    EXPECT_EQ(registry.faceCount(), faces);
    EXPECT_TRUE(registry.collectUnusedFonts(1240));
    EXPECT_TRUE(registry.purgeUnusedFaces());
    EXPECT_EQ(registry.faceCount(), faces - 1);

    // The held font stays, and a font used again restarts its count.
    EXPECT_FALSE(registry.collectUnusedFonts(5000));
    Font::release(kept);
    EXPECT_FALSE(registry.collectUnusedFonts(5001));
    // Valid after the last release because the registry keeps an unreferenced font until it is
    // collected.
    kept->addRef();
    EXPECT_FALSE(registry.collectUnusedFonts(5300));
    Font::release(kept);
    // Frame 5301 is 300 frames after the stamp of 5001, so the font would go here if being held at
    // 5300 had not cleared that stamp. It is stamped anew instead, and 5541 is 240 frames later.
    EXPECT_FALSE(registry.collectUnusedFonts(5301));
    EXPECT_TRUE(registry.collectUnusedFonts(5541));
}

// Registering a missing file still creates the family; the failure shows only when a font is asked
// for. The value 2 then gives null and 3 turns to the default family.
TEST_F(FontRegistryTest, ABadPathLeavesNoFaceAndFallsBack) {
    registry.registerFontFile("Broken", "/resources/fonts/missing.ttf", 0);
    registerProductFonts();
    FontDescription d = describe(registry.findFamily("Broken"), 5, 12.0f);
    EXPECT_EQ(registry.getFont(d, 2), nullptr);
    Font* font = registry.getFont(d, 3);
    ASSERT_TRUE(font);
    EXPECT_EQ(FontSpec::family(font->face->spec), registry.findFamily("Roboto"));
    Font::release(font);
}

namespace {

// A renderer that knows some installed families and serves every file path; its faces say where they
// came from.
class InstalledRenderer final : public BlankFontRenderer {
public:
    struct MarkedFace : Face {
        MarkedFace(FontRendererI* owner, const uint32_t* spec, bool fromSystem)
            : Face(owner, spec), system(fromSystem) {}
        bool system;
    };
    std::vector<std::string> installed;
    int systemCalls = 0;

    // The path is ignored and no file is opened, so the paths in the tests below need not exist.
    // The new face belongs to the caller.
    Face* loadFaceFile(std::string_view, int32_t, const uint32_t* spec) override {
        return new MarkedFace(this, spec, false);
    }
    Face* loadSystemFace(std::string_view family, const uint32_t* spec) override {
        // Counted before the lookup, so that failed searches show up too.
        ++systemCalls;
        for (const std::string& name : installed)
            if (name == family) return new MarkedFace(this, spec, true);
        return nullptr;
    }
};

// The cast holds only for faces made by InstalledRenderer, and the registry's dummy face is not
// one. The tests therefore call getFont with 2, which gives null instead of a fallback.
bool fromSystem(const Font* font) {
    return static_cast<const InstalledRenderer::MarkedFace*>(font->face)->system;
}

} // namespace

TEST(FontRegistrySystemFaces, InstalledFamiliesResolveUnlessTheSearchIsOff) {
    struct Case {
        const char* list;
        uint8_t search;
        bool installedFamily; // resolves to the installed family, else to the default
    };
    const Case cases[] = {
        {"Installed, sans-serif", 0, true},
        {"'Missing', Installed", 0, true},
        {"Installed, sans-serif", FontRegistry::kNoSystemFaceSearch, false},
        {"Missing, serif", 0, false},
    };
    for (const Case& c : cases) {
        FontRegistry registry;
        auto owned = std::make_unique<InstalledRenderer>();
        // Stays valid after the move below, which hands over the pointer and leaves the object
        // where it is.
        InstalledRenderer& renderer = *owned;
        renderer.installed = {"Installed", "Roboto"};
        registry.addRenderer(std::move(owned));
        registry.registerFontFile("Roboto", "/resources/fonts/Roboto-Regular.ttf", 0);
        registry.setDefaultFont("Roboto", 18.0f);
        registry.systemFaceSearch = c.search;

        const uint16_t family = registry.resolveFamilyList(c.list);
        // The default family is found by name alone, so no face is loaded. A search that is on may
        // still ask the renderer in vain, which is why the call count is checked only when it is
        // off.
        if (!c.installedFamily) {
            EXPECT_EQ(family, registry.findFamily("Roboto")) << c.list;
            EXPECT_EQ(registry.findFamily("Installed"), 0xFFFE) << c.list;
            EXPECT_EQ(registry.faceCount(), 0u) << c.list;
            if (c.search == FontRegistry::kNoSystemFaceSearch) {
                EXPECT_EQ(renderer.systemCalls, 0) << c.list;
            }
            continue;
        }
        // The installed face becomes a known family whose face waits in the table under its spec.
        EXPECT_EQ(family, registry.findFamily("Installed")) << c.list;
        EXPECT_EQ(registry.faceCount(), 1u) << c.list;
        Font* font = registry.getFont(describe(family, 5, 12.0f), 2);
        ASSERT_NE(font, nullptr) << c.list;
        EXPECT_TRUE(fromSystem(font)) << c.list;
        EXPECT_EQ(FontSpec::family(font->face->spec), family) << c.list;
        Font::release(font);
    }
}

TEST(FontRegistrySystemFaces, RegisteredFilesWinOverAnInstalledFontOfTheSameName) {
    FontRegistry registry;
    auto owned = std::make_unique<InstalledRenderer>();
    owned->installed = {"Roboto", "Installed"};
    registry.addRenderer(std::move(owned));
    registry.registerFontFile("Roboto", "/resources/fonts/Roboto-Regular.ttf", 0);
    registry.registerFace("Roboto", FontSpec::make(8, 0, 0), "/resources/fonts/Roboto-Medium.ttf", 0);
    const uint16_t roboto = registry.findFamily("Roboto");
    // Class 10 has no file of its own, yet the nearest registered one is taken before the
    // installed font.
    for (uint32_t weightClass : {5u, 8u, 10u}) {
        Font* font = registry.getFont(describe(roboto, weightClass, 12.0f), 2);
        ASSERT_NE(font, nullptr) << weightClass;
        EXPECT_FALSE(fromSystem(font)) << weightClass;
        Font::release(font);
    }
    // A family known only as an installed font takes its other styles from the installed fonts too.
    const uint16_t installed = registry.resolveFamilyList("Installed");
    // Resolving the list loaded one face of this family; class 8 is a different style, and it too
    // has to come from the installed fonts.
    Font* bold = registry.getFont(describe(installed, 8, 12.0f), 2);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(fromSystem(bold));
    Font::release(bold);
}
