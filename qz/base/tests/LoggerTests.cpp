// Logging: level filtering by logger and sink, attaching and detaching sinks, the debug-output sink's line
// cleaning, the memory sink's pending queue and drain, and the fallback logger of threads without a UI
// context.
#include "qz/base/LogSinkDebugOut.h"
#include "qz/base/LogSinkMemory.h"
#include "qz/base/Logger.h"

#include "jx/Thread.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using jx::ImmutableString;

// Keeps what it receives.
class RecordingSink : public qz::LogSink {
public:
    explicit RecordingSink(int32_t level) : qz::LogSink(level) {}
    void write(const qz::LogRecord& record) override {
        levels.push_back(record.level);
        messages.emplace_back(record.message.view());
        names.emplace_back(record.loggerName.view());
        lines.push_back(record.line);
    }
    // Parallel vectors: index i in each belongs to the i-th record received.
    std::vector<int32_t> levels;
    std::vector<std::string> messages;
    std::vector<std::string> names;
    std::vector<int32_t> lines;
};

// Counts destructions of owned sinks.
class CountingSink : public qz::LogSink {
public:
    // The counter is borrowed and must outlive the sink, since the destructor writes to it.
    explicit CountingSink(int* destroyed) : destroyed_(destroyed) {}
    ~CountingSink() override { ++*destroyed_; }
    void write(const qz::LogRecord&) override {}

private:
    int* destroyed_;
};

// Leaves the position at its defaults, for tests that look at level and message only.
qz::LogRecord makeRecord(int32_t level, const char* message) {
    qz::LogRecord record;
    record.loggerName = ImmutableString("test");
    record.message = ImmutableString(message);
    record.level = level;
    return record;
}

// The logger lets everything through, so the sink's level alone decides. Level 0 is special on
// both sides: a sink at 0 receives nothing rather than everything, and a record at 0 reaches no
// sink. Otherwise a record passes when its level is at least the sink's, so a sink at 4 gets 4 and
// 5.
TEST(Logger, SinkLevelFiltersRecords) {
    qz::test::ExpectLogWarning records("");
    struct Case {
        int32_t sinkLevel;
        std::vector<int32_t> received; // of records at levels 0..5
    };
    const Case cases[] = {
        {0, {}},
        {1, {1, 2, 3, 4, 5}},
        {4, {4, 5}},
        {5, {5}},
    };
    for (const Case& c : cases) {
        qz::Logger logger(ImmutableString("L"), qz::LogLevel::Trace);
        RecordingSink sink(c.sinkLevel);
        logger.addSink(&sink, false);
        for (int32_t level = 0; level <= 5; ++level)
            logger.log(makeRecord(level, "m"));
        EXPECT_EQ(sink.levels, c.received) << "sink level " << c.sinkLevel;
        logger.removeSink(&sink);
    }
}

// The reverse of the previous test: the sink accepts all levels and the logger's own level
// filters. Again 0 means off, and 3 lets 3, 4 and 5 through.
TEST(Logger, LoggerLevelDecidesWhatIsProduced) {
    qz::test::ExpectLogWarning records("");
    struct Case {
        int32_t loggerLevel;
        std::vector<int32_t> produced;
    };
    const Case cases[] = {{0, {}}, {3, {3, 4, 5}}, {1, {1, 2, 3, 4, 5}}, {5, {5}}};
    for (const Case& c : cases) {
        qz::Logger logger(ImmutableString("Debug"), c.loggerLevel);
        RecordingSink sink(qz::LogLevel::Trace);
        logger.addSink(&sink, false);
        for (int32_t level = 0; level <= 5; ++level)
            logger.logAt(level, qz::LogPosition{}, ImmutableString("x"));
        EXPECT_EQ(sink.levels, c.produced) << "logger level " << c.loggerLevel;
        // Records made by logAt() carry the logger's name, which the caller does not pass.
        for (const std::string& name : sink.names)
            EXPECT_EQ(name, "Debug");
        logger.removeSink(&sink);
    }
}

