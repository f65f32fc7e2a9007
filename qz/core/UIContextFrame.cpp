// The frame step of a UI context: clock, DPI, jobs, messages, animations, fix-ups, style, layout, hover,
// paint bookkeeping, cursor request and the next wait.
#include "qz/base/ThreadQueue.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/FrameOverlay.h"
#include "qz/core/PaintProps.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RenderStatsWindowHooks.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/StyleContext.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Advances one UI context by a frame, in two halves that both return at once while a frame is
// already running. beginFrame moves the clock, repeats held keys and lets the viewport manager
// apply sizes and closings. runFrame then goes from DPI through jobs, messages and animations to
// style, layout, hover and paint, so each stage works on what the earlier ones changed. Paint
// requests gather in Viewport::needsUpdate and paintCounter. What is left over after painting
// (remainingRepaintFrames, repaintAllFlag, layoutAnimating) decides in computeNextWait whether the
// next frame comes at once.
constexpr double kNoMessageTolerance = 2.220446049250313e-16;

// Milliseconds from now until `due` (seconds), never negative, clamped so the i32 cannot overflow.
int32_t millisecondsUntil(double due, double now) {
    // A due time 0.25 s ahead gives 250; one already past gives 0, so the caller wakes at once.
    const double ms = std::max(due - now, 0.0) * 1000.0;
    // Written as a negated comparison so that NaN, like a value too large for the cast, ends as
    // kNoWait.
    if (!(ms < 2147483647.0)) return kNoWait;
    return static_cast<int32_t>(ms);
}

// A viewport root covered by a window asks for paint only for what shows.
bool rootWantsPaint(const QZWidget* root) {
    const uint32_t marks = root->getFlags();
    if (marks & WidgetFlags::NeedsPaint) return true;
    // A root with its own mark wants paint whatever covers it; the viewport root is asked only
    // about marks further down.
    if (!(marks & WidgetFlags::DescendantNeedsPaint)) return false;
    const auto* viewportRoot = typedCast<QZViewportRoot>(root);
    return !viewportRoot || viewportRoot->needsPaint();
}

void lowerWait(int32_t& wait, int32_t candidate) {
    // Negative candidates leave the wait as it is, while 0 is accepted and means no waiting.
    if (candidate >= 0 && candidate < wait) wait = candidate;
}

template <typename Visit>
void forEachViewport(ViewportManager& viewports, Visit visit) {
    // Position 0 belongs to the manager's tree root node, which has no viewport, so the walk
    // starts at 1.
    for (uint16_t position = 1; position < viewports.positionCount(); ++position)
        visit(*viewports.viewportAtPosition(position));
}

// Checks the widget itself and its whole parent chain; one hidden or fully transparent link is
// enough to fail.
bool isEverAncestorVisible(const QZWidget* widget) {
    for (const QZWidget* w = widget; w; w = w->getParent()) {
        if (w->getVisibility() != 0 || w->opacity <= 0.0f) return false;
    }
    return true;
}

constexpr uint32_t kViewportListKind = 2;
constexpr uint32_t kDefaultTextColor = 0xff838383;

} // namespace

void UIContext::beginFrame() {
    if (inFrame) return;
    // Scaled time: with a timeScale of 0.5, a toolkit step of 0.016 s moves this context by 0.008
    // s. Key repeat and the wait computation read currentTimeSeconds() instead.
    frameDelta = defaults_.timeScale * toolkit_->timing.lastDelta;
    now += frameDelta;
    repeatHeldKeys();
    // Runs before the counter is read, so viewports destroyed here are part of the change reported
    // below.
    viewports.update();
    viewports.reportActiveViewport();
    const uint32_t counter = viewports.changeCounter();
    if (counter != viewports.reportedChangeCounter) {
        const uint32_t old = viewports.reportedChangeCounter;
        // Stored before the signal goes out: a viewport that a handler adds or destroys raises the
        // counter past this value and is reported by the next frame.
        viewports.reportedChangeCounter = counter;
        signals.viewportsChanged.emit(old, counter);
    }
}

