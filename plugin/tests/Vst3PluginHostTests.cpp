// The test host's scenarios, run natively against the factory linked into the tests: the same checks
// the Windows test host makes against the built bundle, here under the sanitizers.
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "plugin/Vst3Factory.h"
#include "tools/testhost/HostScenarios.h"

#include <gtest/gtest.h>

namespace {

using Scenario = void (*)(Steinberg::IPluginFactory*, testhost::HostReport&);

struct Case {
    const char* name;
    Scenario run;
    int minimumChecks; // guards against a scenario that silently stops early
};

const Case cases[] = {
    {"factory", testhost::checkFactory, 40},
    {"createInstance", testhost::checkInstanceCreation, 40},
    {"lifecycle", testhost::checkLifecycle, 30},
    {"buses", testhost::checkBuses, 50},
    {"parameters", testhost::checkParameters, 100},
    {"state", testhost::checkState, 40},
    {"bad state", testhost::checkBadState, 20},
    {"processing", testhost::checkProcessing, 30},
    {"compression level", testhost::checkCompressionLevel, 10},
    {"bad process calls", testhost::checkBadProcessing, 30},
    {"long blocks", testhost::checkLongBlocks, 20},
    {"hot input", testhost::checkHotInput, 15},
};

TEST(Vst3PluginHost, EveryScenarioMatchesTheDocumentedProduct) {
    qza::Vst3Factory factory{valdora::getDescriptor, valdora::createProcessor};
    for (const Case& c : cases) {
        testhost::HostReport report;
        c.run(&factory, report);
        EXPECT_EQ(report.failures(), 0) << c.name << ":\n" << report.failureText();
        EXPECT_GE(report.checks(), c.minimumChecks) << c.name;
    }
}

} // namespace
