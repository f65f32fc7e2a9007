// The render statistics window: its content tree and value labels, the texts the statistics record turns
// into, the frame-time ring and the plot's trace, the frame step opening and closing it, the close
// button, double clicks on the drawer, the resize zones and drags that follow the drawer, and a steady
// frame that allocates nothing.
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"
#include "qz/widgets/listviews/RenderStatsWindow.h"
#include "testsupport/AllocationHooks.h"

#include "jx/Hash.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Each test runs against an 800 x 600 main root and two draw lists on one graphics context: a
// widget paints into drawn, a test draws by hand into expected, and the printed commands of the
// two can then be compared as text.
class RenderStatsWindowTest : public ToolkitFixture {
protected:
    void SetUp() override {
        // The hook is in place before the base set-up runs and is cleared only after the base
        // tear-down, so it covers the whole life of the fixture.
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
        Viewport* main = ui->viewports.getMainViewport();
        main->width = main->logicalWidth = 800;
        main->height = main->logicalHeight = 600;
        mainRoot()->setRect({0, 0, 800, 600});
        graphics = ui->retainedLists.context();
        drawn.listHandle = graphics->createList(0);
        expected.listHandle = graphics->createList(0);
    }
    void TearDown() override {
        // Both lists are emptied and their handles destroyed before the base tear-down, because
        // graphics is borrowed from ui and must still be usable here.
        drawn.clear();
        expected.clear();
        graphics->destroyList(drawn.listHandle);
        graphics->destroyList(expected.listHandle);
        ToolkitFixture::TearDown();
        toolkitContext()->registerWidgetClasses = nullptr;
    }
    // A window inserted into the main root, its content built but not yet painted.
    RenderStatsWindow* insert() {
        auto* window = new RenderStatsWindow();
        mainRoot()->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        // The window takes the size it asks for, so tests read window->rect instead of assuming
        // numbers.
        window->setRect(window->getSizedRect(0));
        return window;
    }
    // The same after frames.
    RenderStatsWindow* open() {
        // The settled frames paint the window, which replaces the initial label texts and puts
        // samples into the ring. Tests that need the untouched state call insert() instead.
        RenderStatsWindow* window = insert();
        settle();
        return window;
    }
    // One paint of the window as its frame would paint it, with the given record and frame delta.
    void paintWith(RenderStatsWindow* window, const RenderStats& record, double delta) {
        // The snapshot and the frame delta are what onPaint reads, so they are set before the
        // call. Each call also pushes one sample into the window's ring, which the ring test
        // counts on.
        toolkit->statsSnapshot = record;
        ui->frameDelta = delta;
        drawn.clear();
        window->onPaint(&drawn, PaintProps{}, {0, 0, 800, 600});
    }
    // A missing label yields "(none)", so it shows up as a text mismatch and not as a null access.
    static std::string textOf(const QZWidget* w) { return w ? std::string(w->getText().view()) : "(none)"; }
    // Opens (1) or closes (0) the drawer and runs frames until its quick animation has ended.
    void setDrawer(RenderStatsWindow* window, int64_t value) {
        QZToggleContainer* drawer = window->getDrawer();
        // With a duration of 1 ms the animation ends within a few passes. The loop sleeps 2 ms
        // between frames so that real time goes by, and gives up without failing after 500 passes,
        // about a second; the caller's own checks then report the wrong state.
        drawer->setAnimationDuration(0.001f);
        drawer->setValue(value);
        for (int i = 0; i < 500; ++i) {
            settle();
            // The two directions end differently: an opening drawer is done when its reveal factor
            // reaches 1, a closing one when it is gone from the layout.
            const bool done = value ? drawer->getRevealFactor() >= 1.0 : drawer->isGone();
            if (done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more round of frames lets the layout take up the drawer's final state before a test
        // reads any rectangle.
        settle();
    }

    pmw::Context* graphics = nullptr;
    DrawList drawn;
    DrawList expected;
};

// Uses insert() and not open(), since the first paint would overwrite the initial texts and the
// sine samples checked here.
TEST_F(RenderStatsWindowTest, TheContentInflatesToItsTree) {
    RenderStatsWindow* window = insert();
    EXPECT_TRUE(window->styleKey.hasClass(jx::hashId("overlay-window")));
    EXPECT_EQ(window->getWindowSettings(), 0x612u);
    EXPECT_TRUE(window->getResizer().isGone());
    EXPECT_EQ(window->getFlags() & WidgetFlags::NoBackground, 0u);

    // Rows of the list in order: caption, value id and initial text; null captions are separators.
    struct Row {
        const char* caption;
        const char* id;
        const char* initial;
    };
    // Fourteen rows, three of them separators, leave eleven value labels. A row added to the
    // window needs an entry at the same place here and a matching value index.
    const Row rows[] = {{"FPS", "text_fps", "60.000000"},
                        {"Frame (ms)", "text_frame_time", "16.700001"},
                        {nullptr, nullptr, nullptr},
                        {"Draw Calls", "text_draw_calls", "120"},
                        {"Triangles", "text_triangles", "100000"},
                        {nullptr, nullptr, nullptr},
                        {"Cmd Mem", "text_cmdlist_mem", "100kB / 200kB"},
                        {"VB Mem", "text_vb_mem", "100kB / 200kB"},
                        {"IB Mem", "text_ib_mem", "100kB / 200kB"},
                        {nullptr, nullptr, nullptr},
                        {"DL Cache", "text_cacheon", "ON"},
                        {"Atlas Size", "atlas_size", "256 x 256"},
                        {"Atlas Entries", "atlas_count", "1000"},
                        {"Atlas % Full", "atlas_percent_full", "1000"}};
    auto* list = typedCast<QZListBox>(window->findByID(0, QZListBox::staticTypeID()));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getRowSpacing(), 3);
    QZWidget* child = list->getRowLayout().firstChild();
    // Counts only the captioned rows, so it runs in step with the window's value indices: "Draw
    // Calls" is the fourth row of the list but value 2, as the separator before it is skipped.
    int32_t value = 0;
    for (const Row& r : rows) {
        ASSERT_NE(child, nullptr) << (r.caption ? r.caption : "separator");
        if (!r.caption) {
            EXPECT_NE(typedCast<QZSeparator>(child), nullptr);
            child = child->nextInList();
            continue;
        }
        ASSERT_NE(typedCast<QZListRow>(child), nullptr) << r.caption;
        ASSERT_EQ(child->getChildCount(), 2) << r.caption;
        EXPECT_EQ(textOf(child->getChildAt(0)), r.caption);
        QZLabel* label = window->getValueLabel(value++);
        // Compares pointers: getValueLabel must return the very widget that sits second in the
        // row, not merely one with the same text.
        EXPECT_EQ(label, child->getChildAt(1)) << r.caption;
        EXPECT_EQ(label ? label->id : 0u, jx::hashId(r.id)) << r.caption;
        EXPECT_EQ(textOf(label), r.initial) << r.caption;
        child = child->nextInList();
    }
    // Nothing may follow the last expected row, and the labels counted must use up every value
    // index.
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(value, int32_t(RenderStatsWindow::kValueCount));

    QZToggleContainer* drawer = window->getDrawer();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->id, jx::hashId("toggle_container"));
    EXPECT_EQ(int32_t(drawer->getAnimationEasing()), int32_t(jx::Easing::EaseOutQuint));
    EXPECT_FLOAT_EQ(drawer->getAnimationDuration(), 0.8f);
    EXPECT_EQ(drawer->getValue(), 1);
    // The show-plot button shares the drawer's value through their connection.
    QZWidget* showPlot = window->findByID(jx::hashId("show_plot_button"), nullptr);
    ASSERT_NE(showPlot, nullptr);
    EXPECT_EQ(showPlot->getValue(), 1);
    EXPECT_NE(window->findByID(jx::hashId("close_button"), QZButton::staticTypeID()), nullptr);

