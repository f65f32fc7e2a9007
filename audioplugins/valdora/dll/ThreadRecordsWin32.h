// The records the library's runtime keeps for a host thread that called into it.
#pragma once

namespace valdora_module {

// Runs the library's thread-detach callbacks for the calling thread, as the system does when a thread
// ends: the threads runtime closes the thread handle and the event it made for this host thread the first
// time the thread called in (its record of a thread the library did not start), and the thread's
// thread-local variables are destroyed and their storage freed. The runtime's own unload frees none of
// them, so without this every unload leaves a Thread and an Event handle behind while the host thread
// lives on. Call it last, when no thread of the library runs any more; the thread may still call in
// afterwards: the runtime then makes a new record.
void releaseCallingThreadRecords();

} // namespace valdora_module