// The flag on each viewport makes it paint; repaintAllFlag makes computeNextWait ask for the next
// frame at once, until paintViewports clears it.
void UIContext::repaintAll() {
    forEachViewport(viewports, [](Viewport& viewport) { viewport.needsUpdate = 1; });
    repaintAllFlag = 1;
}

// Style contexts are shared by the toolkit's UI contexts, so they get the largest scale found in
// any of them, while each root gets the scale of its own viewport. With viewports at 1.0 and 1.5,
// styles work at 1.5 and the roots at 1.0 and 1.5.
void UIContext::updateDpiScales(uint32_t, bool force) {
    float largest = 0.0f;
    forEachViewport(viewports,
                    [&](Viewport& viewport) { largest = std::max(largest, viewportScale(viewport)); });
    largestViewportScale = largest;

    float global = 0.0f;
    for (uint16_t position = 0; position < toolkit_->uiContextCount(); ++position)
        global = std::max(global, toolkit_->uiContextAtPosition(position)->largestViewportScale);
    // A viewport's scale is above zero, so 0 means that no viewport has been measured and the
    // styles keep their scale.
    if (global > 0.0f) {
        for (const auto& style : toolkit_->styleContexts)
            style->setScale(global);
        if (global != lastGivenScale) {
            lastGivenScale = global;
            // Roots whose own scale is unchanged must take it again too, since the styles they use
            // were rescaled.
            force = true;
        }
    }
    forEachViewport(viewports, [&](Viewport& viewport) {
        if (viewport.root) viewport.root->setScaleFactor(viewportScale(viewport), force);
    });
}

void UIContext::syncRootFontSize() {
    css::StyleContext* style = styleContext;
    // Waits until captureRootStyle has read the current generation; before that, rootStyle may
    // still describe the previous one.
    if (!style || static_cast<int64_t>(style->generation) != styleGenerationSeen) return;
    // A generation other than the one left by the last rebuild here means the style changed for
    // another reason, which earns a fresh set of retries.
    if (static_cast<int64_t>(style->generation) != rootFontFixGeneration) rootFontRetries = 0;
    const uint32_t quarters = style->rootStyle.font.sizeQuarterPixels();
    // Sizes are held in quarter pixels: 57 becomes 14.25 px. A size of 0 is not adopted.
    const float px = static_cast<float>(quarters) * 0.25f;
    if (quarters == 0 || px == style->rootFont.size) {
        rootFontRetries = 0;
        return;
    }
    // A root size that keeps changing (a rule that depends on it) is adopted a bounded number of times.
    if (rootFontRetries >= kMaxRootFontRetries) return;
    style->rootFont.size = px;
    style->rebuild();
    ++rootFontRetries;
    // Read after rebuild(), so that the generation it leaves is recognised as this method's own
    // and the retry count goes on.
    rootFontFixGeneration = style->generation;
}

// Takes the root style from the main viewport's root, once per style generation. It is the
// counterpart of syncRootFontSize, which runs only after the generation has been marked as seen
// here.
void UIContext::captureRootStyle(QZWidget* widget) {
    css::StyleContext* style = styleContext;
    if (!style || static_cast<int64_t>(style->generation) == styleGenerationSeen) return;
    if (!widget || widget != viewports.getMainViewportRoot()) return;
    if (widget->styleKey.context && widget->styleKey.context != style) return;
    // Marked before the entry is looked up, so a root without a default entry is not tried again
    // for this generation.
    styleGenerationSeen = style->generation;
    if (const css::ComputedStyle* entry = widget->defaultStyleEntry()) {
        // A colour or font the entry does not set keeps the value rootStyle already had.
        if (entry->colorSet) style->rootStyle.textColor = entry->textColor;
        if (entry->setsFont()) style->rootStyle.font = FontDescription{entry->fontWord, entry->fontFamily};
    }
    style->rootStyle.applyCustomProperties(style->customProperties());
}

