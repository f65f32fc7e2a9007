// qz::css::WidgetStyleKey: the style element every widget embeds, which selector matching reads and which
// mirrors the widget tree (parent, children, siblings, index) for the style engine.
#pragma once

#include <cstdint>

namespace qz {
class QZWidget;
}

namespace qz::css {

class StyleContext;
class StyleTable;

// Belongs to its widget; touched on the application thread only.
struct WidgetStyleKey {
    static constexpr uint16_t kNoAttributes = 0xFFFF;

    QZWidget* owner = nullptr;
    uint32_t type = 0;        // hash of the class name (the widget's getClassID)
    uint32_t id = 0;          // the widget's identifier, 0 none
    uint32_t classes[8] = {}; // two groups of four class hashes; 0 ends a group
    StyleTable* styleNode = nullptr;
    // The style context of the element's style root; the root and every own style root hold a reference.
    StyleContext* context = nullptr;
    WidgetStyleKey* parent = nullptr;
    WidgetStyleKey* firstChild = nullptr;
    WidgetStyleKey* lastChild = nullptr;
    WidgetStyleKey* next = nullptr;
    WidgetStyleKey* prev = nullptr;
    uint32_t appliedGeneration = 0;
    uint32_t nodeGeneration = 0;
    uint16_t childCount = 0;
    uint16_t index = 0; // position among the siblings, from 0
    uint16_t attributeHandle = kNoAttributes;
    uint16_t textStyle = 0; // index of the inherited text record, 0 the default

    void resetGenerations() noexcept {
        appliedGeneration = 0;
        nodeGeneration = 0;
    }
};

} // namespace qz::css
