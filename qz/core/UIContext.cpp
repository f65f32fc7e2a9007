// The UI context's life (create, start, stop, teardown), its accessors and its platform requests.
#include "qz/core/UIContext.h"

#include "qz/base/ThreadState.h"
#include "qz/core/BackendI.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/StyleContext.h"

namespace qz {

void makeUIContextCurrent(UIContext* context) {
    setCurrentUIContext(context);
    // The logger is a member of the context, so both pointers switch together; otherwise the
    // thread could go on logging into a context that has been destroyed.
    setCurrentLogger(context ? &context->logger : nullptr);
}

// The logger starts at Debug and start() raises it to Info. Only the memory sink is attached here,
// since the debug sink belongs to the span between start() and stop().
UIContext::UIContext(ToolkitContext* toolkit, uint16_t handle, uint64_t creatorValue)
    : toolkit_(toolkit), logger(jx::ImmutableString::fromLiteral("Debug"), LogLevel::Debug),
      memorySink(this, LogLevel::Trace), creatorValue(creatorValue), handle_(handle) {
    logger.addSink(&memorySink, false);
}

std::unique_ptr<UIContext> UIContext::create(ToolkitContext* toolkit, uint16_t handle,
                                             uint64_t creatorValue) {
    std::unique_ptr<UIContext> context(new UIContext(toolkit, handle, creatorValue));
    UIContext* previous = currentUIContext();
    // Most accessors below dereference the current context unchecked, so it is set before any
    // viewport, widget or application is made.
    makeUIContextCurrent(context.get());

    {
        // Nothing started while the context is built animates.
        AnimationSuspendScope suspended(&context->animations);
        context->widgetAnimations.connectSignals();
        context->styleContext = toolkit->rootStyleContext;
        // This reference is given back in teardown().
        context->styleContext->addRef();

        Viewport* main = context->viewports.allocateViewport(kMainViewportWidth, kMainViewportHeight);
        context->viewports.setMainViewport(main->handle);
    }

    // The move empties the toolkit's pointer, so a later context falls through to the factory.
    // With neither source the application stays null, which start(), stop() and the close request
    // check for.
    if (toolkit->application) {
        context->application = std::move(toolkit->application);
    } else if (ApplicationFactory* factory = ApplicationFactory::first()) {
        context->application.reset(factory->create(0));
    }

    if (previous) makeUIContextCurrent(previous);
    return context;
}

UIContext::~UIContext() {
    // Widgets still alive (viewport roots) reach this context while they are destroyed.
    UIContext* previous = currentUIContext();
    makeUIContextCurrent(this);
    // Members die in reverse order of declaration, so the viewports would outlive the signals,
    // chains and focus pointers declared after them. Destroying them here lets dying widgets still
    // reach those members.
    viewports.destroyAll();
    logger.removeSink(&memorySink);
    logger.removeSink(&debugSink);
    // If this context was the current one, the thread is left with none instead of a dangling
    // pointer.
    makeUIContextCurrent(previous == this ? nullptr : previous);
}

void UIContext::start() {
    // These pointers are null until now, and the platform requests below test the backend to
    // refuse work outside the started span.
    backend = toolkit_->backend;
    renderer = toolkit_->renderer;
    viewportInterface = toolkit_->viewportInterface;
    graphics = toolkit_->graphics;

    logger.addSink(&debugSink, false);
    logger.setLevel(LogLevel::Info);
    retainedLists.setContext(graphics);

    Viewport* main = viewports.getMainViewport();
    if (main) {
        currentScale = viewportScale(*main);
        if (main->root) {
            // Insets run left, top, right, bottom. A 1200 x 680 viewport with insets 8, 30, 8, 8
            // gives its root the position 8, 30 and the size 1184 x 642.
            main->root->setRect({main->insets[0], main->insets[1],
                                 main->width - main->insets[0] - main->insets[2],
                                 main->height - main->insets[1] - main->insets[3]});
        }
        main->needsUpdate = 1;
        repaintAllFlag = 1;
    }
    tooltips.connect();
    setColorScheme(toolkit_->platform.colorScheme);
    // The application builds its widgets only after the scale, root rectangle, graphics context
    // and colour scheme are in place.
    if (application) application->createUI();
    toolkit_->fonts.resolveDefaults();
    updateDpiScales(toolkit_->frameNumber, false);
    started = 1;
}

// Say two UI contexts share one style context at scheme 1 and both are told 2. The first changes
// it and restyles. The second finds nothing to change, but its own colorScheme is still 1, so it
// restyles too; telling it 2 again returns early.
void UIContext::setColorScheme(uint8_t scheme) {
    bool changed = false;
    for (const auto& context : toolkit_->styleContexts) {
        if (context->colorScheme() == scheme) continue;
        context->setColorScheme(scheme);
        changed = true;
    }
    // The style contexts are shared: the first UI context told changes them, and the others still have to
    // restyle their widgets for the new scheme.
    if (!changed && colorScheme == scheme) return;
    colorScheme = scheme;
    // Positions are counted from 1 here, and positionCount() is the exclusive end. A viewport
    // without a root just skips the inner loop.
    for (uint16_t position = 1; position < viewports.positionCount(); ++position) {
        QZWidget* root = viewports.viewportAtPosition(position)->root;
        for (QZWidget* w = root; w; w = QZWidget::nextInTreeOrder(w, root, 0))
            w->invalidateStyle();
    }
}

// The application takes its UI down first, while the viewports and the backend are still there.
// The backend pointers are cleared only after the widgets are gone. The application object itself
// lives on until teardown().
void UIContext::stop() {
    if (application) application->destroyUI();
    tooltips.detach();
    viewports.destroyAll();
    retainedLists.clearContext();
    backend = nullptr;
    renderer = nullptr;
    viewportInterface = nullptr;
    started = 0;
    logger.removeSink(&debugSink);
}

void UIContext::teardown() {
    UIContext* previous = currentUIContext();
    makeUIContextCurrent(this);
    // Listeners hear of the closing while the application and the managers still exist.
    signals.closing.emit(this);
    application.reset();
    retainedLists.clearAll();
    windowCloser.deleteAllMessages();
    tooltips.detach();
    animations.abortAll();
    widgetAnimations.shutdown();
    // Stop forgot the graphics context; the lists still live in the toolkit's, which outlives this context,
    // and would stay taken there.
    retainedLists.setContext(toolkit_->graphics);
    retainedLists.releaseAll();
    memorySink.clear();
    if (styleContext) {
        // Balances the addRef() in create(); the null afterwards keeps a second call from
        // releasing twice.
        styleContext->release();
        styleContext = nullptr;
    }
    makeUIContextCurrent(previous == this ? nullptr : previous);
}

void UIContext::rememberWindowFocus(Viewport* viewport) {
    auto* root = viewport ? typedCast<QZViewportRoot>(viewport->root) : nullptr;
    // When the focus lies in another root, what this root remembered before stays untouched.
    if (root && focused && focused->getRoot() == root) root->rememberFocus(focused);
}

// Bits are only added here. A widget on both the focus and hover chains sets 0x40 and 0x20,
// leaving 0x60 on top of whatever was set.
void UIContext::markChainsDirty(const QZWidget* widget) {
    if (widget->getFlags2() & WidgetFlags2::FocusChain) pointerFlags |= PointerFlags::FocusChainDirty;
    if (widget->getFlags2() & WidgetFlags2::HoverChain) pointerFlags |= PointerFlags::HoverChainDirty;
    if (widget->getFlags2() & WidgetFlags2::PressChain) pointerFlags |= PointerFlags::PressChainDirty;
}

bool UIContext::openFileDialog(FileDialogRequest request) {
    if (!(toolkit_->platform.capabilities & PlatformCaps::FileDialog) || !backend) return false;
    // The owner is read before the request is moved away; from then on only fileDialog holds it.
    Viewport* viewport = viewports.findViewportOfWidget(request.owner.get());
    if (!viewport) viewport = viewports.getMainViewport();
    fileDialog = std::move(request);
    const bool accepted = backend->requestFileDialog(viewport, fileDialog);
    // A declined dialog gives no later answer, so a window that was waiting on it to close has its
    // close cancelled here.
    if (!accepted && typedCast<QZBaseWindow>(fileDialog.owner.get()))
        cancelWindowClose(fileDialog.owner.get());
    return accepted;
}

void UIContext::showMessageBox(const MessageBoxRequest& request, QZWidget* widget,
                               std::unique_ptr<MessageBoxCompletion> completion) {
    if (!(toolkit_->platform.capabilities & PlatformCaps::MessageBox) || !backend) {
        // Without platform support the caller is still answered, at once and with zeros.
        if (completion) completion->invoke(0, 0, 0);
        return;
    }
    Viewport* viewport = viewports.findViewportOfWidget(widget);
    if (!viewport) viewport = viewports.getMainViewport();
    // Stored before the backend is asked, so an answer arriving during the call finds it. In that
    // case the declined path below finds the pointer empty and invokes nothing twice.
    pendingMessageBox = std::move(completion);
    if (backend->requestMessageBox(viewport, request)) return;
    std::unique_ptr<MessageBoxCompletion> declined = std::move(pendingMessageBox);
    if (declined) declined->invoke(0, 0, 0);
}

void UIContext::completeMessageBox(int32_t result, int32_t detail, int32_t extra) {
    // Taken out before it is invoked, so the callback can open another message box without its
    // completion being overwritten, and a repeated answer does nothing.
    std::unique_ptr<MessageBoxCompletion> completion = std::move(pendingMessageBox);
    if (completion) completion->invoke(result, detail, extra);
}

bool UIContext::startFileDrag(const std::vector<jx::ImmutableString>& paths, QZWidget* widget) {
    if (!(toolkit_->platform.capabilities & PlatformCaps::FileDrag) || !backend) return false;
    if (!backend->dragFilesOut(paths)) return false;
    // Drag state changes only once the backend has accepted; a refusal leaves source and capture
    // as they were.
    dragSource.set(widget);
    captured = nullptr; // the platform drag owns the pointer now
    return true;
}

void handleViewportCloseRequest(UIContext* context, Viewport* viewport) {
    if (!context || !viewport) return;
    if (viewport->isMain && context->application) {
        // An application that does not touch the flag lets the close go on. Only the main viewport
        // asks.
        bool veto = false;
        context->application->onCloseQuery(0, veto);
        if (veto) return;
    }
    // A hosted window closes through its own path; the window closer handles only viewports
    // without one.
    if (QZBaseWindow* window = viewport->hostedWindow()) {
        QZBaseWindow::close(window);
        return;
    }
    context->windowCloser.closeViewport(viewport);
}

UISignals& currentEventSignal() {
    return currentUIContext()->signals;
}

uint64_t currentFrameNumber() {
    UIContext* context = currentUIContext();
    return context ? context->frameNumber : 0;
}

double currentFrameTime() {
    return currentUIContext()->now;
}
double currentFrameDelta() {
    return currentUIContext()->frameDelta;
}
uint64_t currentCreatorValue() {
    return currentUIContext()->creatorValue;
}
UIDefaults& currentDefaults() {
    return currentUIContext()->defaults();
}
const UIDefaults& currentOrInitialDefaults() {
    // Built on the first call and shared by all callers, so the returned reference stays valid.
    static const UIDefaults initial;
    UIContext* context = currentUIContext();
    return context ? context->defaults() : initial;
}
std::vector<TextSelectArea*>& currentTextSelectAreaStack() {
    return currentUIContext()->textSelectAreas;
}
std::vector<QZListBoxBase*>& currentListBoxLayoutStack() {
    return currentUIContext()->listBoxLayouts;
}
std::vector<ListItemContext>& currentListItemContextStack() {
    return currentUIContext()->listItemContexts;
}
AnimationManager& currentAnimationManager() {
    return currentUIContext()->animations;
}
GapDragState& currentGapDragState() {
    return currentUIContext()->gapDrag;
}

AnimationManager* currentAnimationManagerOrNull() {
    UIContext* context = currentUIContext();
    return context ? &context->animations : nullptr;
}

WidgetAnimationManager& currentWidgetAnimationManager() {
    return currentUIContext()->widgetAnimations;
}
ViewportManager& currentViewportManager() {
    return currentUIContext()->viewports;
}
TooltipManager& currentTooltipManager() {
    return currentUIContext()->tooltips;
}
KineticScrollPool& currentKineticScrollPool() {
    return currentUIContext()->kineticScroll;
}
TouchSlotTable& currentWidgetSlotTable() {
    return currentUIContext()->touchSlots;
}
// This is the retainedLists table that start() and teardown() bind to the graphics context.
RetainedListTable& currentWidgetHandleTable() {
    return currentUIContext()->retainedLists;
}
RetainedListTable& widgetHandleTableOf(UIContext* context) {
    return context->retainedLists;
}
ConnectionTable& currentConnectionTable() {
    return currentUIContext()->connectionTable;
}
DragState& currentDragState() {
    return currentUIContext()->dragState;
}
Viewport* currentViewport() {
    return currentUIContext()->viewports.getMainViewport();
}
QZWidget* currentViewportRoot() {
    return currentUIContext()->viewports.getMainViewportRoot();
}

// A count, not a flag, so scopes can nest: two of them take it 0, 1, 2, 1, 0.
BuildScope::BuildScope() {
    ++currentUIContext()->buildNesting;
}
BuildScope::~BuildScope() {
    // The context is looked up again instead of remembered, so the same one must be current when
    // the scope opens and closes; otherwise one count stays too high and another drops too low.
    --currentUIContext()->buildNesting;
}

} // namespace qz
