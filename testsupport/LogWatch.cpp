// The log watch: a logger observer that, while a test runs, matches each warning or error against the
// announced expectations and fails the test on one that none announced.
#include "testsupport/LogWatch.h"

#include "qz/base/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace qz::test {

struct LogWatchAccess {
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // The innermost live expectation; guarded by mutex().
    static ExpectLogWarning*& innermost() {
        static ExpectLogWarning* scope = nullptr;
        return scope;
    }
    // True from the start to the end of each test: records outside a test (set-up of the program, static
    // destruction) belong to no test.
    static std::atomic<bool>& armed() {
        static std::atomic<bool> on{false};
        return on;
    }

    static void observe(const LogRecord& record) {
        if (record.level < LogLevel::Warning || !armed().load(std::memory_order_acquire)) return;
        const std::string_view message = record.message.view();
        {
            std::lock_guard<std::mutex> lock(mutex());
            for (ExpectLogWarning* scope = innermost(); scope; scope = scope->outer_) {
                if (message.find(scope->text_) == std::string_view::npos) continue;
                ++scope->matched_;
                return;
            }
        }
        ADD_FAILURE() << "unannounced log " << (record.level >= LogLevel::Error ? "error" : "warning")
                      << " from \"" << record.loggerName.view() << "\": " << message;
    }
};

ExpectLogWarning::ExpectLogWarning(std::string_view text, bool required) : text_(text), required_(required) {
    std::lock_guard<std::mutex> lock(LogWatchAccess::mutex());
    outer_ = LogWatchAccess::innermost();
    LogWatchAccess::innermost() = this;
}

ExpectLogWarning::~ExpectLogWarning() {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(LogWatchAccess::mutex());
        // Scopes end in reverse order of their start, being locals.
        LogWatchAccess::innermost() = outer_;
        count = matched_;
    }
    if (required_ && count == 0) ADD_FAILURE() << "the announced log warning \"" << text_ << "\" never came";
}

int ExpectLogWarning::matched() const {
    std::lock_guard<std::mutex> lock(LogWatchAccess::mutex());
    return matched_;
}

namespace {

class LogWatchListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        LogWatchAccess::armed().store(true, std::memory_order_release);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        LogWatchAccess::armed().store(false, std::memory_order_release);
    }
};

} // namespace

void installLogWatch() {
    setLogObserver(&LogWatchAccess::observe);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogWatchListener);
}

} // namespace qz::test
