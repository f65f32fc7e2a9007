// Parameter widgets bound to the Valdora parameters through the editor build, driven through the
// toolkit's input entry points on the headless backend; the core's UI tick hands the gestures to a
// recording host handler, one tick per gesture.
#include "plugin/Editor.h"
#include "plugin/EditorBuild.h"
#include "plugin/ParamBinder.h"
#include "plugin/ParamWidgets.h"
#include "plugin/PluginCore.h"
#include "qz/core/WidgetEvent.h"

#include "CoreTestSupport.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using HostCall = testhost::ComponentHandler::Call;
using HostCallKind = testhost::ComponentHandler::Kind;

constexpr int32_t kThresholdX = 110, kThresholdY = 270; // centres, in root coordinates
constexpr int32_t kRatioX = 210, kRatioY = 270;
constexpr int32_t kInX = 310, kInY = 110;

// A root holding a Threshold knob, a Ratio knob and an "in" check box, as the product's resources would.
class LinkTestEditor : public qza::Editor {
public:
    qz::QZWidget* build(const qza::EditorContext& context) override {
        builtWith = context;
        auto* root = new qz::QZWidget;
        auto* group = new qz::QZWidget; // parameter widgets one level down are found too
        root->insertChildRelative(group, qz::ChildRelation::Before, nullptr, 0);
        group->setRect({0, 0, 400, 300});
        threshold = add<qza::ParamKnob>(group, 0, {100, 260, 20, 20});
        ratio = add<qza::ParamKnob>(group, 1, {200, 260, 20, 20});
        in = add<qza::ParamCheckBox>(group, 5, {300, 100, 80, 20});
        return root;
    }
    void onParamChanged(uint32_t index, float plain) override {
        char text[48];
        std::snprintf(text, sizeof text, "%u=%g", index, plain);
        changes.push_back(text);
    }
    void onFrame() override { ++frames; }

    template <class W>
    W* add(qz::QZWidget* parent, int64_t param, jx::RectT<int32_t> r) {
        auto* w = new W;
        w->param = param;
        parent->insertChildRelative(w, qz::ChildRelation::Before, nullptr, 0);
        w->setRect(r);
        return w;
    }

    qza::EditorContext builtWith;
    qza::ParamKnob* threshold = nullptr;
    qza::ParamKnob* ratio = nullptr;
    qza::ParamCheckBox* in = nullptr;
    std::vector<std::string> changes;
    int frames = 0;
};

