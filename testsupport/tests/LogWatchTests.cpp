// The log watch: which records fail the running test, and which announcements cover them.
#include "testsupport/LogWatch.h"

#include "qz/base/Logger.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qz::test {
namespace {

// Checks the log watch by provoking records and looking at the failures it reports. Records go
// through one shared logger, and failuresOf intercepts what the watch reports, so an expected
// failure does not fail the real test. A table covers single records with and without an
// announcement; the later tests cover nested announcements and a logger set to Never. The watch
// has to be installed by the executable's main, since it is armed only while a test runs.
Logger& testLogger() {
    static Logger logger(jx::ImmutableString::fromLiteral("Test"), LogLevel::Trace);
    return logger;
}

void logLine(int32_t level, const char* text) {
    testLogger().logAt(level, LogPosition{}, jx::ImmutableString(text));
}

// The messages of the failures `body` reports on any thread.
std::vector<std::string> failuresOf(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        // Scopes that end inside body report their missing warnings while the interceptor is still
        // in place.
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.emplace_back(results.GetTestPartResult(i).message());
    return messages;
}

TEST(LogWatch, AnUnannouncedWarningFailsTheTest) {
    // The macro wants exactly one non-fatal failure containing this text.
    EXPECT_NONFATAL_FAILURE(logLine(LogLevel::Warning, "disk almost full"),
                            "unannounced log warning from \"Test\": disk almost full");
}

TEST(LogWatch, AnnouncementsCoverOnlyTheRecordsTheyName) {
    struct Case {
        const char* name;
        int32_t level; // 0: nothing is logged
        const char* message;
        const char* announced; // null: no announcement
        // Has no effect in rows where announced is null.
        bool required;
        bool otherThread;
        std::vector<const char*> failures; // a part of each failure, in order
    };
    // In the "another text" row the record fails as it is logged and the announcement fails when
    // it ends, which fixes the order of the two expected parts.
    const Case cases[] = {
        {"warning", LogLevel::Warning, "bad value", nullptr, true, false, {"unannounced log warning"}},
        {"error",
         LogLevel::Error,
         "bad file",
         nullptr,
         true,
         false,
         {"unannounced log error from \"Test\": bad file"}},
        {"info passes", LogLevel::Info, "loaded", nullptr, true, false, {}},
        {"announced", LogLevel::Warning, "image 'a.png' not found", "not found", true, false, {}},
        {"announced error", LogLevel::Error, "Parse Error: x", "Parse Error", true, false, {}},
        {"empty text announces any", LogLevel::Warning, "whatever", "", true, false, {}},
        {"another text",
         LogLevel::Warning,
         "bad value",
         "not found",
         true,
         false,
         {"unannounced log warning", "\"not found\" never came"}},
        {"announced but never logged", 0, nullptr, "not found", true, false, {"\"not found\" never came"}},
        {"optional and never logged", 0, nullptr, "not found", false, false, {}},
        {"from another thread", LogLevel::Warning, "worker failed", nullptr, true, true, {"worker failed"}},
        {"announced for another thread", LogLevel::Warning, "worker failed", "worker", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> failures = failuresOf([&] {
            // Declared outside the if so that it outlives the logging, and destroyed when the
            // lambda returns, still inside failuresOf.
            std::unique_ptr<ExpectLogWarning> announcement;
            if (c.announced) announcement = std::make_unique<ExpectLogWarning>(c.announced, c.required);
            // Returning early still ends the announcement, which is what reports "never came" in a
            // required row.
            if (c.level == 0) return;
            // The join makes the record arrive before the announcement ends and before the
            // interceptor is removed.
            if (c.otherThread)
                std::thread([&] { logLine(c.level, c.message); }).join();
            else
                logLine(c.level, c.message);
            // Rows that expect failures may match nothing, so the count is checked only in the
            // others. A wrong count is intercepted too and shows up as an extra failure in the
            // size check below.
            if (announcement && c.failures.empty()) {
                EXPECT_EQ(announcement->matched(), 1);
            }
        });
        // This has to stop the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(failures.size(), c.failures.size());
        for (size_t i = 0; i < failures.size(); ++i)
            EXPECT_NE(failures[i].find(c.failures[i]), std::string::npos) << failures[i];
    }
}

TEST(LogWatch, TheInnermostMatchingAnnouncementCountsARecord) {
    ExpectLogWarning outer("font");
    {
        ExpectLogWarning inner("missing");
        // Both texts occur in this message, but the search stops at the inner scope, so outer does
        // not count it.
        logLine(LogLevel::Warning, "font missing");
        // Only "font" occurs here, so the record passes the inner scope and is counted by outer.
        logLine(LogLevel::Warning, "font too large");
        EXPECT_EQ(inner.matched(), 1);
    }
    EXPECT_EQ(outer.matched(), 1);
}

TEST(LogWatch, ALoggerThatProducesNothingPassesUnseen) {
    Logger silent(jx::ImmutableString::fromLiteral("Silent"), LogLevel::Never);
    // Nothing is announced, so an error that reached the watch would appear in this list.
    EXPECT_TRUE(failuresOf([&] {
                    silent.logAt(LogLevel::Error, LogPosition{}, jx::ImmutableString("lost"));
                }).empty());
}

} // namespace
} // namespace qz::test