TEST(Logger, LogFormatTestsTheLevelBeforeFormatting) {
    qz::test::ExpectLogWarning records("");
    qz::Logger logger(ImmutableString("F"), qz::LogLevel::Warning);
    RecordingSink sink(qz::LogLevel::Trace);
    logger.addSink(&sink, false);
    // The first number of the position is the line, checked below as 12. The second call is under
    // the logger's level and must leave no record at all.
    logger.logFormat(qz::LogLevel::Error, qz::LogPosition{12, 3, 140}, "bad %s at %d", "token", 7);
    logger.logFormat(qz::LogLevel::Info, qz::LogPosition{}, "dropped %d", 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "bad token at 7");
    EXPECT_EQ(sink.lines[0], 12);
    logger.removeSink(&sink);
}

// The first record reaches 1, 2, 3. Then c is destroyed and a is removed, so the second reaches
// just 2. Sink b is still attached at the end; it is declared after the logger, so it is destroyed
// first and can detach from a living logger.
TEST(Logger, SinksAreCalledInAttachmentOrderAndDetachCleanly) {
    qz::Logger logger(ImmutableString("L"), qz::LogLevel::Trace);
    std::vector<int> order;
    struct OrderSink : qz::LogSink {
        OrderSink(std::vector<int>* out, int id) : out(out), id(id) {}
        void write(const qz::LogRecord&) override { out->push_back(id); }
        std::vector<int>* out;
        int id;
    };
    OrderSink a(&order, 1);
    OrderSink b(&order, 2);
    {
        OrderSink c(&order, 3);
        logger.addSink(&a, false);
        logger.addSink(&b, false);
        logger.addSink(&c, false);
        EXPECT_EQ(c.logger(), &logger);
        logger.log(makeRecord(3, "one"));
    } // c detaches itself when destroyed
    EXPECT_EQ(logger.sinkCount(), 2);
    logger.removeSink(&a);
    EXPECT_EQ(a.logger(), nullptr);
    logger.removeSink(&a); // absent: ignored
    logger.log(makeRecord(3, "two"));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 2}));
}

// The second argument of addSink() passes ownership. The owned sink must be deleted exactly once,
// and the borrowed one, which outlives the logger here, must have its logger pointer cleared.
TEST(Logger, DestructorDeletesOwnedSinksAndDetachesTheOthers) {
    int destroyed = 0;
    RecordingSink kept(qz::LogLevel::Trace);
    {
        qz::Logger logger(ImmutableString("L"), qz::LogLevel::Trace);
        logger.addSink(new CountingSink(&destroyed), true);
        logger.addSink(&kept, false);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept.logger(), nullptr); // its own destructor will not touch the dead logger
}

// A sink destroyed on one thread while another detaches it: each side reads the sink's logger under
// the logger's mutex, and the sink ends up detached exactly once. In odd rounds the detacher is known
// to have finished first, through a relaxed flag that orders nothing, so the destructor's read of the
// pointer meets the detacher's write without any other synchronisation (ThreadSanitizer checks it).
TEST(Logger, ASinkDestroyedWhileAnotherThreadDetachesIt) {
    qz::Logger logger(ImmutableString("L"), qz::LogLevel::Trace);
    for (int round = 0; round < 200; ++round) {
        // On the heap, so the test picks the moment of destruction. In even rounds nothing orders
        // the two threads, and either the delete or the removal may come first.
        auto* sink = new RecordingSink(qz::LogLevel::Trace);
        logger.addSink(sink, false);
        std::atomic<bool> detached{false};
        std::thread detacher([&] {
            logger.removeSink(sink); // compares the pointer only; the sink may already be gone
            detached.store(true, std::memory_order_relaxed);
        });
        while (round % 2 == 1 && !detached.load(std::memory_order_relaxed)) {
        }
        // Must come before join(): joining first would order the detacher's write ahead of the
        // destructor and take away the race this test exists for.
        delete sink;
        detacher.join();
        ASSERT_EQ(logger.sinkCount(), 0) << round;
    }
}