    Plot& plot = window->getPlot();
    QZWidget* container = window->findByID(jx::hashId("plot_container"), nullptr);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(plot.getParent(), container);
    // The plot reads the window's sample storage in place, so that storage must stay at one
    // address for as long as the plot points to it.
    EXPECT_EQ(plot.getData(), window->getSamples().data());
    EXPECT_EQ(plot.getSampleCount(), RenderStatsWindow::kSampleCount);
    EXPECT_EQ(plot.getOldest(), 0);
    EXPECT_EQ(plot.getRangeMin(), 0.0f);
    EXPECT_EQ(plot.getRangeMax(), 0.04f);
    // Before any paint the ring holds a sine curve. The comparison is exact, so the window has to
    // compute it with the same float expression, without going through double.
    for (int32_t i = 0; i < RenderStatsWindow::kSampleCount; ++i)
        ASSERT_EQ(window->getSamples()[size_t(i)], std::sin(float(i) * 0.01256f)) << i;
}

TEST_F(RenderStatsWindowTest, ClassNamesAndThePlotColourFromTheAccent) {
    // The toolkit's style context gives the accent; 0xAABBGGRR.
    auto sheet = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(":root{--accent:#00ff00}", *sheet, toolkit->rootStyleContext);
    // The sheet is added before the window opens, so the accent is already there when the window
    // picks its plot colour. release() gives up the test's ownership of the sheet.
    toolkit->rootStyleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    RenderStatsWindow* window = open();
    EXPECT_STREQ(window->getClassName(), "RenderStatsWindow");
    EXPECT_STREQ(window->getPlot().getClassName(), "Plot");
    EXPECT_TRUE(window->isOfTypeID(QZWindow::staticTypeID()));
    // #00ff00 becomes alpha FF, blue 00, green FF, red 00, which is 0xFF00FF00.
    EXPECT_EQ(window->getPlot().getColor().toWord(), 0xFF00FF00u);
    EXPECT_EQ(Plot().getColor().toWord(), 0xFF0000FFu); // opaque red until a window sets it
}

