// qza::SvgPanel: a plug-in panel built from one SVG blueprint. Groups of the SVG that carry a data-role
// attribute become controls placed at their design rectangle; the scan here reads those groups and the
// SVG's design size with a small tag scanner (the blueprint is our own format, not arbitrary XML).
#pragma once

#include "jx/ImmutableString.h"
#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZScaleContainer.h"

namespace qz {
class QZSVGWidget;
}

#include <string_view>
#include <vector>

namespace qza {

struct EditorContext;

// One role-carrying group of the blueprint, in document order. The rectangle is in SVG units.
struct SvgElement {
    jx::ImmutableString id;
    jx::ImmutableString role;
    jx::ImmutableString options; // "data-options", empty when absent
    jx::ImmutableString param;   // "data-param", empty when absent
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// What the caller asks of the panel's own widgets and of its background picture.
struct SvgPanelOptions {
    qz::KnobPalette knobPalette;
    bool proceduralKnobs = false;
    float knobScale = 1.0f;          // of the smaller side of the element's rectangle; <= 0 means 1
    const char* skipClass = nullptr; // SVG shapes with this class are not drawn in the background
    bool cacheBackground = false;
};

// The product's widget for an element (null: the panel decides). `paramIndex` is the table index of the
// element's parameter, -1 when it has none.
using SvgRoleCallback = qz::QZWidget* (*)(void* user, const SvgElement& element, int32_t paramIndex);

// A scale container whose design size is the blueprint's; its children scale with it. Application thread.
class SvgPanel : public qz::QZScaleContainer {
    QZOBJECT(SvgPanel, QZScaleContainer)

public:
    // A new panel for the blueprint file (read through the virtual file system), null when the file
    // cannot be read or is not a usable SVG.
    static SvgPanel* build(const EditorContext& context, std::string_view path,
                           const SvgPanelOptions& options, SvgRoleCallback callback, void* user);

    // The blueprint drawn behind the controls: the panel's first child, null until loaded.
    qz::QZSVGWidget* background() const noexcept { return background_; }
    const std::vector<SvgElement>& elements() const noexcept { return elements_; }
    // The widget each element produced, by element (null for one that produced none). A widget the
    // panel did not parent may be deleted by its owner; the entry then goes stale.
    const std::vector<qz::QZWidget*>& elementWidgets() const noexcept { return elementWidgets_; }

    // Fills `elements` and the design size from the SVG text. False (elements empty, size 0) for a text
    // without an svg tag or without a positive, finite size given by width and height or by the viewBox.
    static bool scanSvg(std::string_view svg, std::vector<SvgElement>& elements, double& width,
                        double& height);
    // The quoted value of an attribute of a tag (name matched exactly), empty when it has none.
    static std::string_view findAttribute(std::string_view tag, std::string_view name);
    // The design size from an svg tag: width and height when both are positive, else the viewBox's.
    static bool readSvgSize(std::string_view tag, double& width, double& height);
    // The parts between '|' characters; empty parts are dropped.
    static std::vector<jx::ImmutableString> splitOptions(std::string_view text);

private:
    qz::QZWidget* makeWidget(const EditorContext& context, const SvgElement& element, int64_t paramId,
                             int32_t paramIndex, const SvgPanelOptions& options);

    void addBackground(std::string_view path, const SvgPanelOptions& options);

    qz::QZSVGWidget* background_ = nullptr; // a child: the widget tree owns it
    std::vector<SvgElement> elements_;
    std::vector<qz::QZWidget*> elementWidgets_;
};

} // namespace qza
