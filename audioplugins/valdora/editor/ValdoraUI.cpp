// The product editor's build: the sprite or the blueprint panel and the window's aspect ratio.
#include "audioplugins/valdora/editor/ValdoraUI.h"

#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/editor/BlueprintWidgets.h"
#include "audioplugins/valdora/editor/EditorEnvironment.h"
#include "audioplugins/valdora/editor/NeedleWidgets.h"
#include "audioplugins/valdora/editor/ParamSpriteWidgets.h"
#include "audioplugins/valdora/editor/SpriteWidgets.h"
#include "plugin/ParamEnumInfo.h"
#include "plugin/PluginCore.h"

#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/StyleContext.h"

#include <algorithm>

namespace valdora {

namespace valdora_ui {

constexpr float kRootFontPixels = 12.0f;
constexpr uint32_t kGravityAll = 15;
// The sprite coordinates in buildSpritePanel() and kSpriteKnobs are in this 900 x 2136 space, and
// kEditorAspect is its ratio. A change of size has to be carried through all of them.
constexpr double kDesignWidth = 900.0;
constexpr double kDesignHeight = 2136.0;
constexpr const char* kBlueprintPath = "/resources/valdora/vld-blueprint.svg";
// Straight up in the knob's clockwise screen angles: every blueprint knob's arc is centred on it.
constexpr float kKnobTop = 270.0f;

// The parameter id of a key, -1 when the product has no such parameter.
int64_t paramIdOfKey(std::string_view key) {
    const qza::ParamKeyTable& table = qza::ParamEnumInfo::table();
    const int32_t index = table.indexOfName(key);
    return index > 0 ? table.values[size_t(index)] : -1;
}

// Adds `child` to the panel with a CSS class and places it at its design rectangle.
template <typename T>
T* placeSprite(RenderedPanel* panel, T* child, const char* cssClass, double x, double y, double w, double h) {
    child->addCssClass(jx::hashId(cssClass));
    // The class's background image is the whole strip or plate. Without this flag it would be
    // painted as an ordinary background behind the region that onPaint() draws.
    child->changeFlags(qz::WidgetFlags::NoBackground, 0);
    panel->addChildRelative(child, 0, nullptr, 0);
    panel->placeChild(child, {x, y, w, h});
    return child;
}

qza::SvgPanelOptions blueprintOptions() {
    qza::SvgPanelOptions options;
    options.knobPalette.face = 0xff8c9194;
    options.knobPalette.rim = 0xff1b1d1e;
    options.knobPalette.pointer = 0xff1b1d1e;
    options.knobPalette.extra[0] = 0xff5c6265;
    options.knobPalette.extra[1] = 0xffe8e4d9;
    options.knobPalette.widthRatio = 0.16f;
    options.proceduralKnobs = true;
    options.knobScale = 1.0f;
    options.skipClass = "no-render";
    options.cacheBackground = true;
    return options;
}

// The window keeps the design's proportions: its height follows the width the host gives.
void keepAspect(qza::PluginCore* core, float aspect) {
    if (core == nullptr) return;
    qza::PluginCore::EditorConstraints& c = core->editorConstraints();
    // Nothing is stored when the constraints already hold, so reopening an editor does not ask the
    // host for another resize.
    if (c.aspectRatio.load() == aspect && c.extraWidth.load() == 0 && c.extraHeight.load() == 0) return;
    c.aspectRatio.store(aspect);
    c.extraWidth.store(0);
    c.extraHeight.store(0);
    // Stored last and with release order: a thread that reads the request with acquire order also
    // sees the ratio and extras written above.
    c.resizeRequested.store(1, std::memory_order_release);
}

} // namespace valdora_ui

// The three short sweeps equal those of the same controls in kSpriteKnobs, so both panels turn
// alike. Keep the two in step. An unknown id gets the full 270°.
float blueprintKnobSweep(std::string_view id) {
    if (id == "attack") return 160.0f;
    if (id == "release") return 128.0f;
    if (id == "ratio") return 64.0f;
    return 270.0f;
}

// Elements map to widgets by index, so an element that made no widget leaves the others' arcs where they
// belong.
void setBlueprintKnobArcs(const qza::SvgPanel& panel) {
    const std::vector<qza::SvgElement>& elements = panel.elements();
    const std::vector<qz::QZWidget*>& widgets = panel.elementWidgets();
    for (size_t i = 0; i < elements.size() && i < widgets.size(); ++i) {
        // The role alone does not settle the widget's type, so the type is checked too before the
        // static cast below.
        if (elements[i].role.view() != "knob" || !qz::isOfType<qz::QZKnob>(widgets[i])) continue;
        const float sweep = blueprintKnobSweep(elements[i].id.view());
        // Half the sweep lies on either side of straight up: 160° starts at 270 - 80 = 190 and
        // ends at 350, and 64° runs from 238 to 302.
        static_cast<qz::QZKnob*>(widgets[i])->setArc(valdora_ui::kKnobTop - sweep / 2.0f, sweep);
    }
}

void nameBlueprintWidgets(const qza::SvgPanel& panel) {
    const std::vector<qza::SvgElement>& elements = panel.elements();
    const std::vector<qz::QZWidget*>& widgets = panel.elementWidgets();
    for (size_t i = 0; i < elements.size() && i < widgets.size(); ++i) {
        // Skips elements that made no widget, and those without an id, whose widgets would
        // otherwise all share the hash of an empty name.
        if (widgets[i] != nullptr && !elements[i].id.view().empty())
            widgets[i]->setId(jx::hashId(elements[i].id.view()));
    }
}

qz::QZWidget* ValdoraUI::build(const qza::EditorContext& context) {
    // Set before either panel is built, because createBlueprintWidget() and buildSpritePanel()
    // copy it into their meters. It is null without a core or when the processor is not a
    // ValdoraDSP; keyLit() then reports unlit.
    meterSource = context.core ? dynamic_cast<const ValdoraDSP*>(context.core->processor()) : nullptr;
    blueprintMode = blueprintModeRequested();
    qz::QZWidget* root = nullptr;
    float aspect = kEditorAspect;
    if (blueprintMode) {
        // The editor passes itself as the user pointer, which createBlueprintWidget() casts back
        // to reach the meter source.
        svgPanel = qza::SvgPanel::build(context, valdora_ui::kBlueprintPath, valdora_ui::blueprintOptions(),
                                        &ValdoraUI::createBlueprintWidget, this);
        if (svgPanel == nullptr) return nullptr;
        setBlueprintKnobArcs(*svgPanel);
        nameBlueprintWidgets(*svgPanel);
        const double h = svgPanel->getDesignHeight();
        // Taken from the loaded drawing, so a blueprint of other proportions shapes its own
        // window: 300 x 712 gives about 0.4213. A design height of zero gives 0 instead of a
        // division by zero.
        aspect = h > 0.0 ? std::max(0.0f, float(svgPanel->getDesignWidth() / h)) : 0.0f;
        root = svgPanel;
    } else {
        spritePanel = buildSpritePanel();
        if (spritePanel == nullptr) return nullptr;
        root = spritePanel;
    }
    // Reached only once a panel exists, so a failed build leaves the window's constraints as they
    // were.
    valdora_ui::keepAspect(context.core, aspect);
    return root;
}

// Only forgets the panels, which the widget tree owns. With both null, onFrame() returns before it
// touches any widget.
void ValdoraUI::tearDown() {
    svgPanel = nullptr;
    spritePanel = nullptr;
}

void ValdoraUI::onFrame() {
    const qz::QZWidget* panel = blueprintMode ? static_cast<const qz::QZWidget*>(svgPanel) : spritePanel;
    if (panel == nullptr) return;
    // Looks at the panel's direct children only, so a meter placed deeper would never be followed.
    // The first two types come from the sprite panel and the last two from the blueprint; each
    // decides for itself whether to repaint.
    for (qz::QZWidget* c = panel->firstChild(); c != nullptr; c = c->nextInList()) {
        if (auto* needle = qz::typedCast<SpriteNeedle>(c))
            needle->followDsp();
        else if (auto* led = qz::typedCast<SpriteKeyLed>(c))
            led->followDsp();
        else if (auto* gr = qz::typedCast<GrNeedle>(c))
            gr->followDsp();
        else if (auto* key = qz::typedCast<KeyLed>(c))
            key->followDsp();
    }
    // The minimum only ever shortens the wait: 100 becomes 33, while 10 set by something more
    // urgent stays 10.
    int32_t& wait = qz::toolkitContext()->platform.nextWait;
    wait = std::min(wait, kMeterPollMs);
}

qz::QZWidget* ValdoraUI::createBlueprintWidget(void* user, const qza::SvgElement& element,
                                               int32_t paramIndex) {
    const ValdoraUI* editor = static_cast<const ValdoraUI*>(user);
    const std::string_view role = element.role.view();
    if (role == "led") {
        auto* led = new KeyLed;
        led->meterSource = editor->meterSource;
        return led;
    }
    if (role == "toggle") {
        auto* lamp = new LampButton;
        const qza::PluginDescriptor* descriptor = getDescriptor();
        // The index is checked against the descriptor's table first; an element tied to no
        // parameter leaves the lamp's param at its default.
        if (paramIndex >= 0 && paramIndex < descriptor->paramCount)
            lamp->param = descriptor->params[paramIndex].id;
        const std::string_view id = element.id.view();
        // Toggles with other ids get a null label.
        lamp->label = id == "in" ? "IN" : id == "sidechain" ? "KEY" : nullptr;
        return lamp;
    }
    if (role == "needle") {
        auto* needle = new GrNeedle;
        needle->meterSource = editor->meterSource;
        qz::NeedleGauge& gauge = needle->gauge;
        // The scale is fixed at 0 to 20. The lines below strip the gauge's ticks, label and unit
        // and set its face, rim and pivot colours to zero alpha, leaving the needle to be drawn
        // over the blueprint.
        gauge.setRange(0.0f, 20.0f);
        gauge.ticks.clear();
        gauge.pivotYRatio = 1.3f;
        gauge.needleLengthRatio = 1.2f;
        gauge.faceColor = gauge.rimColor = gauge.pivotColor = 0;
        gauge.label = jx::ImmutableString();
        gauge.unit = jx::ImmutableString();
        gauge.setBallistics(90.0f, 420.0f);
        return needle;
    }
    return nullptr;
}

RenderedPanel* ValdoraUI::buildSpritePanel() {
    // The sheets come before the widgets because the CSS classes given below supply each sprite's
    // image. Without a UI context this step is skipped and the panel is still built.
    if (qz::UIContext* ui = qz::currentUIContext())
        qz::css::loadDefaultStyleSheets(ui->styleContext, "/resources/valdora/valdora-render.css",
                                        valdora_ui::kRootFontPixels);
    auto* panel = new RenderedPanel;
    panel->setDesignSize(valdora_ui::kDesignWidth, valdora_ui::kDesignHeight);
    panel->setGravity(valdora_ui::kGravityAll);
    panel->changeFlags(qz::WidgetFlags::NoBackground, 0);

    // Covers the entire design and is added ahead of the controls, which belong on top of it.
    auto* plate = valdora_ui::placeSprite(panel, new SpritePlate, "valdora-panel", 0, 0,
                                          valdora_ui::kDesignWidth, valdora_ui::kDesignHeight);
    // The artwork spans the whole panel, so it is kept out of direct input and leaves the pointer
    // to the controls.
    plate->changeFlags(qz::WidgetFlags::IgnoreDirectInput, 0);
    for (const SpriteKnobPlace& k : kSpriteKnobs) {
        const int64_t id = valdora_ui::paramIdOfKey(k.key);
        // A key the product does not have leaves a gap in the panel instead of an unbound knob.
        if (id < 0) continue;
        auto* knob = new SpriteKnob;
        knob->param = id;
        knob->sweep = k.sweep;
        // Named by their parameter's key, so scripts and tests find each control.
        knob->setId(jx::hashId(k.key));
        // Turns the table's centre into a top left corner by taking off half the 152 x 151 size,
        // rounded down: threshold at (270, 804) is placed at (194, 729).
        valdora_ui::placeSprite(panel, knob, "valdora-knob", k.centreX - 76, k.centreY - 75, 152, 151);
    }
    auto* in = new SpriteInSwitch;
    in->param = valdora_ui::paramIdOfKey("in");
    in->setId(jx::hashId("in"));
    // This rectangle is the switch's hit area, not its artwork: the strip's 564 x 385 frames are
    // larger and reach beyond it.
    valdora_ui::placeSprite(panel, in, "valdora-switch-in", 546, 1425, 168, 66);
    auto* led = new SpriteKeyLed;
    led->meterSource = meterSource;
    valdora_ui::placeSprite(panel, led, "valdora-led-key", 530, 1301, 98, 98);
    auto* needle = new SpriteNeedle;
    needle->meterSource = meterSource;
    valdora_ui::placeSprite(panel, needle, "valdora-needle", 138, 78, 624, 396);
    // Carries a style, not a picture of its own: its class supplies the shadow image, while the
    // missing background and the empty rectangle keep it from painting. The needle reaches it
    // through shadowHolder, and as the needle's child it stays in the same widget tree.
    auto* shadow = new qz::QZWidget;
    shadow->addCssClass(jx::hashId("valdora-needle-shadow"));
    shadow->changeFlags(qz::WidgetFlags::NoBackground, 0);
    needle->addChildRelative(shadow, 0, nullptr, 0);
    shadow->setOuterRect({0, 0, 0, 0});
    needle->shadowHolder = shadow;
    return panel;
}

} // namespace valdora