TEST_F(RenderStatsWindowTest, TheLabelsReadTheRecordAfterAFrame) {
    RenderStatsWindow* window = open();
    struct Case {
        const char* name;
        float fps;
        int32_t counters[RenderStats::kCounterCount]; // cmd, vb, ib {allocated, in use}, draws, triangles
        double delta;
        uint8_t cacheByte;
        const char* texts[8]; // fps, frame, draws, triangles, cmd, vb, ib, cache
    };
    // In the second case the command lists have 2048 bytes allocated and 1536 in use: integer
    // division by 1024 gives 2 and 1, written in use first as "1kB / 2kB". 1023 bytes round down
    // to 0kB. The delta is in seconds and the label in milliseconds, so 0.016683 reads 16.68,
    // while 59.94 frames per second keep one decimal as 59.9.
    const Case cases[] = {
        {"a frame rate of 0 reads 0.0",
         0.0f,
         {0, 0, 0, 0, 0, 0, 0, 0},
         0.0,
         1,
         {"0.0", "0.00", "0", "0", "0kB / 0kB", "0kB / 0kB", "0kB / 0kB", "ON"}},
        {"kilobytes divide by 1024, in use first",
         59.94f,
         {2048, 1536, 4096, 1024, 1023, 1023, 12, 3400},
         0.016683,
         0,
         {"59.9", "16.68", "12", "3400", "1kB / 2kB", "1kB / 4kB", "0kB / 0kB", "OFF"}},
        {"large counts",
         144.0f,
         {1 << 30, 1 << 29, 10 << 20, 5 << 20, 2048, 2048, 100000, 2000000},
         0.5,
         1,
         {"144.0", "500.00", "100000", "2000000", "524288kB / 1048576kB", "5120kB / 10240kB", "2kB / 2kB",
          "ON"}},
    };
    for (const Case& c : cases) {
        RenderStats record;
        record.framesPerSecond = c.fps;
        for (int32_t i = 0; i < RenderStats::kCounterCount; ++i)
            record.counters[i] = c.counters[i];
        // The cache switch is not part of the record, so it is set before the paint that refreshes
        // the labels.
        ui->defaults().drawListCache = c.cacheByte;
        paintWith(window, record, c.delta);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(textOf(window->getValueLabel(i)), c.texts[i]) << c.name << " label " << i;
        // The same record again leaves the texts alone, even where the frame delta changed.
        window->getValueLabel(RenderStatsWindow::DrawCalls)->setText(jx::ImmutableString("kept"));
        paintWith(window, record, c.delta + 1.0);
        EXPECT_EQ(textOf(window->getValueLabel(RenderStatsWindow::DrawCalls)), "kept") << c.name;
        // The second paint has a delta one second longer, yet in the second case the label must
        // still read 16.68 and not 1016.68.
        EXPECT_EQ(textOf(window->getValueLabel(RenderStatsWindow::FrameTime)), c.texts[1]) << c.name;
    }
    ui->defaults().drawListCache = 1;
}

