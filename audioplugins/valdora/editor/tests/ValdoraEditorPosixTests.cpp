// The product editor natively: a Valdora instance's view attached on the headless backend, whose window
// is a UI context on the test's thread with ValdoraApp as its application. Checks the sprite panel's
// children and geometry, the window's aspect ratio and the resize the view asks for, the resource mount
// across windows, the focus fix-up and the standalone buttons.
#include "EditorTestSupport.h"

#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/editor/NeedleWidgets.h"
#include "audioplugins/valdora/editor/ParamSpriteWidgets.h"
#include "audioplugins/valdora/editor/SpriteWidgets.h"
#include "audioplugins/valdora/editor/StandaloneWidgets.h"
#include "audioplugins/valdora/editor/ValdoraApp.h"
#include "audioplugins/valdora/editor/ValdoraUI.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/Vst3ViewHeadless.h"
#include "plugin/vst3/testing/HostObjects.h"

#include "qz/base/FileSystem.h"
#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/HeadlessHostedWindows.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZTooltip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Steinberg;

TEST_F(ValdoraEditorFixture, SpritePanelHoldsElevenChildrenInOrder) {
    qza::Vst3ViewHeadless* view = attachView();
    valdora::ValdoraApp* app = appOf(view);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->editor(), nullptr);
    valdora::RenderedPanel* panel = app->editor()->spritePanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(app->editorRoot(), panel);
    std::vector<qz::QZWidget*> children;
    for (qz::QZWidget* c = panel->firstChild(); c; c = c->nextInList())
        children.push_back(c);
    ASSERT_EQ(children.size(), 11u);
    EXPECT_TRUE(widgetIs<valdora::SpritePlate>(children[0]));
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(widgetIs<valdora::SpriteKnob>(children[size_t(i)])) << i;
    EXPECT_TRUE(widgetIs<valdora::SpriteInSwitch>(children[8]));
    EXPECT_TRUE(widgetIs<valdora::SpriteKeyLed>(children[9]));
    ASSERT_TRUE(widgetIs<valdora::SpriteNeedle>(children[10]));
    auto* needle = static_cast<valdora::SpriteNeedle*>(children[10]);
    EXPECT_NE(needle->firstChild(), nullptr);
    EXPECT_EQ(needle->firstChild()->nextInList(), nullptr) << "the needle holds one child";
    EXPECT_EQ(needle->shadowHolder, needle->firstChild());
    EXPECT_NE(needle->meterSource, nullptr);

    // At 300 x 712 the design is shown at a third: the threshold knob designed at {194, 729, 152, 151}.
    frames(3);
    const jx::RectT<int32_t> threshold = children[1]->getRect();
    EXPECT_EQ(threshold.x, 65);
    EXPECT_EQ(threshold.y, 243);
    EXPECT_EQ(threshold.w, 50);
    EXPECT_EQ(threshold.h, 50);
    // The knobs are bound: the first knob shows the threshold's default.
    auto* knob = static_cast<valdora::SpriteKnob*>(children[1]);
    EXPECT_EQ(knob->param, 0);
    EXPECT_EQ(app->binder().slots().size(), 8u) << "seven knobs and the switch";
    view->removed();
    view->release();
}

// The "In" switch shows frame lit + 2 x pushed: pushed while pressed itself or through a pressed child.
TEST_F(ValdoraEditorFixture, TheInSwitchFrameFollowsItsValueAndItsPress) {
    qza::Vst3ViewHeadless* view = attachView();
    valdora::RenderedPanel* panel = appOf(view)->editor()->spritePanel;
    ASSERT_NE(panel, nullptr);
    valdora::SpriteInSwitch* in = nullptr;
    for (qz::QZWidget* c = panel->firstChild(); c; c = c->nextInList())
        if (widgetIs<valdora::SpriteInSwitch>(c)) in = static_cast<valdora::SpriteInSwitch*>(c);
    ASSERT_NE(in, nullptr);
    struct Case {
        double value;
        uint32_t state; // pressed 0x20, child pressed 0x80
        int32_t frame;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 0x20, 2}, {1, 0x20, 3}, {0, 0x80, 2}, {1, 0x80, 3}};
    for (const Case& c : cases) {
        in->setValueDouble(c.value);
        in->changeState(0xA0, false);
        if (c.state) in->changeState(c.state, true);
        EXPECT_EQ(in->stripFrame(), c.frame) << c.value << " " << c.state;
    }
    in->changeState(0xA0, false);
    view->removed();
    view->release();
}

