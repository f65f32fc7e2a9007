// The frame overlay as draw-list traces: its box placed by corner and offset, the margin and offset
// following the root's DPI, the digit or frame-rate text, and that the UI context paints it into each
// viewport only while its setting is on. Fonts come from a renderer of empty glyphs, so the box is
// measured as the overlay measures it and everything else is checked independently.
#include "qz/core/FrameOverlay.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"
#include "qz/text/testing/BlankFontRenderer.h"

#include <cstdio>

namespace qz::testing {
namespace {

class FrameOverlay : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        toolkit->fonts.shutdown();
        toolkit->fonts.addRenderer(std::make_unique<BlankFontRenderer>());
        toolkit->fonts.registerFontFile("Overlay", "/fonts/overlay.ttf", 0);
        // The style pass resolves the root's font again each frame: the default is this family.
        toolkit->fonts.setDefaultFont("Overlay", 12.0f);
        main = ui->viewports.getMainViewport();
        main->width = main->logicalWidth = 400; // frames size the root to the viewport
        main->height = main->logicalHeight = 300;
        root = main->root;
        root->setRect({0, 0, 400, 300});
        useOverlayFont();
        graphics = ui->retainedLists.context();
        drawn.listHandle = graphics->createList(0);
        expected.listHandle = graphics->createList(0);
    }
    void TearDown() override {
        drawn.clear();
        expected.clear();
        graphics->destroyList(drawn.listHandle);
        graphics->destroyList(expected.listHandle);
        toolkit->platform.continuousFrames = 0;
        ToolkitFixture::TearDown();
    }
    void useOverlayFont() {
        root->resolvedFont.family = toolkit->fonts.findFamily("Overlay");
        root->resolvedFont.setSizePx(12.0f);
    }
    std::string overlay(int32_t corner, int32_t dx, int32_t dy) {
        drawn.clear();
        const int32_t offset[2] = {dx, dy};
        drawFrameOverlay(&drawn, main, corner, offset);
        return pmw::printCommands(*graphics, drawn.listHandle);
    }
    // The box of `text` at (x, y) with margin m, drawn as the overlay must draw it.
    std::string box(const std::string& text, int32_t x, int32_t y, int32_t m) {
        expected.clear();
        Font* font = toolkit->fonts.getFont(root->resolvedFont, FontRegistry::kCreate);
        TextDrawParams params(font, 0xffffffff, 17);
        jx::RectT<int> r{};
        measureRectAtOrigin(params, text, r);
        expected.fillRectI({x, y, r.w + 2 * m, r.h + 2 * m}, 0x96000000);
        drawText(expected, params, float(x + m), float(y + m), text);
        Font::release(font);
        return pmw::printCommands(*graphics, expected.listHandle);
    }
    jx::RectT<int> measured(const std::string& text) {
        Font* font = toolkit->fonts.getFont(root->resolvedFont, FontRegistry::kCreate);
        TextDrawParams params(font, 0xffffffff, 17);
        jx::RectT<int> r{};
        measureRectAtOrigin(params, text, r);
        Font::release(font);
        return r;
    }

    Viewport* main = nullptr;
    QZWidget* root = nullptr;
    pmw::Context* graphics = nullptr;
    DrawList drawn;
    DrawList expected;
};

TEST_F(FrameOverlay, CornerOffsetAndDpiPlaceTheBox) {
    const std::string digit = std::to_string(currentFrameNumber() % 10);
    const jx::RectT<int> r = measured(digit);
    const int32_t w1 = r.w + 2, h1 = r.h + 2; // margin 1 at 96 dpi
    const int32_t w2 = r.w + 4, h2 = r.h + 4; // margin 2 at 192 dpi
    struct Case {
        const char* name;
        float scale;
        int32_t corner, dx, dy;
        int32_t x, y, margin;
    };
    const Case cases[] = {
        {"top left", 1.0f, 0, 0, 0, 0, 0, 1},
        {"top left, offset", 1.0f, 0, 5, 7, 5, 7, 1},
        {"top right, offset", 1.0f, 1, 5, 7, 400 - w1 - 5, 7, 1},
        {"bottom left, offset", 1.0f, 2, 5, 7, 5, 300 - h1 - 7, 1},
        {"bottom right flush", 1.0f, 3, 0, 0, 400 - w1, 300 - h1, 1},
        {"another corner stays where measured", 1.0f, 9, 5, 7, r.x, r.y, 1},
        {"192 dpi doubles offset and margin", 2.0f, 3, 5, 7, 400 - w2 - 10, 300 - h2 - 14, 2},
        {"150 % rounds the margin to 2", 1.5f, 0, 4, 4, 6, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->setScaleFactor(c.scale, true);
        useOverlayFont();
        EXPECT_EQ(overlay(c.corner, c.dx, c.dy), box(digit, c.x, c.y, c.margin));
    }
}

TEST_F(FrameOverlay, ShowsTheFrameRateWithContinuousFramesElseTheFrameDigit) {
    for (int i = 0; i < 3; ++i)
        toolkit->frameTick();
    useOverlayFont();
    EXPECT_EQ(overlay(0, 0, 0), box(std::to_string(currentFrameNumber() % 10), 0, 0, 1));
    toolkit->platform.continuousFrames = 1;
    toolkit->timing.average = 0.02;
    toolkit->updateRenderStats();
    char text[64];
    std::snprintf(text, sizeof text, "fps 50.0\t (%.2f ms)", currentFrameDelta() * 1000.0);
    EXPECT_EQ(overlay(0, 0, 0), box(text, 0, 0, 1));
}

TEST_F(FrameOverlay, PaintedIntoEveryViewportWhileTheSettingIsOn) {
    ui->defaults().frameCounterOverlay = 1;
    ui->defaults().overlaySettings = 3;
    struct Recorder {
        std::vector<uint16_t> lists;
        jx::Slot<DrawList*, Viewport*> slot;
        void onPaint(DrawList* list, Viewport*) { lists.push_back(list->listHandle); }
    } recorder;
    recorder.slot.setCallback(&recorder, &Recorder::onPaint);
    recorder.slot.connect(&ui->signals.afterPaint);
    root->invalidatePaint();
    toolkit->frameTick();
    ASSERT_FALSE(recorder.lists.empty());
    const std::string painted = pmw::printCommands(*graphics, recorder.lists.back());
    const std::string digit = std::to_string(currentFrameNumber() % 10);
    const jx::RectT<int> r = measured(digit);
    // The box as drawn; the glyphs follow the font the frame resolved.
    const std::string drawnBox = box(digit, 400 - r.w - 2, 300 - r.h - 2, 1);
    const std::string boxLine = drawnBox.substr(0, drawnBox.find('\n') + 1);
    ASSERT_EQ(boxLine.rfind("FillRect ", 0), 0u) << boxLine;
    EXPECT_NE(painted.find(boxLine), std::string::npos) << painted;

    ui->defaults().frameCounterOverlay = 0;
    recorder.lists.clear();
    root->invalidatePaint();
    toolkit->frameTick();
    ASSERT_FALSE(recorder.lists.empty());
    EXPECT_EQ(pmw::printCommands(*graphics, recorder.lists.back()).find(boxLine), std::string::npos);
}

} // namespace
} // namespace qz::testing
