// SCREENSHOT and SCREENSHOT_B64: the target viewport is read back on the application thread; the PNG is
// encoded (and written, or turned into Base64) on the toolkit's task pool, and the reply comes back to
// the application thread, where it joins the batch of the command file that asked for it.
#include "qz/driver/GUIDriver.h"

#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/core/RendererPassThrough.h"
#include "qz/core/Viewport.h"
#include "qz/driver/DriverText.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageMemory.h"
#include "qz/graphics/image/PngEncoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace qz {

namespace {

// Appended to folder_ without a separator, so folder_ must already end with one for the file to
// land inside it.
constexpr const char* kDefaultScreenshotName = "qzr_screenshot.png";

// Screenshots whose replies are not written yet, process-wide (application thread only). A stopped
// driver's entries go, so a late completion for it finds nothing and writes nothing.
struct PendingScreenshot {
    // Used to recognise the entry; completeScreenshot follows the pointer only after it has found
    // a match in the list.
    GUIDriver* driver;
    int32_t jobId;
};
std::vector<PendingScreenshot>& pendingScreenshots() {
    static std::vector<PendingScreenshot> pending;
    return pending;
}
// Counted across all drivers, so a new driver that happens to get a stopped one's address still
// cannot match its old jobs.
int32_t lastScreenshotJob = 0;

} // namespace

// The pixels change owner: the source is left with null, so its destructor does not free them a
// second time.
GUIDriver::ScreenshotJob::ScreenshotJob(ScreenshotJob&& other) noexcept
    : pixels(std::exchange(other.pixels, nullptr)), width(other.width), height(other.height),
      logicalWidth(other.logicalWidth), logicalHeight(other.logicalHeight), dpr(other.dpr),
      toFile(other.toFile) {
    std::memcpy(path, other.path, sizeof path);
}

GUIDriver::ScreenshotJob::~ScreenshotJob() {
    imageFree(pixels);
}

