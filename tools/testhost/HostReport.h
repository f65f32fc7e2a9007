// The test host's record of its checks: every mismatch becomes one line naming the scenario, what was
// checked, what was expected and what came back; the summary counts checks and failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testhost {

class HostReport {
public:
    // Names the scenario that the following checks belong to.
    void begin(std::string_view scenario);

    // Each records one check and answers whether it held.
    bool check(bool ok, std::string_view what);
    bool equal(int64_t actual, int64_t expected, std::string_view what);
    bool equalResult(int32_t actual, int32_t expected, std::string_view what);
    bool equalText(std::string_view actual, std::string_view expected, std::string_view what);
    bool equalWithin(double actual, double expected, double tolerance, std::string_view what);

    int checks() const { return checks_; }
    int failures() const { return failures_; }
    // The failure lines, one per mismatch.
    const std::string& failureText() const { return failureText_; }
    std::string summary() const;

private:
    bool record(bool ok, std::string_view what, const std::string& detail);

    std::string scenario_;
    std::string failureText_;
    int checks_ = 0;
    int failures_ = 0;
};

// A readable name of a VST3 result code ("kInvalidArgument"), or its hexadecimal value.
std::string resultName(int32_t result);

} // namespace testhost
