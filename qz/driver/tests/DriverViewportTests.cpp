// CURSOR, FPS, FRAMES, LIST_VIEWPORTS, SELECT_VIEWPORT, OS_WINDOW and WINDOW_MAXIMIZE: their replies, what
// they change, and the target viewport falling back to the main one once a selected viewport is gone.
#include "DriverFixture.h"

#include "jx/Hash.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/ViewportManager.h"
#include "qz/platform/testing/NullViewports.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZWindow.h"

#include <string>

namespace qz::testing {
namespace {

// Native windows that only keep a show state each.
class ShowStateWindows final : public NullViewports {
public:
    // Each call of setShowState adds an entry, even one that sets the state already held, so a
    // test can count how often a command touched the window.
    std::vector<std::pair<Viewport*, int32_t>> sets;
    // One value serves whichever viewport is asked for. In the OS_WINDOW test 0 is reported as
    // normal, 1 as minimized, 2 as maximized and 3 as fullscreen.
    int32_t state = 0;

    int32_t getShowState(Viewport*) override { return state; }
    void setShowState(Viewport* viewport, int32_t value) override {
        sets.emplace_back(viewport, value);
        state = value;
    }
};

class DriverViewports : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_NE(startDriver(), nullptr);
        main = ui->viewports.getMainViewport();
        // The fixed position and size appear word for word in the JSON expected from
        // LIST_VIEWPORTS and SELECT_VIEWPORT, so changing them here means changing those strings
        // too.
        main->x = 10;
        main->y = 20;
        main->width = main->logicalWidth = 400;
        main->height = main->logicalHeight = 300;
    }
    void TearDown() override {
        // The OS_WINDOW test points this at an object on its own stack, which is gone by the time
        // TearDown runs. Clearing it before the base TearDown keeps the shutdown from calling
        // through a dangling pointer, also when a test ended early on a fatal assertion.
        ui->viewportInterface = nullptr;
        DriverFixture::TearDown();
    }
    Viewport* main = nullptr;
};

TEST_F(DriverViewports, CursorAndFpsSwitchTheirOverlays) {
    // Gives the pointer the position that the CURSOR replies below repeat as x and y.
    EXPECT_EQ(ask("MOUSE_MOVE 30 40"), "OK");
    struct Case {
        const char* line;
        const char* reply;
    };
    // The rows run in order against one driver, and each reply depends on the state the rows
    // before it left. The query row, for example, reports false because "FPS off" came just before
    // it. Both commands and arguments are matched without regard to case.
    const Case cases[] = {
        {"CURSOR", "ERROR CURSOR requires show|hide|toggle"},
        {"CURSOR maybe", "ERROR CURSOR requires show|hide|toggle"},
        {"CURSOR HIDE", "OK {\"show\":false,\"x\":30,\"y\":40}"},
        {"cursor toggle", "OK {\"show\":true,\"x\":30,\"y\":40}"},
        {"CURSOR show", "OK {\"show\":true,\"x\":30,\"y\":40}"},
        {"CURSOR toggle", "OK {\"show\":false,\"x\":30,\"y\":40}"}, // toggling hides a shown overlay
        {"CURSOR show", "OK {\"show\":true,\"x\":30,\"y\":40}"},
        {"FPS", "OK {\"show\":true}"}, // the driver's start switched it on
        {"FPS off", "OK {\"show\":false}"},
        {"FPS query", "OK {\"show\":false}"},
        {"FPS on", "OK {\"show\":true}"},
        {"FPS hide", "OK {\"show\":false}"},
        {"FPS show", "OK {\"show\":true}"},
        {"FPS TOGGLE", "OK {\"show\":false}"},
        {"FPS sometimes", "ERROR FPS requires show|hide|toggle|query"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.line), c.reply) << c.line;
    // The last valid FPS row toggled the counter off, and the rejected "FPS sometimes" after it
    // must not have changed that.
    EXPECT_EQ(currentDefaults().frameCounterOverlay, 0);
    EXPECT_EQ(currentDefaults().showStatistics, 0) << "no overlay command opens the render statistics window";
    EXPECT_EQ(ask("CURSOR hide"), "OK {\"show\":false,\"x\":30,\"y\":40}");
    EXPECT_FALSE(driver->pointerOverlayShown());
    // Without frame after frame a viewport shows the counter's switch only once painted again.
    main->needsUpdate = 0;
    EXPECT_EQ(ask("FPS show"), "OK {\"show\":true}");
    EXPECT_EQ(main->needsUpdate, 1);
}