// Runs on a pool thread, or on the application thread if the pool refused the task. It works on
// the job alone and must not touch driver state. The reply it returns ends with its own newline.
std::string GUIDriver::buildScreenshotReply(ScreenshotJob& job) {
    std::string reply;
    if (job.toFile) {
        // The tests run from left to right, so an empty path, lost pixels or an empty size fail
        // before the file is written.
        const bool written = job.path[0] && job.pixels && job.width >= 1 && job.height >= 1 &&
                             writePngFile(job.path, job.pixels, job.width, job.height, true);
        // Freed as soon as they are encoded, and set to null so that the job's destructor has
        // nothing left to free.
        imageFree(std::exchange(job.pixels, nullptr));
        if (!written) return "ERROR failed to write PNG\n";
        char text[640];
        const int n = std::snprintf(
            text, sizeof text, "OK path=%s width=%d height=%d logical_width=%d logical_height=%d dpr=%.3f\n",
            job.path, job.width, job.height, job.logicalWidth, job.logicalHeight, job.dpr);
        // snprintf returns the full length it wanted: 700 is cut to the 639 bytes that fit, and an
        // error's negative value becomes 0.
        reply.assign(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
        // A path long enough to cut the line still ends it.
        if (reply.empty() || reply.back() != '\n') reply += '\n';
        return reply;
    }
    ByteBuffer png;
    const bool encoded = job.pixels && encodePng(job.pixels, job.width, job.height, png, true);
    imageFree(std::exchange(job.pixels, nullptr));
    ByteBuffer text;
    char prefix[192];
    const int n = std::snprintf(
        prefix, sizeof prefix,
        "OK {\"width\":%d,\"height\":%d,\"logical_width\":%d,\"logical_height\":%d,\"dpr\":%.3f,"
        "\"png_b64\":\"",
        job.width, job.height, job.logicalWidth, job.logicalHeight, job.dpr);
    // Every step must succeed, appends included, or the whole text is dropped for one error line;
    // a caller never receives half a JSON object.
    if (!encoded || !text.append(prefix, std::clamp(n, 0, int(sizeof prefix) - 1)) ||
        !appendBase64(text, png.data(), png.size()) || !text.appendCString("\"}\n"))
        return "ERROR PNG encode failed\n";
    return std::string(text.view());
}

void GUIDriver::screenshot(std::string_view rest) {
    // The path is a single token, so it ends at the first blank.
    std::string path(cutAtUtf8Boundary(nextToken(rest), 511));
    if (path.empty()) path = folder_ + kDefaultScreenshotName;
    captureAndDispatch(path.c_str());
}

void GUIDriver::screenshotBase64(std::string_view) {
    // A null path is what selects the Base64 reply.
    captureAndDispatch(nullptr);
}

// Each check that fails writes its own error and stops, so exactly one reply results whether or
// not a job is started.
void GUIDriver::captureAndDispatch(const char* path) {
    RendererI* r = renderer();
    Viewport* viewport = targetViewport();
    if (!r || !viewport) return writeReply("ERROR no renderer or viewport");
    BitmapData bitmap;
    if (!captureViewportPixels(r, viewport, &bitmap)) return writeReply("ERROR capture failed");
    if (bitmap.width < 1 || bitmap.height < 1) return writeReply("ERROR captured bitmap has zero size");
    dispatchScreenshot(bitmap, viewport, path);
}

void GUIDriver::dispatchScreenshot(BitmapData& bitmap, Viewport* viewport, const char* path) {
    ScreenshotJob job;
    job.width = bitmap.width;
    job.height = bitmap.height;
    int64_t capacity = 0;
    // detach hands the pixels over to the job, which must free them from here on.
    job.pixels = bitmap.detach(capacity);
    if (!job.pixels) return writeReply("ERROR capture produced no pixels");
    job.logicalWidth = viewport->logicalWidth > 0 ? viewport->logicalWidth : job.width;
    job.logicalHeight = viewport->logicalHeight > 0 ? viewport->logicalHeight : job.height;
    // Physical over logical width: 2560 / 1280 gives 2.0. Without a logical width the ratio is 1.0
    // and the captured size stands in for the logical one.
    job.dpr = viewport->width > 0 && viewport->logicalWidth > 0
                  ? double(viewport->width) / viewport->logicalWidth
                  : 1.0;
    job.toFile = path != nullptr;
    if (path) std::snprintf(job.path, sizeof job.path, "%s", path);

    // Copied now, because requestId_ may belong to a later command by the time the task finishes.
    const int64_t requestId = requestId_;
    const int32_t jobId = ++lastScreenshotJob;
    // The pool destroys a task it refuses without running it: the job then stays here, pixels and all.
    auto shared = std::make_shared<ScreenshotJob>(std::move(job));
    // The task carries the driver only as a value to pass back and never follows it, since the
    // driver may be stopped while the PNG is encoded. The shared job lives as long as either the
    // task or this method needs it.
    const bool accepted = asyncPool()->enqueue([shared, driver = this, jobId, requestId]() {
        std::string reply = buildScreenshotReply(*shared);
        async::ThreadQueue::postFromAnyThread([driver, jobId, requestId, reply = std::move(reply)]() mutable {
            completeScreenshot(driver, jobId, requestId, std::move(reply));
        });
        // Comes after the post, so that an idle application thread wakes to find the reply in its
        // queue.
        wakeUpUIThread();
    });
    if (!accepted) {
        // A refused job is encoded right here, which blocks the application thread but still gives
        // the command its reply. No pending entry is made.
        writeReplyBytes(buildScreenshotReply(*shared), requestId);
        return;
    }
    // Adding the entry after the enqueue is early enough: the completion runs on this same thread,
    // so it cannot come before this method has returned.
    pendingScreenshots().push_back({this, jobId});
    screenshotPending_ = true;
}

// Runs on the application thread. If forgetScreenshots has removed the entry, the loop finds no
// match and the reply is dropped without touching the driver.
void GUIDriver::completeScreenshot(GUIDriver* driver, int32_t jobId, int64_t requestId, std::string reply) {
    std::vector<PendingScreenshot>& pending = pendingScreenshots();
    for (size_t i = pending.size(); i-- > 0;) {
        if (pending[i].driver != driver || pending[i].jobId != jobId) continue;
        // The last entry fills the gap, so the list does not keep its order; lookups go by driver
        // and job number and do not need it.
        pending[i] = pending.back();
        pending.pop_back();
        driver->screenshotPending_ = false;
        driver->writeReplyBytes(reply, requestId);
        // The commands around this one have been read by now, so the late reply has to be
        // published from here.
        driver->publishReplies();
        return;
    }
}

// Must run before the driver is destroyed, as its entries hold a plain pointer to it. Tasks
// already on the pool are not stopped; they finish and their replies are dropped.
void GUIDriver::forgetScreenshots() {
    std::vector<PendingScreenshot>& pending = pendingScreenshots();
    std::erase_if(pending, [this](const PendingScreenshot& entry) { return entry.driver == this; });
    screenshotPending_ = false;
}

} // namespace qz