TEST_F(RenderStatsWindowTest, TheAtlasLabelsDescribeTheSharedAtlas) {
    RenderStatsWindow* window = open();
    const TextureAtlas* atlas = textureAtlas();
    RenderStats record;
    record.framesPerSecond = 1.0f;
    paintWith(window, record, 0.01);
    // Without a shared atlas the labels are left at their initial texts.
    if (!atlas) {
        EXPECT_EQ(textOf(window->getValueLabel(RenderStatsWindow::AtlasSize)), "256 x 256");
        return;
    }
    const std::string size = std::to_string(atlas->width()) + " x " + std::to_string(atlas->height()) +
                             (atlas->bytesPerPixel() == 4 ? " RGBA8" : " A8");
    EXPECT_EQ(textOf(window->getValueLabel(RenderStatsWindow::AtlasSize)), size);
    EXPECT_EQ(textOf(window->getValueLabel(RenderStatsWindow::AtlasCount)),
              std::to_string(atlas->liveCount()));
    // Occupancy is a fraction that becomes a whole percentage, with halves rounded away from zero:
    // 0.125 gives 12.5 and reads "13 %".
    const std::string percent = std::to_string(std::lround(double(atlas->occupancy()) * 100.0)) + " %";
    EXPECT_EQ(textOf(window->getValueLabel(RenderStatsWindow::AtlasPercentFull)), percent);
}

TEST_F(RenderStatsWindowTest, TheRingWrapsAndThePlotStartsAtItsOldestSample) {
    RenderStatsWindow* window = open();
    const RenderStats record;
    const int32_t n = RenderStatsWindow::kSampleCount;
    const int32_t start = window->getWriteIndex(); // the frames of open() painted already
    // Three frames more than the ring holds, so every slot is written once and the first three
    // twice. The write index therefore ends three past its start, modulo the ring size.
    const int32_t frames = n + 3;
    for (int32_t f = 0; f < frames; ++f)
        paintWith(window, record, 0.001 * f);
    EXPECT_EQ(window->getWriteIndex(), (start + 3) % n);
    // The slot to be written next is also the one holding the oldest sample, so the plot's start
    // must equal the write index after each paint.
    EXPECT_EQ(window->getPlot().getOldest(), (start + 3) % n);
    const auto& samples = window->getSamples();
    for (int32_t f = 3; f < frames; ++f)
        ASSERT_EQ(samples[size_t((start + f) % n)], float(0.001 * f)) << f; // frames 0..2 were overwritten
}

