// The product editor's build: the sprite panel and the window's aspect ratio.
#include "audioplugins/valdora/editor/ValdoraUI.h"

#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/editor/NeedleWidgets.h"
#include "audioplugins/valdora/editor/ParamSpriteWidgets.h"
#include "audioplugins/valdora/editor/SpriteWidgets.h"
#include "plugin/ParamEnumInfo.h"
#include "plugin/PluginCore.h"

#include "qz/core/UIContext.h"
#include "qz/core/base/ThreadState.h"
#include "qz/css/StyleContext.h"


namespace valdora {

namespace valdora_ui {

constexpr float kRootFontPixels = 12.0f;
constexpr uint32_t kGravityAll = 15;
constexpr double kDesignWidth = 900.0;
constexpr double kDesignHeight = 2136.0;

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
    child->changeFlags(qz::WidgetFlags::NoBackground, 0);
    panel->addChildRelative(child, 0, nullptr, 0);
    panel->placeChild(child, {x, y, w, h});
    return child;
}

} // namespace valdora_ui

qz::QZWidget* ValdoraUI::build(const qza::EditorContext& context) {
    meterSource = context.core ? dynamic_cast<const ValdoraDSP*>(context.core->processor()) : nullptr;
    spritePanel = buildSpritePanel();
    if (spritePanel == nullptr) return nullptr;
    if (context.core != nullptr) {
        // The window keeps the design's proportions: its height follows the width the host gives.
        qza::PluginCore::EditorConstraints& c = context.core->editorConstraints();
        if (c.aspectRatio.load() != kEditorAspect || c.extraWidth.load() != 0 || c.extraHeight.load() != 0) {
            c.aspectRatio.store(kEditorAspect);
            c.extraWidth.store(0);
            c.extraHeight.store(0);
            c.resizeRequested.store(1, std::memory_order_release);
        }
    }
    return spritePanel;
}

void ValdoraUI::tearDown() { spritePanel = nullptr; }

RenderedPanel* ValdoraUI::buildSpritePanel() {
    if (qz::UIContext* ui = qz::currentUIContext())
        qz::css::loadDefaultStyleSheets(ui->styleContext, "/resources/valdora/valdora-render.css",
                                        valdora_ui::kRootFontPixels);
    auto* panel = new RenderedPanel;
    panel->setDesignSize(valdora_ui::kDesignWidth, valdora_ui::kDesignHeight);
    panel->setGravity(valdora_ui::kGravityAll);
    panel->changeFlags(qz::WidgetFlags::NoBackground, 0);

    auto* plate = valdora_ui::placeSprite(panel, new SpritePlate, "valdora-panel", 0, 0, valdora_ui::kDesignWidth,
                                          valdora_ui::kDesignHeight);
    plate->changeFlags(qz::WidgetFlags::IgnoreDirectInput, 0);
    for (const SpriteKnobPlace& k : kSpriteKnobs) {
        const int64_t id = valdora_ui::paramIdOfKey(k.key);
        if (id < 0) continue;
        auto* knob = new SpriteKnob;
        knob->param = id;
        knob->sweep = k.sweep;
        // Named by their parameter's key, so scripts and tests find each control.
        knob->setId(jx::hashId(k.key));
        valdora_ui::placeSprite(panel, knob, "valdora-knob", k.centreX - 76, k.centreY - 75, 152, 151);
    }
    auto* in = new SpriteInSwitch;
    in->param = valdora_ui::paramIdOfKey("in");
    in->setId(jx::hashId("in"));
    valdora_ui::placeSprite(panel, in, "valdora-switch-in", 546, 1425, 168, 66);
    auto* led = new SpriteKeyLed;
    led->meterSource = meterSource;
    valdora_ui::placeSprite(panel, led, "valdora-led-key", 530, 1301, 98, 98);
    auto* needle = new SpriteNeedle;
    needle->meterSource = meterSource;
    valdora_ui::placeSprite(panel, needle, "valdora-needle", 138, 78, 624, 396);
    auto* shadow = new qz::QZWidget;
    shadow->addCssClass(jx::hashId("valdora-needle-shadow"));
    shadow->changeFlags(qz::WidgetFlags::NoBackground, 0);
    needle->addChildRelative(shadow, 0, nullptr, 0);
    shadow->setOuterRect({0, 0, 0, 0});
    needle->shadowHolder = shadow;
    return panel;
}

} // namespace valdora
