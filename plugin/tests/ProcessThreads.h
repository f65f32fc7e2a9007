// The number of threads the test process has right now, as the operating system counts them; -1 when
// it cannot be counted.
#pragma once

namespace plugintest {

int processThreadCount();

} // namespace plugintest