TEST_F(DriverViewports, FramesReportsAndResetsTheStatistics) {
    EXPECT_EQ(ask("FRAMES bogus"), "ERROR FRAMES requires reset|query");
    // Used for the replies to both resets: a reset answers with the statistics as they stand after
    // clearing, not with the totals it threw away.
    const std::string zero =
        "OK {\"frames\":0,\"cpu_ms_total\":0.000,\"cpu_ms_mean\":0.000,\"cpu_ms_max\":0.000,\"over_2ms\":0,"
        "\"over_8ms\":0,\"over_16ms\":0,\"driver_ms\":0.000,\"lists_total\":0,\"lists_max\":0,\"rebuilds_"
        "total\":0,"
        "\"rebuilds_max\":0,\"triangles_total\":0,\"triangles_max\":0,\"upload_total\":0,\"upload_max\":0,"
        "\"resident_bytes\":0,\"cached_mesh_bytes\":0}";
    EXPECT_EQ(ask("FRAMES reset"), zero);
    // Two frames of 3 ms and 17 ms with 1 ms of driver time in the second.
    FrameStats& f = toolkit->frameStats;
    // The frame times are built on the last recorded start, in nanoseconds, so the test doesn't
    // depend on the real clock. The first frame lasts 3000000 ns, or 3 ms. The second lasts 21 - 3
    // = 18 ms, less the 1 ms of driver time, which makes 17.
    const int64_t start = f.lastStart;
    toolkit->updateFrameStats({start + 3000000, f.lastLists + 2});
    // Set between the two updates so that it counts against the second frame alone.
    f.excludedThisFrame = 1000000;
    // The list counts are given relative to lastLists, so the frames add 2 and 5: a total of 7 and
    // a maximum of 5. The 20 ms of both frames give a mean of 10. Both are over 2 ms, but just the
    // 17 ms frame is over 8 and 16.
    toolkit->updateFrameStats({start + 21000000, f.lastLists + 5});
    EXPECT_EQ(
        ask("FRAMES"),
        "OK "
        "{\"frames\":2,\"cpu_ms_total\":20.000,\"cpu_ms_mean\":10.000,\"cpu_ms_max\":17.000,\"over_2ms\":2,"
        "\"over_8ms\":1,\"over_16ms\":1,\"driver_ms\":1.000,\"lists_total\":7,\"lists_max\":5,"
        "\"rebuilds_total\":0,\"rebuilds_max\":0,\"triangles_total\":0,\"triangles_max\":0,\"upload_total\":"
        "0,"
        "\"upload_max\":0,\"resident_bytes\":0,\"cached_mesh_bytes\":0}");
    EXPECT_EQ(ask("frames RESET"), zero);
}

