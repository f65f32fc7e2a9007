// The note grid's painting through the command-stream printer (rows, C lines, scale tint, grid lines,
// region shade, ghosts, notes and labels, span bar, cursor, playhead, marquee), the fit step and the row
// map.
#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/widgets/QZNoteGrid.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "testsupport/AllocationHooks.h"

#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

size_t gridPaintCount(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The lines of the printed stream that contain a word.
std::vector<std::string> gridPaintLines(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(word) != std::string::npos) out.push_back(line);
    return out;
}

class NoteGridPaint : public PaintedTreeFixture {
protected:
    // A 400 × 120 grid at one pixel per 10 ticks: a step of 100 ticks is 10 px, a beat 40 px, a bar 160 px;
    // rows of 10 px with pitch 60 in the row at y 70.
    QZNoteGrid* makeGrid(jx::RectT<int32_t> r = {0, 0, 400, 120}) {
        replaceSheets("");
        makeRoot({0, 0, 400, 300});
        grid = new QZNoteGrid;
        root->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
        grid->setRect(r);
        restyle();
        grid->model = &model;
        grid->view.pixelsPerTick = 0.1;
        grid->view.rowHeight = 10;
        grid->view.scrollY = 600;
        grid->view.gridTicks = 100;
        grid->view.beatTicks = 400;
        grid->view.barTicks = 1600;
        grid->view.regionLength = 3000;
        grid->cursorTick = -100; // out of sight unless a case sets it
        // Labels in Roboto from the build's product fonts.
        toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
        grid->resolvedFont.family = toolkit->fonts.findFamily("Roboto");
        return grid;
    }
    Note& addGridNote(int64_t start, int64_t length, int pitch) {
        Note n;
        n.start = start;
        n.length = length;
        n.pitch = static_cast<int16_t>(pitch);
        n.id = model.nextId++;
        model.notes.push_back(n);
        return model.notes.back();
    }

    NoteGridModel model;
    QZNoteGrid* grid = nullptr;
};

TEST_F(NoteGridPaint, NothingWithoutAModelOrSize) {
    makeGrid();
    grid->model = nullptr;
    EXPECT_EQ(painted(grid), "");
    grid->model = &model;
    grid->setRect({0, 0, 0, 120});
    EXPECT_EQ(painted(grid), "");
}

TEST_F(NoteGridPaint, RowsCLinesAndScaleTint) {
    makeGrid();
    // y 0..120 at scroll 600: rows 60..72, pitches 67 down to 55.
    std::string out = painted(grid);
    EXPECT_EQ(gridPaintLines(out, " 400 10 0x").size(), 13u) << out;
    EXPECT_EQ(gridPaintLines(out, "0xFFA2A2A2").size(), 5u) << "black keys 66, 63, 61, 58, 56";
    EXPECT_EQ(gridPaintLines(out, "FillRect 0 70 400 1 0xFF6E6E6E").size(), 1u) << "the top of the C row";
    EXPECT_EQ(gridPaintCount(out, "0x24D8A8B6"), 0u);

    grid->scaleMask = 0xAB5; // C major: C D E F G A B
    out = painted(grid);
    // Pitches 67..55 hold G F# F E D# D C# C B A# A G# G: the white keys, eight of them, are tinted.
    const auto tints = gridPaintLines(out, "0x24D8A8B6");
    ASSERT_EQ(tints.size(), 8u) << out;
    EXPECT_EQ(tints[0], "FillRect 0 0 400 9 0x24D8A8B6");
    EXPECT_EQ(gridPaintLines(out, "0xFFA2A2A2").size(), 5u) << "the black-key shade ignores the mask";
}

