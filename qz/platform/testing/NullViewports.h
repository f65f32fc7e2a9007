// A native-window interface with no windows: every call does nothing and answers its default (a position
// or size is handed back as asked). Tests derive from it and override only the calls they watch.
#pragma once

#include "qz/core/BackendI.h"

namespace qz::testing {

class NullViewports : public BackendViewportI {
public:
    using Point = jx::Vec2T<int32_t>;
    void createWindow(Viewport*, Viewport*) override {}
    void destroyWindow(Viewport*) override {}
    void showWindow(Viewport*, bool) override {}
    Point getWindowPosition(Viewport*) override { return {}; }
    Point setWindowPosition(Viewport*, Point p) override { return p; }
    Point getWindowSize(Viewport*) override { return {}; }
    Point setWindowSize(Viewport*, Point s) override { return s; }
    void setWindowRect(Viewport*, Point, Point) override {}
    void focusWindow(Viewport*) override {}
    bool isWindowActive(Viewport*) override { return false; }
    void setWindowTitle(Viewport*, const char*) override {}
    void setWindowOpacity(Viewport*, float) override {}
    const void* getMonitor(Viewport*) override { return nullptr; }
    int32_t getShowState(Viewport*) override { return 0; }
    void setShowState(Viewport*, int32_t) override {}
    Viewport* findViewportAt(UIContext*, int32_t, int32_t) override { return nullptr; }
    void beginMove(Viewport*, Point) override {}
    void endMove() override {}
    void beginResize(Viewport*, Point, Point) override {}
    void endResize() override {}
    void updateWindowSettings(Viewport*, const WindowSettingsRecord&) override {}
    void setSizingCallback(Viewport*, void*, SizingCallback) override {}
};

} // namespace qz::testing
