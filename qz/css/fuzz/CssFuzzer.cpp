// libFuzzer entry of the CSS tokenizer, sheet parser and colour expressions; built in the shared clang
// build of the fuzzers (tools/fuzzers). The evaluator's messages go to a logger without sinks.
#include "CssFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qz::Logger logger(jx::ImmutableString::fromLiteral("Fuzz"), qz::LogLevel::Trace);
    qz::fuzzing::runCssText(data, size, logger);
    return 0;
}