// The plot's path, point by point, against a path drawn from the same formula here.
TEST_F(RenderStatsWindowTest, ThePlotStrokesItsSamplesOldestFirst) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        int32_t oldest;
        float min, max;
        float scale;
        bool drawsNothing;
    };
    // In the first case the drawing order from index 2 is 0.25, 9, 1, 0.5, -3, which clamps to
    // 0.25, 1, 1, 0.5, 0. The third case has equal limits, where a plain division by the range
    // would be a division by zero.
    const Case cases[] = {
        {"oldest first, clamped into the range",
         {0.5f, -3.0f, 0.25f, 9.0f, 1.0f},
         2,
         0.0f,
         1.0f,
         1.0f,
         false},
        {"at 144 dpi the line is 4.5 wide", {0.01f, 0.02f, 0.03f}, 0, 0.0f, 0.04f, 1.5f, false},
        {"an empty range puts every point at the bottom", {1.0f, 2.0f, 3.0f}, 1, 2.0f, 2.0f, 1.0f, false},
        {"no samples draw nothing", {}, 0, 0.0f, 1.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        auto root = std::make_unique<QZWidget>();
        root->setRect({0, 0, 400, 300});
        auto* plot = new Plot();
        root->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
        plot->setRect({10, 20, 200, 100});
        root->setScaleFactor(c.scale, true);
        plot->setColor(jx::Color::fromWord(0xff336699u));
        // The plot is handed a pointer into the case's vector; the cases outlive it, as root and
        // everything in it go at the end of each pass.
        plot->setData(c.samples.data(), int32_t(c.samples.size()), c.oldest);
        plot->setRange(c.min, c.max);
        drawn.clear();
        plot->onPaint(&drawn, PaintProps{}, {0, 0, 400, 300});
        const std::string trace = pmw::printCommands(*graphics, drawn.listHandle);
        if (c.drawsNothing) {
            EXPECT_TRUE(trace.empty()) << c.name << "\n" << trace;
            continue;
        }
        expected.clear();
        const Rect pad = plot->getPaddingRect();
        const int32_t n = int32_t(c.samples.size());
        // A gain of 0 for an empty range sends every sample to 0, the bottom edge, whatever its
        // value.
        const float g = c.max == c.min ? 0.0f : 1.0f / (c.max - c.min);
        expected.beginPath();
        for (int32_t i = 0; i < n; ++i) {
            const float s = c.samples[size_t((c.oldest + i) % n)];
            const float v = std::min(std::max((s - c.min) * g, 0.0f), 1.0f);
            // The n points span the padding box from edge to edge, so five samples lie a quarter
            // of its width apart. Dividing by n - 1 needs at least two samples; the cases that get
            // here have three or more. Since y grows downwards, a value of 1 lands on the top
            // edge.
            const jx::Vec2T<float> p{float(pad.x) + float(pad.w) * float(i) / float(n - 1),
                                     float(pad.y) + float(pad.h) * (1.0f - v)};
            // The first point gets both a move and a line to the same place. The traces are
            // compared command by command, so dropping either would make them differ.
            if (i == 0) expected.moveToV(p);
            expected.lineToV(p);
        }
        // The line is 3 px wide times the scale factor, hence 4.5 at 1.5.
        expected.stroke(0xff336699u, 3.0f * c.scale, 26);
        EXPECT_EQ(trace, pmw::printCommands(*graphics, expected.listHandle)) << c.name;
    }
}

TEST_F(RenderStatsWindowTest, TheFrameStepOpensAndClosesTheWindowByTheFlag) {
    EXPECT_EQ(ui->defaults().showStatistics, 0);
    settle();
    EXPECT_FALSE(ui->renderStatsWindow);

    ui->defaults().showStatistics = 1;
    settle();
    // This reference turns false by itself once the window is destroyed, as the direct delete
    // further down shows, so it can be tested at any time.
    ASSERT_TRUE(ui->renderStatsWindow);
    auto* window = typedCast<RenderStatsWindow>(ui->renderStatsWindow.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getParent(), mainRoot());
    EXPECT_NE(window->getDrawer(), nullptr);
    EXPECT_GT(window->rect.w, 0);
    EXPECT_GT(window->rect.h, 0);
    settle();
    EXPECT_EQ(ui->renderStatsWindow.get(), window); // one window while the flag stays set

    ui->defaults().showStatistics = 0;
    // Closing takes several frames, so more are run here than when opening. A window still among
    // the root's children afterwards is accepted only if it is already dying.
    settle(32);
    EXPECT_FALSE(ui->renderStatsWindow);
    for (QZWidget* c = mainRoot()->firstChild(); c; c = c->nextInList())
        EXPECT_TRUE(!typedCast<RenderStatsWindow>(c) || c->isDying());

    // A window that goes otherwise is made again while the flag is set.
    ui->defaults().showStatistics = 1;
    settle();
    ASSERT_TRUE(ui->renderStatsWindow);
    // The window is deleted behind the frame step's back. The next frames find the flag set with
    // no window and build a new one.
    delete ui->renderStatsWindow.get();
    EXPECT_FALSE(ui->renderStatsWindow);
    settle();
    EXPECT_TRUE(ui->renderStatsWindow);
    ui->defaults().showStatistics = 0;
    settle(32);
}