// The handler's calls in short: "B0", "E0", "P0=0.7"; a run of rising performs of one parameter through
// more than two values reads "P0^0.7" (its last value), and repeats of one perform are shown once.
std::string summarizeCalls(const std::vector<HostCall>& calls) {
    std::string out;
    for (size_t i = 0; i < calls.size(); ++i) {
        const HostCall& c = calls[i];
        char text[48];
        if (c.kind != HostCallKind::Perform) {
            std::snprintf(text, sizeof text, "%s%u",
                          c.kind == HostCallKind::Begin ? "B"
                          : c.kind == HostCallKind::End ? "E"
                                                        : "R",
                          c.id);
        } else {
            // The run of non-falling performs of this parameter and its distinct values.
            std::vector<double> distinct{c.value};
            size_t j = i;
            while (j + 1 < calls.size() && calls[j + 1].kind == HostCallKind::Perform &&
                   calls[j + 1].id == c.id && calls[j + 1].value >= calls[j].value) {
                ++j;
                if (calls[j].value > distinct.back()) distinct.push_back(calls[j].value);
            }
            if (distinct.size() > 2) {
                std::snprintf(text, sizeof text, "P%u^%.4g", c.id, distinct.back());
            } else {
                std::string each;
                for (const double v : distinct) {
                    char one[24];
                    std::snprintf(one, sizeof one, "%sP%u=%.4g", each.empty() ? "" : " ", c.id, v);
                    each += one;
                }
                std::snprintf(text, sizeof text, "%s", each.c_str());
            }
            i = j;
        }
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

std::vector<std::function<void()>> concat(std::vector<std::function<void()>> a,
                                          const std::vector<std::function<void()>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ParamLinkHost : public qz::testing::ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        ASSERT_TRUE(core.initialize(valdora::getDescriptor(), coretest::makeRecording));
        qza::registerPluginWidgets();
        editorRoot = qza::buildEditor(&core, &binder, &editor, panel);
        ASSERT_NE(editorRoot, nullptr);
    }
    void TearDown() override {
        binder.unbindAll();
        ControlsFixture::TearDown();
    }
    // Brings every parameter back to its default as the host would, lets the frame show it and drops
    // what the host was told so far.
    void restoreDefaults() {
        for (uint32_t i = 0; i < core.store().count(); ++i)
            core.store().setPlain(int32_t(i), core.store().spec(int32_t(i))->defaultValue);
        binder.frameUpdate(&editor);
        core.uiTick(&handler);
        handler.calls.clear();
        backend.now += 2.0; // no double click across gestures
        settle();
    }
    std::string gesture(const std::vector<Step>& steps) {
        run(steps);
        binder.frameUpdate(&editor);
        core.uiTick(&handler);
        return summarizeCalls(handler.calls);
    }
    // A locked drag: the first move only re-centres; then `pixels` up in 10 px moves.
    std::vector<Step> drag(int32_t x, int32_t y, int32_t pixels, uint32_t modifiers = 0) {
        std::vector<Step> steps{down(x, y, modifiers), move(x, y - 10, modifiers)};
        for (int32_t d = 10; d <= pixels; d += 10)
            steps.push_back(move(x, y - 10 - d, modifiers));
        return steps;
    }

    qza::PluginCore core;
    qza::ParamBinder binder;
    LinkTestEditor editor;
    testhost::ComponentHandler handler;
    qz::QZWidget* editorRoot = nullptr;
};

TEST_F(ParamLinkHost, BuildBindsTheParameterWidgetsAndFocusesTheRoot) {
    EXPECT_EQ(editor.builtWith.core, &core);
    EXPECT_EQ(editor.builtWith.binder, &binder);
    EXPECT_EQ(editorRoot->getParent(), panel);
    EXPECT_EQ(editorRoot->getGravity(), 15u);
    EXPECT_EQ(qz::QZWidget::getFocusedWidget(), editorRoot);
    EXPECT_EQ(binder.slots().size(), 3u);
    EXPECT_EQ(editor.threshold->getRange().min, -40.0);
    EXPECT_EQ(editor.threshold->getValueDouble(), -20.0);
    EXPECT_EQ(editor.threshold->defaultValue, -20.0);
    EXPECT_TRUE(editor.threshold->resetEnabled);
    EXPECT_EQ(editor.threshold->getStepCount(), 0); // stepped parameters snap through the write-back
    EXPECT_EQ(editor.threshold->readoutText().view(), "-20.00 dB");
    EXPECT_EQ(editor.ratio->getValueDouble(), 1.0);
    EXPECT_EQ(editor.in->getValueDouble(), 1.0);
}

TEST_F(ParamLinkHost, GesturesReachTheHostInOrder) {
    constexpr uint32_t shift = qz::KeyModifier::Shift, ctrl = qz::KeyModifier::Ctrl;
    struct Case {
        const char* name;
        std::function<std::vector<Step>()> script;
        const char* expected;
    };
    const Case cases[] = {
        {"100 px up from -20",
         [&] { return concat(drag(kThresholdX, kThresholdY, 100), {up(kThresholdX, kThresholdY - 110)}); },
         "B0 P0^0.7 E0"},
        {"with shift",
         [&] {
             return concat(drag(kThresholdX, kThresholdY, 100, shift), {up(kThresholdX, kThresholdY - 110)});
         },
         "B0 P0^0.55 E0"},
        {"a double click after the drag",
         [&] {
             return concat(drag(kThresholdX, kThresholdY, 100),
                           {up(kThresholdX, kThresholdY - 110),
                            [this] {
                                core.uiTick(&handler);
                                handler.calls.clear();
                            },
                            [this] {
                                root->dispatchPointerAt({kThresholdX, kThresholdY}, 1, 2, 0, false);
                            },
                            up(kThresholdX, kThresholdY)});
         },
         "B0 P0=0.5 E0"},
        {"ctrl-click and release",
         [&] {
             return std::vector<Step>{down(kThresholdX, kThresholdY, ctrl), up(kThresholdX, kThresholdY)};
         },
         "B0 E0 B0 P0=0.5 E0"},
        {"wheel",
         [&] {
             return std::vector<Step>{[this] {
                 root->invokeWheel({kThresholdX, kThresholdY}, 0.0f, 1.0f, 0);
             }};
         },
         ""},
        {"a mouse-up over another widget ends the gesture",
         [&] {
             return concat(drag(kThresholdX, kThresholdY, 50),
                           {move(kInX, kThresholdY - 60), up(kInX, kThresholdY - 60)});
         },
         "B0 P0^0.6 E0"},
        {"Ratio 150 px up from 1",
         [&] { return concat(drag(kRatioX, kRatioY, 150), {up(kRatioX, kRatioY - 160)}); },
         "B1 P1=0.5 P1=1 E1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreDefaults();
        // A ctrl-click resets the Threshold: start it away from its default.
        if (std::string(c.name) == "ctrl-click and release") {
            core.store().setPlain(0, -30.0f);
            binder.frameUpdate(&editor);
        }
        EXPECT_EQ(gesture(c.script()), c.expected);
        run({up(kInX, kInY)}); // no gesture stays open into the next row
    }
}

TEST_F(ParamLinkHost, CheckBoxClickIsBalancedAndEndsAtZero) {
    restoreDefaults();
    const std::string calls = gesture({click(kInX, kInY)});
    ASSERT_FALSE(handler.calls.empty()) << calls;
    int depth = 0;
    for (const HostCall& c : handler.calls) {
        EXPECT_EQ(c.id, 5u) << calls;
        depth += c.kind == HostCallKind::Begin ? 1 : c.kind == HostCallKind::End ? -1 : 0;
        EXPECT_GE(depth, 0) << calls;
    }
    EXPECT_EQ(depth, 0) << calls;
    EXPECT_NE(calls.find("P5=0"), std::string::npos) << calls;
    EXPECT_EQ(core.store().plain(5), 0.0f);
}

TEST_F(ParamLinkHost, HostChangesShowOnTheNextFrameWithoutEchoes) {
    restoreDefaults();
    gesture(concat(drag(kThresholdX, kThresholdY, 100), {up(kThresholdX, kThresholdY - 110)}));
    ASSERT_GE(handler.calls.size(), 3u);
    EXPECT_EQ(core.store().normalized(0), float(handler.calls[handler.calls.size() - 2].value));
    handler.calls.clear();
    editor.changes.clear();

    core.store().setNormalized(0, 0.25f); // the host's setParamNormalized
    EXPECT_NE(editor.threshold->getValueDouble(), -30.0);
    const int frames = editor.frames;
    binder.frameUpdate(&editor);
    EXPECT_EQ(editor.threshold->getValueDouble(), -30.0);
    EXPECT_EQ(editor.changes, std::vector<std::string>{"0=-30"});
    EXPECT_EQ(editor.frames, frames + 1);
    core.uiTick(&handler);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(ParamLinkHost, SteppedValueSnapsAndTheHostGetsTheStep) {
    restoreDefaults();
    run({[this] { editor.ratio->setValueDouble(1.4); }});
    EXPECT_EQ(editor.ratio->getValueDouble(), 1.0);
    core.uiTick(&handler);
    EXPECT_EQ(summarizeCalls(handler.calls), "B1 P1=0.5 E1");
    EXPECT_EQ(core.store().plain(1), 1.0f);
}

// A listener also hears events aimed at other widgets: only a release may end the gesture its own
// widget started there; a press or a change aimed elsewhere is none of the slot's business.
TEST_F(ParamLinkHost, EventsAimedAtAnotherWidgetOnlyEndAnOpenGesture) {
    qza::ParamBinder::Slot* slot = nullptr;
    for (const auto& s : binder.slots())
        if (s->widget == editor.threshold) slot = s.get();
    ASSERT_NE(slot, nullptr);
    const auto send = [&](uint32_t type, qz::QZWidget* target) {
        qz::WidgetEvent event(type);
        event.target = target;
        slot->onWidgetEvent(editor.threshold, event);
    };
    struct Case {
        const char* name;
        uint32_t pressOn;   // a press on the knob first when non-zero
        uint32_t elsewhere; // then this event aimed at the check box
        const char* expected;
    };
    const Case cases[] = {
        {"mouse-up elsewhere after a press", qz::EventType::MouseDown, qz::EventType::MouseUp, "B0 E0"},
        {"touch-up elsewhere after a touch", qz::EventType::TouchDown, qz::EventType::TouchUp, "B0 E0"},
        {"touch cancelled elsewhere", qz::EventType::TouchDown, qz::EventType::TouchCancel, "B0 E0"},
        {"mouse-up elsewhere with no gesture", 0, qz::EventType::MouseUp, ""},
        {"a press elsewhere", 0, qz::EventType::MouseDown, ""},
        {"a change elsewhere", 0, qz::EventType::Changed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreDefaults();
        if (c.pressOn != 0) send(c.pressOn, editor.threshold);
        send(c.elsewhere, editor.in);
        core.uiTick(&handler);
        EXPECT_EQ(summarizeCalls(handler.calls), c.expected);
        EXPECT_EQ(slot->gestureOpen, 0);
    }
}

// A bound knob shows its parameter's range on the parameter's own curve: the logarithmic SC Filter turns
// as a logarithmic knob, the linear Threshold as a linear one.
TEST_F(ParamLinkHost, BoundKnobsTakeTheirParametersDisplayCurve) {
    struct Case {
        int32_t index;
        int32_t curve;
        double min, max;
    };
    const Case cases[] = {{6, 3, 12.8, 500.0}, {0, 0, -40.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto* knob = new qza::ParamKnob;
        editorRoot->insertChildRelative(knob, qz::ChildRelation::Before, nullptr, 0);
        knob->setCurve(-1);
        binder.bind(knob, c.index);
        EXPECT_EQ(knob->getCurve(), c.curve);
        EXPECT_NEAR(knob->getRange().min, c.min, 1e-4);
        EXPECT_NEAR(knob->getRange().max, c.max, 1e-4);
    }
}

// A change the widget marks as still in progress (a selector whose pointer is still choosing) is no edit;
// the settled change is a whole gesture of its own.
TEST_F(ParamLinkHost, AChangeStillInProgressIsNoEdit) {
    qza::ParamBinder::Slot* slot = nullptr;
    for (const auto& s : binder.slots())
        if (s->widget == editor.threshold) slot = s.get();
    ASSERT_NE(slot, nullptr);
    struct Case {
        uint8_t inProgress;
        const char* expected;
    };
    const Case cases[] = {{1, ""}, {0, "B0 P0=0.5 E0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.inProgress));
        restoreDefaults();
        qz::WidgetEvent changed(qz::EventType::Changed);
        changed.target = editor.threshold;
        changed.inProgress = c.inProgress;
        slot->onWidgetEvent(editor.threshold, changed);
        core.uiTick(&handler);
        EXPECT_EQ(summarizeCalls(handler.calls), c.expected);
    }
}

TEST_F(ParamLinkHost, DeletingAWidgetEndsItsGestureAndUnbindingLeavesTheWidgets) {
    restoreDefaults();
    run({down(kThresholdX, kThresholdY)});
    delete editor.threshold;
    core.uiTick(&handler);
    EXPECT_EQ(summarizeCalls(handler.calls), "B0 E0");
    handler.calls.clear();
    binder.unbindAll();
    run({[this] { editor.ratio->setValueDouble(2.0); }});
    core.uiTick(&handler);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(editor.ratio->getValueDouble(), 2.0);
}

} // namespace
