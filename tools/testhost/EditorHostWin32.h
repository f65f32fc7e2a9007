// The test host's editor platform on Windows: real top-level parent windows on this (the host's UI) thread
// and its message loop.
#pragma once

#include "tools/testhost/EditorScenarios.h"

#include <map>
#include <string>

namespace testhost {

// Bytes in use in every heap of this process: what the library and its runtime allocated and did not
// give back (the committed-memory counters wine keeps are too coarse for this); -1 when unknown.
double heapBytesOfThisProcess();

class EditorHostWin32 final : public EditorHost {
public:
    EditorHostWin32();
    ~EditorHostWin32() override;

    void* createParent(int32_t width, int32_t height) override;
    void destroyParent(void* parent) override;
    void pump(int milliseconds) override;
    int childCount(void* parent) override;
    bool childSize(void* parent, int32_t& width, int32_t& height) override;
    float dpiScale() override;
    int threadCount() override;
    int handleCount() override;
    double processCpuMilliseconds() override;
    double heapBytes() override { return heapBytesOfThisProcess(); }
    int faultCount() override;

    // The plug-in's module, whose faults faultCount counts (with those in code of no module).
    void watchFaultsIn(void* module);

    // Whether the GUI driver's registry file for this process appeared while the host pumped messages
    // with an editor open: a host started without "--gui-driver" never gets a driver.
    bool sawDriverFile() const { return sawDriverFile_; }

private:
    std::wstring driverRegistryFile_;
    void* faultHandler_ = nullptr;
    bool sawDriverFile_ = false;
};

// Open handles of this process, found by asking about every handle value in turn (wine answers
// GetProcessHandleCount with nothing useful).
int handlesOfThisProcess();
// The same handles counted by the type the system gives their objects ("Thread", "Event", "File", ...;
// "?" for a handle whose type cannot be read).
std::map<std::string, int> handleTypesOfThisProcess();

} // namespace testhost
