// The number of threads this process has right now, as the operating system counts them; -1 when
// it cannot be counted.
#pragma once

namespace testhost {

int processThreadCount();

} // namespace testhost