// The fallback is a real object, not a null pointer, so callers can log without checking. Its
// level turns off even errors.
TEST(Logger, ThreadsWithoutUIContextGetTheNullLogger) {
    qz::Logger* null = qz::toolkitLogger();
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->name(), "Null");
    EXPECT_EQ(null->level(), qz::LogLevel::Never);
    EXPECT_FALSE(null->isEnabled(qz::LogLevel::Error));
    EXPECT_EQ(qz::currentLogger(), null);

    qz::Logger own(ImmutableString("Debug"), qz::LogLevel::Info);
    qz::setCurrentLogger(&own);
    EXPECT_EQ(qz::currentLogger(), &own);

    // Starts at a value the worker must not find. If the thread never stored anything, the
    // comparison after the join would fail instead of passing by accident.
    qz::Logger* seenOnThread = &own;
    jx::Thread thread;
    // Captures nothing, so it can be passed as a plain function; the result goes back through the
    // user pointer. The current logger is set per thread, so the worker does not see the one set
    // on the test's thread.
    auto body = [](jx::Thread*, void* user) -> int {
        auto* seen = static_cast<qz::Logger**>(user);
        *seen = qz::currentLogger();
        // Logging through it is safe and produces nothing.
        (*seen)->logFormat(qz::LogLevel::Error, qz::LogPosition{}, "from a worker %d", 1);
        return 0;
    };
    ASSERT_TRUE(thread.start(body, &seenOnThread, 0, "no-context"));
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(seenOnThread, null);

    // The local logger is about to be destroyed, so the thread must stop pointing at it. Later
    // tests on this thread also rely on the fallback being back.
    qz::setCurrentLogger(nullptr);
    EXPECT_EQ(qz::currentLogger(), null);
}

TEST(Logger, ConcurrentProducersReachTheSinkOneAtATime) {
    qz::Logger logger(ImmutableString("L"), qz::LogLevel::Trace);
    // exchange() returns the old value, so true means another write is still inside. The counter
    // and the overlap flag are plain variables on purpose of the check: they are correct only if
    // the logger admits one writer at a time, and the 4 x 500 records then add up to 2000.
    struct ExclusiveSink : qz::LogSink {
        void write(const qz::LogRecord&) override {
            if (inside.exchange(true)) overlapped = true;
            ++count;
            inside = false;
        }
        std::atomic<bool> inside{false};
        bool overlapped = false;
        int count = 0;
    } sink;
    logger.addSink(&sink, false);
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&logger] {
            for (int i = 0; i < 500; ++i)
                logger.logAt(qz::LogLevel::Info, qz::LogPosition{}, ImmutableString("m"));
        });
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(sink.count, 2000);
    EXPECT_FALSE(sink.overlapped);
    logger.removeSink(&sink);
}

// --- debug output ---

std::mutex capturedMutex;
// File-wide because the output handler receives only the text, with no user pointer through which
// a test could pass its own storage.
std::vector<std::string> captured;

void captureDebugOutput(const char* text) {
    std::lock_guard<std::mutex> lock(capturedMutex);
    captured.emplace_back(text);
}

class DebugOutTest : public ::testing::Test {
protected:
    // The handler is set for the whole process, so TearDown() removes it again and output from
    // later tests does not land in this list.
    void SetUp() override {
        captured.clear();
        qz::setPlatformDebugOutputHandler(&captureDebugOutput);
    }
    void TearDown() override { qz::setPlatformDebugOutputHandler(nullptr); }
};

