// Building a panel from a blueprint in the memory file system: the design size, the widgets per role,
// their design rectangles and parameters, the product's role callback, and unusable blueprints.
#include "plugin/Editor.h"
#include "plugin/ParamBinder.h"
#include "plugin/ParamWidgets.h"
#include "plugin/PluginCore.h"
#include "plugin/SvgPanel.h"

#include "CoreTestSupport.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/base/FileSystem.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/QZSVGWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

// Writes blueprints into the memory file system, builds panels from them with SvgPanel::build and
// compares the resulting widget tree with hand-worked values. The fixture gives each test its own
// core and binder; a build gets the core, and also the binder where slots matter. A callback notes
// what build reports per element in a RoleCalls reached through the user pointer, and may supply a
// widget itself. The test bodies own the panels through unique_ptr and look at the widgets through
// raw pointers, which are valid only as long as the panel lives.
const std::string kPanelBlueprint =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"2136\">"
    "<g id=\"mix\" data-role=\"knob\" data-x=\"10\" data-y=\"20\" data-w=\"100\" data-h=\"60\"/>"
    "<g id=\"nothing\" data-role=\"knob\" data-x=\"1\" data-y=\"1\" data-w=\"5\" data-h=\"5\"/>"
    "<g id=\"filter\" data-role=\"toggle\" data-param=\"sc-filter\" data-x=\"0\" data-y=\"100\" "
    "data-w=\"40\" data-h=\"20\"/>"
    "<g id=\"ratio\" data-role=\"selector\" data-options=\"A|B||C\" data-x=\"0\" data-y=\"200\" "
    "data-w=\"300\" data-h=\"40\"/>"
    "<g id=\"attack\" data-role=\"custom\" data-x=\"5\" data-y=\"300\" data-w=\"50\" data-h=\"50\"/>"
    "<g id=\"makeup\" data-role=\"meter\" data-x=\"0\" data-y=\"0\" data-w=\"9\" data-h=\"9\"/>"
    "</svg>";
// Gives its size only in a viewBox written with commas. The scanner's number reading stops at a
// comma, so no design size is found and build has to return null.
const std::string kNoSizeBlueprint = "<svg viewBox=\"0,0,900,2136\"><g id=\"mix\" data-role=\"knob\"/></svg>";

// Handed to build as the callback's user pointer, so it must outlive that call. The custom pointer
// is kept to compare identity and is not deleted by the test.
struct RoleCalls {
    std::vector<std::string> seen; // "id:index"
    qz::QZWidget* custom = nullptr;
};

// Records the element before looking at its role, so elements it declines appear in seen too.
// Returning null leaves the element to build: mix still becomes a ParamKnob, while makeup, whose
// role has no widget, ends as a null entry.
qz::QZWidget* answerCustomRole(void* user, const qza::SvgElement& element, int32_t paramIndex) {
    auto* calls = static_cast<RoleCalls*>(user);
    calls->seen.push_back(std::string(element.id.view()) + ":" + std::to_string(paramIndex));
    if (element.role.view() != "custom") return nullptr;
    calls->custom = new qz::QZWidget;
    return calls->custom;
}

class SvgPanelBuild : public qz::testing::ToolkitFixture {
public:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The core is initialised before the binder receives its address. A failed ASSERT in SetUp
        // makes gtest skip the test body.
        ASSERT_TRUE(core.initialize(valdora::getDescriptor(), coretest::makeRecording));
        binder.init(&core);
        qz::FileSystem& fs = qz::fileSystem();
        // If the add fails, the default mounts are created and the same file is added again, so
        // the fixture works whether or not mounts exist yet. The file system keeps a view of the
        // bytes, which is why the blueprints are constants at namespace scope that outlive each
        // test.
        if (!fs.addMemoryFile("/blueprints/panel.svg", kPanelBlueprint.data(), kPanelBlueprint.size())) {
            ASSERT_TRUE(fs.createDefaultMounts());
            ASSERT_TRUE(
                fs.addMemoryFile("/blueprints/panel.svg", kPanelBlueprint.data(), kPanelBlueprint.size()));
        }
        ASSERT_TRUE(
            fs.addMemoryFile("/blueprints/nosize.svg", kNoSizeBlueprint.data(), kNoSizeBlueprint.size()));
    }
    void TearDown() override {
        // Slots are dropped while the toolkit is still up and both members still exist.
        binder.unbindAll();
        ToolkitFixture::TearDown();
    }
    // Declared before binder, so it is destroyed after the binder that was given its address.
    qza::PluginCore core;
    qza::ParamBinder binder;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The rectangle
// starts zeroed, so a failed lookup does not hand uninitialised numbers to the caller's
// comparison.
jx::RectT<double> designRectOf(const qz::QZWidget* w) {
    jx::RectT<double> r{};
    EXPECT_TRUE(qz::QZScaleContainer::getDesignRect(w, r));
    return r;
}

} // namespace

