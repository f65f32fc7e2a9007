// guilauncher: opens a scene in a window of the toolkit and lets the GUI test driver script it.
//
//   guilauncher --gui-driver --ui scene.qzr [--size WxH] [--backend headless|win32]
//   guilauncher --gui-driver --product [--size WxH]
//   guilauncher --gui-driver --plugin Valdora.vst3        (Windows: the plug-in's editor in a minimal host)
//
// It runs the toolkit on the headless backend, its clock following the steady clock, with the CPU
// reference renderer drawing what screenshots read back, so that driver scripts run wherever the tests
// run (on Windows "--backend win32" opens a real window drawn by Direct3D 11 instead); it prints
// "pid=<n> dir=<folder>" once the driver listens, and ends (code 0) when the window closes (the driver's
// CLOSE). With --product the window is the product's editor on an instance of its own (300 x 712 unless
// --size says otherwise; VALDORA_SVG_UI picks its mode); it needs the stand-in hosted windows, so it runs
// in native builds only.
#include "qz/base/QZNode.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/driver/GUIDriver.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/ReferenceViewports.h"
#include "qz/widgets/QZTooltip.h"
#include "tools/guilauncher/LauncherArguments.h"
#include "tools/guilauncher/PluginHost.h"
#include "tools/guilauncher/ProductWindow.h"
#include "tools/guilauncher/SceneBuilder.h"
#include "tools/guilauncher/StandaloneWin32.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFrameMilliseconds = 5;
// The editor's design size.
constexpr int32_t kProductWidth = 300, kProductHeight = 712;

struct Options {
    const char* scene = nullptr;
    const char* plugin = nullptr;
    bool win32 = false;
    bool product = false;
    bool sized = false;
    int32_t width = 640;
    int32_t height = 480;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "guilauncher: %s\nusage: guilauncher --gui-driver (--ui scene.qzr | --product) [--size WxH]"
                 " [--backend headless|win32]\n       guilauncher --gui-driver --plugin bundle.vst3\n",
                 problem);
    return 2;
}

bool parseOptions(int argc, char** argv, Options& options, const char*& problem) {
    // Values point into the argument strings, which live as long as the launcher.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--gui-driver") continue;
        if (argument == "--product") {
            options.product = true;
            continue;
        }
        if (i + 1 >= argc) {
            problem = "an option lacks its value";
            return false;
        }
        if (argument == "--ui") {
            options.scene = argv[++i];
        } else if (argument == "--plugin") {
            options.plugin = argv[++i];
        } else if (argument == "--backend") {
            const std::string backend = argv[++i];
            options.win32 = backend == "win32";
            if (!options.win32 && backend != "headless") {
                problem = "--backend takes headless or win32";
                return false;
            }
        } else if (argument == "--size") {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                options.height <= 0 || options.width > 16384 || options.height > 16384) {
                problem = "--size takes WxH";
                return false;
            }
            options.sized = true;
        } else {
            problem = "unknown option";
            return false;
        }
    }
    const int modes = (options.scene != nullptr) + (options.plugin != nullptr) + options.product;
    if (modes > 1) {
        problem = "--ui, --product and --plugin exclude each other";
        return false;
    }
    if (options.product && !options.sized) {
        options.width = kProductWidth;
        options.height = kProductHeight;
    }
    if (options.win32 && !options.scene) {
        problem = "--backend win32 goes with --ui";
        return false;
    }
    if (modes == 0) problem = "--ui, --product or --plugin is required";
    return modes == 1;
}

bool readScene(const char* path, qz::QZNode& scene) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return scene.readData(text.str(), 0);
}

void announceDriver(const qz::GUIDriver& driver) {
    std::printf("pid=%d dir=%s\n", int(qz::driver_platform::processNumber()), driver.folder().c_str());
    std::fflush(stdout);
}

// The editor window of the product mode until the driver's CLOSE closes it. The editor's application
// starts the driver in the window's UI context.
int runProduct(const Options& options, qz::testing::HeadlessBackend& backend, qz::ToolkitContext* toolkit) {
    qz::launcher::ProductWindow window;
    qz::UIContext* ui = window.open(options.width, options.height) ? window.context() : nullptr;
    if (!ui) {
        std::fprintf(stderr, "guilauncher: the product's editor did not open\n");
        return 1;
    }
    qz::GUIDriver* driver = qz::GUIDriver::instance();
    if (!driver) {
        std::fprintf(stderr, "guilauncher: the driver did not start\n");
        return 1;
    }
    announceDriver(*driver);
    const auto started = std::chrono::steady_clock::now();
    while (!toolkit->quit && !ui->closeRequested) {
        backend.now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        window.tick();
        const int32_t wait = toolkit->frameTick();
        backend.waitForEvents(std::clamp(wait, 1, kFrameMilliseconds));
    }
    return 0;
}

int run(const Options& options, int argc, char** argv) {
    // The scene's widgets with a tooltip text open it in the toolkit's tooltip window.
    qz::QZTooltip::install();
    if (options.win32) {
        qz::QZNode scene;
        if (!readScene(options.scene, scene)) {
            std::fprintf(stderr, "guilauncher: cannot read %s\n", options.scene);
            return 1;
        }
        return qz::runStandaloneWin32(scene, qz::folderOf(options.scene), options.width, options.height);
    }
    qz::testing::HeadlessBackend backend;
    qz::reference::ReferenceRenderer renderer;
    qz::ToolkitContext* toolkit = qz::toolkitContext();
    toolkit->setCommandLine(argc, argv);
    toolkit->start(&backend, &renderer, {});
    qz::testing::attachToToolkit(renderer);
    if (options.product) {
        const int code = runProduct(options, backend, toolkit);
        toolkit->shutdown();
        return code;
    }
    qz::UIContext* ui = toolkit->createUIContext(0);
    if (!ui) return usage("no UI context");
    qz::makeUIContextCurrent(ui);
    ui->start();
    qz::Viewport* main = ui->viewports.getMainViewport();
    main->width = main->logicalWidth = options.width;
    main->height = main->logicalHeight = options.height;
    main->root->setRect({0, 0, options.width, options.height});

    int code = 0;
    qz::QZNode scene;
    std::string problem;
    if (!readScene(options.scene, scene)) {
        std::fprintf(stderr, "guilauncher: cannot read %s\n", options.scene);
        code = 1;
    } else if (!qz::buildScene(main->root, scene, qz::folderOf(options.scene), problem)) {
        std::fprintf(stderr, "guilauncher: %s: %s\n", options.scene, problem.c_str());
        code = 1;
    } else if (qz::GUIDriver* driver = qz::GUIDriver::start()) {
        announceDriver(*driver);
        const auto started = std::chrono::steady_clock::now();
        // The driver's CLOSE runs the window closer, which asks the UI context to close once every window
        // agreed.
        while (!toolkit->quit && !ui->closeRequested) {
            backend.now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const int32_t wait = toolkit->frameTick();
            backend.waitForEvents(std::clamp(wait, 1, kFrameMilliseconds));
        }
    } else {
        std::fprintf(stderr, "guilauncher: the driver did not start\n");
        code = 1;
    }
    ui->stop();
    toolkit->destroyUIContext(ui);
    toolkit->shutdown();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments = qz::launcherArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    Options options;
    const char* problem = nullptr;
    if (!parseOptions(int(pointers.size()), pointers.data(), options, problem)) return usage(problem);
    // The editor's driver reads the host process's own command line, so the switch reaches it from ours.
    if (options.plugin) return qz::runPluginHost(options.plugin);
    return run(options, int(pointers.size()), pointers.data());
}