TEST_F(NoteGridPaint, GridLinesOnlyFromOnePixelPerStep) {
    struct Case {
        const char* name;
        double pixelsPerTick;
        size_t bar, beat, step;
    };
    const Case cases[] = {
        // 0..400 px at 10 px a step: 41 lines, bars at 0, 160, 320, beats at every fourth other line.
        {"10 px a step", 0.1, 3, 8, 30},
        {"exactly 1 px a step", 0.01, 26, 75, 300}, // 401 lines, a bar every 16 px
        {"below 1 px a step", 0.0099, 0, 0, 0},
        {"no scale", 0.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeGrid();
        grid->view.pixelsPerTick = c.pixelsPerTick;
        grid->view.regionLength = 0x7fffffff; // no shade over the lines
        const std::string out = painted(grid);
        EXPECT_EQ(gridPaintLines(out, " 0 1 120 0xFF6E6E6E").size(), c.bar);
        EXPECT_EQ(gridPaintLines(out, " 0 1 120 0xFF8E8E8E").size(), c.beat);
        EXPECT_EQ(gridPaintLines(out, " 0 1 120 0xFFB6B6B6").size(), c.step);
    }
}

TEST_F(NoteGridPaint, RegionShadeCursorAndPlayhead) {
    struct Case {
        const char* name;
        int64_t regionStart, playhead, cursor;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"shade on both sides, playhead at half the region of 1.5 × its length",
         500,
         4500,
         200,
         {"FillRect 0 0 50 120 0x60909090", "FillRect 350 0 50 120 0x60909090",
          "FillRect 20 0 1 120 0xB0F0F0F0", "FillRect 150 0 1.5 120 0xFF4040E0"}},
        {"a negative playhead is not drawn",
         0,
         -1,
         4000,
         {"FillRect 300 0 100 120 0x60909090", "FillRect 400 0 1 120 0xB0F0F0F0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeGrid();
        grid->view.gridTicks = 0; // no grid lines
        grid->regionStart = c.regionStart;
        grid->playheadTick = c.playhead;
        grid->cursorTick = c.cursor;
        const std::string out = painted(grid);
        std::vector<std::string> got;
        for (const std::string& line : gridPaintLines(out, "FillRect "))
            if (line.find(" 400 10 0x") == std::string::npos && line.find(" 400 1 0x") == std::string::npos)
                got.push_back(line);
        EXPECT_EQ(got, c.want) << out;
    }
}

TEST_F(NoteGridPaint, NotesGhostsLabelsAndMarkers) {
    makeGrid();
    grid->view.gridTicks = 0;
    grid->view.regionLength = 4000;
    grid->ghostLayers.push_back({0x11223344, {{0, 1000, 62}, {-9000, 10, 62}}});
    Note& wide = addGridNote(100, 300, 60); // 30 px: labelled
    wide.selected = 1;
    wide.percent = 50;
    wide.group = 2;
    wide.velocity = 127;
    Note& narrow = addGridNote(500, 5, 61); // 0.5 px: drawn 2 px wide, no label
    narrow.velocity = 1;
    Note& mid = addGridNote(800, 210, 62); // 21 px: below the label width
    mid.flags = 1;
    addGridNote(100000, 10, 60); // off to the right: skipped
    const std::string out = painted(grid);
    EXPECT_EQ(gridPaintLines(out, "0x55223344"), std::vector<std::string>{"FillRect 0 50 100 9 0x55223344"});
    // Velocity 127 is the loud colour, 1 nearly the soft one; muted notes take their own colour.
    EXPECT_EQ(gridPaintLines(out, "FillRect 10 70 30 9 0xFF9A9A9A").size(), 1u) << out;
    EXPECT_EQ(gridPaintLines(out, "StrokeRect 10 70 30 9 0xFFFFFFFF 2").size(), 1u);
    EXPECT_EQ(gridPaintLines(out, "FillRect 11 71 4 4 0xFF282828").size(), 1u) << "percent below 100";
    EXPECT_EQ(gridPaintLines(out, "FillRect 10 70 2 9 0xFFDAC757").size(), 1u) << "group stripe";
    EXPECT_EQ(gridPaintLines(out, "FillRect 50 60 2 9 0xFF7D7D7D").size(), 1u) << out;
    EXPECT_EQ(gridPaintLines(out, "StrokeRect 50 60 2 9 0xFF6E6E6E 1").size(), 1u);
    EXPECT_EQ(gridPaintLines(out, "FillRect 80 50 21 9 0xFF8C8C8C").size(), 1u);
    EXPECT_EQ(gridPaintCount(out, "GlyphRun"), 0u) << "rows of 10 px are too low for labels";
    // The span bar of the one selected note and its two handles.
    EXPECT_EQ(gridPaintLines(out, "FillRect 10 0 30 2 0x70FFFFFF").size(), 1u);
    EXPECT_EQ(gridPaintLines(out, "FillRect 10 0 3 7 0xFFFFFFFF").size(), 1u);
    EXPECT_EQ(gridPaintLines(out, "FillRect 37 0 3 7 0xFFFFFFFF").size(), 1u);

    struct Case {
        const char* name;
        int32_t rowHeight;
        float scale;
        size_t labels, markers;
    };
    const Case cases[] = {
        {"row 11 at 96 dpi", 11, 1.0f, 1, 1},
        {"row 10 is below 11", 10, 1.0f, 0, 1},
        {"row 8 keeps the marker", 8, 1.0f, 0, 1},
        {"row 7 loses it", 7, 1.0f, 0, 0},
        {"at 144 dpi 30 px is below 33", 17, 1.5f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setScaleFactor(c.scale, true);
        grid->view.rowHeight = c.rowHeight;
        const std::string text = painted(grid);
        EXPECT_EQ(gridPaintCount(text, "GlyphRun"), c.labels) << "only the 30-px note is wide enough";
        if (c.labels) {
            EXPECT_EQ(gridPaintLines(text, "IntersectScissor 10 137 30 11").size(), 1u) << text;
        }
        EXPECT_EQ(gridPaintCount(text, " 4 4 0xFF282828"), c.markers);
    }
}

TEST_F(NoteGridPaint, MarqueeWhileDragging) {
    makeGrid();
    grid->view.gridTicks = 0;
    grid->dragMode = NoteGridDragMode::Marquee;
    grid->dragStartTick = 900;
    grid->dragTick = 300;
    grid->dragStartPitch = 60;
    grid->dragPitch = 62;
    const std::string out = painted(grid);
    EXPECT_EQ(gridPaintLines(out, "0x30FFFFFF"), std::vector<std::string>{"FillRect 30 50 60 30 0x30FFFFFF"});
    EXPECT_EQ(gridPaintLines(out, "StrokeRect 30 50 60 30 0xFFFFFFFF 1").size(), 1u);
    grid->dragMode = NoteGridDragMode::Move;
    EXPECT_EQ(gridPaintCount(painted(grid), "0x30FFFFFF"), 0u);
}

TEST_F(NoteGridPaint, FitStepAndRowMap) {
    makeGrid({0, 0, 600, 240});
    grid->fitTicks = grid->view.barTicks;
    grid->view.rowHeight = 3;
    grid->onResized(0, 0);
    EXPECT_DOUBLE_EQ(grid->view.pixelsPerTick, 600.0 / double(grid->view.barTicks));
    EXPECT_EQ(grid->view.rowHeight, 10);
    EXPECT_EQ(grid->view.scrollX, 0.0);
    EXPECT_EQ(grid->view.scrollY, 550.0); // row 67 × 10 − 120 centres middle C
    EXPECT_EQ(grid->pitchAtY(120), 60);

    grid->fitTicks = 0;
    grid->view.rowHeight = 4;
    grid->onResized(0, 0);
    EXPECT_EQ(grid->view.rowHeight, 4) << "no fit without fitTicks";

    // A row map without pitch 61: its note lies one row above the top edge.
    makeGrid();
    grid->view.gridTicks = 0;
    grid->view.pitchRow[61] = -1;
    addGridNote(100, 300, 61);
    const std::string out = painted(grid);
    EXPECT_EQ(gridPaintLines(out, "FillRect 10 -610 30 9").size(), 1u) << out;
}

TEST_F(NoteGridPaint, A1024NotePaintAndADragStepAllocateNothingOnceWarm) {
    makeGrid({0, 0, 400, 300});
    grid->view.rowHeight = 12;
    grid->view.scrollY = 52 * 12;
    for (int i = 0; i < NoteGridModel::kNoteLimit; ++i) {
        Note& n = addGridNote(int64_t(i % 64) * 60, 50 + i % 7 * 40, 52 + i / 64);
        n.selected = uint8_t(i % 2);
        n.percent = uint8_t(i % 3 ? 100 : 50);
    }
    model.sortNotes();
    auto paint = [&] {
        list.clear();
        grid->onPaint(&list, {}, {0, 0, 400, 300});
    };
    paint();
    ASSERT_GT(gridPaintCount(printed(), "GlyphRun"), 0u) << "labels are part of the paint";
    paint();
    uint64_t paints = 0;
    {
        test::ScopedAllocationCounter counter;
        paint();
        paints = counter.allocations();
    }
    EXPECT_EQ(paints, 0u);

    model.beginGesture();
    model.dragMove(1, 130);
    model.dragMove(0, -70);
    uint64_t steps = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 8; ++i)
            model.dragMove(i % 3, 30 * i - 100);
        steps = counter.allocations();
    }
    EXPECT_EQ(steps, 0u);
    model.endGesture();
}

} // namespace
} // namespace qz::testing
