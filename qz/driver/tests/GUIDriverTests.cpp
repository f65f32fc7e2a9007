// The driver's activation, its files and the poll: the switch, the registry file, request lines, line
// endings, WAIT, CLOSE and QUIT ending a file, and replies published whole while a reader polls them.
#include "DriverFixture.h"

#include "qz/core/UIContext.h"
#include "testsupport/AllocationHooks.h"
#include "testsupport/LogWatch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace qz::testing {
namespace {

// Takes the driver through its life: start by command-line switch, command and reply files,
// polling, and stop. The first group of tests starts the driver itself, often several times, and
// ends it by resetting toolkit->guiDriver; the second has it running before each test. There run()
// hands over a command file and returns the reply, while onFrame() and frameTick() are used where
// the frame count or the signal matters. File checks open the path for reading, so a file that
// cannot be opened counts as absent.
bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

using GUIDriverStart = DriverFixture;

TEST_F(GUIDriverStart, OnlyTheExactSwitchAfterTheFirstArgumentStartsIt) {
    struct Case {
        std::vector<std::string> arguments;
        bool starts;
    };
    const Case cases[] = {
        {{"app", "--gui-driver"}, true},
        {{"app", "--ui", "scene.qzr", "--gui-driver"}, true},
        {{"--gui-driver"}, false},        // argument 0 is the program
        {{"app", "--GUI-DRIVER"}, false}, // case-sensitive
        {{"app", "--gui-driver=1"}, false},
        {{""}, false}, // what a plug-in's editor start gives
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments.back());
        setArguments(c.arguments);
        GUIDriver* started = GUIDriver::start();
        EXPECT_EQ(started != nullptr, c.starts);
        EXPECT_EQ(GUIDriver::instance(), started);
        if (!started) continue;
        EXPECT_TRUE(started->enabled());
        EXPECT_TRUE(exists(started->registryPath()));
        // Copied, because the reset destroys the driver that is asked for the path.
        const std::string registry = started->registryPath();
        toolkit->guiDriver.reset();
        EXPECT_FALSE(exists(registry)) << "the driver's end removes its registry file";
    }
}

TEST_F(GUIDriverStart, WithoutTheSwitchNoFileAppears) {
    setArguments({"app"});
    ASSERT_EQ(startDriver(), nullptr);
    // Start once with the switch to learn the paths, end it, then start without it again.
    setArguments({"app", "--gui-driver"});
    ASSERT_NE(startDriver(), nullptr);
    const std::string registry = driver->registryPath();
    const std::string reply = driver->replyPath();
    toolkit->guiDriver.reset();
    setArguments({"app"});
    EXPECT_EQ(GUIDriver::start(), nullptr);
    EXPECT_FALSE(exists(registry));
    EXPECT_FALSE(exists(reply));
}

TEST_F(GUIDriverStart, ASecondStartKeepsTheDriverAndMovesItsPolling) {
    ASSERT_NE(startDriver(), nullptr);
    // The wait count and the deleted registry file are markers: a start that reset the state or
    // wrote its files again would change one of them.
    run("WAIT 5\n");
    UIContext* second = toolkit->createUIContext(0);
    ASSERT_NE(second, nullptr);
    // The driver listens to the frames of the context that is current when start() runs, so the
    // second one must be made current first.
    makeUIContextCurrent(second);
    std::remove(driver->registryPath().c_str());
    EXPECT_EQ(GUIDriver::start(), driver);
    EXPECT_EQ(driver->waitFrames(), 5) << "a second start changes no state";
    EXPECT_FALSE(exists(driver->registryPath())) << "and writes no second registry file";
    // Only the second context's frames count down the wait now.
    EXPECT_TRUE(ui->signals.frameCallbacks.isEmpty());
    EXPECT_FALSE(second->signals.frameCallbacks.isEmpty());
    makeUIContextCurrent(ui);
    toolkit->destroyUIContext(second);
    makeUIContextCurrent(ui);
}