TEST_F(SvgPanelBuild, WidgetsPerRoleAtTheirDesignRectangles) {
    RoleCalls calls;
    std::unique_ptr<qza::SvgPanel> panel(
        qza::SvgPanel::build({&core, &binder}, "/blueprints/panel.svg", {}, answerCustomRole, &calls));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getDesignWidth(), 900.0);
    EXPECT_EQ(panel->getDesignHeight(), 2136.0);
    EXPECT_EQ(panel->getGravity(), 15u);
    // The callback sees every element with its parameter index (-1 for an unknown key).
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"mix:7", "nothing:-1", "filter:6", "ratio:1", "attack:2",
                                                    "makeup:4"}));

    // One entry per blueprint element, null where no widget was made, so an index here is the
    // element's position in the blueprint. The size is asserted because the subscripts below
    // depend on it.
    const auto& widgets = panel->elementWidgets();
    ASSERT_EQ(widgets.size(), 6u);
    auto* mix = qz::typedCast<qza::ParamKnob>(widgets[0]);
    ASSERT_NE(mix, nullptr);
    // The widget's param is one more than the index the callback saw: 7 became 8 here, and 6
    // becomes 7 for filter.
    EXPECT_EQ(mix->param, 8);
    // A knob is a centred square with the shorter side of its element. For 100 by 60 at (10, 20)
    // the side is 60, x is 10 + (100 - 60) / 2 = 30 and y stays 20.
    EXPECT_EQ(designRectOf(mix), (jx::RectT<double>{30, 20, 60, 60}));
    EXPECT_EQ(widgets[1], nullptr); // unknown key: nothing
    auto* filter = qz::typedCast<qza::ParamCheckBox>(widgets[2]);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->param, 7); // data-param wins over the id
    auto* selector = qz::typedCast<qz::QZSelector>(widgets[3]);
    ASSERT_NE(selector, nullptr);
    // "A|B||C" has four pieces, but the empty one between the double bars is dropped.
    EXPECT_EQ(selector->getOptionCount(), 3);
    EXPECT_EQ(widgets[4], calls.custom);
    EXPECT_EQ(calls.custom->getParent(), panel.get());
    EXPECT_EQ(designRectOf(calls.custom), (jx::RectT<double>{5, 300, 50, 50}));
    EXPECT_EQ(widgets[5], nullptr); // a role without a widget
    // The selector and the callback's plain widget are bound at once; knobs and toggles wait for the walk.
    ASSERT_EQ(binder.slots().size(), 2u);
    // Slots stand in element order: ratio comes before attack in the blueprint.
    EXPECT_EQ(binder.slots()[0]->widget, selector);
    EXPECT_EQ(binder.slots()[1]->widget, calls.custom);
    // The walk adds mix and filter to the two existing slots. A total of 4 also shows that the
    // selector and the custom widget are not bound a second time.
    qza::bindParamWidgets(panel.get(), {&core, &binder});
    EXPECT_EQ(binder.slots().size(), 4u);
    EXPECT_EQ(mix->getRange(), (jx::RangeD{0.0, 100.0}));
}

// A selector lays its options out along the element's longer side: a wide (or square) element puts them
// in one row, a tall one in one column.
TEST_F(SvgPanelBuild, SelectorLayoutFollowsTheElementsShape) {
    struct Case {
        const char* path;
        std::string_view blueprint; // the memory file system keeps a view, so the text is static
        bool horizontalFirst;
        int32_t columns;
    };
// Adjacent literals are joined at compile time into one literal with static storage. Text
// assembled in a local std::string would be gone while the file system still had a view of it.
#define SELECTOR_BLUEPRINT(size)                                                                             \
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"900\">"                                \
    "<g id=\"ratio\" data-role=\"selector\" data-options=\"1|2|3|4\" " size "/></svg>"
    // Each shape has its own path, so no case depends on replacing a file that was added earlier.
    // The 50 by 50 element pins the tie: equal sides take the row layout.
    const Case cases[] = {
        {"/blueprints/selector-wide.svg", SELECTOR_BLUEPRINT("data-w=\"300\" data-h=\"40\""), true, 4},
        {"/blueprints/selector-square.svg", SELECTOR_BLUEPRINT("data-w=\"50\" data-h=\"50\""), true, 4},
        {"/blueprints/selector-tall.svg", SELECTOR_BLUEPRINT("data-w=\"40\" data-h=\"300\""), false, 1},
    };
#undef SELECTOR_BLUEPRINT
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(qz::fileSystem().addMemoryFile(c.path, c.blueprint.data(), c.blueprint.size()));
        std::unique_ptr<qza::SvgPanel> panel(
            qza::SvgPanel::build({&core, &binder}, c.path, {}, nullptr, nullptr));
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->elementWidgets().size(), 1u);
        auto* selector = qz::typedCast<qz::QZSelector>(panel->elementWidgets()[0]);
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(selector->getOptionCount(), 4);
        EXPECT_EQ(selector->getHorizontalFirst(), c.horizontalFirst);
        EXPECT_EQ(selector->getColumns(), c.columns);
        // The selector was bound during build, so its slot is removed while the panel is still
        // alive and before the next case uses the same binder.
        binder.unbindAll();
    }
}

