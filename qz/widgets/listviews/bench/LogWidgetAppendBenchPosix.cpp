// Appending to a long log: 1 000 records per frame to a 100 000-record log view stuck to its bottom, laid
// out and painted, against Qt 5's QPlainTextEdit::appendPlainText (offscreen platform) doing the same lines
// with a repaint. Both logs grow by the same records over the same number of frames.
#include "qz/core/bench/BenchToolkit.h"
#include "qz/widgets/listviews/QZLogWidget.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz;

constexpr int kInitialRecords = 100000;
constexpr int kRecordsPerFrame = 1000;
constexpr int kFrames = 60;
constexpr int kViewWidth = 600, kViewHeight = 400;

class BenchLogSink : public LogSinkMemory {
public:
    BenchLogSink() : LogSinkMemory(nullptr, LogLevel::Trace) {}
    void add(const jx::ImmutableString& text) {
        LogRecord record;
        record.level = LogLevel::Info;
        record.message = text;
        write(record);
    }
    void drainNow() { drain(); }

protected:
    void postDrainMessage() override {}
};

// Log-like lines of 60 to 160 bytes, the same for both sides.
const std::vector<std::string>& lines() {
    static const std::vector<std::string> out = [] {
        static const char* words[] = {"connect", "socket", "read", "write", "buffer", "retry", "host", "port",
                                      "worker", "queue", "flush", "error", "warning", "done", "sync", "state"};
        std::mt19937 rng(13210);
        std::vector<std::string> v;
        for (int i = 0; i < kInitialRecords + kRecordsPerFrame; ++i) {
            std::string r = "[" + std::to_string(i) + "] ";
            const size_t length = 60 + rng() % 101;
            while (r.size() < length) {
                r += words[rng() % 16];
                r += ' ';
            }
            v.push_back(std::move(r));
        }
        return v;
    }();
    return out;
}

void BM_LogWidgetAppendPerFrame(benchmark::State& state) {
    qzbench::Toolkit kit;
    std::vector<jx::ImmutableString> texts;
    for (const std::string& line : lines()) texts.push_back(jx::ImmutableString::fromView(line));
    BenchLogSink sink;
    for (int i = 0; i < kInitialRecords; ++i) sink.add(texts[size_t(i)]);
    sink.drainNow();
    auto* view = new QZLogWidget;
    kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    view->setRect({0, 0, kViewWidth, kViewHeight});
    view->setMemorySink(&sink);
    for (int i = 0; i < 8; ++i) kit.toolkit->frameTick();
    for (auto _ : state) {
        for (int i = 0; i < kRecordsPerFrame; ++i) sink.add(texts[size_t(kInitialRecords + i)]);
        sink.drainNow();
        kit.toolkit->frameTick();
    }
    if (view->getLastRowOnScreen() != view->getRecordCount() - 1) state.SkipWithError("the view left the bottom");
    state.counters["records"] = double(view->getRecordCount());
    QZWidget::die(view);
    kit.toolkit->frameTick();
}
BENCHMARK(BM_LogWidgetAppendPerFrame)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

// --- The peer.

QApplication* qtApplication() {
    static int argc = 1;
    static char name[] = "log-append-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return app;
}

void BM_QtPlainTextEditAppendPerFrame(benchmark::State& state) {
    qtApplication();
    std::vector<QString> texts;
    for (const std::string& line : lines()) texts.push_back(QString::fromStdString(line));
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(kViewWidth, kViewHeight);
    for (int i = 0; i < kInitialRecords; ++i) edit.appendPlainText(texts[size_t(i)]);
    edit.show();
    QApplication::processEvents();
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    QApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < kRecordsPerFrame; ++i) edit.appendPlainText(texts[size_t(kInitialRecords + i)]);
        edit.viewport()->repaint();
        QApplication::processEvents();
    }
    if (edit.verticalScrollBar()->value() != edit.verticalScrollBar()->maximum())
        state.SkipWithError("the editor left the bottom");
    state.counters["records"] = double(edit.blockCount());
}
BENCHMARK(BM_QtPlainTextEditAppendPerFrame)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

} // namespace
