// The count of plug-in instances that may use the process-wide windowing backend. Each initialised
// plug-in object holds one; when the last one goes, the backend (once it exists) shuts its application
// thread down here, on a host thread, never from the library's unload path.
#pragma once

namespace qz {

// One more instance may use the backend.
void retainBackend();
// One instance less (never below zero). The last one stops the worker pool, joining its threads; the
// next instance's first task starts them again. Call on a host thread, never from the library's unload.
void releaseBackend();
// Instances currently counted.
int backendUsers();

} // namespace qz
