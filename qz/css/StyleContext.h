// qz::css::StyleContext, the reference-counted unit of styling shared by the subtree of a style root, and
// qz::RootStyle, its root-level skin values. This holds what the toolkit runtime relies on: counting,
// registration, the generation, the root font record, the root style and the scale; sheets, matching and
// caches come with the cascade.
#pragma once

#include "qz/text/FontDescription.h"
#include "qz/css/StyleFilters.h"

#include <algorithm>
#include <cstdint>

namespace qz {

// Root-level skin values of a style context; rebuild restores these defaults.
struct RootStyle {
    uint32_t textColor = 0xff838383;
    FontDescription font{};
    float disabledOpacity = 0.3f;
    float secondOpacity = 0.3f;
    int32_t reserved[2] = {5, 5};
    uint32_t focusRingColor = 0xff3139f8;
    float focusRingWidth = 2.0f;
    float focusRingOffset = 1.0f;
};

namespace css {

class StyleContext;

// Removes a registered context from the toolkit context's list and deletes it (the toolkit context
// defines it; called when the last reference goes).
void destroyRegisteredStyleContext(StyleContext* context);

// Application thread only.
class StyleContext {
public:
    static constexpr float kMinScale = 0.25f;
    static constexpr float kMaxScale = 8.0f;

    struct RootFont {
        float size = 14.0f; // px
        float reserved[3] = {};
    };

    void addRef() noexcept { ++refCount; }
    // Drops one reference; a registered context whose count reaches zero leaves the toolkit's list and is
    // deleted.
    void release() {
        if (--refCount == 0 && registered) destroyRegisteredStyleContext(this);
    }

    // Clamps to 0.25..8; a change invalidates what depends on the scale (the generation moves on).
    void setScale(float value) noexcept {
        const float clamped = std::clamp(value, kMinScale, kMaxScale);
        if (clamped == scale) return;
        scale = clamped;
        ++generation;
    }
    // Re-derives everything from the sheets: the generation moves on and the root style returns to its
    // defaults.
    void rebuild() noexcept {
        generation += 2;
        rootStyle = RootStyle{};
    }
    // Whether the style caches have grown past their purge threshold, and the purge itself.
    bool needsPurge() const noexcept { return false; }
    void purgeCaches() noexcept {}
    // Toolkit shutdown: drops caches and sheets and restores the root values.
    void reset() noexcept {
        rootFont = RootFont{};
        scale = 1.0f;
        rebuild();
    }

    int32_t refCount = 0;
    bool registered = false;
    StyleFilters filters;
    uint32_t generation = 0;
    RootFont rootFont{};
    RootStyle rootStyle{};
    float scale = 1.0f;
};

} // namespace css
} // namespace qz