TEST_F(GUIDriverStart, TheRegistryTellsWhereTheFilesAre) {
    // The title is the part after the last backslash. JSON doubles each backslash and the C++
    // literal doubles it again, hence four per separator below.
    setArguments({"C:\\tools\\app.exe", "--gui-driver"});
    ASSERT_NE(startDriver(), nullptr);
    const std::string registry = readWholeFile(driver->registryPath());
    const std::string id = "pid_" + std::to_string(driver_platform::processNumber());
    // Searching backwards from position 0 makes this a begins-with test. The start time and
    // working directory vary, so the text is checked in pieces around them.
    EXPECT_EQ(
        registry.rfind("{\"pid\":" + std::to_string(driver_platform::processNumber()) + ",\"started\":", 0),
        0u)
        << registry;
    EXPECT_NE(registry.find(",\"id\":\"" + id +
                            "\",\"title\":\"app.exe\",\"argv0\":\"C:\\\\tools\\\\app.exe\",\"cwd\":"),
              std::string::npos)
        << registry;
    EXPECT_NE(registry.find(",\"cmd\":\"" + driver->commandPath() + "\",\"resp\":\"" + driver->replyPath() +
                            "\"}\n"),
              std::string::npos)
        << registry;
    EXPECT_EQ(driver->commandPath(), driver->folder() + "qzr_" + id + "_cmd.txt");
    EXPECT_EQ(driver->replyPath(), driver->folder() + "qzr_" + id + "_resp.txt");
}

TEST_F(GUIDriverStart, StartRemovesFilesAnEarlierProcessOfTheSameNumberLeft) {
    ASSERT_NE(startDriver(), nullptr);
    const std::string command = driver->commandPath();
    const std::string reply = driver->replyPath();
    toolkit->guiDriver.reset();
    // The file names depend on the process number, so a second driver in this process gets the
    // same paths. A leftover command would be run by the first poll, and an old reply could pass
    // for a new one.
    writeWholeFile(command, "QUIT\n");
    writeWholeFile(reply, "#req 1\nOK\n");
    ASSERT_NE(startDriver(), nullptr);
    EXPECT_FALSE(exists(command));
    EXPECT_FALSE(exists(reply));
}

// Sets (or, for null, removes) an environment variable for its lifetime, then restores it.
class ScopedDriverVariable {
public:
    ScopedDriverVariable(const char* name, const char* value) : name_(name) {
        // Copied at once, since changing the environment can invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) previous_ = old;
        assign(value);
    }
    ~ScopedDriverVariable() { assign(previous_ ? previous_->c_str() : nullptr); }
    ScopedDriverVariable(const ScopedDriverVariable&) = delete;
    ScopedDriverVariable& operator=(const ScopedDriverVariable&) = delete;

private:
    void assign(const char* value) {
#ifdef _WIN32
        _putenv_s(name_, value ? value : ""); // an empty value removes the variable
#else
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
    // Holds nothing when the variable was not set before, which tells the destructor to remove it
    // rather than assign a value.
    std::optional<std::string> previous_;
};

// Unless real frames are asked for, the driver paints every frame afresh: continuous frames on and the
// draw-list cache off. Stopping ends the continuous frames and the overlay but leaves the cache setting.
TEST_F(GUIDriverStart, ItSwitchesFramePacingAndCachingAndStopRestoresThePacing) {
    struct Case {
        const char* realFrames; // the environment variable, null when unset
        uint8_t continuousFrames;
        uint8_t drawListCache;
    };
    // With the variable set to 1, the expected pair 0 and 1 equals what the loop stores before the
    // start, so the driver leaves both settings alone. Unset, the pair turns round to 1 and 0.
    const Case cases[] = {{nullptr, 1, 0}, {"1", 0, 1}, {"", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realFrames ? c.realFrames : "(unset)");
        toolkit->guiDriver.reset();
        toolkit->platform.continuousFrames = 0;
        ui->defaults().drawListCache = 1;
#ifdef _WIN32
        if (c.realFrames && !*c.realFrames) continue; // Windows cannot hold an empty variable
#endif
        ScopedDriverVariable realFrames("QZR_GUI_DRIVER_REAL_FRAMES", c.realFrames);
        ASSERT_NE(startDriver(), nullptr);
        EXPECT_EQ(toolkit->platform.continuousFrames, c.continuousFrames);
        EXPECT_EQ(ui->defaults().drawListCache, c.drawListCache);
        EXPECT_EQ(ui->defaults().frameCounterOverlay, 1);
        EXPECT_EQ(ui->defaults().showStatistics, 0) << "only the user opens the render statistics window";
        // stop() ends the driver's work but not the object, which is why it can still be asked for
        // its state below.
        driver->stop();
        EXPECT_FALSE(driver->enabled());
        EXPECT_EQ(toolkit->platform.continuousFrames, 0);
        EXPECT_EQ(ui->defaults().drawListCache, c.drawListCache);
        EXPECT_EQ(ui->defaults().frameCounterOverlay, 0);
        EXPECT_TRUE(driver->registryPath().empty());
        EXPECT_TRUE(ui->signals.frameCallbacks.isEmpty());
    }
}

class GUIDriverPoll : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the driver
        // without checking it.
        ASSERT_NE(startDriver(), nullptr);
    }
};