TEST_F(SvgPanelBuild, KnobScaleAndUnusableBlueprints) {
    qza::SvgPanelOptions options;
    options.knobScale = 0.5f;
    options.proceduralKnobs = true;
    // Built without a binder or a callback; both may be null.
    std::unique_ptr<qza::SvgPanel> panel(
        qza::SvgPanel::build({&core, nullptr}, "/blueprints/panel.svg", options, nullptr, nullptr));
    ASSERT_NE(panel, nullptr);
    auto* mix = qz::typedCast<qza::ParamKnob>(panel->elementWidgets()[0]);
    ASSERT_NE(mix, nullptr);
    // The scale applies to the square's side, and the result is centred again: 60 * 0.5 = 30, x =
    // 10 + (100 - 30) / 2 = 45, y = 20 + (60 - 30) / 2 = 35.
    EXPECT_EQ(designRectOf(mix), (jx::RectT<double>{45, 35, 30, 30}));
    EXPECT_TRUE(mix->isProcedural());
    EXPECT_EQ(qza::SvgPanel::build({&core, nullptr}, "/blueprints/missing.svg", {}, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(qza::SvgPanel::build({&core, nullptr}, "/blueprints/nosize.svg", {}, nullptr, nullptr),
              nullptr);
}

// The blueprint is drawn behind the controls: the panel's first child, over the whole design, taking no
// input, with the caller's skip class (copied) and cache flag and every other drawing switch off.
TEST_F(SvgPanelBuild, BackgroundPictureComesFirstWithTheCallersSwitches) {
    struct Case {
        const char* skipClass;
        bool cache;
    };
    const Case cases[] = {{nullptr, false}, {"guide", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipClass ? c.skipClass : "(null)");
        // Constructing a std::string from a null pointer is undefined, so null is replaced here
        // and restored when the option is set.
        std::string skip = c.skipClass ? c.skipClass : "";
        qza::SvgPanelOptions options;
        options.skipClass = c.skipClass ? skip.c_str() : nullptr;
        options.cacheBackground = c.cache;
        std::unique_ptr<qza::SvgPanel> panel(
            qza::SvgPanel::build({&core, nullptr}, "/blueprints/panel.svg", options, nullptr, nullptr));
        ASSERT_NE(panel, nullptr);
        skip.assign("overwritten"); // the picture keeps its own copy of the class

        qz::QZSVGWidget* picture = panel->background();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(panel->firstChild(), picture);
        EXPECT_EQ(picture->getParent(), panel.get());
        EXPECT_TRUE(picture->hasDocument());
        EXPECT_EQ(picture->getFilePath().view(), "/blueprints/panel.svg");
        EXPECT_NE(picture->getFlags() & qz::WidgetFlags::IgnoreInput, 0u);
        EXPECT_EQ(designRectOf(picture), (jx::RectT<double>{0, 0, 900, 2136}));

        const qz::QZSVGWidget::Params& params = picture->getParams();
        // The switches are joined with | so that one comparison covers them all: the result is 0
        // only if each of them is 0.
        EXPECT_EQ(params.replaceFillWithStroke | params.noFill | params.noFillAntialias | params.noStroke |
                      params.noStrokeAntialias | params.overrideStrokeJoin,
                  0);
        EXPECT_EQ(params.strokeJoin, 0);
        EXPECT_EQ(params.widthMultiply, 1.0f);
        EXPECT_EQ(params.useOffscreen, c.cache ? 1 : 0);
        // A null class must stay null in the params, while a non-null one must arrive as text, so
        // the two need different checks.
        if (c.skipClass) {
            ASSERT_NE(params.hiddenClass, nullptr);
            EXPECT_STREQ(params.hiddenClass, c.skipClass);
        } else {
            EXPECT_EQ(params.hiddenClass, nullptr);
        }
    }
}

// Children: the picture, then one widget per element that produced one, in element order.
TEST_F(SvgPanelBuild, ChildrenAreThePictureThenTheElementWidgets) {
    RoleCalls calls;
    std::unique_ptr<qza::SvgPanel> panel(
        qza::SvgPanel::build({&core, &binder}, "/blueprints/panel.svg", {}, answerCustomRole, &calls));
    ASSERT_NE(panel, nullptr);
    // Built from the panel's own accessors, skipping null entries, and then compared by pointer
    // and order with the sibling list.
    std::vector<qz::QZWidget*> expected{panel->background()};
    for (qz::QZWidget* w : panel->elementWidgets())
        if (w) expected.push_back(w);
    std::vector<qz::QZWidget*> children;
    for (qz::QZWidget* w = panel->firstChild(); w; w = w->nextInList())
        children.push_back(w);
    EXPECT_EQ(children, expected);
    // The picture plus mix, filter, ratio and attack. The fixed count is needed because expected
    // comes from the panel itself: if every element lost its widget, both lists would shrink
    // together and still match.
    EXPECT_EQ(children.size(), 5u);
}
