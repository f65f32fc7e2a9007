// The driver's life, its files and the per-frame poll.
#include "qz/driver/GUIDriver.h"

#include "jx/Thread.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/driver/DriverText.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace qz {

namespace {

constexpr std::string_view kDriverSwitch = "--gui-driver";
// A reader holding the reply file open makes Windows refuse to replace it until the reader closes it; a
// client polls and closes again within milliseconds, so the rename is retried for up to half a second.
constexpr int kRenameAttempts = 250;
constexpr auto kRenamePause = std::chrono::milliseconds(2);
// Commands are short lines: a larger file is no test program's and is removed unread.
constexpr int64_t kLargestCommandFile = 1 << 20;

void logDriverError(const char* format, const char* detail) {
    currentLogger()->logFormat(LogLevel::Error, LogPosition{}, format, detail);
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The text after the last slash or backslash.
std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

GUIDriver::GUIDriver(std::string folder, std::string instanceId)
    : folder_(std::move(folder)), instanceId_(std::move(instanceId)) {
    commandPath_ = folder_ + "qzr_" + instanceId_ + "_cmd.txt";
    replyPath_ = folder_ + "qzr_" + instanceId_ + "_resp.txt";
    replyTempPath_ = replyPath_ + ".tmp";
    commandProbe_ = driver_platform::FileProbe(commandPath_);
    frameSlot_.setCallback(this, &GUIDriver::onFrame);
    paintSlot_.setCallback(this, &GUIDriver::onPaintOverlay);
    eventSlot_.setCallback(this, &GUIDriver::onWidgetEvent);
    focusSlot_.setCallback(this, &GUIDriver::onFocusChanged);
}

GUIDriver::~GUIDriver() {
    stop();
}

GUIDriver* GUIDriver::instance() {
    return static_cast<GUIDriver*>(toolkitContext()->guiDriver.get());
}

bool GUIDriver::hasDriverArgument() {
    const CommandLine line = commandLineArgs();
    for (int32_t i = 1; i < line.count; ++i)
        if (line.arguments[i] && kDriverSwitch == line.arguments[i]) return true;
    return false;
}

GUIDriver* GUIDriver::start() {
    if (GUIDriver* running = instance()) {
        running->connectSignals();
        return running;
    }
    if (!hasDriverArgument()) return nullptr;
    std::string problem;
    std::string folder = driver_platform::openPrivateFolder(driver_platform::temporaryFolder(), problem);
    if (folder.empty()) {
        logDriverError("GUI driver off: %s", problem.c_str());
        return nullptr;
    }
    char instanceId[32];
    std::snprintf(instanceId, sizeof instanceId, "pid_%d", int(driver_platform::processNumber()));
    std::unique_ptr<GUIDriver> created(new GUIDriver(std::move(folder), instanceId));
    GUIDriver* driver = created.get();
    toolkitContext()->guiDriver = std::move(created);

    driver->enabled_ = true;
    driver->eventCount_ = 0;
    driver->connectSignals();
    currentDefaults().frameCounterOverlay = 1;
    // Every frame then paints afresh, without replaying cached draw lists, so each command's effect shows
    // in the next frame.
    if (!std::getenv("QZR_GUI_DRIVER_REAL_FRAMES")) {
        toolkitContext()->platform.continuousFrames = 1;
        currentDefaults().drawListCache = 0;
    }
    // A process number recurs: files an earlier process of that number left must not answer for us.
    driver->files_.deleteFile(driver->commandPath_);
    driver->files_.deleteFile(driver->replyPath_);
    driver->files_.deleteFile(driver->replyTempPath_);
    driver->writeAppRegistry(driver->instanceId_);
    return driver;
}

void GUIDriver::stop() {
    if (!enabled_) return;
    // A connected slot means its UI context lives (teardown unhooks every slot): its overlay goes off.
    if (paintSlot_.isConnected()) connectedContext_->defaults().frameCounterOverlay = 0;
    frameSlot_.disconnect();
    paintSlot_.disconnect();
    eventSlot_.disconnect();
    focusSlot_.disconnect();
    forgetScreenshots();
    if (!registryPath_.empty()) {
        files_.deleteFile(registryPath_);
        registryPath_.clear();
    }
    toolkitContext()->platform.continuousFrames = 0;
    enabled_ = false;
}

void GUIDriver::connectSignals() {
    connectedContext_ = currentUIContext();
    UISignals& signals = connectedContext_->signals;
    frameSlot_.connect(&signals.frameCallbacks);
    paintSlot_.connect(&signals.afterPaint);
    eventSlot_.connect(&signals.widgetEvent);
    focusSlot_.connect(&signals.focusChanged);
}

void GUIDriver::onFrame() {
    if (!enabled_ || screenshotPending_) return;
    if (waitFrames_ > 0) {
        --waitFrames_;
        return;
    }
    poll();
}

void GUIDriver::poll() {
    // The idle poll is one stat; the driver's own time is measured only once a file has arrived.
    const int64_t size = commandProbe_.size();
    if (size <= 0) return;
    if (size > kLargestCommandFile) {
        files_.deleteFile(commandPath_);
        logDriverError("GUI driver: %s is too large; removed unread", commandPath_.c_str());
        return;
    }
    const uint64_t started = jx::threadCpuTimeNs();
    bool read = false;
    if (std::unique_ptr<FileSystemFileI> file = files_.openRead(commandPath_)) {
        commands_.setSize(0);
        if (commands_.reserve(int32_t(size) + 1)) {
            const uint64_t count = file->read(commands_.data(), 1, uint64_t(size));
            read = count > 0 && commands_.setSize(int32_t(count));
        }
    }
    if (read) files_.deleteFile(commandPath_);
    toolkitContext()->frameStats.excludedThisFrame += int64_t(jx::threadCpuTimeNs() - started);
    if (!read) return;

    requestId_ = -1;
    performLines(commands_.view());
    // A screenshot's reply joins this batch when its encoding ends.
    if (!screenshotPending_) publishReplies();
    if (closeAfterPoll_) {
        closeAfterPoll_ = false;
        // As a click on the window's close button: the UI context's close handler may refuse it.
        if (Viewport* main = currentViewportManager().getMainViewport())
            toolkitContext()->addCloseRequest(main);
        else
            requestRepaint();
    }
}

void GUIDriver::performLines(std::string_view text) {
    stopReading_ = false;
    // A screenshot being encoded ends the file: what follows it is not performed.
    while (!text.empty() && !stopReading_ && !screenshotPending_) {
        size_t end = 0;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        const std::string_view line = text.substr(0, end);
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        text = text.substr(end);
        if (line.empty()) continue;
        if (line.front() == '#') {
            handleDirective(line);
            continue;
        }
        dispatchCommand(line);
    }
}

void GUIDriver::handleDirective(std::string_view line) {
    std::string_view rest = line;
    if (!jx::equalsIgnoreCase(nextToken(rest), "#req")) return; // a comment
    requestId_ = parseNumber(nextToken(rest));
}

void GUIDriver::writeReply(std::string_view text) {
    if (requestId_ >= 0) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "#req %lld\n", static_cast<long long>(requestId_));
        replies_.append(line, n);
    }
    replies_.append(text.data(), int32_t(text.size()));
    replies_.append("\n", 1);
}