TEST_F(ValdoraEditorFixture, BuildSetsTheAspectAndTheViewAsksForTheMatchingHeight) {
    qza::Vst3ViewHeadless* view = attachView();
    qza::PluginCore::EditorConstraints& c = plugin->core()->editorConstraints();
    EXPECT_FLOAT_EQ(c.aspectRatio.load(), 0.4213483f);
    EXPECT_EQ(c.resizeRequested.load(), 1);
    // The host sized the window to 500 x 1000 before the first tick after the build.
    ViewRect host{0, 0, 500, 1000};
    view->onSize(&host);
    view->tick();
    ASSERT_EQ(frame.requests.size(), 1u);
    EXPECT_EQ(frame.requests[0].right, 500);
    EXPECT_EQ(frame.requests[0].bottom, 1187);
    ViewRect wide{0, 0, 1000, 100};
    view->checkSizeConstraint(&wide);
    EXPECT_EQ(wide.right, 600);
    EXPECT_EQ(wide.bottom, 1424);
    ViewRect small{0, 0, 100, 100};
    view->checkSizeConstraint(&small);
    EXPECT_EQ(small.right, 200);
    EXPECT_EQ(small.bottom, 475);
    // A second window of the instance finds the aspect set: no new request.
    c.resizeRequested = 0;
    qza::Vst3ViewHeadless* second = attachView();
    EXPECT_EQ(c.resizeRequested.load(), 0);
    second->removed();
    second->release();
    view->removed();
    view->release();
}

TEST_F(ValdoraEditorFixture, ResourcesMountOnceUntilTheLastEditorCloses) {
    qza::Vst3ViewHeadless* first = attachView();
    EXPECT_EQ(toolkit->resourcesMounted, 1);
    EXPECT_EQ(qz::fileSystem().stat("/resources/valdora/knob.png").kind, qz::FileStat::kFile);
    EXPECT_EQ(qz::fileSystem().stat("/resources/default_css/default.css").kind, qz::FileStat::kFile);
    EXPECT_EQ(qz::fileSystem().stat("/resources/default_css/collapsed.svg").kind, qz::FileStat::kFile);
    qza::Vst3ViewHeadless* second = attachView();
    valdora::ValdoraApp* a = appOf(first);
    valdora::ValdoraApp* b = appOf(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "each window has its own application";
    EXPECT_NE(a->editor(), b->editor());
    first->removed();
    EXPECT_EQ(toolkit->resourcesMounted, 1) << "an editor is still open";
    second->removed();
    EXPECT_EQ(toolkit->resourcesMounted, 0);
    ASSERT_EQ(first->attached(this, "HWND"), kResultOk);
    EXPECT_EQ(toolkit->resourcesMounted, 1) << "the next editor mounts again";
    first->removed();
    first->release();
    second->release();
}

TEST_F(ValdoraEditorFixture, FocusLostToNothingReturnsToTheEditor) {
    qza::Vst3ViewHeadless* view = attachView();
    valdora::ValdoraApp* app = appOf(view);
    ASSERT_NE(app->editorRoot(), nullptr);
    EXPECT_EQ(qz::QZWidget::getFocusedWidget(), app->editorRoot());
    qz::QZWidget::setFocus(nullptr, qz::FocusReason::Programmatic, false);
    EXPECT_EQ(qz::QZWidget::getFocusedWidget(), nullptr);
    frames(1);
    EXPECT_EQ(qz::QZWidget::getFocusedWidget(), app->editorRoot());
    view->removed();
    view->release();
}

TEST_F(ValdoraEditorFixture, OpenCloseCyclesLeaveNoEditorBehind) {
    for (int cycle = 0; cycle < 20; ++cycle) {
        qza::Vst3ViewHeadless* view = attachView();
        frames(2);
        ASSERT_NE(appOf(view)->editorRoot(), nullptr);
        view->removed();
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_TRUE(windows->openWindows().empty());
    EXPECT_EQ(plugin->core()->editorViewCount(), 0);
}

TEST_F(ValdoraEditorFixture, StandaloneButtonsAreRegisteredGoneAndIgnoreClicks) {
    qza::Vst3ViewHeadless* view = attachView();
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c :
         {Case{"AudioSettingsButton", "Audio Settings"}, Case{"ResourceEditorButton", "Edit UI"}}) {
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->valueKind, qz::WidgetValueKind::Toggle);
        EXPECT_EQ(entry->properties, &qz::QZButton::getClassProperties()) << c.name;
        qz::QZWidget* button = entry->create();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getProperties(), entry->properties);
        EXPECT_TRUE(button->isGone());
        EXPECT_EQ(std::string(button->getText().view()), c.text);
        EXPECT_STREQ(button->getClassName(), c.name);
        qz::WidgetEvent click(qz::EventType::Click);
        click.target = button;
        EXPECT_TRUE(button->onEvent(click)) << "a click on the button is consumed";
        delete button;
    }
    view->removed();
    view->release();
}

// The device selects: registered after the buttons as integer-valued classes, created gone, matched by style
// sheets as combo boxes, the output one facing out; otherwise empty combo boxes.
TEST_F(ValdoraEditorFixture, DeviceSelectsAreRegisteredGoneAndEmpty) {
    qza::Vst3ViewHeadless* view = attachView();
    struct Case {
        const char* name;
        uint8_t direction;
    };
    for (const Case& c : {Case{"AudioInputSelect", qza::AudioDeviceSelect::kInput},
                          Case{"AudioOutputSelect", qza::AudioDeviceSelect::kOutput}}) {
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->valueKind, qz::WidgetValueKind::Integer);
        qz::QZWidget* created = entry->create();
        ASSERT_TRUE(widgetIs<qza::AudioDeviceSelect>(created)) << c.name;
        auto* select = static_cast<qza::AudioDeviceSelect*>(created);
        EXPECT_STREQ(select->getClassName(), c.name);
        EXPECT_TRUE(select->isGone());
        EXPECT_EQ(select->direction, c.direction);
        EXPECT_EQ(select->getClassID(), jx::hashId("QZComboBox"));
        EXPECT_EQ(std::string(select->getClassNameString().view()), "QZComboBox");
        EXPECT_EQ(select->shownItemCount(), 0);
        EXPECT_EQ(entry->properties, &qz::QZComboBox::getClassProperties());
        select->setValue(0);
        EXPECT_EQ(select->getValue(), -1) << "no row to select";
        delete select;
    }
    view->removed();
    view->release();
}