TEST_F(DriverViewports, ListAndSelectViewports) {
    // This text has is_target set to true, so it fits just while the main viewport is the target:
    // before the first selection, after a return to main, and after the popup has closed.
    const std::string mainJson =
        "{\"handle\":" + std::to_string(main->handle) +
        ",\"id_hash\":0,\"id\":\"\",\"title\":\"\",\"pos\":{\"x\":10,\"y\":20},\"logical_width\":400,"
        "\"logical_height\":300,\"width\":400,\"height\":300,\"dpr\":1.000,\"ui_scale\":1.00000,\"ui_scale_"
        "steps\":96,"
        "\"os_scale\":1.00000,\"user_scale\":1.00000,\"is_main\":true,\"is_target\":true,\"owns_window\":"
        "false,"
        "\"os_mode\":\"normal\",\"flags\":[]}";
    EXPECT_EQ(ask("LIST_VIEWPORTS"), "OK {\"count\":1,\"viewports\":[" + mainJson + "]}");

    Viewport* popup = ui->viewports.allocateViewport(200, 100);
    ASSERT_NE(popup, nullptr);
    popup->idHash = jx::hashId("popup");
    // The third bit has no name in the reply. The expected list holds just NoActivate and TopMost,
    // which shows that an unnamed flag is left out and doesn't upset the others.
    popup->flags = ViewportFlags::NoActivate | ViewportFlags::TopMost | 0x10000;
    popup->logicalWidth = 0;
    popup->logicalHeight = 80;
    // The scale of 1.25 shows up in three fields: os_scale, ui_scale, and ui_scale_steps as 96 *
    // 1.25 = 120. The logical size set above is reported as it stands, even a width of 0, and is
    // not worked out from the 200 by 100 size.
    popup->osScale = 1.25f;
    const std::string handle = std::to_string(popup->handle);
    // The text stops right before the value of is_target, so the same two halves serve for the
    // popup as a plain viewport and as the selected one.
    const std::string popupHead =
        "{\"handle\":" + handle + ",\"id_hash\":" + std::to_string(jx::hashId("popup")) +
        ",\"id\":\"(unavailable)\",\"title\":\"\",\"pos\":{\"x\":-5555,\"y\":-5555},"
        "\"logical_width\":0,\"logical_height\":80,\"width\":200,\"height\":100,\"dpr\":1.000,"
        "\"ui_scale\":1.25000,\"ui_scale_steps\":120,\"os_scale\":1.25000,\"user_scale\":1.00000,"
        "\"is_main\":false,\"is_target\":";
    const std::string popupTail =
        ",\"owns_window\":false,\"os_mode\":\"normal\",\"flags\":[\"NoActivate\",\"TopMost\"]}";
    const std::string listed = ask("LIST_VIEWPORTS");
    EXPECT_NE(listed.find("{\"count\":2,"), std::string::npos) << listed;
    // Allocating a viewport must not select it, hence the "false" here. Searching for the entry
    // leaves its place in the list open.
    EXPECT_NE(listed.find(popupHead + "false" + popupTail), std::string::npos) << listed;

    struct Case {
        std::string line;
        std::string reply;
        Viewport* target;
    };
    // Each row starts from the target the row before it chose. The two failing rows come while the
    // popup is selected and expect it to stay so: an error leaves the selection alone. A bare
    // number is taken as a handle, while "main", 0 and no argument at all return to the main
    // viewport.
    const Case cases[] = {
        {"SELECT_VIEWPORT handle=" + handle, "OK " + popupHead + "true" + popupTail, popup},
        {"SELECT_VIEWPORT handle=60", "ERROR viewport not found", popup},
        {"SELECT_VIEWPORT main", "OK " + mainJson, main},
        {"SELECT_VIEWPORT id=popup", "OK " + popupHead + "true" + popupTail, popup},
        {"SELECT_VIEWPORT 0", "OK " + mainJson, main},
        {"SELECT_VIEWPORT id_hash=" + std::to_string(jx::hashId("popup")),
         "OK " + popupHead + "true" + popupTail, popup},
        {"SELECT_VIEWPORT id=nothing", "ERROR viewport not found", popup},
        {"SELECT_VIEWPORT", "OK " + mainJson, main},
        {"SELECT_VIEWPORT " + handle, "OK " + popupHead + "true" + popupTail, popup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line), c.reply);
        EXPECT_EQ(driver->targetViewport(), c.target);
    }
    // An id hash of 2^31 and above selects its viewport too.
    EXPECT_EQ(ask("SELECT_VIEWPORT main"), "OK " + mainJson);
    // 0xF0000001 is 4026531841 in decimal, above the largest signed 32-bit value. Reading the
    // argument as a signed number would clamp it and miss the viewport, and printing it as one
    // would show a negative hash.
    popup->idHash = 0xF0000001u;
    const std::string selected = ask("SELECT_VIEWPORT id_hash=4026531841");
    EXPECT_EQ(selected.rfind("OK {\"handle\":" + handle + ",\"id_hash\":4026531841,", 0), 0u) << selected;
    EXPECT_EQ(driver->targetViewport(), popup);
    // Once the selected viewport closes, commands address the main viewport again.
    ui->viewports.closeViewport(popup);
    // The viewports are updated after the close and before the target is asked for, so the
    // fallback is checked once the close has been carried through.
    ui->viewports.update();
    EXPECT_EQ(driver->targetViewport(), main);
    EXPECT_EQ(ask("LIST_VIEWPORTS"), "OK {\"count\":1,\"viewports\":[" + mainJson + "]}");
}

