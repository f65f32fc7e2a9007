// libFuzzer entry of the number fields' expressions and the hexadecimal colour field; built in the shared
// clang build of the fuzzers (tools/fuzzers). The toolkit starts once, on the headless backend with one UI
// context, as the widget tests start it.
#include "ValueEditFuzzing.h"

#include "qz/base/Logger.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"

namespace {

// Records are formatted as usual and then dropped, so a run's output shows only what the fuzzer says.
class DroppingSink : public qz::LogSink {
public:
    void write(const qz::LogRecord&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static qz::testing::HeadlessBackend backend;
    static qz::Logger logger(jx::ImmutableString::fromLiteral("Fuzz"), qz::LogLevel::Trace);
    static DroppingSink sink;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    toolkit->start(&backend, nullptr, {});
    qz::UIContext* ui = toolkit->createUIContext(0);
    if (!ui) __builtin_trap();
    ui->start();
    logger.addSink(&sink, false);
    qz::setCurrentLogger(&logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runValueEditText(data, size);
    return 0;
}