// The sprite needle reads the DSP's gain reduction when it paints: the first paint shows it at once, 10 dB
// stands straight up, 20 dB and more at +38°. A needle at rest starts to move at the frame that finds the
// value changed, and a late frame then advances the ballistics by at most 0.25 s.
TEST_F(ValdoraEditorFixture, SpriteNeedleFollowsTheGainReduction) {
    qza::Vst3ViewHeadless* view = attachView();
    valdora::ValdoraApp* app = appOf(view);
    valdora::SpriteNeedle* needle = nullptr;
    for (qz::QZWidget* c = app->editor()->spritePanel->firstChild(); c; c = c->nextInList())
        if (widgetIs<valdora::SpriteNeedle>(c)) needle = static_cast<valdora::SpriteNeedle*>(c);
    ASSERT_NE(needle, nullptr);
    auto* dsp = const_cast<valdora::ValdoraDSP*>(needle->meterSource);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(dsp, dynamic_cast<valdora::ValdoraDSP*>(plugin->core()->processor()));

    backend.now = 10.0;
    dsp->gainReduction = 10.0f;
    frames(2);
    EXPECT_NEAR(needle->needleAngle(), 0.0f, 1e-4f) << "the first paint shows the value at once";

    dsp->gainReduction = 30.0f;
    backend.now = 11.0;
    frames(1);
    EXPECT_NEAR(needle->needleAngle(), 0.0f, 1e-4f) << "the second at rest is not part of the rise";
    backend.now = 12.0; // a frame a whole second late
    frames(1);
    qz::NeedleGauge peer;
    peer.setRange(0.0f, 20.0f);
    peer.setBallistics(90.0f, 420.0f);
    peer.jumpTo(10.0f);
    peer.setTarget(30.0f);
    peer.step(0.25f);
    EXPECT_FLOAT_EQ(needle->gauge.shown, peer.shown) << "a late frame steps 0.25 s";
    for (int i = 0; i < 40; ++i) {
        backend.now += 0.1;
        frames(1);
    }
    EXPECT_NEAR(needle->needleAngle(), 38.0f, 1e-3f) << "20 dB and more stand at +38 degrees";
    view->removed();
    view->release();
}

// The product's own start gives the tooltip manager its window: a control of the editor with a tooltip
// text shows it in a QZTooltip in the editor's root after the show delay, with no factory set by the test.
TEST_F(ValdoraEditorFixture, AControlWithATooltipTextShowsItAfterTheHoverDelay) {
    toolkit->createTooltip = nullptr; // as at load: only the product's start may set it
    backend.now = 1.0;
    qza::Vst3ViewHeadless* view = attachView();
    valdora::ValdoraApp* app = appOf(view);
    ASSERT_NE(app, nullptr);
    qz::UIContext* ui = qz::testing::HeadlessHostedWindows::contextOf(view->window());
    ASSERT_NE(ui, nullptr);
    frames(3);
    std::vector<qz::QZWidget*> children = childrenOf(app->editor()->spritePanel);
    ASSERT_GE(children.size(), 2u);
    qz::QZWidget* knob = children[1];
    knob->setTooltip(jx::ImmutableString::fromLiteral("Threshold"));
    const jx::RectT<int32_t> at = knob->getRootRect();
    toolkit->addMouseMove(ui->viewports.getMainViewport(), {at.x + at.w / 2, at.y + at.h / 2}, 0);

    // Frames of 10 ms until the show delay has passed.
    const double shown = backend.now + ui->defaults().tooltipTimes[1];
    while (backend.now < shown - 0.02) {
        backend.now += 0.01;
        frames(1);
    }
    EXPECT_EQ(ui->tooltips.getShownTooltip(), nullptr) << "nothing before the show delay";
    for (int i = 0; i < 4; ++i) {
        backend.now += 0.01;
        frames(1);
    }
    qz::TooltipWindowI* tip = ui->tooltips.getShownTooltip();
    EXPECT_NE(tip, nullptr) << "no tooltip window after the show delay";
    if (tip) {
        EXPECT_TRUE(widgetIs<qz::QZTooltip>(tip->asWidget()));
        EXPECT_EQ(tip->asWidget()->getText().view(), "Threshold");
        EXPECT_EQ(tip->getTooltipTarget(), knob);
        EXPECT_EQ(tip->asWidget()->getParent(), knob->getRoot());
    }
    view->removed();
    view->release();
}
