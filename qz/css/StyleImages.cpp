// The style context's image registry: url registrations, their decoded fragments, asynchronous
// rasterisation of vector images on the task pool, and the drop-and-reload of a scale change.
#include "jx/Hash.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace qz::css {

// Lets late job results find out that their context is gone; shared by every job of a context.
struct ImageLoadHub {
    // Set by startImageRaster when the first job needs a hub and nulled by ImageStateDeleter; a
    // result that finds null here is dropped.
    StyleContext* context = nullptr; // read and cleared on the application thread only
};

namespace {

// Carries copies of everything the pool thread needs, because the registrations vector may
// reallocate or change on the application thread while the job runs.
struct ImageRasterJob {
    std::shared_ptr<ImageLoadHub> hub;
    std::string path;
    BitmapData bitmap; // empty until decoded
    bool decoded = false;
    uint32_t id = 0;
    uint32_t scaleGeneration = 0;
    int32_t deviceSize = 0; // 0: natural size
    uint32_t dpi = 96;
    uint32_t mode = 0;
};

// The texture side limit guards the conversion: a huge size or scale cannot overflow the integer.
int32_t deviceSizeOf(float rasterSize, float scale) {
    // Written as a negated comparison so that NaN, like zero and negative sizes, ends up as 0, the
    // natural size.
    if (!(rasterSize > 0)) return 0;
    // A size of 16 at scale 1.5 gives 24. A size of 0.3 at scale 1 rounds to 0 and is raised to 1,
    // since 0 would mean natural size.
    const float side = std::round(std::min(rasterSize * scale, float(kMaxImageSide)));
    return std::max(int32_t(side), 1);
}

uint32_t dpiOf(float scale) {
    // Scale 1 stands for 96 dpi, so 1.25 gives 120.
    return uint32_t(std::lround(scale * 96.0f));
}

} // namespace

struct StyleContext::ImageState {
    // Grows only at the end and is never reordered, which keeps the indices in newest, sorted and
    // next valid. Pointers to elements do not survive a registerImage call that appends.
    std::vector<ImageRegistration> registrations;
    std::unordered_map<uint32_t, int32_t> newest; // id -> index of its newest registration
    std::vector<std::pair<uint32_t, int32_t>> sorted;
    size_t sortedFor = 0; // registrations covered by `sorted`
    BitmapFragmentTable table;
    std::shared_ptr<ImageLoadHub> hub;
    uint32_t scaleGeneration = 0;
    // Not zeroed by resetImages: outdated jobs still report back and are counted down then.
    int32_t jobsInFlight = 0;
};

void StyleContext::ImageStateDeleter::operator()(ImageState* state) const {
    // Jobs keep the hub alive through their shared pointer, so it can outlast this state. Clearing
    // the context first makes their late results return without touching the deleted state.
    if (state->hub) state->hub->context = nullptr;
    delete state;
}

// Creates the state on first use. Both table callbacks capture this, so the table must not be used
// after the context is gone. The const accessors below test images_ instead, so that a mere query
// creates nothing.
StyleContext::ImageState& StyleContext::images() {
    if (images_) return *images_;
    images_.reset(new ImageState);
    BitmapFragmentTable& table = images_->table;
    table.fallbackFinder = [this](uint32_t id) { return getImageFragment(id); };
    table.pixelProvider = [this](uint32_t id, BitmapData& out) { return loadImagePixels(id, out); };
    return *images_;
}

BitmapFragmentTable& StyleContext::imageTable() {
    return images().table;
}
uint32_t StyleContext::scaleGeneration() const {
    return images_ ? images_->scaleGeneration : 0;
}
int32_t StyleContext::rasterJobsInFlight() const {
    return images_ ? images_->jobsInFlight : 0;
}
size_t StyleContext::imageRegistrationCount() const {
    return images_ ? images_->registrations.size() : 0;
}

BitmapFragment* StyleContext::registerImage(std::string_view url, std::string_view path, uint32_t mode,
                                            bool report) {
    ImageState& state = images();
    const uint32_t id = jx::hashId(url);
    const auto known = state.newest.find(id);
    if (known != state.newest.end()) {
        // Registrations of one url form a chain from newest to oldest, linked by index and ended
        // by -1. A path already in the chain only has its mode updated, and no load is started for
        // it.
        for (int32_t i = known->second; i >= 0; i = state.registrations[size_t(i)].next) {
            ImageRegistration& r = state.registrations[size_t(i)];
            if (r.path != path) continue;
            r.mode = mode;
            return r.loaded ? state.table.get(id) : nullptr;
        }
    }
    ImageRegistration registration;
    registration.id = id;
    registration.path = std::string(path);
    registration.mode = mode;
    // The previous head of the chain is read before newest[id] is overwritten below. If index 0
    // was the newest and this entry becomes index 1, its next is 0 and newest then holds 1.
    registration.next = known != state.newest.end() ? known->second : -1;
    state.registrations.push_back(std::move(registration));
    const int32_t index = int32_t(state.registrations.size() - 1);
    state.newest[id] = index;
    // Vector images are not rasterised at registration; getImageFragment or loadPendingImages does
    // that later, so null is no failure here.
    if (isSvgPath(path)) return nullptr;
    loadImageNow(state.registrations[size_t(index)]);
    BitmapFragment* fragment = state.table.get(id);
    if (!fragment && report)
        currentLogger()->logFormat(
            LogLevel::Warning, LogPosition{},
            "CSS: registerImage failed for url(\"%.*s\") - file not found via VirtualFileSystem",
            int(path.size()), path.data());
    return fragment;
}