TEST_F(DriverViewports, OsWindowReadsAndSetsTheWindowState) {
    // Asked before any window interface is installed, so the command has to answer with an error.
    EXPECT_EQ(ask("OS_WINDOW"), "ERROR no platform window");
    ShowStateWindows windows;
    ui->viewportInterface = &windows;
    // Its address serves as a native window handle. The command needs one that isn't null, and
    // ShowStateWindows ignores the viewport it is given, so nothing here reads through the
    // pointer.
    int token = 0;
    main->nativeWindow = &token;
    main->isMain = 1;
    struct Case {
        const char* line;
        const char* reply;
        int32_t state;
    };
    // The rows share one window state, so each "was" is the mode the row before it left. With no
    // argument the command maximises instead of querying. A toggle restores a maximized window and
    // maximises any other, as the row that starts from minimized shows. An unknown state is an
    // error and leaves the window as it was.
    const Case cases[] = {
        {"OS_WINDOW", "OK {\"mode\":\"maximized\",\"was\":\"normal\"}", 2},
        {"OS_WINDOW state=query", "OK {\"mode\":\"maximized\",\"was\":\"maximized\"}", 2},
        {"OS_WINDOW state=toggle", "OK {\"mode\":\"normal\",\"was\":\"maximized\"}", 0},
        {"OS_WINDOW state=minimize", "OK {\"mode\":\"minimized\",\"was\":\"normal\"}", 1},
        {"OS_WINDOW STATE=Toggle", "OK {\"mode\":\"maximized\",\"was\":\"minimized\"}", 2},
        {"OS_WINDOW state=fullscreen", "OK {\"mode\":\"fullscreen\",\"was\":\"maximized\"}", 3},
        {"OS_WINDOW state=restored", "OK {\"mode\":\"normal\",\"was\":\"fullscreen\"}", 0},
        {"OS_WINDOW state=sideways", "ERROR unknown state: sideways", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line), c.reply);
        EXPECT_EQ(windows.state, c.state);
    }
    // Eight rows less the query and the rejected "sideways" leave six calls.
    EXPECT_EQ(windows.sets.size(), 6u) << "queries and errors set nothing";
    // A backend reporting a state outside the four names it "normal".
    windows.state = 9;
    EXPECT_EQ(ask("OS_WINDOW state=get"), "OK {\"mode\":\"normal\",\"was\":\"normal\"}");
    // The pointer refers to a local variable, so it has to be cleared before the test returns and
    // the fixture shuts down.
    main->nativeWindow = nullptr;
}

// A window that counts the maximise calls it gets.
class DriverCountingWindow : public QZWindow {
    // The command rows with by=type find the window under this class name, so renaming the class
    // means changing those rows too.
    QZOBJECT(DriverCountingWindow, QZWindow)

public:
    void toggleMaximize(bool maximize) override {
        // The call is counted and then passed on, so the window really changes and isMaximized()
        // can be checked beside the count.
        ++calls;
        QZWindow::toggleMaximize(maximize);
    }
    int calls = 0;
};

