// A note grid with scale tint, region shade, a ghost note, selected, muted, soft and marked notes with
// labels, the cursor and the playhead, painted through the CPU reference renderer at 96 and 144 dpi and
// compared with the committed goldens byte for byte (QZ_WRITE_REFERENCE_GOLDENS rewrites them).
#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/widgets/QZNoteGrid.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

#include <string>

namespace qz::testing {
namespace {

using NoteGridGolden = StyledTreeFixture;

// Paints one fixed note grid scene at two scales and compares the pixels with a stored image for
// each. This helper appends a note with the next free id and lets the callback change single
// fields before the note is copied into the model. The test then builds a new model, root and grid
// per scale, settles the tree and only then renders the frame, so nothing carries over between the
// two images except the registered font.
void addGoldenNote(NoteGridModel& model, int64_t start, int64_t length, int pitch, void (*mark)(Note&)) {
    Note n;
    n.start = start;
    n.length = length;
    n.pitch = static_cast<int16_t>(pitch);
    n.id = model.nextId++;
    mark(n);
    model.notes.push_back(n);
}

TEST_F(NoteGridGolden, At96And144Dpi) {
    toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
    FontDescription roboto;
    roboto.family = toolkit->fonts.findFamily("Roboto");
    ASSERT_LT(roboto.family, 0xFFFE);
    roboto.setSizePx(9.0f);
    struct Case {
        float scale;
        const char* file;
    };
    for (const Case& c : {Case{1.0f, "note-grid-96dpi.png"}, Case{1.5f, "note-grid-144dpi.png"}}) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(240 * c.scale), height = uint16_t(120 * c.scale);
        NoteGridModel model;
        addGoldenNote(model, 200, 400, 64, [](Note& n) { n.selected = 1; });
        addGoldenNote(model, 600, 80, 62, [](Note& n) { n.flags = 1; });
        addGoldenNote(model, 900, 500, 60, [](Note& n) { n.velocity = 30; });
        addGoldenNote(model, 1500, 200, 67, [](Note& n) { n.percent = 40; });
        replaceSheets("");
        makeRoot({0, 0, width, height});
        auto* grid = new QZNoteGrid;
        root->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
        grid->setRect({0, 0, width, height});
        grid->model = &model;
        // The view is scaled by hand along with the frame, so both images show the same part of
        // the grid: 240 / 0.1 and 360 / 0.15 are both 2400 ticks, and 120 / 12 and 180 / 18 are
        // both ten rows.
        grid->view.pixelsPerTick = 0.1 * c.scale;
        grid->view.rowHeight = int32_t(12 * c.scale);
        grid->view.scrollY = 60 * 12 * c.scale;
        grid->view.gridTicks = 100;
        grid->view.beatTicks = 400;
        grid->view.barTicks = 1600;
        grid->view.regionLength = 1800;
        grid->scaleMask = 0xAB5;
        grid->regionStart = 100;
        grid->cursorTick = 400;
        grid->playheadTick = 1300;
        grid->ghostLayers.push_back({0xff30c030, {{0, 600, 66}}});
        root->setFont(roboto);
        root->setScaleFactor(c.scale, true);
        settleTree();
        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_AUDIO_GOLDENS, c.file));
        // The grid only borrows the model, which ends with this pass of the loop while the grid is
        // still in the tree.
        grid->model = nullptr;
    }
}

} // namespace
} // namespace qz::testing