TEST_F(DebugOutTest, LinesAreCleanedOfColourCodes) {
    struct Case {
        const char* name;
        std::string message;
        std::string written;
    };
    // A code runs from ESC and "[" to the closing "m" and is dropped; an ESC not followed by "["
    // is ordinary text. Then one line feed is added unless the text already ends in one. An octal
    // escape takes at most three digits, so "a\033b" is a, ESC, b, while a hexadecimal escape
    // would also swallow the b.
    const Case cases[] = {
        {"colour codes dropped", "\033[33mwarn\033[0m", "warn\n"},
        {"clean line unchanged", "done\n", "done\n"},
        {"line feed appended", "plain", "plain\n"},
        {"empty becomes a line feed", "", "\n"},
        {"unterminated sequence runs to the end", "text\033[31", "text\n"},
        {"ESC without bracket is kept", "a\033b", "a\033b\n"},
        {"ESC at the very end is kept", "a\033", "a\033\n"},
        {"codes inside a line", "x\033[1;31my\033[0mz\n", "xyz\n"},
        {"only codes", "\033[0m", "\n"},
    };
    qz::LogSinkDebugOut sink(qz::LogLevel::Trace);
    for (const Case& c : cases) {
        captured.clear();
        qz::LogRecord record;
        record.level = qz::LogLevel::Warning;
        record.message = ImmutableString(c.message.data(), c.message.size());
        sink.write(record);
        // One write makes exactly one handler call, even for an empty message or one made of codes
        // alone.
        ASSERT_EQ(captured.size(), 1u) << c.name;
        EXPECT_EQ(captured[0], c.written) << c.name;
    }
}

TEST_F(DebugOutTest, ASliceEndingInALineFeedIsWrittenWithoutItsTail) {
    const ImmutableString whole("first line\nsecond line");
    qz::LogRecord record;
    // The handler takes a C string, which ends at a NUL. This slice already ends in a line feed
    // and needs no cleaning, yet handing over its pointer directly would also print "second line",
    // which follows it in the same buffer.
    record.message = whole.slice(0, 11); // "first line\n", not NUL-terminated
    qz::LogSinkDebugOut sink;
    sink.write(record);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], "first line\n");
}

TEST_F(DebugOutTest, NothingIsWrittenWithoutAHandler) {
    qz::setPlatformDebugOutputHandler(nullptr);
    qz::LogSinkDebugOut sink;
    qz::LogRecord record;
    record.message = ImmutableString("lost");
    sink.write(record);
    EXPECT_TRUE(captured.empty());
}

// Neither the logger's name nor the level or position appears in the output. The second record is
// dropped by the logger, since the sink itself is set to Trace.
TEST_F(DebugOutTest, ThroughALoggerOnlyTheMessageIsWritten) {
    qz::test::ExpectLogWarning records("");
    qz::Logger logger(ImmutableString("Debug"), qz::LogLevel::Info);
    qz::LogSinkDebugOut sink(qz::LogLevel::Trace);
    logger.addSink(&sink, false);
    logger.logAt(qz::LogLevel::Error, qz::LogPosition{3, 4, 5}, ImmutableString("\033[31;1mbroken\033[0m"));
    logger.logAt(qz::LogLevel::Debug, qz::LogPosition{}, ImmutableString("below the logger's level"));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], "broken\n");
    logger.removeSink(&sink);
}

// --- memory sink ---

// Records the update signal and counts drain requests.
class MemorySinkProbe : public qz::LogSinkMemory {
public:
    // Connects to the update signal, so each change the sink announces is kept in order as a pair
    // of kind and index.
    MemorySinkProbe() : qz::LogSinkMemory(nullptr, qz::LogLevel::Trace) {
        slot.setCallback(this, &MemorySinkProbe::onUpdate);
        slot.connect(&updateSignal);
    }
    void onUpdate(Update kind, int index) { updates.emplace_back(kind, index); }

    // Atomic because the drain request is made from within write(), which producers call on
    // several threads.
    std::atomic<int> posts{0};
    std::vector<std::pair<Update, int>> updates;
    jx::Slot<Update, int> slot;

protected:
    // Counts the request instead of sending a message, which leaves the moment of draining to the
    // test.
    void postDrainMessage() override { ++posts; }
};

std::string messageAt(const qz::LogSinkMemory& sink, uint64_t index) {
    return std::string(sink.recordAt(index).message.view());
}

