// The editor's two modes natively: which panel VALDORA_SVG_UI selects, the blueprint panel's own controls
// (lamps, LED, needle), its knob arcs, and the window's proportions in both modes.
#include "EditorTestSupport.h"

#include "audioplugins/valdora/editor/BlueprintWidgets.h"
#include "audioplugins/valdora/editor/ValdoraUI.h"
#include "plugin/ParamBinder.h"
#include "plugin/SvgPanel.h"

#include "qz/base/FileSystem.h"
#include "qz/widgets/QZSVGWidget.h"

#include <algorithm>
#include <map>
#include <string>

using namespace Steinberg;

namespace {

// Each element's widget of a blueprint panel, by element id.
std::map<std::string, qz::QZWidget*> blueprintWidgetsById(const qza::SvgPanel& panel) {
    std::map<std::string, qz::QZWidget*> out;
    for (size_t i = 0; i < panel.elements().size(); ++i)
        out[std::string(panel.elements()[i].id.view())] = panel.elementWidgets()[i];
    return out;
}

bool isBoundIn(const qza::ParamBinder& binder, const qz::QZWidget* w) {
    return std::any_of(binder.slots().begin(), binder.slots().end(),
                       [w](const auto& s) { return s->widget == w; });
}

} // namespace

// Only a value starting with '1' builds the blueprint; either way the window keeps 300 : 712 and the host
// is asked to resize it.
TEST_F(ValdoraEditorFixture, SwitchSelectsThePanelAndBothKeepTheAspect) {
    struct Case {
        const char* value;
        bool blueprint;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false},
                          {"true", false},  {"1", true}, {"10", true}};
    qza::PluginCore::EditorConstraints& c = plugin->core()->editorConstraints();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(unset)");
        ScopedEditorVariable mode("VALDORA_SVG_UI", k.value);
        c.aspectRatio = 0.0f;
        c.resizeRequested = 0;
        qza::Vst3ViewHeadless* view = attachView();
        valdora::ValdoraApp* app = appOf(view);
        ASSERT_NE(app->editor(), nullptr);
        const valdora::ValdoraUI& editor = *app->editor();
        EXPECT_EQ(editor.blueprintMode, k.blueprint);
        EXPECT_EQ(editor.svgPanel != nullptr, k.blueprint);
        EXPECT_EQ(editor.spritePanel != nullptr, !k.blueprint);
        EXPECT_EQ(app->editorRoot(),
                  k.blueprint ? static_cast<qz::QZWidget*>(editor.svgPanel) : editor.spritePanel);
        EXPECT_FLOAT_EQ(c.aspectRatio.load(), 0.4213483f);
        EXPECT_EQ(c.resizeRequested.load(), 1);
        ViewRect wide{0, 0, 1000, 100};
        view->checkSizeConstraint(&wide);
        EXPECT_EQ(wide.right, 600);
        EXPECT_EQ(wide.bottom, 1424);
        view->removed();
        EXPECT_EQ(app == nullptr, false);
        view->release();
    }
}

