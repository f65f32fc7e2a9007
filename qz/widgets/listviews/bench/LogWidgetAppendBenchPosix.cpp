// Appending to a long log: 1 000 records per frame to a 100 000-record log view stuck to its bottom, laid
// out and painted, against Qt 5's QPlainTextEdit (offscreen platform) taking the same lines in one
// appendPlainText call, joined, as a log view over it batches them. Both logs grow by the same records over
// the same number of frames. Our frame records draw commands; Qt's event pass draws pixels into its
// offscreen backing store.
#include "ListBenchSupport.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/core/bench/PeerTiming.h"
#include "qz/widgets/listviews/QZLogWidget.h"
#include "testsupport/BenchSmoke.h"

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

// A smoke run starts both logs with a tenth as many records.
const int kInitialRecords = qz::test::benchSmokeRun() ? 10000 : 100000;
constexpr int kRecordsPerFrame = 1000;
constexpr int kLogFrames = 60;
constexpr int kLogViewWidth = 600, kLogViewHeight = 400;

using qzbench::BenchLogSink;

// Log-like lines of 60 to 160 bytes, the same for both sides.
const std::vector<std::string>& lines() {
    static const std::vector<std::string> out = [] {
        static const char* words[] = {"connect", "socket", "read",   "write", "buffer", "retry",
                                      "host",    "port",   "worker", "queue", "flush",  "error",
                                      "warning", "done",   "sync",   "state"};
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

// Our log view over 100 000 records, stuck to its bottom.
struct OurLog {
    qzbench::Toolkit kit;
    std::vector<jx::ImmutableString> texts;
    BenchLogSink sink;
    QZLogWidget* view = new QZLogWidget;
    OurLog() {
        for (const std::string& line : lines())
            texts.push_back(jx::ImmutableString::fromView(line));
        for (int i = 0; i < kInitialRecords; ++i)
            sink.add(texts[size_t(i)]);
        sink.drainNow();
        kit.ui->viewports.getMainViewportRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, kLogViewWidth, kLogViewHeight});
        view->setMemorySink(&sink);
        for (int i = 0; i < 8; ++i)
            kit.toolkit->frameTick();
    }
    ~OurLog() {
        QZWidget::die(view);
        kit.toolkit->frameTick();
    }
    void frame() {
        for (int i = 0; i < kRecordsPerFrame; ++i)
            sink.add(texts[size_t(kInitialRecords + i)]);
        sink.drainNow();
        kit.toolkit->frameTick();
    }
    bool atBottom() const { return view->getLastRowOnScreen() == view->getRecordCount() - 1; }
};

void BM_LogWidgetAppendPerFrame(benchmark::State& state) {
    OurLog log;
    for (auto _ : state)
        log.frame();
    if (!log.atBottom()) state.SkipWithError("the view left the bottom");
    state.counters["records"] = double(log.view->getRecordCount());
}
BENCHMARK(BM_LogWidgetAppendPerFrame)->Unit(benchmark::kMicrosecond)->Iterations(kLogFrames);

// --- The peer.

// QPlainTextEdit over the same 100 000 records, scrolled to its bottom. `oneCallPerLine` appends each line
// on its own, which a log view over Qt would not do (the unfair form, kept as its own row for scale).
struct QtLog {
    std::vector<QString> texts;
    QString joined; // the frame's lines in one text, as one append takes them
    QPlainTextEdit edit;
    bool oneCallPerLine = false;
    // Takes the application so that it exists before the editor.
    explicit QtLog(QApplication*) {
        for (const std::string& line : lines())
            texts.push_back(QString::fromStdString(line));
        for (int i = 0; i < kRecordsPerFrame; ++i)
            joined += (i ? "\n" : "") + texts[size_t(kInitialRecords + i)];
        edit.setReadOnly(true);
        edit.resize(kLogViewWidth, kLogViewHeight);
        for (int i = 0; i < kInitialRecords; ++i)
            edit.appendPlainText(texts[size_t(i)]);
        edit.show();
        QApplication::processEvents();
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    void frame() {
        if (oneCallPerLine) {
            for (int i = 0; i < kRecordsPerFrame; ++i)
                edit.appendPlainText(texts[size_t(kInitialRecords + i)]);
        } else {
            edit.appendPlainText(joined);
        }
        QApplication::processEvents();
    }
    bool atBottom() const { return edit.verticalScrollBar()->value() == edit.verticalScrollBar()->maximum(); }
};

constexpr int kLogFrameRounds = 6;
// A smoke run appends three frames' lines, once on each side.
const int kLogFramesPerRound = qz::test::benchSmokeRun() ? 3 : kLogFrames / kLogFrameRounds;

void BM_LogWidgetAppendPerFrameVersusQt(benchmark::State& state) {
    OurLog ours;
    QtLog peer(qz::test::offscreenQtApplication());
    for (auto _ : state)
        qzbench::compareSteps(
            state, kLogFrameRounds, kLogFramesPerRound, [&] { ours.frame(); }, [&] { peer.frame(); },
            "log_widget", "qplaintextedit");
    if (!ours.atBottom()) state.SkipWithError("the view left the bottom");
    if (!peer.atBottom()) state.SkipWithError("the editor left the bottom");
    state.counters["records"] = double(ours.view->getRecordCount());
    state.counters["qt_blocks"] = double(peer.edit.blockCount());
}
BENCHMARK(BM_LogWidgetAppendPerFrameVersusQt)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QtPlainTextEditAppendingLinesOneByOne(benchmark::State& state) {
    QtLog peer(qz::test::offscreenQtApplication());
    peer.oneCallPerLine = true;
    for (auto _ : state)
        peer.frame();
    if (!peer.atBottom()) state.SkipWithError("the editor left the bottom");
    state.counters["records"] = double(peer.edit.blockCount());
}
// A third of a second a frame: three frames in the smoke run.
BENCHMARK(BM_QtPlainTextEditAppendingLinesOneByOne)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(qz::test::benchSmokeRun() ? 3 : kLogFrames);

} // namespace
