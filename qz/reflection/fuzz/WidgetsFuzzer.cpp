// libFuzzer entry of the widget factories; built in the shared clang build of the fuzzers (tools/fuzzers).
// The toolkit starts once, on the headless backend with one UI context, as the reflection tests start it.
#include "WidgetsFuzzing.h"

#include "qz/base/Logger.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"

namespace {

// The reader logs about most damaged input; the records are formatted as usual and then dropped, so a
// run's output shows only what the fuzzer itself says.
class DroppingSink : public qz::LogSink {
public:
    void write(const qz::LogRecord&) override {}
};

void startToolkit() {
    static qz::testing::HeadlessBackend backend;
    static qz::Logger logger(jx::ImmutableString::fromLiteral("Fuzz"), qz::LogLevel::Trace);
    static DroppingSink sink;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    toolkit->registerWidgetClasses = &qz::registerBuiltinWidgetClasses;
    toolkit->start(&backend, nullptr, {});
    qz::UIContext* ui = toolkit->createUIContext(0);
    if (!ui) __builtin_trap();
    ui->start();
    qz::fuzzing::registerEveryWidgetClass();
    logger.addSink(&sink, false);
    qz::setCurrentLogger(&logger);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qz::fuzzing::InflatedTree tree = qz::fuzzing::inflateWidgetsText(data, size);
    // A broken tree or a host left inflating is a fault even when nothing crashed; so is nesting past
    // the limit (a content host adds one inner level per created level).
    if (!tree.linked || tree.hostInflating || tree.depth > 2 * qz::WidgetsReader::kMaxDepth) __builtin_trap();
    return 0;
}