TEST_F(RenderStatsWindowTest, TheCloseButtonClearsTheFlagAndClosesTheWindow) {
    ui->defaults().showStatistics = 1;
    settle();
    auto* window = typedCast<RenderStatsWindow>(ui->renderStatsWindow.get());
    ASSERT_NE(window, nullptr);
    WidgetEvent click(EventType::Click);
    click.target = window->findByID(jx::hashId("close_button"), nullptr);
    ASSERT_NE(click.target, nullptr);
    // The handler only has to consume the click and clear the flag; the window itself goes in the
    // frames that follow.
    EXPECT_TRUE(window->onEvent(click));
    EXPECT_EQ(ui->defaults().showStatistics, 0);
    settle(32);
    EXPECT_FALSE(ui->renderStatsWindow);

    // A click on anything else is the window's ordinary business.
    RenderStatsWindow* other = open();
    WidgetEvent elsewhere(EventType::Click);
    elsewhere.target = other->getValueLabel(RenderStatsWindow::Fps);
    // No frame runs between setting the flag and checking it, so only the click could have cleared
    // it. This window was inserted by the test, and the flag goes back to 0 before frames run
    // again.
    ui->defaults().showStatistics = 1;
    other->onEvent(elsewhere);
    EXPECT_EQ(ui->defaults().showStatistics, 1);
    ui->defaults().showStatistics = 0;
    settle(32);
}

TEST_F(RenderStatsWindowTest, EvenClickCountsToggleTheDrawer) {
    RenderStatsWindow* window = open();
    struct Step {
        int32_t count;
        bool consumed;
        int64_t drawer;
    };
    // From open: a single click leaves it, a double click closes it, a triple leaves it, a quadruple opens.
    const Step steps[] = {{1, false, 1}, {2, true, 0}, {3, false, 0}, {4, true, 1}};
    for (const Step& s : steps) {
        WidgetEvent press(EventType::MouseDown);
        press.target = window->getValueLabel(RenderStatsWindow::Fps);
        press.count = s.count;
        press.button = 1;
        const bool consumed = window->onEvent(press);
        // The return value is checked only for even counts. For odd ones just the drawer's value
        // is, and that changes at once, without waiting for the animation.
        if (s.consumed) {
            EXPECT_TRUE(consumed) << s.count;
        }
        EXPECT_EQ(window->getDrawer()->getValue(), s.drawer) << s.count;
    }
}

TEST_F(RenderStatsWindowTest, ResizeZonesLoseTheirSidesUnlessTheDrawerIsFullyOpen) {
    RenderStatsWindow* window = open();
    struct Case {
        const char* where;
        int32_t open;   // the zone with the drawer fully open: the window's own
        int32_t closed; // with the drawer closed: the sides taken away
    };
    // With the drawer closed a corner keeps its vertical part, so top left becomes top, while a
    // plain left or right edge becomes no zone at all.
    const Case cases[] = {
        {"top left", ResizeZone::TopLeft, ResizeZone::Top},
        {"top", ResizeZone::Top, ResizeZone::Top},
        {"top right", ResizeZone::TopRight, ResizeZone::Top},
        {"left", ResizeZone::Left, ResizeZone::None},
        {"right", ResizeZone::Right, ResizeZone::None},
        {"bottom left", ResizeZone::BottomLeft, ResizeZone::Bottom},
        {"bottom", ResizeZone::Bottom, ResizeZone::Bottom},
        {"bottom right", ResizeZone::BottomRight, ResizeZone::Bottom},
        {"middle", ResizeZone::None, ResizeZone::None},
    };
    for (int64_t open : {int64_t(1), int64_t(0)}) {
        setDrawer(window, open);
        // Read again for each drawer state, since the window's size can change with it.
        const Rect r = window->rect;
        // One point inside each zone, in the order of the cases.
        const jx::Vec2T<int32_t> points[] = {
            {1, 1},       {r.w / 2, 1},       {r.w - 2, 1},       {1, r.h / 2},      {r.w - 2, r.h / 2},
            {1, r.h - 2}, {r.w / 2, r.h - 2}, {r.w - 2, r.h - 2}, {r.w / 2, r.h / 2}};
        static_assert(std::size(points) == std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            // The points are relative to the window's own corner: they are built from its width
            // and height only, never from its position.
            EXPECT_EQ(window->hitTestResizeBorder(points[i], 0), open ? c.open : c.closed)
                << c.where << ", drawer " << (open ? "open" : "closed");
        }
    }
}

