// A library built as the plug-in is (the same compiler, the statically linked C++ and threads runtimes)
// that does nothing but touch one thread-local variable on the caller's thread. What loading, touching
// and unloading it leaves behind belongs to that runtime, never to the plug-in: the test host measures it
// to tell the runtime's share of a load cycle from the plug-in's.
thread_local int tlsProbeCount = 0;

extern "C" __declspec(dllexport) int touchThreadLocal() {
    return ++tlsProbeCount;
}
