// The test host's editor platform on Windows: real top-level parent windows on this (the host's UI) thread
// and its message loop.
#pragma once

#include "tools/testhost/EditorScenarios.h"

namespace testhost {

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
};

// Open handles of this process, found by asking about every handle value in turn (wine answers
// GetProcessHandleCount with nothing useful).
int handlesOfThisProcess();

} // namespace testhost
