// qz::LogSinkMemory: keeps every record in memory for a log viewer. Filled from any thread; the records
// are moved into the store (and the viewer told) on the application thread during the next frame step.
#pragma once

#include "qz/base/Logger.h"
#include "qz/base/SegmentedArray.h"

#include "jx/Signal.h"
#include "jx/StringBuilder.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qz {

class UIContext;

// Threads: write, update and finish run on any thread and touch only the pending queue (under mutex_) and
// the atomic drain flag. Everything else (store, signal, partial text, drain buffer) belongs to the
// application thread.
class LogSinkMemory : public LogSink {
public:
    enum Update : int32_t {
        Added = 0,    // records were appended (index -1)
        Changed = 1,  // the text of the record at the index changed
        Clearing = 2, // all records are about to be removed (index -1)
        Cleared = 3,  // all records were removed (index -1)
    };
    // One less than the 16 store blocks could hold; later records are dropped.
    static constexpr uint64_t kMaxRecords = (uint64_t(1) << 23) - 1;

    // `context`: the UI context whose message queue runs the drain.
    LogSinkMemory(UIContext* context, int32_t level);
    ~LogSinkMemory() override;

    void write(const LogRecord& record) override;
    void update(const LogRecord& record, bool flag) override;
    void finish(const LogRecord& record) override;

    // Moves the pending records into the store and signals the changes. Runs on the application thread:
    // the message posted by postDrainMessage calls it.
    void drain();
    // Signals Clearing, drops pending and stored records and the partial text, signals Cleared.
    void clear();
    uint64_t count() const noexcept { return count_; }
    // The stored record at `index` (below count()); its message may be replaced by a later drain.
    const LogRecord& recordAt(uint64_t index) const noexcept;

    // When set, stored messages are wrapped in colour codes by level.
    void setColored(bool on) noexcept { colored_ = on; }
    bool colored() const noexcept { return colored_; }
    UIContext* context() const noexcept { return context_; }

    jx::Signal<Update, int> updateSignal;

protected:
    // Asks for drain() to run on the application thread during the next frame step. Called at most once
    // per drain however many records arrive. The base does nothing until the UI context's message queue
    // exists; its owner then drains.
    virtual void postDrainMessage();
    // Withdraws a drain message that postDrainMessage posted and that has not run yet (clear calls it). The
    // base posts none.
    virtual void deleteDrainMessage() {}

private:
    struct Pending {
        LogRecord record;
        uint8_t kind; // 0 write, 1 update (flag true), 2 update (flag false), 3 finish
    };
    // Raw room for one record: the store constructs records in place and destroys them on clear.
    struct RecordSlot {
        alignas(LogRecord) unsigned char bytes[sizeof(LogRecord)];
    };

    void enqueue(const LogRecord& record, uint8_t kind);
    // Index of the new record, or -1 when the store is full.
    int64_t append(LogRecord&& record);
    LogRecord* slotRecord(uint64_t index) noexcept;
    void replaceMessage(LogRecord& stored, jx::ImmutableString message, int32_t level);
    void destroyStore() noexcept;

    UIContext* context_;
    std::mutex mutex_;
    std::vector<Pending> pending_; // guarded by mutex_
    std::atomic<uint8_t> drainPosted_{0};
    uint64_t count_ = 0;
    SegmentedArray<RecordSlot, 16> store_;
    std::vector<Pending> drainBuffer_;
    jx::StringBuilder partialText_;
    int64_t openRecord_ = -1;
    bool colored_ = false;
};

} // namespace qz