TEST_F(GUIDriverPoll, RequestLinesLineEndsAndWhatEndsAFile) {
    struct Case {
        const char* name;
        std::string commands;
        std::string reply;
    };
    // Each reply repeats the id in force, so the bogus command of the "in order" row still answers
    // under 1. A bare #req counts as 0, an id beyond the int range is clamped to 2147483647, and a
    // negative one gives no request line. Without the blank, #req12 sets no id and gets no reply.
    const Case cases[] = {
        {"crlf", "#req 7\r\nQUERY_FOCUSED\r\n", "#req 7\nOK none\n"},
        {"bare #req", "#req\nQUERY_FOCUSED\n", "#req 0\nOK none\n"},
        {"negative", "#req -3\nQUERY_FOCUSED\n", "OK none\n"},
        {"upper case", "#REQ 9\nQUERY_FOCUSED\n", "#req 9\nOK none\n"},
        {"no blank", "#req12\nQUERY_FOCUSED\n", "OK none\n"},
        {"no final break", "QUERY_FOCUSED", "OK none\n"},
        {"cr only", "\r\rQUERY_FOCUSED\r\r", "OK none\n"},
        {"huge id", "#req 99999999999999999999\nQUIT", "#req 2147483647\nOK\n"},
        {"in order", "#req 1\nQUERY_FOCUSED\nbogus\n#req 2\nquery_focused\n",
         "#req 1\nOK none\n#req 1\nERROR unknown command: bogus\n#req 2\nOK none\n"},
        {"wait drops the rest", "WAIT 3\nQUERY_FOCUSED\n", "OK\n"},
        {"close drops the rest", "CLOSE\nQUERY_FOCUSED\n", "OK\n"},
        {"quit drops the rest", "QUIT\nQUERY_FOCUSED\n", "OK\n"},
        {"blanks only", "   \n\t\n", ""},
        {"comment", "# QUERY_FOCUSED\n", ""},
    };
    // run() polls directly, so the WAIT 3 row does not hold up the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.commands), c.reply);
        EXPECT_FALSE(exists(driver->commandPath()));
    }
}

TEST_F(GUIDriverPoll, TheRequestIdLastsOneFile) {
    EXPECT_EQ(run("#req 4\nQUIT\n"), "#req 4\nOK\n");
    // The id stays readable after its file is done, until the next file is read; -1 then stands
    // for none.
    EXPECT_EQ(driver->requestId(), 4);
    EXPECT_EQ(run("QUIT\n"), "OK\n");
    EXPECT_EQ(driver->requestId(), -1);
}

TEST_F(GUIDriverPoll, WaitSkipsFramesBeforeTheNextFileIsRead) {
    EXPECT_EQ(run("WAIT 2\n"), "OK\n");
    writeWholeFile(driver->commandPath(), "QUIT\n");
    // onFrame() takes one off the count and leaves the file alone: 2 becomes 1, then 0. The third
    // call finds 0 and polls.
    for (int frame = 1; frame <= 2; ++frame) {
        driver->onFrame();
        EXPECT_TRUE(exists(driver->commandPath())) << "frame " << frame;
    }
    driver->onFrame();
    EXPECT_FALSE(exists(driver->commandPath()));
    EXPECT_EQ(readWholeFile(driver->replyPath()), "OK\n");
    // Zero, negative and missing counts all become a wait of one frame.
    for (const char* wait : {"WAIT 0\n", "WAIT -5\n", "WAIT\n"}) {
        SCOPED_TRACE(wait);
        run(wait);
        EXPECT_EQ(driver->waitFrames(), 1);
        driver->onFrame();
    }
    run("WAIT 9\n");
    run("WAIT 2\n"); // polled directly: a new WAIT replaces the count
    EXPECT_EQ(driver->waitFrames(), 2);
}