void GUIDriver::writeReplyBytes(std::string_view bytes, int64_t requestId) {
    if (requestId >= 0) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "#req %lld\n", static_cast<long long>(requestId));
        replies_.append(line, n);
    }
    replies_.append(bytes.data(), int32_t(bytes.size()));
}

void GUIDriver::publishReplies() {
    if (replies_.size() == 0) return;
    publishFile(replyPath_, replies_.view());
    replies_.setSize(0);
}

bool GUIDriver::publishFile(const std::string& path, std::string_view bytes) {
    const std::string temporary = path == replyPath_ ? replyTempPath_ : path + ".tmp";
    bool written = false;
    if (std::unique_ptr<FileSystemFileI> file = files_.openWrite(temporary)) {
        written = bytes.empty() || file->write(bytes.data(), 1, bytes.size()) == bytes.size();
        // The write only filled a buffer: a full disk shows when it is flushed, and an empty or cut file
        // must not take the published one's place.
        written = file->close() && written;
    }
    bool renamed = false;
    for (int attempt = 0; written && !renamed && attempt < kRenameAttempts; ++attempt) {
        renamed = files_.rename(temporary, path, true);
        if (!renamed) std::this_thread::sleep_for(kRenamePause);
    }
    if (renamed) return true;
    files_.deleteFile(temporary);
    logDriverError("GUI driver: could not publish %s", path.c_str());
    return false;
}

bool GUIDriver::writeAppRegistry(std::string_view instanceId) {
    const std::string appsFolder = folder_ + "apps";
    files_.createDirectory(appsFolder);
    registryPath_ = appsFolder + "/" + std::to_string(driver_platform::processNumber()) + ".json";

    const CommandLine line = commandLineArgs();
    const std::string_view argv0 = line.count >= 1 && line.arguments[0] ? line.arguments[0] : "";
    const std::string cwd = driver_platform::currentDirectory();
    ByteBuffer json;
    char number[64];
    std::snprintf(number, sizeof number,
                  "{\"pid\":%d,\"started\":%lld,\"id\":", int(driver_platform::processNumber()),
                  static_cast<long long>(std::time(nullptr)));
    json.append(number, int32_t(std::strlen(number)));
    appendJsonString(json, instanceId);
    const struct {
        const char* key;
        std::string_view value;
    } fields[] = {
        {",\"title\":", fileNameOf(argv0)}, {",\"argv0\":", argv0},     {",\"cwd\":", cwd},
        {",\"cmd\":", commandPath_},        {",\"resp\":", replyPath_},
    };
    for (const auto& field : fields) {
        json.append(field.key, int32_t(std::strlen(field.key)));
        appendJsonString(json, field.value);
    }
    json.append("}\n", 2);
    return publishFile(registryPath_, json.view());
}

} // namespace qz
