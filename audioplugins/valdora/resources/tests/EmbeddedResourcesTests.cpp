/*
 * Checks the embedded files from the tables up to what a reader gets: file bytes, icons out of the
 * archive, translated texts, fonts, theme colours and decoded images. The fixture resets the
 * process-wide file system and language table around each test, while registries and style
 * contexts are locals of the test that needs them. Expected values come from the build's copies
 * and the sources on the host's disk, from tables written out here, and from a text file of pixel
 * sums. The shared helpers compare one complete mount, so the first and the repeated mount are
 * held to the same expectations.
 */
#include "audioplugins/valdora/resources/EmbeddedResources.h"

#include "jx/Hash.h"
#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemIterator.h"
#include "qz/base/Language.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/FontDescription.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qz;
using qza::EmbeddedFile;

namespace {

// A path that cannot be opened gives the text "<missing>" instead of an empty string, so it can't
// pass for an empty file. The result is cut to the count that `read` returned, so a short read
// shows up as a difference in length.
std::string readVirtual(std::string_view path) {
    auto file = fileSystem().openRead(path);
    if (!file) return "<missing>";
    std::string bytes(static_cast<size_t>(file->getSize()), '\0');
    bytes.resize(static_cast<size_t>(file->read(bytes.data(), 1, bytes.size())));
    return bytes;
}

// A file that cannot be opened gives an empty string; callers that need the file have to check for
// that.
std::string readHostFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names come back as full virtual paths, such as "/resources/default_css/default.css", not as
// bare file names.
std::vector<std::string> listed(std::string_view folder) {
    std::vector<std::string> names;
    for (MountedDirectoryIterator it{FilePath(folder)}; it.isValid(); it.next())
        names.emplace_back(it.entryName().view());
    return names;
}

// Only the family and the weight class vary between requests; the size stays at 18 pixels and the
// other two parts of the spec at 0.
FontDescription describe(uint16_t family, uint32_t weightClass) {
    FontDescription d;
    d.family = family;
    d.word = FontSpec::make(weightClass, 0, 0);
    d.setSizePx(18.0f);
    return d;
}

// A code point the face does not map has handle 0, so the result is then the advance of glyph 0;
// check the mapping first where that matters.
float advanceOf(Face& face, uint32_t cp) {
    return float(face.glyphs[face.handleFor(cp)].advanceUnits());
}

// The theme tokens of the default sheet and the colours they must give, as "#rrggbb" or "#rrggbbaa".
struct Token {
    const char* name;
    const char* color;
};
constexpr Token kThemeTokens[] = {
    {"--app-bg", "#17181a"},
    {"--window-bg", "#28282f"},
    {"--window-title-bg", "#212126"},
    {"--window-title-text", "#ffffff"},
    {"--window-title-text-inactive", "#838383"},
    {"--container-bg", "#2f3036"},
    {"--text", "#838383"},
    {"--text-header", "#ffffff"},
    {"--accent", "#f83931"},
    {"--edit-bg", "#1f1f1f"},
    {"--edit-text", "#c9c9c9"},
    {"--text-editor-bg", "#26252a"},
    {"--text-editor-text", "#b3b3b1"},
    {"--text-editor-caret", "#f8f8f2"},
    {"--text-editor-line-highlight-background", "#29282e"},
    {"--text-editor-indent-guide-foreground", "#2c2d32"},
    {"--text-editor-line-number-foreground", "#383942"},
    {"--text-editor-line-number-active-foreground", "#c6c6c6"},
    {"--text-editor-tag-class", "#75b076"},
    {"--text-editor-tag-whitespace", "#618e65"},
    {"--edit-caret", "#f8f8f2"},
    {"--edit-selection-bg", "#f3863055"},
    {"--text-editor-selection-background", "#f3863055"},
    {"--text-editor-selection-foreground", "#ffffff"},
    {"--text-editor-word-highlight-background", "#69d2e722"},
    {"--text-editor-find-highlight-background", "#ea5c0055"},
    {"--text-editor-find-highlight-background-active", "#515c6a"},
    {"--text-editor-find-highlight-foreground", "#333333"},
    {"--text-editor-gutter-background", "#232226"},
    {"--text-editor-tag-comment", "#46474b"},
    {"--text-editor-tag-string", "#e64b3d"},
    {"--text-editor-tag-number", "#859fc2"},
    {"--text-editor-tag-preprocessor", "#e64b3d"},
    {"--text-editor-tag-user-constant", "#e64b3d"},
    {"--text-editor-tag-variable", "#b3b3b1"},
    {"--text-editor-tag-keyword", "#859fc2"},
    {"--text-editor-tag-keyword2", "#e64b3d"},
    {"--text-editor-tag-function-argument", "#0c9162"},
};

// "#rrggbb" or "#rrggbbaa" as the style engine stores colours, 0xAABBGGRR.
uint32_t packedColor(std::string_view hex) {
    // `substr(1)` drops the "#". Six digits get an opaque alpha appended, then the four bytes are
    // reversed: "#f83931" becomes 0xf83931ff and then 0xff3139f8, while "#f3863055" already has
    // its alpha and becomes 0x553086f3.
    const uint32_t value = uint32_t(std::strtoul(std::string(hex.substr(1)).c_str(), nullptr, 16));
    const uint32_t rgba = hex.size() == 7 ? value << 8 | 0xffu : value;
    return (rgba & 0xffu) << 24 | (rgba >> 8 & 0xffu) << 16 | (rgba >> 16 & 0xffu) << 8 | rgba >> 24;
}

// The window's style context after the mount: root font 12 px at 96 dpi, the default sheet alone at the
// theme origin, and every theme token resolved to its colour.
void expectDefaultSheet(const css::StyleContext& styles) {
    EXPECT_FLOAT_EQ(styles.rootFont.size, 12.0f);
    EXPECT_EQ(styles.dpi, 96);
    // Fatal, because the next line indexes the first sheet. A failure here leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(styles.sheets().size(), 1u);
    EXPECT_EQ(styles.sheets()[0].origin, css::Origin::Theme);
    // Ties the table to its expected length, so a token dropped or added by accident stops the
    // build instead of quietly changing what is covered.
    static_assert(std::size(kThemeTokens) == 38);
    for (const Token& token : kThemeTokens)
        EXPECT_EQ(css::varColor(&styles, jx::hashId(token.name), 0), packedColor(token.color)) << token.name;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// A fresh process-wide file system and language table before every test, as at a toolkit start.
class EmbeddedResources : public ::testing::Test {
protected:
    void SetUp() override {
        fileSystem().unmountAll();
        // The default mounts include the memory mount that registration needs. As a fatal failure
        // in SetUp it also keeps the test body from running.
        ASSERT_TRUE(fileSystem().createDefaultMounts());
        translations().clear();
    }
    // Both objects outlive the test, so whatever it mounted or loaded would otherwise still be
    // there for other tests in the same process.
    void TearDown() override {
        fileSystem().unmountAll();
        translations().clear();
    }

    // What a reader sees after a mount.
    void expectMounted() {
        struct Case {
            const char* builtFile; // the build's copy, or the committed source
            const char* virtualPath;
        };
        // The rows cover binary and text files from several of the embedded tables. The
        // blueprint's row also shows a change of folder: its source lies directly in the resources
        // folder, yet it is served below "valdora/".
        const Case cases[] = {
            {VALDORA_BUILT_RESOURCES "/valdora/knob.png", "/resources/valdora/knob.png"},
            {VALDORA_BUILT_RESOURCES "/valdora/valdora-render.css", "/resources/valdora/valdora-render.css"},
            {VALDORA_BUILT_RESOURCES "/default_css/svg.zip", "/resources/default_css/svg.zip"},
            {VALDORA_BUILT_RESOURCES "/fonts/Roboto-Medium.ttf", "/resources/fonts/Roboto-Medium.ttf"},
            {VALDORA_SOURCE_ROOT "/resources/default_css/default.css", "/resources/default_css/default.css"},
            {VALDORA_SOURCE_ROOT "/resources/default_language/lng_sv.qzr",
             "/resources/default_language/lng_sv.qzr"},
            {VALDORA_SOURCE_ROOT "/audioplugins/valdora/resources/vld-blueprint.svg",
             "/resources/valdora/vld-blueprint.svg"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.virtualPath);
            const std::string expected = readHostFile(c.builtFile);
            // A host file that is absent reads as empty. Stopping here reports that as the cause,
            // before an empty expectation is compared with anything.
            ASSERT_FALSE(expected.empty());
            // Compared with `==` inside EXPECT_TRUE so that a mismatch does not print whole images
            // and fonts into the log; the scoped trace names the path.
            EXPECT_TRUE(readVirtual(c.virtualPath) == expected);
        }
        // The icons of the archive appear as files of the sheet's folder, beside its loose files.
        const std::vector<std::string> icons = listed("/resources/default_css");
        EXPECT_TRUE(contains(icons, "/resources/default_css/collapsed.svg"));
        EXPECT_TRUE(contains(icons, "/resources/default_css/default.css"));
        EXPECT_TRUE(contains(icons, "/resources/default_css/completion_keyword.svg"));
        // `rfind` with position 0 matches only at the very start, so this tests a prefix. It shows
        // that the icon's content can be read, not just that its name is listed, and "<missing>"
        // would fail it.
        EXPECT_EQ(readVirtual("/resources/default_css/collapsed.svg").rfind("<svg", 0), 0u);

        struct Text {
            const char* key;
            const char* text;
        };
        // The third text keeps its "%d" marks: the table hands out the stored pattern, and filling
        // it in is left to the reader.
        const Text texts[] = {
            {"cut", "Cut"}, {"selectall", "Select all"}, {"QZList.header", "Showing %d of %d"}};
        for (const Text& t : texts)
            EXPECT_EQ(translations().getString(jx::hashId(t.key)).view(), t.text) << t.key;
    }
};

} // namespace

TEST_F(EmbeddedResources, TablesListEveryFileOnceUnderItsFolder) {
    struct Case {
        std::span<const EmbeddedFile> table;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {qza::toolkitArchiveFiles(), {"default_css/svg.zip", "default_css/themes.zip"}},
        {qza::toolkitFontFiles(),
         {"fonts/Roboto-Italic.ttf", "fonts/Roboto-Medium.ttf", "fonts/Roboto-MediumItalic.ttf",
          "fonts/Roboto-Regular.ttf", "fonts/forkawesome-webfont.ttf", "fonts/iosevka-bold.ttf",
          "fonts/iosevka-bolditalic.ttf", "fonts/iosevka-italic.ttf", "fonts/iosevka-regular.ttf"}},
        {qza::toolkitLanguageFiles(), {"default_language/lng_en.qzr", "default_language/lng_sv.qzr"}},
        {qza::productFiles(),
         {"valdora/vld-blueprint.svg", "valdora/gui_assets.json", "valdora/knob.png", "valdora/led_key.png",
          "valdora/needle.png", "valdora/needle_shadow.png", "valdora/panel.png",
          "valdora/valdora-render.css", "valdora/switch_in.png"}},
    };
    // Names are compared by index, so the order within a table is fixed as well. The size check is
    // fatal because the loop below indexes the table by the length of the expected list.
    for (const Case& c : cases) {
        ASSERT_EQ(c.table.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(std::string_view(c.table[i].path), c.names[i]);
            EXPECT_GT(c.table[i].size, 0u) << c.names[i];
            // Reads the byte just past the counted size: the terminator has to be present in the
            // data but is not part of `size`, so a reader of the file never receives it.
            EXPECT_EQ(c.table[i].data[c.table[i].size], 0) << "a text file is also a C string";
        }
    }
}

TEST_F(EmbeddedResources, RegistrationNeedsTheMemoryMount) {
    // A local file system starts without mounts, unlike the process-wide one that SetUp has
    // prepared. The same registration fails on it first and succeeds once the default mounts
    // exist.
    FileSystem bare;
    EXPECT_FALSE(qza::registerEmbeddedFiles(bare, qza::kResourceMount));
    ASSERT_TRUE(bare.createDefaultMounts());
    // A folder other than kResourceMount shows that the table names are relative and that the
    // `mount` argument decides where the files appear.
    EXPECT_TRUE(qza::registerEmbeddedFiles(bare, "/elsewhere"));
    auto file = bare.openRead("/elsewhere/valdora/gui_assets.json");
    ASSERT_TRUE(file);
    // Index 1 is "valdora/gui_assets.json", by the table order that the first test fixes.
    EXPECT_EQ(file->getSize(), qza::productFiles()[1].size);
}

TEST_F(EmbeddedResources, MountServesFilesIconsTextsFontsAndTheSheet) {
    FontRegistry fonts;
    css::StyleContext styles;
    // The registry does not know the family beforehand, so finding it further down is the work of
    // the mount.
    EXPECT_EQ(fonts.findFamily("Roboto"), FontDescription::kUnknownFamily);
    ASSERT_TRUE(qza::mountEmbeddedResources(fonts, styles));
    expectMounted();
    expectDefaultSheet(styles);
    EXPECT_NE(fonts.findFamily("Roboto"), FontDescription::kUnknownFamily);
    EXPECT_NE(fonts.findFamily("FontAwesome"), FontDescription::kUnknownFamily);
    EXPECT_EQ(fonts.defaultDescription().family, fonts.findFamily("Roboto"));
    EXPECT_FLOAT_EQ(fonts.defaultDescription().sizePixels(), 18.0f);
}

// The next editor window after the last one closed has a style context of its own; the files, texts and
// fonts of the first mount are still registered when the second registers them again.
TEST_F(EmbeddedResources, SecondMountAsAfterTheLastViewClosedReadsTheSame) {
    FontRegistry fonts;
    {
        // The inner scope destroys the first style context before the second mount, as closing a
        // window does, while the registry, the file system and the texts live on.
        css::StyleContext first;
        ASSERT_TRUE(qza::mountEmbeddedResources(fonts, first));
    }
    // Taken before the second mount, so that the comparisons below show that registering a family
    // again keeps its id.
    const uint16_t roboto = fonts.findFamily("Roboto");
    const uint16_t icons = fonts.findFamily("FontAwesome");
    css::StyleContext second;
    ASSERT_TRUE(qza::mountEmbeddedResources(fonts, second));
    expectMounted();
    expectDefaultSheet(second);
    EXPECT_EQ(fonts.findFamily("Roboto"), roboto) << "the same family ids";
    EXPECT_EQ(fonts.findFamily("FontAwesome"), icons);
    EXPECT_EQ(fonts.defaultDescription().family, roboto);
    EXPECT_FLOAT_EQ(fonts.defaultDescription().sizePixels(), 18.0f);
}

TEST_F(EmbeddedResources, MountWithoutTheMemoryFileSystemFails) {
    // Undoes the mounts made by SetUp. Registration then has nowhere to put the files, and the
    // later steps, which still run, find nothing to read.
    fileSystem().unmountAll();
    FontRegistry fonts;
    css::StyleContext styles;
    EXPECT_FALSE(qza::mountEmbeddedResources(fonts, styles));
    EXPECT_TRUE(styles.sheets().empty()) << "no sheet to read";
}

// The registered families draw from the mounted files: class 8 of Roboto is the Medium file, and the icon
// family maps the icon code points that Roboto lacks.
TEST_F(EmbeddedResources, MountedFontsServeTheirFamilies) {
    FontRegistry fonts;
    // Keeps fonts installed on the host out of the test, so that a glyph can only come from the
    // embedded files. The case that expects Roboto to lack U+F00D relies on this.
    fonts.systemFaceSearch = FontRegistry::kNoSystemFaceSearch;
    // The renderer is given the same process-wide file system that the mount fills, because the
    // faces are registered by their virtual paths.
    fonts.addRenderer(std::make_unique<FontRendererSTB>(&fileSystem()));
    css::StyleContext styles;
    ASSERT_TRUE(qza::mountEmbeddedResources(fonts, styles));
    const uint16_t roboto = fonts.findFamily("Roboto");
    const uint16_t icons = fonts.findFamily("FontAwesome");

    struct Case {
        uint16_t family;
        uint32_t codePoint;
        bool mapped;
    };
    // The middle row is the control: the icon code point must be missing from Roboto, or the first
    // row would not show that the icon family has its own file.
    const Case cases[] = {{icons, 0xF00D, true}, {roboto, 0xF00D, false}, {roboto, 'a', true}};
    for (const Case& c : cases) {
        Font* font = fonts.getFont(describe(c.family, 5), FontRegistry::kCreate);
        ASSERT_TRUE(font && font->face);
        EXPECT_EQ(font->face->handleFor(c.codePoint) != 0, c.mapped)
            << c.family << " U+" << std::hex << c.codePoint;
        // Each font obtained from `getFont` is handed back once the test has finished with its
        // face.
        Font::release(font);
    }

    Font* medium = fonts.getFont(describe(roboto, 8), FontRegistry::kCreate);
    Font* regular = fonts.getFont(describe(roboto, 5), FontRegistry::kCreate);
    ASSERT_TRUE(medium && regular);
    // Loads the Medium file by its path, past the registry, as the reference for what class 8
    // should give. It takes the spec of the registry's face so that the two loads differ only in
    // their route.
    FontRendererSTB direct(&fileSystem());
    const uint32_t spec = medium->face->spec;
    std::unique_ptr<Face> mediumFile(direct.loadFaceFile("/resources/fonts/Roboto-Medium.ttf", 0, &spec));
    ASSERT_TRUE(mediumFile);
    int differing = 0;
    for (uint32_t cp = 'a'; cp <= 'z'; ++cp) {
        EXPECT_EQ(advanceOf(*medium->face, cp), advanceOf(*mediumFile, cp)) << char(cp);
        // Adds 1 for each letter whose width differs between the two weights. Without this count
        // the test would also pass if class 8 and class 5 both drew from the Medium file.
        differing += advanceOf(*medium->face, cp) != advanceOf(*regular->face, cp);
    }
    EXPECT_GT(differing, 0);
    Font::release(medium);
    Font::release(regular);
}

// The four Iosevka faces are served from the mount and load through the registry: each maps Latin letters,
// an arrow and a box-drawing line, and every character is as wide as every other.
TEST_F(EmbeddedResources, IosevkaFacesLoadThroughTheRegistry) {
    FontRegistry fonts;
    fonts.systemFaceSearch = FontRegistry::kNoSystemFaceSearch;
    fonts.addRenderer(std::make_unique<FontRendererSTB>(&fileSystem()));
    // Registering the files is enough here: the faces are added by hand below, and neither the
    // sheet nor the texts are used.
    ASSERT_TRUE(qza::registerEmbeddedFiles(fileSystem(), qza::kResourceMount));
    const char* const faces[] = {"regular", "bold", "italic", "bolditalic"};
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        // Each face gets a family of its own, for example "Iosevka bold" from
        // "/resources/fonts/iosevka-bold.ttf". All can then be requested with class 5, and no face
        // can answer for another.
        const std::string family = std::string("Iosevka ") + face;
        fonts.registerFontFile(family, std::string("/resources/fonts/iosevka-") + face + ".ttf", 0);
        Font* font = fonts.getFont(describe(fonts.findFamily(family), 5), FontRegistry::kCreate);
        ASSERT_TRUE(font && font->face);
        for (uint32_t cp : {uint32_t('a'), uint32_t('W'), 0x2192u, 0x2500u})
            EXPECT_NE(font->face->handleFor(cp), 0) << "U+" << std::hex << cp;
        // The letter "i" is narrow in a proportional face, which makes it a telling reference. The
        // check above zero matters because equal widths of 0 would satisfy the loop below.
        const float width = advanceOf(*font->face, 'i');
        EXPECT_GT(width, 0.0f);
        for (uint32_t cp : {uint32_t('W'), uint32_t('m'), uint32_t('.'), 0x2500u})
            EXPECT_EQ(advanceOf(*font->face, cp), width) << "U+" << std::hex << cp;
        Font::release(font);
    }
}