void UIContext::syncRenderStatsWindow() {
    const bool wanted = defaults_.showStatistics != 0;
    if (wanted == bool(renderStatsWindow)) return;
    const RenderStatsWindowHooks& hooks = renderStatsWindowHooks();
    if (!wanted) {
        QZWidget* window = renderStatsWindow.get();
        // Emptied before the hook runs, so a nested call made while the window closes already
        // finds nothing left to do.
        renderStatsWindow.reset();
        if (hooks.close) hooks.close(window);
        return;
    }
    // Without a main root or the window's library, the next frame tries again.
    QZWidget* root = viewports.getMainViewportRoot();
    if (root && hooks.open) renderStatsWindow.set(hooks.open(root));
}

void UIContext::layoutViewports() {
    // Callbacks come first, so what they change is laid out and painted in this same frame.
    signals.frameCallbacks.emit();
    syncRenderStatsWindow();
    bool anyLayoutAnimating = false;
    forEachViewport(viewports, [&](Viewport& viewport) {
        QZWidget* root = viewport.root;
        if (!root) return;
        root->resolveFontFrom(root->getCssFontDescription(), true);
        // An unmarked root has nothing below it to lay out: the pass would only scan its children.
        constexpr uint32_t kMarks = WidgetFlags::PaintMarks | WidgetFlags::DescendantFontDirty;
        if (root->getLayoutLevel() != 0 || (root->getFlags() & kMarks) || root->renderTransformHandle != -1)
            root->layoutNow();
        // Read after layoutNow(), so marks that the layout pass leaves on the root count for this
        // frame's paint.
        if (rootWantsPaint(root)) viewport.needsUpdate = 1;
        // A layout level that remains after the pass means more steps are to come; layoutAnimating
        // then keeps the next wait at 0.
        if (root->getFlags2() & WidgetFlags2::LayoutLevelMask) anyLayoutAnimating = true;
    });
    layoutAnimating = anyLayoutAnimating ? 1 : 0;
}

// Paints a changed viewport in n successive frames. With n = 3, a mark resets paintCounter to 0,
// three frames raise it to 3, and the fourth skips the viewport. The first walk finds out whether
// there is work; the second paints.
void UIContext::paintViewports() {
    const uint32_t n = toolkit_->platform.repaintFrameCount;
    remainingRepaintFrames = n;
    // Cleared before painting because paintViewport may raise it again for the next frame.
    repaintAllFlag = 0;
    paintedAgain = 0;
    const bool force = toolkit_->platform.continuousFrames != 0 || extraFrames > 0;

    bool anyToPaint = false;
    forEachViewport(viewports, [&](Viewport& viewport) {
        QZWidget* root = viewport.root;
        if (!root || viewport.width <= 0 || viewport.height <= 0) return;
        const RetainedListEntry* list = retainedLists.entry(viewport.paintList);
        const bool marked =
            force || viewport.needsUpdate || !list || !list->isRecorded() || rootWantsPaint(root);
        if (marked) {
            viewport.needsUpdate = 1;
            viewport.paintCounter = 0;
        } else if (viewport.paintCounter >= n) {
            return;
        }
        anyToPaint = true;
        // Keeps the lowest count before painting; a value below n tells computeNextWait that a
        // follow-up frame is due.
        remainingRepaintFrames = std::min(remainingRepaintFrames, viewport.paintCounter);
    });
    // Idle frames leave here, so frameNumber counts only the frames that had something to paint.
    if (!anyToPaint) return;

    ++frameNumber;
    bool anyPaintedAgain = false;
    forEachViewport(viewports, [&](Viewport& viewport) {
        const bool paintable = viewport.root && viewport.width > 0 && viewport.height > 0;
        if (paintable && (viewport.needsUpdate || viewport.paintCounter < n)) {
            paintViewport(&viewport);
            anyPaintedAgain = anyPaintedAgain || viewport.paintedAgain;
            return;
        }
        // A viewport without a root or size drops its request here; ViewportManager::update marks
        // it again when a new size changes the root's rectangle.
        viewport.needsUpdate = 0;
        viewport.paintedAgain = 0;
    });
    paintedAgain = anyPaintedAgain ? 1 : 0;
}

