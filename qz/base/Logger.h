// qz::Logger, a named record distributor with a level and a list of sinks; qz::LogSink, the receiver of
// records at or above its own level; qz::LogRecord; and the loggers every thread can reach
// (qz::currentLogger, qz::toolkitLogger). The two concrete sinks live in LogSinkDebugOut.h and
// LogSinkMemory.h.
#pragma once

#include "jx/ImmutableString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qz {

class Logger;

// Levels shared by loggers, sinks and records.
namespace LogLevel {
inline constexpr int32_t Never = 0;
inline constexpr int32_t Trace = 1;
inline constexpr int32_t Debug = 2;
inline constexpr int32_t Info = 3;
inline constexpr int32_t Warning = 4;
inline constexpr int32_t Error = 5;
} // namespace LogLevel

// Where in parsed text a record points; -1 where not known. Column and offset count bytes.
struct LogPosition {
    int32_t line = -1; // from 1
    int32_t column = -1;
    int32_t offset = -1;
};

struct LogRecord {
    jx::ImmutableString loggerName;
    jx::ImmutableString message; // UTF-8, fully formatted, without a trailing line feed
    int32_t line = -1;
    int32_t column = -1;
    int32_t offset = -1;
    int32_t level = LogLevel::Info;
};

// Receives the records of the logger it is attached to (at most one). A sink's operations are called
// under that logger's mutex, so it sees one record at a time. The level may be changed from any thread.
class LogSink {
public:
    explicit LogSink(int32_t level = LogLevel::Trace) noexcept : level_(level) {}
    // Detaches from its logger (under the logger's mutex) when still attached.
    virtual ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // A finished record.
    virtual void write(const LogRecord& record) = 0;
    // A partial record that later records may extend; `flag` is passed through. The base ignores it.
    virtual void update(const LogRecord& record, bool flag);
    // The end of a partial record; the base writes it.
    virtual void finish(const LogRecord& record);

    // 0 switches the sink off.
    int32_t level() const noexcept { return level_.load(std::memory_order_relaxed); }
    void setLevel(int32_t level) noexcept { level_.store(level, std::memory_order_relaxed); }
    // The logger it is attached to, or null.
    Logger* logger() const noexcept { return logger_.load(std::memory_order_acquire); }

private:
    friend class Logger;

    std::atomic<int32_t> level_;
    // Written only under the mutex of the logger it names (or named); atomic so that the destructor can
    // learn which mutex to take before it holds one.
    std::atomic<Logger*> logger_{nullptr};
};

// Any thread may log. The sink list is guarded by the mutex; name and level are set by the owner.
class Logger {
public:
    Logger(jx::ImmutableString name, int32_t level);
    // Detaches every sink and deletes the owned ones.
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Attaches the sink at the end of the list; with `owned` the logger deletes it when destroyed.
    void addSink(LogSink* sink, bool owned);
    // Detaches the first entry of that sink; an absent sink is ignored.
    void removeSink(LogSink* sink);
    // Hands the record to every sink whose level is not 0 and at most the record's level (a record of
    // level 0 reaches none), in attachment order.
    void log(const LogRecord& record);
    // Builds a record with this logger's name and logs it, when the level is enabled.
    void logAt(int32_t level, LogPosition position, jx::ImmutableString message);
    // The producer's pattern in one call: tests the level before formatting (printf rules), then logAt.
    void logFormat(int32_t level, LogPosition position, const char* format, ...) JX_PRINTF_FORMAT(4, 5);

    // Whether a record of `level` is produced: the logger's level is between 1 and `level`. Producers test
    // it before they format a message, so a disabled level costs nothing.
    bool isEnabled(int32_t level) const noexcept {
        const int32_t own = level_.load(std::memory_order_relaxed);
        return own != LogLevel::Never && level != LogLevel::Never && level >= own;
    }

    const jx::ImmutableString& name() const noexcept { return name_; }
    int32_t level() const noexcept { return level_.load(std::memory_order_relaxed); }
    void setLevel(int32_t level) noexcept { level_.store(level, std::memory_order_relaxed); }
    int32_t sinkCount();

private:
    friend class LogSink;

    struct Entry {
        LogSink* sink;
        bool owned;
    };

    void removeSinkLocked(LogSink* sink);

    jx::ImmutableString name_;
    std::atomic<int32_t> level_;
    std::mutex mutex_;
    std::vector<Entry> sinks_; // guarded by mutex_
};

// The logger of the UI context the calling thread works for; the toolkit's "Null" logger on a thread
// where none is current (pool workers, parsing before the first UI context), so callers never need to test.
Logger* currentLogger();
// Sets the calling thread's current logger; null falls back to toolkitLogger(). The UI context switches
// it together with the current UI context.
void setCurrentLogger(Logger* logger);
// The process-wide logger named "Null" at level 0: it produces nothing. Code that must not log passes it.
Logger* toolkitLogger();

// Sees every record any logger produces, before its sinks, on the logging thread (test executables
// install one to fail on warnings a test did not expect); null, the default, removes it.
using LogObserver = void (*)(const LogRecord& record);
void setLogObserver(LogObserver observer);

} // namespace qz