TEST_F(DriverViewports, WindowMaximizeMaximisesAndRestoresAWindowOfTheTree) {
    QZWidget* root = ui->viewports.getMainViewportRoot();
    // The root's rectangle is what a maximised window is expected to fill; the text in "full"
    // below repeats these numbers.
    root->setRect({0, 0, 400, 300});
    auto* button = new QZButton;
    button->setId(jx::hashId("plain"));
    root->insertChildRelative(button, ChildRelation::Before, nullptr, 0);
    // Named so that its id hash needs all 32 bits.
    std::string name;
    // The empty name forces a first pass, since there is nothing to hash yet. The loop then tries
    // win0, win1 and so on until a hash has its top bit set, so the id_hash= rows fail if the
    // argument is read as a signed number.
    for (int i = 0; name.empty() || jx::hashId(name) < 0x80000000u; ++i)
        name = "win" + std::to_string(i);
    auto* window = new DriverCountingWindow;
    window->setId(jx::hashId(name));
    root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    window->setRect({30, 40, 200, 150});
    const std::string hash = std::to_string(jx::hashId(name));
    const std::string full = ",\"rect\":{\"x\":0,\"y\":0,\"w\":400,\"h\":300}}";

    struct Case {
        std::string line;
        std::string reply; // a reply ending in "," is compared up to there
        bool maximized;
        // A running total, because the same window serves every row. A row that repeats the number
        // of the row before it expects no call at all.
        int calls;
    };
    // Rejected commands must not reach the window, and neither must a request for the state it
    // already has: state=true on a maximised window keeps the count at 1, and state=normal on a
    // restored one keeps it at 4. The nth argument counts from 0, so with a single window of this
    // type nth=0 finds it and nth=1 doesn't.
    const Case cases[] = {
        {"WINDOW_MAXIMIZE", "ERROR WINDOW_MAXIMIZE requires id=, id_hash=, or by=/nth=", false, 0},
        {"WINDOW_MAXIMIZE id_hash=0", "ERROR widget not found", false, 0},
        {"WINDOW_MAXIMIZE id=nothing", "ERROR widget not found", false, 0},
        {"WINDOW_MAXIMIZE id=plain", "ERROR widget is not a QZWindow", false, 0},
        {"WINDOW_MAXIMIZE by=text val=nothing", "ERROR widget not found", false, 0},
        {"WINDOW_MAXIMIZE id=" + name + " state=maybe", "ERROR state must be true|false|toggle", false, 0},
        {"WINDOW_MAXIMIZE id=" + name, "OK {\"maximized\":true,\"was\":false" + full, true, 1},
        {"WINDOW_MAXIMIZE id=" + name + " state=true", "OK {\"maximized\":true,\"was\":true" + full, true, 1},
        {"window_maximize ID_HASH=" + hash + " STATE=toggle", "OK {\"maximized\":false,\"was\":true,", false,
         2},
        {"WINDOW_MAXIMIZE by=type val=DriverCountingWindow state=1",
         "OK {\"maximized\":true,\"was\":false" + full, true, 3},
        {"WINDOW_MAXIMIZE by=type val=DriverCountingWindow nth=0 state=restored",
         "OK {\"maximized\":false,\"was\":true,", false, 4},
        {"WINDOW_MAXIMIZE by=type val=DriverCountingWindow nth=1", "ERROR widget not found", false, 4},
        {"WINDOW_MAXIMIZE id_hash=" + hash + " state=normal", "OK {\"maximized\":false,\"was\":false,", false,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without animations the window takes its maximised rectangle at once.
        AnimationSuspendScope still(true);
        const std::string reply = ask(c.line);
        // Replies about a restored window are compared just up to the comma, which leaves the
        // rectangle that follows unchecked.
        if (c.reply.back() == ',')
            EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply);
        else
            EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(window->isMaximized(), c.maximized);
        EXPECT_EQ(window->calls, c.calls);
    }
    // Without any viewport there is no root to search.
    delete window;
    delete button;
    // The widgets the test made are deleted while their viewport still exists. With the viewports
    // gone the command has to report the missing root, not a widget it couldn't find.
    ui->viewports.destroyAll();
    EXPECT_EQ(ask("WINDOW_MAXIMIZE id=x"), "ERROR no root widget");
}

} // namespace
} // namespace qz::testing
