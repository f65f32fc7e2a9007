// QZLinkButton's property list (the button's, then "uri" and "visited") and resource keys.
#include "qz/widgets/QZLinkButton.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace link_button_properties {

// Gives property code and inflated nodes access to a link button's target and visited flag. The
// free functions wrap the member accessors as plain function pointers, the property details store
// those, and one static Descriptors object holds the details together with the list that names
// them.
QZLinkButton* asLink(QZWidget* widget) {
    return static_cast<QZLinkButton*>(widget);
}
// The property assigns as written, the empty text too.
void setUriOf(QZWidget* w, const jx::ImmutableString& uri) {
    asLink(w)->assignUri(uri);
}
jx::ImmutableString uriOf(QZWidget* w) {
    return asLink(w)->getUri();
}
void setVisitedOf(QZWidget* w, bool on) {
    asLink(w)->setVisited(on);
}
bool visitedOf(QZWidget* w) {
    return asLink(w)->getVisited();
}

struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)> uri{
        "uri", &setUriOf, &uriOf};
    PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)> visited{"visited", &setVisitedOf,
                                                                            &visitedOf};

    // The constructor body passes the addresses of uri and visited to addPropertyRows, so the
    // details have to live as long as this list.
    PropertyList list{QZButton::getClassProperties()};

    Descriptors() {
        addPropertyRows(
            list, "QZLinkButton",
            {
                {&uri, "URI", "The target this link points at. The application opens it on click."},
                {&visited, "Visited", "Whether the link has been followed (CSS :visited instead of :link)."},
            });
    }
};

} // namespace link_button_properties

PropertyList& QZLinkButton::getClassProperties() {
    // Built on the first call and kept from then on, so the returned reference stays valid.
    static link_button_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZLinkButton::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        // Goes through setUri rather than assignUri, so an empty result keeps the target already
        // stored.
        setUri(node->getValueStringOrEmpty("uri", context.logger));
        setVisited(readBoolKey(node, "visited", getVisited(), context.logger));
    }
    QZButton::onInflate(context);
}

} // namespace qz