TEST_F(GUIDriverPoll, AnIdlePollAllocatesNothing) {
    run("QUERY_FOCUSED\n"); // the reply buffers keep their storage from here on
    // Counting starts only after the warm-up request, and no command file is waiting, so the polls
    // below take the idle path.
    test::ScopedAllocationCounter counter;
    for (int frame = 0; frame < 10; ++frame)
        driver->poll();
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(GUIDriverPoll, AnEmptyFileStaysAndIsPolledAgain) {
    // Zero bytes are treated unlike the "blanks only" row: that file is removed, this one is left
    // for a later poll, so the test has to delete it.
    EXPECT_EQ(run(""), "");
    EXPECT_TRUE(exists(driver->commandPath()));
    std::remove(driver->commandPath().c_str());
}

TEST_F(GUIDriverPoll, AnOversizedFileIsRemovedUnread) {
    test::ExpectLogWarning warning("too large");
    // This is 1048577 bytes, one more than 1 MiB. The file goes without a reply, so later polls do
    // not meet it again.
    EXPECT_EQ(run(std::string((1 << 20) + 1, 'x')), "");
    EXPECT_FALSE(exists(driver->commandPath()));
}

TEST_F(GUIDriverPoll, CloseAsksTheMainViewportToCloseAfterTheReply) {
    // Discards input queued earlier, so that the count of one below covers the CLOSE alone.
    takeQueuedInput();
    EXPECT_EQ(run("CLOSE\n"), "OK\n");
    const std::vector<InputRecord> queued = takeQueuedInput();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].type, InputType::CloseRequest);
    EXPECT_EQ(queued[0].viewport, ui->viewports.getMainViewport());
}

TEST_F(GUIDriverPoll, FramesPollThroughTheFrameSignal) {
    writeWholeFile(driver->commandPath(), "#req 3\nQUERY_FOCUSED\n");
    // Nothing polls by hand here: the tick has to reach the driver through the frame callback.
    toolkit->frameTick();
    EXPECT_EQ(readWholeFile(driver->replyPath()), "#req 3\nOK none\n");
}

TEST_F(GUIDriverPoll, ARenameReplacesTheReplyFileWhole) {
    // The old content is far longer than the three-byte reply, so writing over it without
    // truncation would leave a tail of x.
    writeWholeFile(driver->replyPath(), std::string(5000, 'x'));
    EXPECT_EQ(run("QUIT\n"), "OK\n");
    EXPECT_FALSE(exists(driver->replyPath() + ".tmp"));
}

// A reader polling the reply file while a thousand replies of about 100 kB are published sees each
// whole: its request line, then the same tree dump, never a mix or a part. It polls as a test program
// does, pausing a moment between reads (on Windows a reply cannot replace a file a reader holds open).
TEST_F(GUIDriverPoll, ReadersNeverSeeAPartialReply) {
    for (int i = 0; i < 2000; ++i)
        add(root, "widget-with-a-long-name", {i % 300, i % 200, 10, 10}, false);
    // No #req here, so the reference is the bare dump that must follow each request line. The tree
    // must stay unchanged from here on.
    const std::string reference = run("QUERY_TREE\n");
    ASSERT_GT(reference.size(), 100000u);
    const std::string path = driver->replyPath();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string seen = readWholeFile(path);
            if (seen.empty()) continue; // not yet published, or read between a reply's removal and rename
            // With no line break, find gives npos and adding 1 wraps to 0, so the whole text is
            // compared and counted as torn.
            const size_t body = seen.find('\n') + 1;
            if (seen.rfind("#req ", 0) != 0 || seen.compare(body, std::string::npos, reference) != 0) ++torn;
            ++reads;
        }
    });
    for (int request = 0; request < 1000; ++request)
        run("#req " + std::to_string(request) + "\nQUERY_TREE\n");
    done = true;
    // The thread refers to locals of this test, so it must end before they go, and only then are
    // the totals final.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // Without one completed read, zero torn replies would prove nothing.
    EXPECT_GT(reads.load(), 0);
}

} // namespace
} // namespace qz::testing
