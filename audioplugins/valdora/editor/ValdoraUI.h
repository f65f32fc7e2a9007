// ValdoraUI: the product's editor. It builds the compressor's panel from the pre-rendered sprites (the
// panel picture, seven film-strip knobs, the "In" switch, the key LED and the gain-reduction needle, each
// at its design rectangle inside a scale container) or, when VALDORA_SVG_UI starts with '1', from the SVG
// blueprint with drawn controls; then it tells the core the aspect ratio its window keeps.
#pragma once

#include "plugin/Editor.h"
#include "plugin/SvgPanel.h"

#include "qz/audio/widgets/QZScaleContainer.h"

#include <string_view>

namespace valdora {

class ValdoraDSP;

// The sprite panel: a scale container that fits the 900 x 2136 design into the window.
class RenderedPanel final : public qz::QZScaleContainer {
    QZOBJECT(RenderedPanel, qz::QZScaleContainer)
};

// One knob of the sprite panel: parameter key, centre in design units and sweep in degrees.
struct SpriteKnobPlace {
    std::string_view key;
    int32_t centreX;
    int32_t centreY;
    float sweep;
};
inline constexpr SpriteKnobPlace kSpriteKnobs[] = {
    {"threshold", 270, 804, 270.0f}, {"makeup", 630, 804, 270.0f}, {"attack", 270, 1110, 160.0f},
    {"release", 630, 1110, 128.0f},  {"ratio", 270, 1416, 64.0f},  {"sc-filter", 270, 1698, 270.0f},
    {"mix", 630, 1698, 270.0f},
};

// How long an idle editor sleeps before it looks at the DSP's meters and the host's values again: the
// view's UI tick.
inline constexpr int32_t kMeterPollMs = 33;

// The window's width / height in both modes (900 / 2136 and 300 / 712 both round to it).
inline constexpr float kEditorAspect = 0.4213483f;

// The sweep in degrees of the blueprint knob with this element id: the stepped controls turn through
// short arcs, every other knob through 270°.
float blueprintKnobSweep(std::string_view id);
// Gives every knob the blueprint panel made for a "knob" element its arc, centred on straight up.
void setBlueprintKnobArcs(const qza::SvgPanel& panel);
// Names every element's widget by the element's id, as the sprite panel names its controls by their
// parameter's key, so scripts and tests find each control in either mode.
void nameBlueprintWidgets(const qza::SvgPanel& panel);

class ValdoraUI final : public qza::Editor {
public:
    qz::QZWidget* build(const qza::EditorContext& context) override;
    void tearDown() override;
    // Once per frame: the meters repaint when the DSP's values changed, and the next frame comes within
    // one UI tick, since neither the DSP nor the host's parameter changes wake the application thread.
    void onFrame() override;

    // The sprite panel with its children, or null.
    RenderedPanel* buildSpritePanel();
    // The blueprint panel's role callback (`user` is the editor): the lamp toggles, the key LED and the
    // needle; null for every other role, which the panel makes itself.
    static qz::QZWidget* createBlueprintWidget(void* user, const qza::SvgElement& element,
                                               int32_t paramIndex);

    // The panels belong to the window's widget tree; the editor only refers to them.
    qza::SvgPanel* svgPanel = nullptr;
    RenderedPanel* spritePanel = nullptr;
    bool blueprintMode = false;
    const ValdoraDSP* meterSource = nullptr;
};

} // namespace valdora