TEST_F(RenderStatsWindowTest, ResizeDragsWidenOnlyThroughTheOpenDrawer) {
    RenderStatsWindow* window = open();
    QZWidget* content = window->getDrawer()->firstChild();
    ASSERT_NE(content, nullptr);
    window->setRect({100, 50, window->rect.w, 200});
    settle();

    // Closed: x and width stay, y and height follow.
    setDrawer(window, 0);
    settle();
    const Rect closed = window->rect;
    // This is a drag of the left edge 40 px outwards together with a vertical change. Only the
    // vertical part may take effect, and the content's preferred width must stay at 300.
    window->applyResizeRect({closed.x - 40, closed.y + 5, closed.w + 40, closed.h + 30});
    EXPECT_EQ(window->rect, (Rect{closed.x, closed.y + 5, closed.w, closed.h + 30}));
    EXPECT_EQ(content->getLayoutParams()->prefWidth, 300);

    // Open: a wider request widens the drawer's content by the difference.
    setDrawer(window, 1);
    settle();
    const Rect open = window->rect;
    // The difference is added to the width the content actually has after layout, so that is what
    // is noted here, not its preferred width.
    const int32_t contentWidth = content->rect.w;
    window->applyResizeRect({open.x, open.y, open.w + 40, open.h});
    settle();
    EXPECT_EQ(content->getLayoutParams()->prefWidth, contentWidth + 40);
    EXPECT_EQ(window->rect.w, open.w + 40);
    EXPECT_EQ(window->rect.x, open.x);

    // Dragging the left edge right by more than the content can give keeps the right edge in place.
    const Rect wide = window->rect;
    // The least width is asked for with unrestricted space, so that it depends on the content
    // alone.
    const int32_t minimum =
        content->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).minWidth;
    // The request moves x right by 10000 and shrinks the width by as much, leaving the right edge
    // where it was. The content stops at its minimum, so x has to follow from the width really
    // reached; taking the requested x would push the window away.
    window->applyResizeRect({wide.x + 10000, wide.y, wide.w - 10000, wide.h});
    settle();
    EXPECT_EQ(content->getLayoutParams()->prefWidth, minimum);
    EXPECT_EQ(window->rect.x + window->rect.w, wide.x + wide.w);
}

TEST_F(RenderStatsWindowTest, AFrameWithAnUnchangedRecordAllocatesNothing) {
    RenderStatsWindow* window = open();
    RenderStats record;
    record.framesPerSecond = 60.0f;
    record.counters[7] = 1000;
    // These paints come before the counter exists, so writing the label texts for the new record
    // and the first growth of buffers are not counted.
    paintWith(window, record, 0.016);
    paintWith(window, record, 0.017);
    test::ScopedAllocationCounter counter;
    // The delta changes on every pass, so the ring and the plotted path keep changing while the
    // record does not. The count stays at zero only if the texts are not rebuilt and the cleared
    // draw list reuses its storage.
    for (int i = 0; i < 600; ++i)
        paintWith(window, record, 0.001 * i);
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
} // namespace qz::testing