StyleContext::ImageRegistration* StyleContext::findImageRegistration(uint32_t id) {
    ImageState& state = images();
    // Since registrations are only ever added and keep their ids, comparing the counts is enough
    // to tell whether the sorted index is out of date.
    if (state.sortedFor != state.registrations.size()) {
        state.sorted.clear();
        for (size_t i = 0; i < state.registrations.size(); ++i)
            state.sorted.emplace_back(state.registrations[i].id, int32_t(i));
        std::sort(state.sorted.begin(), state.sorted.end());
        state.sortedFor = state.registrations.size();
    }
    // Finds the newest registration of an id, the pair with the highest index. With (5,0), (5,3),
    // (9,1) and id 5, the bound lands on (9,1) and the pair before it selects registration 3. For
    // id 7 the same pair precedes the bound, its id differs, and the result is null.
    auto end = std::upper_bound(state.sorted.begin(), state.sorted.end(), std::make_pair(id, INT32_MAX));
    if (end == state.sorted.begin() || (end - 1)->first != id) return nullptr;
    return &state.registrations[size_t((end - 1)->second)];
}

StyleContext::ImageRegistration* StyleContext::setImageRasterSize(uint32_t id, float cssSize) {
    ImageRegistration* r = findImageRegistration(id);
    if (!r) return nullptr;
    // Negative sizes become 0, which deviceSizeOf treats as natural size.
    r->rasterSize = std::max(cssSize, 0.0f);
    r->loaded = 0;
    return r;
}

BitmapFragment* StyleContext::getImageFragment(uint32_t id) {
    if (ImageRegistration* r = findImageRegistration(id)) {
        // A vector image is started on the pool and usually has no fragment yet, so callers must
        // cope with null until its result arrives; other formats load at once. The rasterising
        // flag prevents a second job for the same registration.
        if (!r->loaded && !r->rasterising) {
            if (isSvgPath(r->path))
                startImageRaster(*r);
            else
                loadImageNow(*r);
        }
        BitmapFragmentTable& table = images().table;
        if (BitmapFragment* fragment = table.get(id)) return fragment;
        return r->alias != 0 ? table.get(r->alias) : nullptr;
    }
    // Parents are asked only when this context has no registration for the id. The nearest one
    // that has it decides, even if its answer is null, and loads the image at its own scale.
    for (StyleContext* parent = parent_; parent; parent = parent->parent_) {
        if (!parent->findImageRegistration(id)) continue;
        if (BitmapFragment* fragment = parent->imageTable().get(id)) return fragment;
        return parent->getImageFragment(id);
    }
    return nullptr;
}

void StyleContext::loadImageNow(ImageRegistration& r) {
    ImageState& state = images();
    // Marked before the attempt, so a missing or broken file is not read again on each lookup. A
    // scale change or a new raster size clears the mark.
    r.loaded = 1;
    if (state.table.get(r.id)) return;
    const uint32_t dpi = dpiOf(scale);
    const int32_t side = deviceSizeOf(r.rasterSize, scale);
    if (side == 0) {
        state.table.loadFile(r.id, r.path.c_str(), dpi, r.mode);
        return;
    }
    BitmapData bitmap;
    if (loadStyleImage(r.path, dpi, bitmap, packImageSize(side, side)) != 0 || !bitmap.pixels) return;
    // The row stride is four bytes per pixel, so a bitmap 24 wide has rows of 96 bytes.
    state.table.add(r.id, bitmap.width, bitmap.height, uint32_t(bitmap.width) * 4, bitmap.pixels, r.mode);
}

void StyleContext::loadPendingImages() {
    ImageState& state = images();
    // Loads on the calling thread, vector images included. Entries being rasterised are skipped
    // because their job delivers the fragment.
    for (size_t i = 0; i < state.registrations.size(); ++i)
        if (!state.registrations[i].loaded && !state.registrations[i].rasterising)
            loadImageNow(state.registrations[i]);
}

void StyleContext::prepareImage(uint32_t id, bool defer, bool tiled) {
    ImageRegistration* r = findImageRegistration(id);
    if (!r || (r->rasterSize > 0 && !tiled) || r->mode == PlaceTexture) return;
    // When deferring, only the mode is changed; a load that starts later reads it from the
    // registration.
    if (defer && !r->loaded) {
        r->mode = PlaceTexture;
        return;
    }
    BitmapFragmentTable& table = images().table;
    BitmapFragment* existing = table.get(id);
    if (existing && existing->isStandalone()) {
        r->mode = PlaceTexture;
        return;
    }
    BitmapData bitmap;
    const int32_t side = deviceSizeOf(r->rasterSize, scale);
    // The new pixels are loaded before anything is changed, so a failed load leaves the old
    // fragment and mode in place.
    if (loadStyleImage(r->path, dpiOf(scale), bitmap, side ? packImageSize(side, side) : 0) != 0 ||
        !bitmap.pixels)
        return;
    r->mode = PlaceTexture;
    if (existing) table.remove(existing);
    table.add(id, bitmap.width, bitmap.height, uint32_t(bitmap.width) * 4, bitmap.pixels, PlaceTexture);
}

