// StyleContextBinding: how a root widget with sheets of its own, a popup or a tooltip holds the style
// context that styles its subtree instead of its parent's: a registered context of its own that stays a
// child of the context above it, or the context of the widget a popup belongs to. Application thread only.
#pragma once

#include <cstdint>

namespace qz {
class QZWidget;
}

namespace qz::css {

class StyleContext;

class StyleContextBinding {
public:
    StyleContextBinding() = default;
    // Releases the held context (the binding's reference).
    ~StyleContextBinding();
    StyleContextBinding(const StyleContextBinding&) = delete;
    StyleContextBinding& operator=(const StyleContextBinding&) = delete;

    // Shares a context handed in from outside; null or the context already held changes nothing.
    void setContext(QZWidget* widget, StyleContext* context);
    // Drops the held context from the widget and the binding; nothing without one.
    void clear(QZWidget* widget);
    // Creates a registered context for the widget unless one is held, with the metrics of the context
    // that styled it so far.
    void ensureOwnContext(QZWidget* widget);
    // Keeps an own context a child of the parent context with the parent's sheets inherited, or detaches
    // it when it no longer inherits. Runs at the start of the widget's style pass.
    void refresh(QZWidget* widget);
    // Puts the context on the widget (freeing its style node under the old one) and hands it down to the
    // subtree up to the next own style root.
    static void install(QZWidget* widget, StyleContext* context);

    StyleContext* context = nullptr;   // counted: the binding's reference and the widget's
    uint32_t parentGenerationSeen = 0; // of the parent context when its sheets were last inherited
    int32_t rootValuesGenerationSeen = -1;
    uint8_t inheritParentSheets = 0;
    uint8_t sharedFromOutside = 0;
};

// Releases a held context pointer and clears it; null does nothing.
void releaseStyleContextRef(StyleContext*& context);

// A root widget's computed text colour (when its style sets one), font and the context's root custom
// properties go to the context's RootStyle, once per context generation; nothing for a shared context.
void applyStyleRootValues(QZWidget* widget, StyleContextBinding& binding);

// A popup or tooltip opened for `target`: shares the target's context unless that is the default one.
void bindPopupToTarget(QZWidget* popup, StyleContextBinding& binding, const QZWidget* target);

} // namespace qz::css
