// qz::LogSinkMemory: the pending queue filled from any thread, and the drain that moves records into the
// block store on the application thread.
#include "qz/base/LogSinkMemory.h"

#include <new>
#include <utility>

namespace qz {

namespace log_sink_memory_detail {

// Escape sequences that colour a stored message by level; level 3 and unknown levels stay plain.
const char* colorPrefix(int32_t level) {
    switch (level) {
    case LogLevel::Trace:
        return "\033[90m";
    case LogLevel::Debug:
        return "\033[37m";
    case LogLevel::Warning:
        return "\033[33m";
    case LogLevel::Error:
        return "\033[31;1m";
    default:
        return nullptr;
    }
}

jx::ImmutableString colored(const jx::ImmutableString& message, int32_t level) {
    // Levels with no prefix return the message unchanged. The closing reset keeps the colour from
    // running on: a Warning "low" becomes ESC[33m, low, ESC[0m.
    const char* prefix = colorPrefix(level);
    if (!prefix) return message;
    jx::StringBuilder builder;
    builder.appendCString(prefix);
    builder.appendString(message);
    builder.appendCString("\033[0m");
    return builder.toString();
}

} // namespace log_sink_memory_detail

LogSinkMemory::LogSinkMemory(UIContext* context, int32_t level) : LogSink(level), context_(context) {}

LogSinkMemory::~LogSinkMemory() {
    destroyStore();
}

void LogSinkMemory::postDrainMessage() {}

void LogSinkMemory::write(const LogRecord& record) {
    enqueue(record, 0);
}

void LogSinkMemory::update(const LogRecord& record, bool flag) {
    enqueue(record, flag ? 1 : 2);
}

void LogSinkMemory::finish(const LogRecord& record) {
    enqueue(record, 3);
}

void LogSinkMemory::enqueue(const LogRecord& record, uint8_t kind) {
    {
        // The record is queued before the flag is tested: in the other order a drain could clear
        // the flag and swap the queue in between, leaving the record with no message posted for
        // it. The lock ends before postDrainMessage runs.
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(Pending{record, kind});
    }
    // One drain message covers every record that arrives before the drain clears the flag.
    if (drainPosted_.exchange(1) == 0) postDrainMessage();
}

LogRecord* LogSinkMemory::slotRecord(uint64_t index) noexcept {
    return std::launder(reinterpret_cast<LogRecord*>(store_.at(index)->bytes));
}

const LogRecord& LogSinkMemory::recordAt(uint64_t index) const noexcept {
    return *std::launder(reinterpret_cast<const LogRecord*>(store_.at(index)->bytes));
}

int64_t LogSinkMemory::append(LogRecord&& record) {
    if (count_ >= kMaxRecords) return -1;
    // With three records stored, the new one gets index 3. count_ rises only after construction,
    // so destroyStore never meets a raw slot.
    if (!store_.resize(count_ + 1)) return -1;
    const uint64_t index = count_;
    LogRecord* stored = new (store_.at(index)->bytes) LogRecord(std::move(record));
    ++count_;
    if (colored_) stored->message = log_sink_memory_detail::colored(stored->message, stored->level);
    return static_cast<int64_t>(index);
}

void LogSinkMemory::replaceMessage(LogRecord& stored, jx::ImmutableString message, int32_t level) {
    // Colours are applied to uncoloured text each time, so codes do not pile up as a partial
    // record grows.
    stored.message = colored_ ? log_sink_memory_detail::colored(message, level) : std::move(message);
}

void LogSinkMemory::drain() {
    // Cleared before the swap: a record that arrives during the drain posts a new message.
    drainPosted_.store(0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.swap(drainBuffer_);
    }

    bool added = false;
    int64_t changed = -1;
    int64_t appendedNow = -1;
    bool partialPending = false;
    for (Pending& entry : drainBuffer_) {
        switch (entry.kind) {
        case 0:
            if (append(std::move(entry.record)) >= 0) added = true;
            break;
        case 1:
        case 2:
            // Plain text gathers here across drains; only the first update appends a record, and
            // later ones lengthen it after the loop. Updates "a" and "b" give one record reading
            // "ab".
            partialText_.appendString(entry.record.message);
            if (openRecord_ < 0) {
                const int64_t index = append(LogRecord(entry.record));
                if (index >= 0) {
                    added = true;
                    appendedNow = index;
                    openRecord_ = index;
                }
            }
            partialPending = true;
            break;
        case 3:
            if (openRecord_ >= 0) {
                // The finishing message replaces the gathered text rather than extending it, so it
                // must carry the whole text.
                replaceMessage(*slotRecord(static_cast<uint64_t>(openRecord_)), entry.record.message,
                               entry.record.level);
                changed = openRecord_;
            } else if (append(std::move(entry.record)) >= 0) {
                added = true;
            }
            openRecord_ = -1;
            partialText_.clear();
            partialPending = false;
            break;
        default:
            break;
        }
    }
    if (partialPending && openRecord_ >= 0) {
        LogRecord& open = *slotRecord(static_cast<uint64_t>(openRecord_));
        replaceMessage(open, jx::ImmutableString::fromView(partialText_.view()), open.level);
        changed = openRecord_;
    }
    // Emptied before the signals, so a handler that calls drain() does not meet old entries again.
    drainBuffer_.clear();

    if (added) updateSignal.emit(Added, -1);
    // A record appended in this same drain is already covered by Added, so its new text needs no
    // Changed.
    if (changed >= 0 && changed != appendedNow) updateSignal.emit(Changed, static_cast<int>(changed));
}

void LogSinkMemory::clear() {
    updateSignal.emit(Clearing, -1);
    deleteDrainMessage();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.clear();
        // Reset under the lock together with the queue: left at 1 with the drain message
        // withdrawn, the flag would keep later records from posting one.
        drainPosted_.store(0);
    }
    destroyStore();
    partialText_.clear();
    // The index names a destroyed slot by now; keeping it would make the next update or finish
    // write there.
    openRecord_ = -1;
    updateSignal.emit(Cleared, -1);
}

void LogSinkMemory::destroyStore() noexcept {
    // Slots are raw bytes, so each record is destroyed by hand before its block is freed. With
    // count_ back at 0, the destructor after clear() destroys nothing twice.
    for (uint64_t i = 0; i < count_; ++i)
        slotRecord(i)->~LogRecord();
    count_ = 0;
    store_.freeBlocks();
}

} // namespace qz
