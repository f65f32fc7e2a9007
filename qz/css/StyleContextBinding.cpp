// Installing, sharing, inheriting and releasing the style context of a style root.
#include "qz/css/StyleContextBinding.h"

#include "qz/base/ThreadState.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/StyleAnimationStates.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleTable.h"

namespace qz::css {

namespace {

// Looks for the context that styles the widget at the moment, nearest first: its own, then its
// direct parent's, then the current UI's. Only one parent level is examined, and the result is
// null when none of the three has a context.
StyleContext* currentContextOf(const QZWidget* widget) {
    if (widget->styleKey.context) return widget->styleKey.context;
    if (widget->getParent() && widget->getParent()->styleKey.context)
        return widget->getParent()->styleKey.context;
    UIContext* ui = currentUIContext();
    return ui ? ui->styleContext : nullptr;
}

// The floats are compared exactly, so even a tiny difference makes the callers copy all four
// metrics.
bool metricsDiffer(const StyleContext& a, const StyleContext& b) {
    return a.rootFont.size != b.rootFont.size || a.dpi != b.dpi || a.exRatio != b.exRatio ||
           a.chRatio != b.chRatio;
}

void stopAnimationsInTree(QZWidget* widget) {
    stopCssAnimationsInTree(widget);
    stopCssTransitionsInTree(widget);
}

} // namespace

void releaseStyleContextRef(StyleContext*& context) {
    // The holder's pointer is cleared before release() runs, so code reached from the release
    // already finds null there and cannot release the same reference twice.
    StyleContext* held = context;
    context = nullptr;
    if (held) held->release();
}

StyleContextBinding::~StyleContextBinding() {
    releaseStyleContextRef(context);
}

// Reference counts are left alone here: the callers add the widget's reference to the new context
// and drop the one to the old.
void StyleContextBinding::install(QZWidget* widget, StyleContext* context) {
    WidgetStyleKey& key = widget->styleKey;
    // The style node has to go back to the context it came from, so this runs before key.context
    // is overwritten.
    if (key.styleNode && key.context) key.context->releaseWidgetStyleNode(key);
    key.context = context;
    key.styleNode = nullptr;
    key.resetGenerations();
    widget->invalidateStyle();
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList())
        child->setStyleContext(context);
}

void StyleContextBinding::setContext(QZWidget* widget, StyleContext* shared) {
    if (!widget || !shared || shared == context) return;
    // Only the binding's reference to the old context goes here. The widget's own is dropped after
    // install, which still needs the old context to take back the style node.
    releaseStyleContextRef(context);
    sharedFromOutside = 1;
    context = shared;
    shared->addRef();
    StyleContext* previous = widget->styleKey.context;
    install(widget, shared);
    shared->addRef();
    releaseStyleContextRef(previous);
}

void StyleContextBinding::clear(QZWidget* widget) {
    if (!context) return;
    // Runs while both references are still held, because install hands the widget's style node
    // back to this context.
    install(widget, nullptr);
    StyleContext* held = context;
    context = nullptr;
    sharedFromOutside = 0;
    parentGenerationSeen = 0;
    // With -1, a context taken later gets its root values applied even if its generation is 0.
    rootValuesGenerationSeen = -1;
    held->release(); // the widget's reference
    held->release(); // the binding's
}

void StyleContextBinding::ensureOwnContext(QZWidget* widget) {
    if (context || !widget) return;
    StyleContext* created = toolkitContext()->createStyleContext();
    // The source must be looked up before install replaces the widget's context, otherwise the new
    // context would be compared with itself.
    if (const StyleContext* source = currentContextOf(widget); source && metricsDiffer(*source, *created))
        created->setMetrics(source->rootFont.size, source->dpi, source->exRatio, source->chRatio);
    sharedFromOutside = 0;
    context = created;
    created->addRef();
    StyleContext* previous = widget->styleKey.context;
    install(widget, created);
    created->addRef();
    releaseStyleContextRef(previous);
}

void StyleContextBinding::refresh(QZWidget* widget) {
    if (!widget) return;
    StyleContext* parentContext = widget->getParent() ? widget->getParent()->styleKey.context : nullptr;
    if (!parentContext)
        if (UIContext* ui = currentUIContext()) parentContext = ui->styleContext;
    if (!parentContext) return;
    if (inheritParentSheets && context != parentContext) {
        // Nothing to do while the parent is the same and unchanged. With 7 seen, a parent still at
        // 7 returns here; once its setScale makes that 8, the sheets and settings are taken over
        // again.
        if (context && context->parentContext() == parentContext &&
            parentGenerationSeen == parentContext->generation)
            return;
        // Only a move from one parent to another stops animations; a first attachment or a newer
        // generation of the same parent leaves them running.
        if (context && context->parentContext() && context->parentContext() != parentContext)
            stopAnimationsInTree(widget);
        ensureOwnContext(widget);
        StyleContext& own = *context;
        // Sheets inherited by an earlier run go first, so that repeated runs do not pile up copies
        // of the parent's sheets.
        own.removeInheritedSheets();
        own.setParent(parentContext);
        own.setColorScheme(parentContext->colorScheme());
        own.setContrastPreference(parentContext->contrastPreference());
        own.setReducedMotion(parentContext->reducedMotion());
        if (metricsDiffer(own, *parentContext))
            own.setMetrics(parentContext->rootFont.size, parentContext->dpi, parentContext->exRatio,
                           parentContext->chRatio);
        own.inheritStyleSheets(parentContext->sheets().data(), parentContext->sheets().size());
        parentGenerationSeen = parentContext->generation;
        own.invalidateSubtree(widget->styleKey);
        return;
    }
    // Detaching removes the inherited sheets and the parent link, then invalidates the subtree
    // because its styles may rest on rules from those sheets.
    if (context && context->parentContext()) {
        stopAnimationsInTree(widget);
        context->removeInheritedSheets();
        context->setParent(nullptr);
        context->invalidateSubtree(widget->styleKey);
    }
    parentGenerationSeen = 0;
}

void applyStyleRootValues(QZWidget* widget, StyleContextBinding& binding) {
    StyleContext* context = binding.context;
    if (!widget || binding.sharedFromOutside || !context) return;
    if (int32_t(context->generation) == binding.rootValuesGenerationSeen) return;
    binding.rootValuesGenerationSeen = int32_t(context->generation);
    if (const StyleTable* table = widget->styleKey.styleNode)
        if (const ComputedStyle* base = table->variant(0)) {
            // The text colour is copied only when the style sets one, so an unset colour leaves
            // the previous root colour in place; the font is copied regardless.
            if (base->colorSet) context->rootStyle.textColor = base->textColor;
            context->rootStyle.font.word = base->fontWord;
            context->rootStyle.font.family = base->fontFamily;
        }
    context->rootStyle.applyCustomProperties(context->customProperties());
}

void bindPopupToTarget(QZWidget* popup, StyleContextBinding& binding, const QZWidget* target) {
    if (!popup) return;
    StyleContext* targetContext = target ? target->styleKey.context : nullptr;
    if (targetContext && targetContext != defaultStyleContext()) {
        popup->setOwnStyleRoot(true);
        binding.setContext(popup, targetContext);
        return;
    }
    // Without a held context there is nothing to undo, and the popup's style root flag stays as it
    // is.
    if (!binding.context) return;
    popup->setOwnStyleRoot(false);
    binding.clear(popup);
}

} // namespace qz::css
