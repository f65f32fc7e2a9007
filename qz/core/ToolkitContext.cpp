// The toolkit context: construction on first use, start and shutdown, frame timing, the frame tick, the
// wake-up of the application thread, the clipboard and the accessors of its members.
#include "qz/core/ToolkitContext.h"

#include "jx/Arena.h"
#include "qz/base/LogSinkDebugOut.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/BackendI.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/Clipboard.h"
#include "qz/core/UIContext.h"
#include "qz/css/DefaultStyleSheet.h"
#include "qz/css/StyleAnimationStates.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/RenderTargetPool.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>

namespace qz {

namespace {

constexpr uint64_t kApplicationThreadArenaBlockSize = 0x80000;
constexpr uint16_t kTooltipPoolStart = 256;

void wakeBackend(void* user) {
    auto* toolkit = static_cast<ToolkitContext*>(user);
    if (BackendI* backend = toolkit->backend) backend->wake();
}

constexpr uint32_t kOffscreenLayers = 0x4;

// The layer pool the graphics context takes its group surfaces from, or null.
RenderTargetPool* layerPoolOf(const pmw::Context* graphics) {
    if (!graphics || graphics->config.layerSurface != &RenderTargetPool::acquireLayer) return nullptr;
    return static_cast<RenderTargetPool*>(graphics->config.layerSurfaceUser);
}

// The command list of a live retained entry of the current UI context (for replays of cached paintings).
uint16_t lookupRetainedList(uint16_t entry) {
    UIContext* context = currentUIContext();
    if (!context) return kInvalidHandle;
    const RetainedListEntry* e = context->retainedLists.entry(entry);
    return e ? e->list.listHandle : kInvalidHandle;
}

void writeToBackend(const char* text) {
    if (BackendI* backend = toolkitContext()->backend) backend->writeText(text);
}

} // namespace

ToolkitContext::ToolkitContext()
    : platform(this), allocator(&pmw::DefaultAllocator::instance()), logger(toolkitLogger()),
      pool(new async::ThreadPool), wake(&wakeBackend, this), rootStyleContext(nullptr) {
    tooltipTexts.grow(kTooltipPoolStart);
    inputQueue.reserve(kInlineInputRecords);
    auto root = std::make_unique<css::StyleContext>();
    root->registered = true;
    root->addRef();
    rootStyleContext = root.get();
    styleContexts.push_back(std::move(root));
    css::setDefaultStyleContext(rootStyleContext);
}

ToolkitContext::~ToolkitContext() {
    // UI contexts still alive at exit are left to the process: their teardown runs widget code.
    for (auto& context : uiContexts)
        (void)context.release();
    focusScratch.clear();
    hoverScratch.clear();
    pressScratch.clear();
    // Stopped by now on every path that unloads the library (its destructor joins what is left).
    delete pool;
    pool = nullptr;
    // The root context is owned by the list; dropping the list frees it and every registered one.
    css::setDefaultStyleContext(nullptr);
    rootStyleContext = nullptr;
    styleContexts.clear();
}

ToolkitContext* toolkitContext() {
    static ToolkitContext context;
    return &context;
}

void ToolkitContext::start(BackendI* newBackend, RendererI* newRenderer, const ToolkitStartOptions& options) {
    if (threadMarker() == 0) setThreadMarker(kToolkitThreadMarker);
    jx::Arena::setThreadBlockSize(kApplicationThreadArenaBlockSize);
    ArenaSlot::allocate();

    backend = newBackend;
    renderer = newRenderer;
    queueInput = 1;
    // A backend brings its own clock: the last frame time of an earlier one means nothing to it.
    timing = FrameTiming{};
    startOptions = options;

    // No renderer answers no feature; the viewport interface needs every feature the backend asks for.
    const uint32_t required = backend ? backend->requiredRendererFeatures() : 0;
    platform.rendererCapabilities = renderer ? renderer->capabilities() : 0;
    if ((platform.rendererCapabilities & required) != required)
        platform.capabilities &= ~PlatformCaps::ViewportInterface;
    viewportInterface = (backend && (platform.capabilities & PlatformCaps::ViewportInterface))
                            ? backend->getViewportInterface()
                            : nullptr;

    if (ApplicationFactory* factory = ApplicationFactory::first()) {
        application.reset(factory->create(0));
        if (application) application->configure(startOptions);
    }
    if (registerWidgetClasses) registerWidgetClasses();

    async::ThreadQueue::markThread();
    async::ThreadQueue::setWakeHook(&wakeUpUIThread);
    setPlatformDebugOutputHandler(&writeToBackend);
    mountTable.createDefaultMounts();
    css::addDefaultStyleSheetFiles(mountTable);
    fonts.initRenderers();

    pmw::ContextConfig config = startOptions.graphicsConfig
                                    ? *static_cast<const pmw::ContextConfig*>(startOptions.graphicsConfig)
                                    : pmw::ContextConfig::toolkitDefaults();
    // Offscreen group layers need the renderer's support; they come from the toolkit's pool unless the
    // options name another source.
    if (!renderer || !(renderer->capabilities() & kOffscreenLayers)) {
        config.layerSurface = nullptr;
        config.layerSurfaceUser = nullptr;
    } else if (!config.layerSurface) {
        config.layerSurface = &RenderTargetPool::acquireLayer;
        config.layerSurfaceUser = &RenderTargetPool::instance();
    }
    if (renderer) config.layersFlipped = renderer->isTargetFlipped() ? 1 : 0;
    graphics = pmw::Context::create(allocator, &config);
    // Without a renderer no callback is installed: each would call through null.
    if (graphics && renderer) graphics->setRendererCallbacks(rendererCallbacks(renderer));
    atlas = graphics ? graphics->atlas : nullptr;
    setThreadRenderContext(graphics);
    if (graphics) graphics->resetCounters();
    setRetainedListLookup(&lookupRetainedList);
    started = 1;
}

void ToolkitContext::shutdown() {
    // CSS animations and transitions still held by widgets end while their managers exist.
    css::releaseAllAnimationStatesAtExit();
    application.reset();
    guiDriver.reset();
    // A stopped pool is as new: its next task starts the workers again.
    pool->stop();
    rootStyleContext->reset();
    applicationSetUp = 0;
    // The pool's surfaces are context textures: they go before the context releases its textures.
    if (RenderTargetPool* layers = layerPoolOf(graphics)) layers->releaseAll();
    images.releaseTextures();
    if (graphics) graphics->releaseAllTextures();
    setThreadRenderContext(nullptr);
    pmw::Context::destroy(graphics);
    graphics = nullptr;
    atlas = nullptr;
    fonts.shutdown();
    translationTable.clear();
    mountTable.unmountAll();
    resourcesMounted = 0;
    platform = PlatformState(this);
    settings = ToolkitSettings{};
    options = 0;
    setPlatformDebugOutputHandler(nullptr);
    jx::Arena::releaseThreadArena();
    ArenaSlot::free();
    backend = nullptr;
    renderer = nullptr;
    viewportInterface = nullptr;
    started = 0;
    // Input that arrives while the toolkit is down is dispatched at once (and finds no UI context).
    inputQueue.clear();
    inputStrings.clear();
    queueInput = 0;
    cursorContext = 0xFFFF;
    mouseLockViewport = nullptr;
    warpPending = 0;
    quit = 0;
    closeRequests = 0;
}

void ToolkitContext::setCommandLine(int32_t count, char** argv) {
    argumentCount = count;
    arguments = argv;
}

void ToolkitContext::updateFrameTiming() {
    const double now = backend ? backend->currentTime() : 0.0;
    // A clock that steps back counts as no time passing, so frame time never runs backwards.
    const double delta = timing.lastTime > 0.0 ? std::max(now - timing.lastTime, 0.0) : timing.lastDelta;
    timing.lastDelta = delta;
    timing.lastTime = now;
    timing.sum += delta - timing.ring[timing.position];
    timing.ring[timing.position] = delta;
    timing.position = (timing.position + 1) % FrameTiming::kRingSize;
    timing.count = std::min(timing.count + 1, FrameTiming::kRingSize);
    timing.average = timing.sum / timing.count;
}

int32_t ToolkitContext::frameTick() {
    wake.beginTick();
    updateFrameStats(takeFrameSample());
    keepAwake = 0;
    if (queueInput) drainInput();
    ++frameNumber;
    updateFrameTiming();
    const bool firstFrame = frameNumber <= 1;

    UIContext* previous = currentUIContext();
    for (uint16_t position = 0; position < uiContextCount(); ++position) {
        UIContext* context = uiContextAtPosition(position);
        makeUIContextCurrent(context);
        context->beginFrame();
    }
    const uint16_t pointerContext = cursorContext;
    platform.nextWait = kNoWait;
    updateRenderStats();
    if (graphics && graphics->repaintRequested) {
        graphics->repaintRequested = 0;
        ++repaintRequests;
        for (uint16_t position = 0; position < uiContextCount(); ++position)
            uiContextAtPosition(position)->repaintAll();
    }
    // Lists whose geometry caches were left for a later frame (one rebuild per frame) drew their old
    // geometry: every viewport is drawn again at once, until each has had its rebuild.
    if (graphics && graphics->lastFrameStats().counters[pmw::kStatCacheRebuildsDeferred] != 0) {
        for (uint16_t position = 0; position < uiContextCount(); ++position)
            uiContextAtPosition(position)->repaintAll();
        keepAwake = 1;
    }
    // The cursor shown is the one of the context that last received pointer input, even when another
    // context's frame step sets its own later.
    CursorRequest cursor{};
    Viewport* cursorViewport = nullptr;
    closeRequests = 0;
    for (uint16_t position = 0; position < uiContextCount(); ++position) {
        UIContext* context = uiContextAtPosition(position);
        makeUIContextCurrent(context);
        context->runFrame(frameNumber, firstFrame);
        if (context->closeRequested) {
            ++closeRequests;
        } else if (context->handle() == pointerContext) {
            cursor = platform.cursor;
            cursorViewport = platform.cursorViewport;
        }
    }
    makeUIContextCurrent(previous);
    if (RenderTargetPool* layers = layerPoolOf(graphics)) layers->collectUnused();
    // Windows share fonts, so their idle time counts in toolkit frames.
    fonts.collectUnusedFonts(frameNumber);
    fonts.purgeUnusedFaces();
    // Space freed by removed entries is reclaimed at once, so a later add does not have to repack mid-frame.
    if (atlas && atlas->removedCount() != 0) atlas->repack();
    if (pointerContext != 0xFFFF) {
        platform.cursor = cursor;
        platform.cursorViewport = cursorViewport;
    }
    quit = uiContextCount() > 0 && closeRequests == int32_t(uiContextCount());

    if (platform.extraFrames > 0) {
        platform.nextWait = 0;
        --platform.extraFrames;
    }
    for (uint16_t position = 0; position < uiContextCount(); ++position) {
        UIContext* context = uiContextAtPosition(position);
        if (context->extraFrames > 0) --context->extraFrames;
    }
    if (keepAwake) platform.nextWait = 0;
    // Announce the wait, then look for work a last time: a wake-up after this point calls the backend.
    platform.nextWait = wake.finishTick(platform.nextWait);
    idle = platform.nextWait != 0;
    updateTextInput();
    return platform.nextWait;
}

void ToolkitContext::updateTextInput() {
    textInputActive = 0;
    textInputRect = {};
    for (uint16_t position = 0; position < uiContextCount(); ++position) {
        UIContext* context = uiContextAtPosition(position);
        QZWidget* focused = context->focused;
        if (!focused || focused->isDyingInTree() || !focused->acceptsTextInput()) continue;
        const jx::RectT<int32_t> caret = focused->getTextInputRect();
        textInputActive = 1;
        const Viewport* viewport = context->viewports.findViewportOfWidget(focused);
        if (!viewport) {
            textInputRect = caret;
            return;
        }
        const int32_t left = std::max(caret.x, 0);
        const int32_t top = std::max(caret.y, 0);
        const int32_t right = std::min(caret.x + caret.w, viewport->width);
        const int32_t bottom = std::min(caret.y + caret.h, viewport->height);
        const bool overlaps = caret.w > 0 && caret.h > 0 && viewport->width > 0 && viewport->height > 0 &&
                              left < right && top < bottom;
        // The input method's windows need a place even when the caret is outside: keep its position.
        textInputRect = overlaps ? jx::RectT<int32_t>{left, top, right - left, bottom - top}
                                 : jx::RectT<int32_t>{caret.x, caret.y, 0, 0};
        return;
    }
}

UIContext* ToolkitContext::createUIContext(uint64_t creatorValue) {
    const uint16_t handle = uiContextPool.allocate();
    if (handle == kInvalidHandle) return nullptr;
    uiContexts[handle] = UIContext::create(this, handle, creatorValue);
    if (!uiContexts[handle]) {
        uiContextPool.release(handle);
        return nullptr;
    }
    return uiContexts[handle].get();
}

void ToolkitContext::destroyUIContext(UIContext* context) {
    if (!context || !uiContextPool.isValid(context->handle())) return;
    const uint16_t handle = context->handle();
    UIContext* previous = currentUIContext();
    context->teardown();
    // Its widgets are destroyed with it, while it is current.
    makeUIContextCurrent(context);
    uiContexts[handle].reset();
    makeUIContextCurrent(previous == context ? nullptr : previous);
    uiContextPool.release(handle);
}

void ToolkitContext::setColorScheme(uint8_t scheme) {
    platform.colorScheme = scheme;
    UIContext* previous = currentUIContext();
    for (uint16_t position = 0; position < uiContextCount(); ++position) {
        UIContext* context = uiContextAtPosition(position);
        makeUIContextCurrent(context);
        context->setColorScheme(scheme);
    }
    makeUIContextCurrent(previous);
}

css::StyleContext* ToolkitContext::createStyleContext() {
    auto context = std::make_unique<css::StyleContext>();
    context->registered = true;
    styleContexts.push_back(std::move(context));
    return styleContexts.back().get();
}

void ToolkitContext::destroyStyleContext(css::StyleContext* context) {
    auto it = std::find_if(styleContexts.begin(), styleContexts.end(),
                           [context](const auto& owned) { return owned.get() == context; });
    if (it == styleContexts.end()) return;
    // The last element takes its place.
    std::swap(*it, styleContexts.back());
    styleContexts.pop_back();
}

void css::destroyRegisteredStyleContext(css::StyleContext* context) {
    toolkitContext()->destroyStyleContext(context);
}

void ToolkitContext::setTooltip(const QZWidget* widget, jx::ImmutableString text) {
    const uint64_t key = reinterpret_cast<uintptr_t>(widget);
    const int64_t slot = tooltipOwners.find(key);
    if (slot >= 0) {
        *tooltipTexts.get(tooltipOwners.valueAt(slot)) = std::move(text);
        return;
    }
    const uint16_t handle = tooltipTexts.allocate();
    if (handle == kInvalidHandle) return;
    if (!tooltipOwners.insert(key, handle)) {
        tooltipTexts.release(handle);
        return;
    }
    *tooltipTexts.get(handle) = std::move(text);
}

const jx::ImmutableString* ToolkitContext::findTooltip(const QZWidget* widget) {
    const int64_t slot = tooltipOwners.find(reinterpret_cast<uintptr_t>(widget));
    return slot >= 0 ? tooltipTexts.get(tooltipOwners.valueAt(slot)) : nullptr;
}

void ToolkitContext::removeTooltip(const QZWidget* widget) {
    const int64_t slot = tooltipOwners.find(reinterpret_cast<uintptr_t>(widget));
    if (slot < 0) return;
    tooltipTexts.release(tooltipOwners.valueAt(slot));
    tooltipOwners.erase(slot);
}

FileSystem& fileSystem() {
    return toolkitContext()->mountTable;
}

Language& translations() {
    return toolkitContext()->translationTable;
}

QZNodeRefRegistry& nodeRefRegistry() {
    return toolkitContext()->nodeReferences;
}

async::ThreadPool* asyncPool() {
    return toolkitContext()->pool;
}

// The context (and its pool) exists by the time a plug-in instance terminates: initialising one mounts
// the file system, which lives in the context.
bool stopAsyncPool(uint32_t timeoutMs) {
    return toolkitContext()->pool->stopWithin(timeoutMs);
}

async::ThreadPool* resizeAsyncPool(uint32_t n) {
    async::ThreadPool* pool = asyncPool();
    pool->ensureThreads(n);
    return pool;
}

FontRegistry* fontRegistry() {
    return &toolkitContext()->fonts;
}

ImageCache* imageCache() {
    return &toolkitContext()->images;
}

RendererI* renderer() {
    return toolkitContext()->renderer;
}

TextureAtlas* textureAtlas() {
    return toolkitContext()->atlas;
}

const RenderStats& renderStats() {
    return toolkitContext()->statsSnapshot;
}

CommandLine commandLineArgs() {
    const ToolkitContext* toolkit = toolkitContext();
    return {toolkit->argumentCount, toolkit->arguments};
}

double currentTimeSeconds() {
    BackendI* backend = toolkitContext()->backend;
    return backend ? backend->currentTime() : 0.0;
}

double frameRate(const FrameTiming& timing) {
    return timing.average > 0.0 ? 1.0 / timing.average : 0.0;
}

void wakeUpUIThread() {
    toolkitContext()->wake.wakeUp();
}

void requestRepaint() {
    if (UIContext* context = currentUIContext()) context->needsFrame = 1;
    if (BackendI* backend = toolkitContext()->backend) backend->wake();
}

int32_t requestExtraFrames(int32_t n) {
    ToolkitContext* toolkit = toolkitContext();
    if (UIContext* context = currentUIContext()) context->extraFrames = std::max(context->extraFrames, n);
    const int32_t previous = toolkit->platform.extraFrames;
    toolkit->platform.extraFrames = std::max(previous, n);
    return previous;
}

jx::ImmutableString getClipboardText() {
    if (const ClipboardGetHook& hook = toolkitContext()->platform.getClipboardText) return hook();
    return platform::clipboardText();
}

void setClipboardText(const jx::ImmutableString& text) {
    if (const ClipboardSetHook& hook = toolkitContext()->platform.setClipboardText) {
        hook(text);
        return;
    }
    platform::setClipboardText(text);
}

} // namespace qz
