// qz::QZLinkButton: a button styled as a link; CSS selects it as ":link" until it is clicked, then as
// ":visited". The application opens its target on click.
#pragma once

#include "qz/widgets/QZButton.h"

namespace qz {

class QZLinkButton : public QZButton {
    QZOBJECT(QZLinkButton, QZButton)

public:
    QZLinkButton() { changeState(StateBits::Link, true); }

    // A click marks the link visited, then goes through the button's handling.
    bool onEvent(const WidgetEvent& event) override;

    void setVisited(bool on);
    bool getVisited() const noexcept { return (state & StateBits::Visited) != 0; }
    // An empty text keeps the stored target.
    void setUri(const jx::ImmutableString& text) {
        if (!text.empty()) uri = text;
    }
    const jx::ImmutableString& getUri() const noexcept { return uri; }
    // The property's setter: any text, the empty one too.
    void assignUri(const jx::ImmutableString& text) { uri = text; }

    // --- Reflection (QZLinkButtonProperties.cpp): the button's list and keys, plus "uri" and "visited".
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    jx::ImmutableString uri;
};

} // namespace qz