PaintProps UIContext::viewportPaintProps(const Viewport& viewport) const {
    PaintProps props;
    props.textColor = styleContext ? styleContext->rootStyle.textColor : kDefaultTextColor;
    props.frameFlag = defaults_.drawListCache == 0 ? 1 : 0;
    // 144 DPI is a scale of 1.5: a viewport at 1.25 (120 DPI) gets level 2, one at 1.5 gets level
    // 1.
    props.level = viewportDpi(viewport) < 144 ? 2 : 1;
    return props;
}

void UIContext::paintViewport(Viewport* viewport) {
    const uint32_t n = toolkit_->platform.repaintFrameCount;
    // The list is allocated at the first paint, or again when the stored handle no longer finds an
    // entry.
    if (!retainedLists.entry(viewport->paintList))
        viewport->paintList = retainedLists.allocate(kViewportListKind);
    RetainedListEntry* entry = retainedLists.entry(viewport->paintList);
    if (!entry) return; // no list free: the viewport stays unpainted this frame
    entry->list.clear();
    entry->frame = frameNumber;

    PaintProps props = viewportPaintProps(*viewport);
    // Fonts do not go below scale 1: a viewport at 0.75 still uses 1.0.
    toolkit_->fonts.scale = std::max(viewportScale(*viewport), 1.0f);

    viewport->lastPaintedFrame = frameNumber;
    // Cleared before the root paints, so that a request made during painting is not lost.
    viewport->needsUpdate = 0;
    viewport->paintedAgain = 1;
    viewport->root->paintCached(&entry->list, props);
    // Handlers, the application overlay and the frame counter add to the same list in this order,
    // after the root's own content.
    signals.afterPaint.emit(&entry->list, viewport);
    if (application) application->paintOverlay(&entry->list, viewport);
    if (defaults().frameCounterOverlay)
        drawFrameOverlay(&entry->list, viewport, int32_t(defaults().overlaySettings),
                         defaults().overlayPosition);
    // Marks still set after painting ask for one more frame, and repaintAllFlag makes it follow
    // without a wait.
    if (viewport->root->getFlags() & WidgetFlags::PaintMarks) {
        viewport->needsUpdate = 1;
        repaintAllFlag = 1;
    }
    // Set once the list is complete; paintViewports repaints a viewport whose list lacks this
    // flag.
    entry->flags |= RetainedListEntry::kRecorded;
    viewport->needsPresent = 1;
    if (viewport->paintCounter < n) ++viewport->paintCounter;
}

void UIContext::updateCursorRequest() {
    PlatformState& platform = toolkit_->platform;
    // The captured widget goes before the hovered one. A widget that is disqualified passes the
    // request to its parent, up to the root.
    for (QZWidget* w = captured ? captured : hovered; w; w = w->getParent()) {
        const bool usable = !(w->getFlags() & WidgetFlags::IgnoreInput) && !(w->state & 0x1) &&
                            !w->isDyingInTree() && w->getVisibility() == 0 && w->opacity > 0.0f;
        if (!usable) continue;
        const MouseCursor cursor = w->getEffectiveMouseCursor();
        platform.cursor = {cursor.kind, cursor.detail, cursor.custom};
        platform.cursorViewport = viewports.findViewportOfWidget(w);
        return;
    }
    // With no usable widget, the default cursor is requested for the main viewport.
    platform.cursor = {};
    platform.cursorViewport = viewports.getMainViewport();
}