// The toolkit's decoder reads every sprite image as Pillow does: same size, same RGBA bytes (compared
// through a plain and a position-weighted sum, modulo 2^64).
TEST_F(EmbeddedResources, SpriteImagesDecodeToPillowsPixels) {
    ASSERT_TRUE(qza::registerEmbeddedFiles(fileSystem(), qza::kResourceMount));
    // Each record holds a name, width, height and the two sums, separated by white space. The loop
    // ends at the first record that does not parse, and an absent file gives no records, so the
    // count after the loop is what catches a short list.
    std::istringstream oracle(readHostFile(VALDORA_PILLOW_PIXELS));
    std::string name;
    int32_t width = 0, height = 0;
    uint64_t plain = 0, weighted = 0;
    int images = 0;
    while (oracle >> name >> width >> height >> plain >> weighted) {
        SCOPED_TRACE(name);
        ++images;
        // A missing image yields the text "<missing>", which is no image and so fails at the
        // decoder.
        const std::string png = readVirtual("/resources/valdora/" + name);
        BitmapData bitmap;
        ASSERT_EQ(decodeImage(reinterpret_cast<const uint8_t*>(png.data()), int64_t(png.size()), bitmap),
                  kImageDecoded);
        // Both size checks are fatal because the byte count below is taken from the expected size;
        // with a smaller bitmap the loop would read past its pixels.
        ASSERT_EQ(bitmap.width, width);
        ASSERT_EQ(bitmap.height, height);
        uint64_t sum = 0, weightedSum = 0;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        for (size_t i = 0; i < bytes; ++i) {
            sum += bitmap.pixels[i];
            // The plain sum does not notice bytes that changed places; the weights, 1 to 251 and
            // then over again, do. Bytes 10, 20 and 20, 10 both add up to 30, but weighted they
            // give 10 + 40 = 50 and 20 + 20 = 40.
            weightedSum += uint64_t(bitmap.pixels[i]) * (i % 251 + 1);
        }
        EXPECT_EQ(sum, plain);
        EXPECT_EQ(weightedSum, weighted);
    }
    // Guards against passing with nothing compared, since an empty list of sums would skip the
    // loop altogether.
    EXPECT_EQ(images, 6);
}
