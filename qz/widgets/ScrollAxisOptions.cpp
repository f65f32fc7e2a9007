// The scroll-axis options' resource reader and sub-field table.
#include "qz/widgets/ScrollAxisOptions.h"

#include "qz/base/QZNode.h"
#include "qz/properties/ResourceKeys.h"

#include <initializer_list>

namespace qz {

// Ties a scroll axis' options to resource nodes and to property lists. The reader hands each
// current value to the lookup as its fallback, so a record can be filled with defaults first and a
// node then changes just the keys it spells. The constructor gives the sub-fields their owner
// class and display names, then registers them with the composite.
void readScrollAxisOptions(QZNode* node, ScrollAxisOptions& options, Logger* logger) {
    options.scrollbar = readEnumValue(node, "scrollbar", options.scrollbar, logger);
    options.adaptContent = readFlagsValue(node, "adapt-content", options.adaptContent, logger);
    options.adaptToContent = readFlagsValue(node, "adapt-to-content", options.adaptToContent, logger);
    options.align = readEnumValue(node, "align", options.align, logger);
    options.overlay = readBoolKey(node, "overlay", options.overlay, logger);
    options.autoHide = readBoolKey(node, "auto-hide", options.autoHide, logger);
}

ScrollAxisOptionFields::ScrollAxisOptionFields(MultiPropertyBase& composite) {
    struct Named {
        PropertyBase* field;
        const char* displayName;
    };
    // The composite gets the addresses of this object's own members, in the order of this list, so
    // reordering the entries reorders the sub-fields.
    for (const Named& n : std::initializer_list<Named>{{&scrollbar, "Scrollbar"},
                                                       {&align, "Align Content"},
                                                       {&adaptContent, "Adapt Content"},
                                                       {&adaptToContent, "Adapt To Content"},
                                                       {&overlay, "Overlay"},
                                                       {&autoHide, "Auto Hide"}}) {
        n.field->ownerClassName = jx::ImmutableString::fromLiteral("ScrollAxisOptions");
        n.field->setDisplayName(jx::ImmutableString::fromLiteral(n.displayName));
        composite.addSubProperty(n.field);
    }
}

} // namespace qz