// Writes only queue records: the count stays 0 until drain() stores them. Just the first write
// after a drain requests a new one, so five writes make one request and the sixth record makes the
// second. The whole batch is announced by a single Added, with -1 in place of an index.
TEST(LogSinkMemory, WritesAreStoredAtTheDrainWithOneDrainRequest) {
    MemorySinkProbe sink;
    for (int i = 0; i < 5; ++i)
        sink.write(makeRecord(3, ("record " + std::to_string(i)).c_str()));
    EXPECT_EQ(sink.posts, 1); // one pending drain covers every record
    EXPECT_EQ(sink.count(), 0u);
    sink.drain();
    EXPECT_EQ(sink.count(), 5u);
    EXPECT_EQ(messageAt(sink, 4), "record 4");
    using U = qz::LogSinkMemory::Update;
    EXPECT_EQ(sink.updates, (std::vector<std::pair<U, int>>{{U::Added, -1}}));
    // After the drain the next record asks again.
    sink.write(makeRecord(3, "later"));
    EXPECT_EQ(sink.posts, 2);
    sink.drain();
    EXPECT_EQ(sink.count(), 6u);
}

// Updates append to one open record and finish() replaces its whole text, so four calls end as the
// single record "done". Listeners had not yet heard of the record, so the drain announces it as
// Added without a Changed.
TEST(LogSinkMemory, UpdatesAndFinishInOneDrainLeaveOneRecordAndSignalAddedOnly) {
    MemorySinkProbe sink;
    sink.update(makeRecord(3, "progress 1"), true);
    sink.update(makeRecord(3, " 2"), false);
    sink.update(makeRecord(3, " 3"), true);
    sink.finish(makeRecord(3, "done"));
    sink.drain();
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_EQ(messageAt(sink, 0), "done");
    using U = qz::LogSinkMemory::Update;
    EXPECT_EQ(sink.updates, (std::vector<std::pair<U, int>>{{U::Added, -1}}));
}

TEST(LogSinkMemory, PartialRecordAcrossDrainsSignalsAddedThenChanged) {
    MemorySinkProbe sink;
    sink.write(makeRecord(3, "before"));
    sink.drain();
    // Drops the Added for "before", so the list checked later covers the partial record alone.
    sink.updates.clear();

    sink.update(makeRecord(3, "step a"), true);
    sink.update(makeRecord(3, ", step b"), true);
    sink.drain();
    ASSERT_EQ(sink.count(), 2u);
    EXPECT_EQ(messageAt(sink, 1), "step a, step b"); // the partial text so far
    using U = qz::LogSinkMemory::Update;
    EXPECT_EQ(sink.updates, (std::vector<std::pair<U, int>>{{U::Added, -1}}));

    // The record is already stored and announced, so further text changes it in place. Changed
    // carries its index, 1, because "before" sits at 0.
    sink.update(makeRecord(3, ", step c"), true);
    sink.drain();
    EXPECT_EQ(messageAt(sink, 1), "step a, step b, step c");
    sink.finish(makeRecord(3, "all steps done"));
    sink.drain();
    EXPECT_EQ(sink.count(), 2u);
    EXPECT_EQ(messageAt(sink, 1), "all steps done");
    // One entry per drain: the record appears, then grows by "step c", then takes its final text.
    EXPECT_EQ(sink.updates,
              (std::vector<std::pair<U, int>>{{U::Added, -1}, {U::Changed, 1}, {U::Changed, 1}}));
}

// With no open record there is nothing to replace, so the final text must become a record of its
// own instead of being lost.
TEST(LogSinkMemory, FinishWithoutOpenRecordIsAppended) {
    MemorySinkProbe sink;
    sink.finish(makeRecord(3, "standalone"));
    sink.drain();
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_EQ(messageAt(sink, 0), "standalone");
}

TEST(LogSinkMemory, ColouredMessagesByLevel) {
    struct Case {
        int32_t level;
        std::string stored;
    };
    // Level 3 is stored as it is; the others get a colour code in front and a reset behind, so the
    // colour does not run into the next line.
    const Case cases[] = {
        {1, "\033[90mm\033[0m"}, {2, "\033[37mm\033[0m"},   {3, "m"},
        {4, "\033[33mm\033[0m"}, {5, "\033[31;1mm\033[0m"},
    };
    MemorySinkProbe sink;
    sink.setColored(true);
    for (const Case& c : cases)
        sink.write(makeRecord(c.level, "m"));
    sink.drain();
    // Stops the test on a wrong count, since the loop below uses the record index to read the case
    // table.
    ASSERT_EQ(sink.count(), std::size(cases));
    for (uint64_t i = 0; i < sink.count(); ++i)
        EXPECT_EQ(messageAt(sink, i), cases[i].stored) << "level " << cases[i].level;
}

