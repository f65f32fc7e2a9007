// A file browser over a generated folder (an open folder with two files, a closed one, files of three
// sizes) with the Name, Size and Modified columns, styled by the default sheet's colours and painted through
// the CPU reference renderer at 96 and 192 DPI, compared with its committed golden PNG byte for byte. The
// entries' times are fixed and read in UTC so the Modified texts never change. Only
// scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "FileBrowserViewFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qz;

// 2024-03-09 16:00:00 UTC; the entries lie whole days after it.
constexpr time_t kGoldenTime = 1710000000;

class FileBrowserGolden : public fbtest::FileBrowserViewFixture {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) savedTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        FileBrowserViewFixture::SetUp();
        addSheet(qz::testing::defaultStyleSheetText());
        addSheet(
            "QZFileBrowser { background-color: var(--window-bg); color: var(--text); }"
            "QZVirtualTreeInnerRow { padding: 2px 6px; border-bottom: 1px solid var(--listrow-separator);"
            " transition: none; }"
            "QZVirtualTreeInnerRow:selected { background-color: var(--listrow-selected);"
            " color: var(--listrow-selected-text); }"
            // Plain squares for the icons and the expander: the reference renderer has no icon font.
            ".fb-icon { all: unset; min-width: 10px; min-height: 10px; margin: 0 4px 0 0; }"
            ".fb-icon.folder { background-color: var(--accent); }"
            ".fb-icon.file { background-color: var(--text); }"
            "#expand-btn { all: unset; min-width: 8px; min-height: 8px; margin: 0 4px 0 0;"
            " background-color: var(--text); }");
    }
    void TearDown() override {
        FileBrowserViewFixture::TearDown();
        if (savedTz)
            ::setenv("TZ", savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    void addSheet(std::string_view text) {
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(text, *sheet, toolkit->rootStyleContext);
        toolkit->rootStyleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    }
    void stamp(const std::string& relative, int days) {
        const timespec times[2] = {{kGoldenTime + days * 86400, 0}, {kGoldenTime + days * 86400, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, pathOf(relative).c_str(), times, 0), 0) << relative;
    }
    std::optional<std::string> savedTz;
};

TEST_F(FileBrowserGolden, FolderWithNameSizeAndModifiedColumns) {
    struct Entry {
        const char* path;
        size_t bytes; // folders: none
        int days;
    };
    const Entry entries[] = {
        {"Samples/kick.wav", 1536, 1},
        {"Samples/snare loop.wav", 2621440, 2},
        {"Presets/", 0, 3},
        {"Samples/", 0, 4},
        {"notes.txt", 0, 5},
        {"mix 2.flac", 73400320, 6},
        {"mix 10.flac", 5, 7},
    };
    for (const Entry& e : entries) {
        const std::string path = e.path;
        if (path.back() == '/')
            makeDir(path);
        else {
            writeFile(path, 0);
            std::filesystem::resize_file(dir / path, e.bytes);
        }
    }
    for (const Entry& e : entries)
        stamp(e.path, e.days);

    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "filebrowser-96dpi.png"}, {2.0f, "filebrowser-192dpi.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(320 * c.scale), height = uint16_t(150 * c.scale);
        QZFileBrowser* b = makeBrowser(true, {0, 0, width, height});
        b->setColumnVisibility(1 | 4 | 8);
        // The Size and Modified widths as a user would set them by dragging the boundaries.
        b->getColumns()[2].weight = 70;
        b->getColumns()[3].weight = 120;
        b->invalidateColumns();
        b->setScaleFactor(c.scale, true);
        ASSERT_TRUE(idle());
        b->setItemExpanded(indexOf(b, pathOf("Samples/")), true);
        ASSERT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("Samples/kick.wav")).isValid(); }));
        b->selectItemIfAllowed(indexOf(b, pathOf("mix 2.flac")), SelectReasonClick);
        ASSERT_TRUE(idle());
        ASSERT_TRUE(idle());

        reference::ReferenceStage stage;
        ASSERT_TRUE(stage.isValid());
        const std::vector<uint8_t> pixels = stage.draw(width, height, [&](DrawList& d) {
            b->paint(&d, PaintProps{}, {0, 0, width, height}, nullptr);
        });
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(qz::testing::matchesGolden(pixels, width, height, QZ_FILEBROWSER_GOLDENS, c.file));
        QZWidget::die(b);
        ASSERT_TRUE(idle());
    }
}

} // namespace
