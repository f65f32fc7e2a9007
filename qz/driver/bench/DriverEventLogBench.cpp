// Recording one event into the driver's log, which every widget event of a driven editor pays, against
// its peer: storing the same six fields into a plain array ring.
#include "qz/core/QZWidget.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/driver/GUIDriver.h"

#include <benchmark/benchmark.h>

namespace {

// Times GUIDriver::recordEvent against filling the same record fields by hand, both on one widget
// with a nonzero id. The fixture must set the driver switch on the command line before it starts
// the driver, and a null driver skips the benchmark that needs it.
struct LoggingToolkit {
    LoggingToolkit() {
        toolkit.toolkit->setCommandLine(2, arguments);
        driver = qz::GUIDriver::start();
        widget.setId(0x1234);
    }
    // The argument strings are members of this object, so the toolkit's command line is emptied
    // before they go.
    ~LoggingToolkit() { toolkit.toolkit->setCommandLine(0, nullptr); }
    char program[4] = "app";
    char driverSwitch[13] = "--gui-driver";
    char* arguments[2] = {program, driverSwitch};
    qzbench::Toolkit toolkit;
    qz::GUIDriver* driver = nullptr;
    qz::QZWidget widget;
};

void BM_DriverRecordEvent(benchmark::State& state) {
    LoggingToolkit logging;
    if (!logging.driver) {
        state.SkipWithError("the driver did not start");
        return;
    }
    for (auto _ : state) {
        logging.driver->recordEvent(0, 10, &logging.widget);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DriverRecordEvent);

void BM_PlainRingStore(benchmark::State& state) {
    LoggingToolkit logging;
    static qz::GUIDriver::EventRecord ring[qz::GUIDriver::kEventLogSize];
    uint32_t count = 0;
    const qz::QZWidget* widget = &logging.widget;
    benchmark::DoNotOptimize(widget);
    for (auto _ : state) {
        // The count picks the slot before it is raised, so the first record has sequence 1 in slot
        // 0, and the ring wraps after kEventLogSize stores.
        qz::GUIDriver::EventRecord& r = ring[count % qz::GUIDriver::kEventLogSize];
        r.sequence = ++count;
        r.kind = 0;
        r.typeOrReason = 10;
        r.widgetIdHash = widget->id;
        r.widgetClass = widget->getClassName();
        r.widgetIdText = widget->id ? "(unavailable)" : "";
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainRingStore);

} // namespace