TEST_F(ValdoraEditorFixture, BlueprintPanelHoldsTheProductsControls) {
    ScopedEditorVariable mode("VALDORA_SVG_UI", "1");
    qza::Vst3ViewHeadless* view = attachView();
    valdora::ValdoraApp* app = appOf(view);
    const qza::SvgPanel* panel = app->editor()->svgPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getDesignWidth(), 300.0);
    EXPECT_EQ(panel->getDesignHeight(), 712.0);
    const std::vector<qz::QZWidget*> children = childrenOf(panel);
    ASSERT_EQ(children.size(), 12u) << "the picture, then one widget per element";
    EXPECT_EQ(children[0], panel->background());
    std::map<std::string, qz::QZWidget*> byId = blueprintWidgetsById(*panel);
    // Each control carries its element's id, so scripts find it by name as in the sprite panel.
    for (const auto& [name, widget] : byId) {
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->id, jx::hashId(name)) << name;
    }
    EXPECT_EQ(panel->background()->id, 0u) << "the picture is no element";
    const auto* dsp = dynamic_cast<const valdora::ValdoraDSP*>(plugin->core()->processor());

    // Every knob centred on straight up: the stepped controls on short arcs.
    struct Arc {
        const char* id;
        float start;
        float sweep;
    };
    for (const Arc& a :
         {Arc{"threshold", 135, 270}, Arc{"makeup", 135, 270}, Arc{"attack", 190, 160},
          Arc{"release", 206, 128}, Arc{"ratio", 238, 64}, Arc{"filter", 135, 270}, Arc{"mix", 135, 270}}) {
        ASSERT_TRUE(widgetIs<qza::ParamKnob>(byId[a.id])) << a.id;
        const auto* knob = static_cast<const qza::ParamKnob*>(byId[a.id]);
        EXPECT_FLOAT_EQ(knob->getArcStart(), a.start) << a.id;
        EXPECT_FLOAT_EQ(knob->getArcSweep(), a.sweep) << a.id;
        EXPECT_TRUE(isBoundIn(app->binder(), knob)) << a.id;
    }
    EXPECT_FLOAT_EQ(static_cast<const qza::ParamKnob*>(byId["attack"])->getArcStart() + 160.0f, 350.0f);

    // The lamps: "In" bound to its parameter, the sidechain lamp labelled KEY with no parameter to edit.
    struct Lamp {
        const char* id;
        const char* label;
        int64_t param;
        bool bound;
    };
    for (const Lamp& l : {Lamp{"in", "IN", 5, true}, Lamp{"sidechain", "KEY", -1, false}}) {
        ASSERT_TRUE(widgetIs<valdora::LampButton>(byId[l.id])) << l.id;
        const auto* lamp = static_cast<const valdora::LampButton*>(byId[l.id]);
        ASSERT_NE(lamp->label, nullptr);
        EXPECT_STREQ(lamp->label, l.label);
        EXPECT_EQ(lamp->param, l.param) << l.id;
        EXPECT_EQ(isBoundIn(app->binder(), lamp), l.bound) << l.id;
    }
    EXPECT_EQ(app->binder().slots().size(), 8u) << "seven knobs and the In lamp";
    EXPECT_DOUBLE_EQ(byId["in"]->getValueDouble(), 1.0) << "the binding shows In's default";

    ASSERT_TRUE(widgetIs<valdora::KeyLed>(byId["key-led"]));
    EXPECT_EQ(static_cast<const valdora::KeyLed*>(byId["key-led"])->meterSource, dsp);
    ASSERT_TRUE(widgetIs<valdora::GrNeedle>(byId["needle"]));
    const auto* needle = static_cast<const valdora::GrNeedle*>(byId["needle"]);
    EXPECT_EQ(needle->meterSource, dsp);
    const qz::NeedleGauge& g = needle->gauge;
    EXPECT_EQ(g.minValue, 0.0f);
    EXPECT_EQ(g.maxValue, 20.0f);
    EXPECT_TRUE(g.ticks.empty());
    EXPECT_FLOAT_EQ(g.pivotYRatio, 1.3f);
    EXPECT_FLOAT_EQ(g.needleLengthRatio, 1.2f);
    EXPECT_EQ(g.faceColor, 0u);
    EXPECT_EQ(g.rimColor, 0u);
    EXPECT_EQ(g.pivotColor, 0u);
    EXPECT_TRUE(g.label.view().empty());
    EXPECT_TRUE(g.unit.view().empty());
    EXPECT_EQ(g.riseMs, 90.0f);
    EXPECT_EQ(g.fallMs, 420.0f);
    // Neither the LED nor the needle is a parameter widget: nothing binds them.
    EXPECT_FALSE(isBoundIn(app->binder(), byId["key-led"]));
    EXPECT_FALSE(isBoundIn(app->binder(), needle));

    // 300 x 712 shows the design at scale 1: the threshold knob at its element's square.
    frames(2);
    const jx::RectT<int32_t> threshold = byId["threshold"]->getRect();
    EXPECT_NEAR(threshold.x, 65, 1);
    EXPECT_NEAR(threshold.y, 243, 1);
    EXPECT_NEAR(threshold.w, 50, 1);
    view->removed();
    view->release();
}

// Arcs follow elements, not child order: elements that make no widget (an unknown parameter, an unknown
// role) leave the later knobs' arcs right.
TEST_F(ValdoraEditorFixture, ElementsMakingNothingLeaveTheArcsRight) {
    const std::string svg =
        "<svg width=\"300\" height=\"712\">"
        "<g id=\"nothing\" data-role=\"knob\" data-x=\"0\" data-y=\"0\" data-w=\"50\" data-h=\"50\"/>"
        "<g id=\"gauge\" data-role=\"meter\" data-x=\"0\" data-y=\"50\" data-w=\"50\" data-h=\"50\"/>"
        "<g id=\"attack\" data-role=\"knob\" data-x=\"0\" data-y=\"100\" data-w=\"50\" data-h=\"50\"/>"
        "<g id=\"key-led\" data-role=\"led\" data-x=\"0\" data-y=\"150\" data-w=\"30\" data-h=\"30\"/>"
        "<g id=\"ratio\" data-role=\"knob\" data-x=\"0\" data-y=\"200\" data-w=\"50\" data-h=\"50\"/>"
        "<g id=\"mix\" data-role=\"knob\" data-x=\"0\" data-y=\"300\" data-w=\"50\" data-h=\"50\"/>"
        "</svg>";
    qza::Vst3ViewHeadless* view = attachView(); // mounts the memory file system
    ASSERT_TRUE(qz::fileSystem().addMemoryFile("/blueprints/arcs.svg", svg.data(), svg.size()));
    valdora::ValdoraUI editor;
    std::unique_ptr<qza::SvgPanel> panel(
        qza::SvgPanel::build({plugin->core(), nullptr}, "/blueprints/arcs.svg", {},
                             &valdora::ValdoraUI::createBlueprintWidget, &editor));
    ASSERT_NE(panel, nullptr);
    valdora::setBlueprintKnobArcs(*panel);
    std::map<std::string, qz::QZWidget*> byId = blueprintWidgetsById(*panel);
    EXPECT_EQ(byId["nothing"], nullptr);
    EXPECT_EQ(byId["gauge"], nullptr);
    struct Arc {
        const char* id;
        float start;
        float sweep;
    };
    for (const Arc& a : {Arc{"attack", 190, 160}, Arc{"ratio", 238, 64}, Arc{"mix", 135, 270}}) {
        ASSERT_TRUE(widgetIs<qz::QZKnob>(byId[a.id])) << a.id;
        EXPECT_FLOAT_EQ(static_cast<qz::QZKnob*>(byId[a.id])->getArcStart(), a.start) << a.id;
        EXPECT_FLOAT_EQ(static_cast<qz::QZKnob*>(byId[a.id])->getArcSweep(), a.sweep) << a.id;
    }
    panel.reset();
    view->removed();
    view->release();
}
