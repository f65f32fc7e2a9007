// qz::Logger and qz::LogSink: attaching and detaching sinks, distributing records, and the loggers a
// thread reaches without a UI context.
#include "qz/base/Logger.h"

#include <algorithm>
#include <cstdarg>

namespace qz {

namespace logger_detail {

// The logger a thread's UI context made current; null means the toolkit's "Null" logger.
thread_local Logger* threadLogger = nullptr;

std::atomic<LogObserver> observer{nullptr};

} // namespace logger_detail

void setLogObserver(LogObserver observer) {
    logger_detail::observer.store(observer, std::memory_order_release);
}

LogSink::~LogSink() {
    // Another thread may detach this sink (or attach it elsewhere) between reading the pointer and
    // taking that logger's mutex, so the pointer is read again under the mutex.
    for (;;) {
        Logger* attached = logger_.load(std::memory_order_acquire);
        if (!attached) return;
        std::lock_guard<std::mutex> lock(attached->mutex_);
        if (logger_.load(std::memory_order_relaxed) != attached) continue;
        attached->removeSinkLocked(this);
        return;
    }
}

void LogSink::update(const LogRecord&, bool) {}

void LogSink::finish(const LogRecord& record) {
    write(record);
}

Logger::Logger(jx::ImmutableString name, int32_t level) : name_(std::move(name)), level_(level) {}

Logger::~Logger() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pointers first, so that a deleted sink's destructor does not come back for this mutex.
    for (const Entry& entry : sinks_)
        entry.sink->logger_.store(nullptr, std::memory_order_release);
    for (const Entry& entry : sinks_) {
        if (entry.owned) delete entry.sink;
    }
    sinks_.clear();
}

void Logger::addSink(LogSink* sink, bool owned) {
    if (!sink) return;
    std::lock_guard<std::mutex> lock(mutex_);
    sink->logger_.store(this, std::memory_order_release);
    sinks_.push_back(Entry{sink, owned});
}

void Logger::removeSink(LogSink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    removeSinkLocked(sink);
}

void Logger::removeSinkLocked(LogSink* sink) {
    auto it = std::find_if(sinks_.begin(), sinks_.end(), [sink](const Entry& e) { return e.sink == sink; });
    if (it == sinks_.end()) return;
    sink->logger_.store(nullptr, std::memory_order_release);
    sinks_.erase(it);
}

int32_t Logger::sinkCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(sinks_.size());
}

void Logger::log(const LogRecord& record) {
    if (record.level == LogLevel::Never) return;
    if (LogObserver observer = logger_detail::observer.load(std::memory_order_acquire)) observer(record);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : sinks_) {
        const int32_t sinkLevel = entry.sink->level();
        if (sinkLevel == LogLevel::Never || record.level < sinkLevel) continue;
        entry.sink->write(record);
    }
}

void Logger::logAt(int32_t level, LogPosition position, jx::ImmutableString message) {
    if (!isEnabled(level)) return;
    LogRecord record;
    record.loggerName = name_;
    record.message = std::move(message);
    record.line = position.line;
    record.column = position.column;
    record.offset = position.offset;
    record.level = level;
    log(record);
}

void Logger::logFormat(int32_t level, LogPosition position, const char* format, ...) {
    if (!isEnabled(level)) return;
    va_list args;
    va_start(args, format);
    jx::ImmutableString message = jx::ImmutableString::formatV(format, args);
    va_end(args);
    logAt(level, position, std::move(message));
}

Logger* toolkitLogger() {
    // Never freed, so threads may still log while the process exits.
    static Logger* const null = new Logger(jx::ImmutableString::fromLiteral("Null"), LogLevel::Never);
    return null;
}

Logger* currentLogger() {
    Logger* logger = logger_detail::threadLogger;
    return logger ? logger : toolkitLogger();
}

void setCurrentLogger(Logger* logger) {
    logger_detail::threadLogger = logger;
}

} // namespace qz
