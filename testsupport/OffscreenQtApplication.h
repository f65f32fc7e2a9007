// qz::test::offscreenQtApplication: the application that Qt peers and oracles need before their first
// widget, on Qt's offscreen platform (no display), made on first use; Qt allows one per process.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace qz::test {

inline QApplication* offscreenQtApplication() {
    static int argc = 1;
    static char name[] = "qz-qt-peer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return app;
}

} // namespace qz::test