void UIContext::computeNextWait() {
    PlatformState& platform = toolkit_->platform;
    if (platform.continuousFrames || remainingRepaintFrames < platform.repaintFrameCount || repaintAllFlag ||
        layoutAnimating || animations.isAnimating() || kineticScroll.isAnimating()) {
        platform.nextWait = 0;
        return;
    }
    // From here the wait is only lowered, so a shorter wait already stored in the shared platform
    // state survives.
    lowerWait(platform.nextWait, async::ThreadQueue::millisecondsToNextTimedJob());
    const double backendNow = currentTimeSeconds();
    // The held keys are linked by due time, so looking at the first one is enough.
    if (nextHeldKey != 0xFFFF && nextHeldKey < kHeldKeySlots && heldKeys[nextHeldKey].keyCode >= 0)
        lowerWait(platform.nextWait, millisecondsUntil(heldKeys[nextHeldKey].dueTime, backendNow));
    const double fireTime = messageQueue.nextFireTime();
    if (std::fabs(fireTime - MessageQueue::kNoMessage) > kNoMessageTolerance)
        lowerWait(platform.nextWait, millisecondsUntil(fireTime, backendNow));
}

void UIContext::runFrame(uint32_t toolkitFrame, bool forceDpi) {
    if (inFrame) return;
    // Stays set until the end, so handlers and callbacks that call beginFrame or runFrame cannot
    // start a nested frame.
    inFrame = 1;

    // Scales come first, so the style and layout steps below use this frame's DPI.
    updateDpiScales(toolkitFrame, forceDpi);
    if (application) application->onFrame();
    async::ThreadQueue::pump();
    messageQueue.processMessages();
    animations.update();
    kineticScroll.update(frameDelta);
    widgetAnimations.processDeferred();

    // A captured pointer keeps its hovered widget even when that is hidden.
    if (hovered && !captured && !hovered->isVisibleInTree()) QZWidget::setHoveredWidget(nullptr, 0);

    if (focused && !focused->isVisibleInTree()) {
        QZWidget* visibleAncestor = nullptr;
        // Finds the nearest visible ancestor of the hidden focus as the starting point for moving
        // it; without one, the focus is cleared.
        for (QZWidget* w = focused->getParent(); w && !visibleAncestor; w = w->getParent()) {
            if (isEverAncestorVisible(w)) visibleAncestor = w;
        }
        if (visibleAncestor) {
            moveFocusInTree(visibleAncestor, false, FocusReason::Tab);
        } else {
            QZWidget::setFocus(nullptr, FocusReason::None, false);
        }
    }

    // Several UI contexts may run in one toolkit frame; the shared style caches are checked by the
    // first of them only.
    if (toolkit_->frameNumber != toolkit_->styleCheckFrame) {
        toolkit_->styleCheckFrame = toolkit_->frameNumber;
        for (const auto& style : toolkit_->styleContexts) {
            if (style->needsPurge()) style->purgeCaches();
        }
    }

    // Comes before the roots resolve their styles, so they see the adopted font size in this
    // frame.
    syncRootFontSize();

    QZWidget* mainRoot = viewports.getMainViewportRoot();
    const FontDescription noFont{};
    // The main root, the only one captureRootStyle accepts, is resolved ahead of the others and
    // skipped in the loop.
    if (mainRoot) mainRoot->resolveStyle(nullptr, noFont, 0, 0, 0, 0);
    forEachViewport(viewports, [&](Viewport& viewport) {
        if (viewport.root && viewport.root != mainRoot)
            viewport.root->resolveStyle(nullptr, noFont, 0, 0, 0, 0);
    });

    layoutViewports();

    // Hit testing follows layout, so a widget that moved under a resting pointer becomes hovered,
    // and comes before painting, so the change can show in this frame.
    if (!hoverSuppressed && !captured && toolkit_->platform.hoverUpdatesOff == 0) {
        if (Viewport* under = viewports.getViewport(viewportUnderPointer); under && under->root) {
            QZWidget::setHoveredWidget(under->root->findChildAt(lastPointerPosition, true, nullptr), 1);
        }
    }

    paintViewports();
    updateCursorRequest();
    computeNextWait();

    // Suppression lasts for one frame and has to be requested again.
    hoverSuppressed = 0;
    inFrame = 0;
}

} // namespace qz