// Tries this context and then its parents, and within each the registrations in the order they
// were added, until one file loads. A failure moves on to the next candidate. The size 0 asks for
// natural size, at the dpi of the context that owns the registration.
bool StyleContext::loadImagePixels(uint32_t id, BitmapData& out) {
    for (StyleContext* context = this; context; context = context->parent_) {
        if (!context->images_) continue;
        for (const ImageRegistration& r : context->images_->registrations) {
            if (r.id != id) continue;
            if (loadStyleImage(r.path, dpiOf(context->scale), out, 0) == 0 && out.pixels) return true;
        }
    }
    return false;
}

void StyleContext::startImageRaster(ImageRegistration& r) {
    ImageState& state = images();
    // At the limit nothing is marked, so a later getImageFragment call tries again.
    if (state.jobsInFlight >= kMaxRasterJobs) return;
    if (!state.hub) {
        state.hub = std::make_shared<ImageLoadHub>();
        state.hub->context = this;
    }
    auto job = std::make_shared<ImageRasterJob>();
    job->hub = state.hub;
    job->path = r.path;
    job->id = r.id;
    job->scaleGeneration = state.scaleGeneration;
    job->deviceSize = deviceSizeOf(r.rasterSize, scale);
    job->dpi = dpiOf(scale);
    job->mode = r.mode;
    async::ThreadPool* pool = asyncPool();
    const bool accepted = pool && pool->enqueue([job]() mutable {
        // Pool thread: only the job and the file system are touched here.
        const uint64_t size = job->deviceSize > 0 ? packImageSize(job->deviceSize, job->deviceSize) : 0;
        job->decoded = loadStyleImage(job->path, job->dpi, job->bitmap, size) == 0 && job->bitmap.pixels;
        async::ThreadQueue::postFromAnyThread([job]() mutable {
            StyleContext* context = job->hub->context;
            if (!context) return;
            ImageState& state = context->images();
            // Counted down before the checks below, because the job has ended even if its result
            // is discarded.
            state.jobsInFlight = std::max(state.jobsInFlight - 1, 0);
            // A job started at scale generation 0 that reports after a scale change finds 1 and is
            // dropped. Its bitmap has the wrong size, and resetImages has already cleared the
            // flags so that a new job can start.
            if (job->scaleGeneration != state.scaleGeneration) return;
            ImageRegistration* registration = context->findImageRegistration(job->id);
            if (!registration || !registration->rasterising) return;
            // Set even when decoding failed, so that lookups do not start the same failing job
            // over and over.
            registration->loaded = 1;
            registration->rasterising = 0;
            const BitmapData& bitmap = job->bitmap;
            if (!job->decoded || bitmap.width < 1 || bitmap.height < 1 || state.table.get(job->id)) return;
            state.table.add(job->id, bitmap.width, bitmap.height, uint32_t(bitmap.width) * 4, bitmap.pixels,
                            job->mode);
            requestExtraFrames(1);
        });
    });
    // Without a pool, or when it refuses the job, the image is loaded right here and no job is
    // counted.
    if (!accepted) {
        loadImageNow(r);
        return;
    }
    // Setting this after enqueue is in time, because the result is handled on the application
    // thread and cannot run until this call has returned.
    r.rasterising = 1;
    ++state.jobsInFlight;
}

void StyleContext::resetImages() {
    if (!images_) return;
    ImageState& state = *images_;
    forgetBitmapFragmentTable(&state.table);
    state.table.clear();
    // Makes results of jobs still running count as outdated when they arrive.
    ++state.scaleGeneration;
    for (ImageRegistration& r : state.registrations)
        r.loaded = r.rasterising = 0;
}

void StyleContext::setScale(float value) {
    const float clamped = std::clamp(value, kMinScale, kMaxScale);
    if (clamped == scale) return;
    scale = clamped;
    // The new generation makes applyStyleRootValues run again and bindings with this context as
    // parent inherit anew.
    ++generation;
    if (!images_) return;
    // Collected before resetImages, which clears the loaded flags this list is built from.
    std::vector<size_t> wereLoaded;
    for (size_t i = 0; i < images_->registrations.size(); ++i)
        if (images_->registrations[i].loaded) wereLoaded.push_back(i);
    resetImages();
    for (size_t i : wereLoaded) {
        ImageRegistration* r = &images_->registrations[i];
        // An aliased registration reloads its target instead. The loaded check keeps several
        // aliases of one target from loading it more than once.
        if (r->alias != 0) {
            r = findImageRegistration(r->alias);
            if (!r || r->loaded) continue;
        }
        loadImageNow(*r);
    }
    requestExtraFrames(1);
}

} // namespace qz::css
