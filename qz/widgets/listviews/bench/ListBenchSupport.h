// What the list, tree and log view benchmarks share: rows of one fixed-height cell, a log sink drained on
// the benchmark's own thread, and the one Qt application their peers run in.
#pragma once

#include "qz/base/LogSinkMemory.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "testsupport/OffscreenQtApplication.h"

namespace qzbench {

// A cell 10 to 50 px wide and 18 px high: the benchmarks measure the views, not text layout.
class BenchRowCell : public qz::QZWidget {
public:
    qz::PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 50, qz::kUnboundedSize, 18, 18, 18, 0};
    }
};

// Every row gets one BenchRowCell covering `span` columns (below 1: the rest of the row); a row keeps the
// one it has.
class BenchRowDelegate : public qz::test::CellOnlyDelegate {
public:
    explicit BenchRowDelegate(int32_t span = 1) : span_(span) {}
    qz::QZWidget* createItemWidget(qz::ItemSource*, const qz::ItemIndex&, int32_t, qz::QZWidget* existing,
                                   qz::ItemSourceViewer*, int32_t* span) override {
        *span = span_;
        return existing ? existing : new BenchRowCell();
    }

private:
    int32_t span_;
};

// Keeps every record; the benchmark drains it itself instead of through a UI context's message queue.
class BenchLogSink : public qz::LogSinkMemory {
public:
    BenchLogSink() : LogSinkMemory(nullptr, qz::LogLevel::Trace) {}
    void add(const jx::ImmutableString& text) {
        qz::LogRecord record;
        record.level = qz::LogLevel::Info;
        record.message = text;
        write(record);
    }
    void drainNow() { drain(); }

protected:
    void postDrainMessage() override {}
};

// A base that makes the application before a peer's widgets.
struct QtApplicationFirst {
    QtApplicationFirst() { qz::test::offscreenQtApplication(); }
};

} // namespace qzbench