// Covers records in three states: stored, open and still pending. Three drain requests are made
// before the clear, one by the first of the 300 writes, one by the update and one by the pending
// write.
TEST(LogSinkMemory, ClearEmptiesEverythingAndIndicesRestart) {
    MemorySinkProbe sink;
    for (int i = 0; i < 300; ++i) // two store blocks
        sink.write(makeRecord(3, "r"));
    sink.drain();
    sink.update(makeRecord(3, "open"), true);
    sink.drain();
    sink.write(makeRecord(3, "pending, never drained"));
    sink.updates.clear();
    sink.clear();
    EXPECT_EQ(sink.count(), 0u);
    using U = qz::LogSinkMemory::Update;
    // Listeners are told twice, with Clearing first and Cleared after it, both without an index.
    EXPECT_EQ(sink.updates, (std::vector<std::pair<U, int>>{{U::Clearing, -1}, {U::Cleared, -1}}));
    EXPECT_EQ(sink.posts, 3);
    sink.write(makeRecord(3, "fresh"));
    // If the request flag had stayed set from the dropped record, this write would assume a drain
    // was on its way and "fresh" would wait unseen.
    EXPECT_EQ(sink.posts, 4); // clear reset the drain flag, so the new record asks for a drain
    sink.drain();
    ASSERT_EQ(sink.count(), 1u); // the dropped pending record did not come back
    EXPECT_EQ(messageAt(sink, 0), "fresh");
}

// Growth must not relocate records, so a reference from recordAt() stays usable while more are
// added. The address is compared as well as the text, because a moved copy would have the same
// text.
TEST(LogSinkMemory, StoredRecordsNeverMove) {
    MemorySinkProbe sink;
    sink.write(makeRecord(3, "first"));
    sink.drain();
    const qz::LogRecord* first = &sink.recordAt(0);
    for (int i = 0; i < 2000; ++i)
        sink.write(makeRecord(3, "more"));
    sink.drain();
    EXPECT_EQ(&sink.recordAt(0), first);
    EXPECT_EQ(messageAt(sink, 0), "first");
    EXPECT_EQ(sink.count(), 2001u);
}

TEST(LogSinkMemory, ProducersOnManyThreadsLoseNothing) {
    MemorySinkProbe sink;
    qz::Logger logger(ImmutableString("Debug"), qz::LogLevel::Trace);
    logger.addSink(&sink, false);
    std::atomic<bool> done{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&logger, t] {
            // The position doubles as a label: the line holds the producer's number and the column
            // its running count, which the check at the end reads back.
            for (int i = 0; i < 1000; ++i)
                logger.logAt(qz::LogLevel::Info, qz::LogPosition{t, i, -1}, ImmutableString("m"));
        });
    }
    // The application thread drains while they produce.
    std::thread drainer([&] {
        // Drains without pause, so records are taken out of the queue while other threads are
        // still adding to it.
        while (!done.load())
            sink.drain();
    });
    for (std::thread& t : producers)
        t.join();
    // Set after all producers have ended. The drainer may leave its loop before seeing the last
    // records, so a final drain() follows once it has been joined, and no two threads drain at
    // once.
    done = true;
    drainer.join();
    sink.drain();
    EXPECT_EQ(sink.count(), 4000u);
    // Each producer's records arrive in its own order.
    std::vector<int> next(4, 0);
    for (uint64_t i = 0; i < sink.count(); ++i) {
        const qz::LogRecord& r = sink.recordAt(i);
        // Producers may interleave freely, but the columns of one producer must count up by one
        // from 0. A lost, doubled or reordered record breaks the sequence at that point.
        ASSERT_EQ(r.column, next[static_cast<size_t>(r.line)]);
        ++next[static_cast<size_t>(r.line)];
    }
    logger.removeSink(&sink);
}

} // namespace
