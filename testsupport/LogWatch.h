// Test support: every toolkit test executable runs under the log watch, which fails a test that logs a
// warning or an error it did not announce (an unexpected warning is a bug). A test that provokes one on
// purpose announces it with an ExpectLogWarning scope naming a part of the message.
#pragma once

#include <string>
#include <string_view>

namespace qz::test {

// While alive, records of level Warning and above whose message contains `text` (an empty text: any)
// are expected. When it ends, the test fails unless one came, or `required` is false. Scopes nest; a
// record is counted by the innermost scope it matches. Any thread may log while the scope lives.
class ExpectLogWarning {
public:
    explicit ExpectLogWarning(std::string_view text, bool required = true);
    ~ExpectLogWarning();
    ExpectLogWarning(const ExpectLogWarning&) = delete;
    ExpectLogWarning& operator=(const ExpectLogWarning&) = delete;

    // The records it has matched so far.
    int matched() const;

private:
    friend struct LogWatchAccess;
    std::string text_;
    bool required_;
    ExpectLogWarning* outer_ = nullptr;
    int matched_ = 0;
};

// Installs the logger observer and the test listener that arms it for the length of each test; the
// shared test main calls it once, after initialising the test framework.
void installLogWatch();

} // namespace qz::test
