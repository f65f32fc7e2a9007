// The test host's check record.
#include "tools/testhost/HostReport.h"

#include "plugin/vst3/Vst3Base.h"

#include <cmath>
#include <cstdio>

namespace testhost {

// Only the codes listed get a name. Any other value becomes eight uppercase hexadecimal digits, so
// -1 reads "0xFFFFFFFF".
std::string resultName(int32_t result) {
    using namespace Steinberg;
    switch (result) {
    case kResultOk:
        return "kResultOk";
    case kResultFalse:
        return "kResultFalse";
    case kNoInterface:
        return "kNoInterface";
    case kInvalidArgument:
        return "kInvalidArgument";
    case kNotImplemented:
        return "kNotImplemented";
    case kInternalError:
        return "kInternalError";
    case kNotInitialized:
        return "kNotInitialized";
    case kOutOfMemory:
        return "kOutOfMemory";
    default:
        break;
    }
    // The text needs 11 characters with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(result));
    return text;
}

// The name is copied, so the caller's text may be a temporary. The counts carry on across
// scenarios.
void HostReport::begin(std::string_view scenario) {
    scenario_.assign(scenario);
}

// Every public check ends here. A mismatch reads like "FAIL [buses] latency: expected 0, got 64";
// the colon and detail drop out when the detail is empty. The answer lets a scenario stop when
// later steps depend on this one.
bool HostReport::record(bool ok, std::string_view what, const std::string& detail) {
    ++checks_;
    if (ok) return true;
    ++failures_;
    failureText_ += "FAIL [" + scenario_ + "] " + std::string(what);
    if (!detail.empty()) failureText_ += ": " + detail;
    failureText_ += '\n';
    return false;
}

bool HostReport::check(bool ok, std::string_view what) {
    return record(ok, what, "");
}

// The detail is built only for a mismatch.
bool HostReport::equal(int64_t actual, int64_t expected, std::string_view what) {
    if (actual == expected) return record(true, what, "");
    return record(false, what, "expected " + std::to_string(expected) + ", got " + std::to_string(actual));
}

bool HostReport::equalResult(int32_t actual, int32_t expected, std::string_view what) {
    if (actual == expected) return record(true, what, "");
    return record(false, what, "expected " + resultName(expected) + ", got " + resultName(actual));
}

bool HostReport::equalText(std::string_view actual, std::string_view expected, std::string_view what) {
    if (actual == expected) return record(true, what, "");
    return record(false, what,
                  "expected \"" + std::string(expected) + "\", got \"" + std::string(actual) + "\"");
}

// The limit itself still passes, and a tolerance of 0 asks for exact equality. A NaN compares
// false and so is recorded as a failure.
bool HostReport::equalWithin(double actual, double expected, double tolerance, std::string_view what) {
    if (std::fabs(actual - expected) <= tolerance) return record(true, what, "");
    char detail[96];
    std::snprintf(detail, sizeof(detail), "expected %.9g (within %g), got %.9g", expected, tolerance, actual);
    return record(false, what, detail);
}

std::string HostReport::summary() const {
    return std::to_string(checks_) + " checks, " + std::to_string(failures_) + " failures";
}

} // namespace testhost
