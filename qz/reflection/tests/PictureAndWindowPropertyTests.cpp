// What the tables of the shape and the render-scale container promise beyond the list file (a new shape's
// records, path writes in place, the records' limits and owners, the scale's text form), and a window's
// "WindowInfo": size, placement in its parent and the platform window's limits.
#include "qz/base/ThreadState.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/platform/testing/NullViewports.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyPath.h"
#include "qz/properties/PropertyT.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using qz::PropertyAccess;
using qz::PropertyBase;
using qz::QZShape;

// Looks up a top-level property by its key. The index is not tested here, so the name has to exist
// in the list.
const PropertyBase* pictureRegular(const qz::PropertyList& list, const char* name) {
    return list.regular().property(list.regular().indexOfName(name));
}
// Looks up a field inside a property that has fields. The cast is unchecked, so the property
// passed in must be such a composite. An unknown name gives null, which one test below uses to
// show that a key does not exist.
const PropertyBase* pictureField(const PropertyBase* composite, const char* name) {
    const qz::PropertyTable& fields = static_cast<const qz::MultiPropertyBase*>(composite)->subProperties();
    const int32_t index = fields.indexOfName(name);
    return index < 0 ? nullptr : fields.property(index);
}
// Makes one step of a property path. Only the property is filled in: the caller adds the target
// and its kind to the outermost step, and the inner steps are handed over without them.
PropertyAccess pictureStep(const PropertyBase* p) {
    PropertyAccess access;
    access.property = p;
    return access;
}

// These tests work on widgets they create themselves and need no host to inflate into.
class PictureProperties : public qz::testing::ReflectionFixture {};

TEST_F(PictureProperties, ANewShapeHasItsInitialRecords) {
    // The widget comes from the registry, as it would for a resource node, so the test also covers
    // the class being registered under this name.
    std::unique_ptr<qz::QZWidget> widget(qz::widgetClassRegistry()->find("QZShape")->create());
    auto* shape = static_cast<QZShape*>(widget.get());
    EXPECT_EQ(shape->shape.type, qz::ShapeType::Rect);
    EXPECT_FALSE(shape->shape.clipPath);
    EXPECT_EQ(shape->shape.cornerCount, 5);
    EXPECT_FLOAT_EQ(shape->shape.ratio, 0.5f);
    EXPECT_EQ(shape->shape.paintOrder, qz::ShapePaintOrder::FillStrokeChildren);
    EXPECT_EQ(shape->shape.blendMode, qz::BlendMode::Alpha);
    EXPECT_EQ(shape->shape.textColor.toWord(), 0u);
    EXPECT_EQ(shape->fill.type, qz::ShapeFillType::Color);
    // Colours are compared through toWord(), one number for the whole colour.
    EXPECT_EQ(shape->fill.color.toWord(), 0xffff00ffu);
    EXPECT_TRUE(shape->fill.image.isNull());
    // The fill is a plain colour, yet the pattern and gradient records already hold usable values,
    // so changing only the type finds them filled in.
    EXPECT_EQ(shape->fill.pattern.size, (jx::Vec2T<float>{200.0f, 200.0f}));
    EXPECT_EQ(shape->fill.linearGradient.end, (jx::Vec2T<float>{500.0f, 500.0f}));
    EXPECT_EQ(shape->fill.boxGradient.innerColor.toWord(), 0xff0000ffu);
    EXPECT_EQ(shape->fill.radialGradient.outerColor.toWord(), 0xffffffffu);
    EXPECT_EQ(shape->stroke.type, qz::ShapeStrokeType::Solid);
    EXPECT_FLOAT_EQ(shape->stroke.width, 1.0f);
    EXPECT_EQ(shape->stroke.color.toWord(), 0xff000000u);
    EXPECT_FLOAT_EQ(shape->stroke.dashes.length, 20.0f);
    EXPECT_FLOAT_EQ(shape->stroke.dashes.ratio, 0.5f);
    EXPECT_TRUE(shape->stroke.image.isNull());
}

TEST_F(PictureProperties, ANewSvgWidgetDrawsAsTheDocumentSays) {
    std::unique_ptr<qz::QZWidget> widget(qz::widgetClassRegistry()->find("QZSVGWidget")->create());
    auto* svg = static_cast<qz::QZSVGWidget*>(widget.get());
    EXPECT_FALSE(svg->hasDocument());
    EXPECT_TRUE(svg->getFilePath().view().empty());
    EXPECT_EQ(svg->getScale(), 1.0);
    const qz::QZSVGWidget::Params& p = svg->getParams();
    // The switches are listed by hand, so one added to the parameters has to be added here to be
    // covered.
    for (bool on : {p.replaceFillWithStroke, p.noFill, p.noFillAntialias, p.noStroke, p.noStrokeAntialias,
                    p.overrideStrokeJoin})
        EXPECT_FALSE(on);
    EXPECT_EQ(p.strokeJoin, 0);
    EXPECT_FLOAT_EQ(p.widthMultiply, 1.0f);
}

// fill > linear-gradient > start > x reaches the widget's member where it lies.
TEST_F(PictureProperties, APathWriteChangesTheShapesMemberInPlace) {
    QZShape shape;
    const qz::PropertyList& list = QZShape::getClassProperties();
    const PropertyBase* fill = pictureRegular(list, "fill");
    const PropertyBase* linear = pictureField(fill, "linear-gradient");
    ASSERT_NE(linear, nullptr);
    const PropertyBase* start = pictureField(linear, "start");
    ASSERT_NE(start, nullptr);
    const PropertyBase* x = pictureField(start, "x");
    ASSERT_NE(x, nullptr);
    // The outermost step names the widget that holds the record. Everything deeper is found from
    // there through the path.
    PropertyAccess outer = pictureStep(fill);
    outer.target = &shape;
    outer.kind = qz::PropertyTargetKind::Widget;
    // The address is taken before the write and read after it, so the check fails if the new value
    // lands in a copy of the record.
    const float* member = &shape.fill.linearGradient.start.x;
    // The steps run from the leaf outwards: "x", then "start", then "linear-gradient". "fill" is
    // not among them because it is the property the call is made on, so the count passed below is
    // 3.
    std::vector<PropertyAccess> leafFirst = {pictureStep(x), pictureStep(start), pictureStep(linear)};
    // The property side works in double although the member is a float. 12.5 has an exact float
    // form, so nothing is lost on the way there and back.
    double written = 12.5;
    ASSERT_TRUE(fill->applyPath(outer, leafFirst.data(), 3, int32_t(qz::PropertyPathOp::Set), &written));
    EXPECT_FLOAT_EQ(*member, 12.5f);
    // The neighbouring "y" keeps its 0, so writing one leaf does not disturb the rest of the
    // vector.
    EXPECT_FLOAT_EQ(shape.fill.linearGradient.start.y, 0.0f);
    double read = 0.0;
    // A read does not take the result's address directly as the write does. It takes this record,
    // whose storage points at the variable to fill.
    qz::PropertyPathGet get;
    get.storage = &read;
    ASSERT_TRUE(fill->applyPath(outer, leafFirst.data(), 3, int32_t(qz::PropertyPathOp::Get), &get));
    EXPECT_DOUBLE_EQ(read, 12.5);
    // The fill's type is "type" on the property side.
    const PropertyBase* type = pictureField(fill, "type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(pictureField(fill, "fill-type"), nullptr);
}

TEST_F(PictureProperties, RecordFieldsCarryTheirLimitsAndOwners) {
    const qz::PropertyList& list = QZShape::getClassProperties();
    const PropertyBase* shape = pictureRegular(list, "shape");
    const PropertyBase* stroke = pictureRegular(list, "stroke");
    const PropertyBase* dashes = pictureField(stroke, "dashes");
    ASSERT_NE(dashes, nullptr);
    // The cast needs the field to be a mapped int32_t property, because getRange() is read through
    // that type.
    const auto* corners =
        static_cast<const qz::PropertyMappedT<int32_t>*>(pictureField(shape, "corner-count"));
    const qz::PropertyLimits<int32_t> cornerLimits = corners->getRange();
    EXPECT_EQ(cornerLimits.minimum.value, 2);
    // With no hard maximum, 12 is just the upper end of the soft range: a count of 20 lies outside
    // that range but breaks no hard limit.
    EXPECT_FALSE(cornerLimits.maximum.isSet);
    ASSERT_TRUE(cornerLimits.softRange.isSet);
    EXPECT_EQ(cornerLimits.softRange.value.low, 2);
    EXPECT_EQ(cornerLimits.softRange.value.high, 12);
    EXPECT_EQ(corners->hintFlags, 0x100u);
    // These three are fractions and share the bounds 0 to 1. The lookups can give null, so each is
    // asserted before its limits are read.
    for (const PropertyBase* unit :
         {pictureField(shape, "ratio"), pictureField(dashes, "ratio"), pictureField(dashes, "offset")}) {
        ASSERT_NE(unit, nullptr);
        const qz::PropertyLimits<double> limits =
            static_cast<const qz::PropertyMappedT<double>*>(unit)->getRange();
        EXPECT_EQ(limits.minimum.value, 0.0) << unit->getName().view();
        EXPECT_EQ(limits.maximum.value, 1.0) << unit->getName().view();
    }
    const PropertyBase* fill = pictureRegular(list, "fill");
    const PropertyBase* pattern = pictureField(fill, "pattern");
    ASSERT_NE(pattern, nullptr);
    // A nested field names the record it belongs to as its owner, not the widget.
    EXPECT_EQ(pictureField(pattern, "angle")->ownerClassName, "PatternSpec");
    EXPECT_EQ(pictureField(pictureField(fill, "box-gradient"), "fade")->hintFlags, 0x10u);
    EXPECT_EQ(pictureField(fill, "color")->getTypeCode(), qz::PropertyTypeColor);
    EXPECT_EQ(pictureField(shape, "blend-mode")->getTypeCode(), qz::PropertyTypeEnum);
}

// The scale prints with "%.4g" and is empty at its default.
TEST_F(PictureProperties, RenderScaleTextForm) {
    qz::QZRenderScaleContainer container;
    const PropertyBase* scale = pictureRegular(qz::QZRenderScaleContainer::getClassProperties(), "scale");
    PropertyAccess access = pictureStep(scale);
    access.target = &container;
    access.kind = qz::PropertyTargetKind::Widget;
    struct Case {
        double value;
        const char* text;
    };
    // 1 is the default and prints nothing. 2.345678 is cut to four significant digits, "2.346".
    // Zero and negative scales are raised to 0.000001, so both print "1e-06".
    const Case cases[] = {{1.0, ""}, {0.0, "1e-06"}, {2.345678, "2.346"}, {-3.0, "1e-06"}};
    for (const Case& c : cases) {
        container.setScale(c.value);
        // A fresh string for each case, so that empty text cannot be mistaken for something left
        // by the case before.
        jx::ImmutableString text;
        scale->toText(access, text, false);
        EXPECT_EQ(text.view(), c.text) << c.value;
    }
}

// Records what reaches the platform windows.
class WindowInfoViewports : public qz::testing::NullViewports {
public:
    // Keeps a copy of the settings, as the reference is only known to be good during the call. The
    // number of entries then tells how often the platform was asked.
    void updateWindowSettings(qz::Viewport*, const qz::WindowSettingsRecord& settings) override {
        updates.push_back(settings);
    }

    std::vector<qz::WindowSettingsRecord> updates;
};

// Windows are created by hand in these tests, so each test can decide on the parent, the scale and
// the viewport.
class WindowInfo : public qz::testing::ReflectionFixture {};

TEST_F(WindowInfo, SizeAndPlacement) {
    struct Case {
        const char* name;
        bool inParent; // a 400 x 300 parent
        float scale;
        const char* text;
        // The expected outer rectangle as x, y, width, height.
        jx::RectT<int32_t> rect;
    };
    // Centring splits the free space: (400 - 200) / 2 and (300 - 100) / 2 give 100, 100. A
    // position is pulled back until the window fits: 350 becomes 400 - 200 = 200 and 250 becomes
    // 300 - 100 = 200. A width of 500 is cut to the parent's 400, which leaves x at 0.
    const Case cases[] = {
        {"px is device pixels, other lengths scale; no parent: at 0, 0",
         false,
         2.0f,
         "WindowInfo\n\tsize 400 300px\n",
         {0, 0, 800, 300}},
        {"centred in the parent", true, 1.0f, "WindowInfo\n\tsize 200 100\n", {100, 100, 200, 100}},
        {"a position inside the parent",
         true,
         1.0f,
         "WindowInfo\n\tsize 200 100\n\tposition 20 30\n",
         {20, 30, 200, 100}},
        {"a position past the parent is clamped",
         true,
         1.0f,
         "WindowInfo\n\tsize 200 100\n\tposition 350 250\n",
         {200, 200, 200, 100}},
        {"a window larger than its parent keeps to it",
         true,
         1.0f,
         "WindowInfo\n\tsize 500 100\n",
         {0, 100, 400, 100}},
        {"a size of three items is ignored: the preferred size, no width without content, gives 0 x 0",
         true,
         1.0f,
         "WindowInfo\n\tsize 500 100 7\n\tposition 30 40\n",
         {30, 40, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_unique<qz::QZWidget>();
        parent->setRect({0, 0, 400, 300});
        auto* window = new qz::QZWindow;
        // The window has exactly one owner: the parent if it was inserted there, otherwise this
        // pointer.
        std::unique_ptr<qz::QZWindow> parentless;
        if (c.inParent)
            parent->insertChildRelative(window, qz::ChildRelation::Before, nullptr, 0);
        else
            parentless.reset(window);
        // The scale is set before loading, because the lengths in the text are converted with it.
        window->setScaleFactor(c.scale, true);
        ASSERT_EQ(window->getSizedRect(0).w, 0) << "the last case expects no preferred width";
        // Loading applies the size and the position together, so the rectangle can be compared
        // straight afterwards.
        ASSERT_TRUE(window->loadFromText(c.text));
        EXPECT_EQ(window->getOuterRect(), c.rect);
    }
}

TEST_F(WindowInfo, TitleAndContent) {
    qz::QZWindow window;
    // "WindowInfo" and "QZLabel" are both top-level nodes: the first configures the window itself
    // and the second becomes content.
    ASSERT_TRUE(window.loadFromText("WindowInfo\n\ttitle Settings\nQZLabel\n\ttext Inside\n"));
    EXPECT_EQ(window.getText().view(), "Settings");
    bool found = false;
    // The label is searched for by its text among the children, so the test does not depend on its
    // place. The cast gives null for other widgets, and the condition then stops before reading a
    // text.
    for (qz::QZWidget* child = window.getContentRoot(nullptr)->firstChild(); child;
         child = child->nextInList()) {
        const auto* label = qz::typedCast<qz::QZLabel>(child);
        found |= label && label->getText().view() == "Inside";
    }
    EXPECT_TRUE(found) << "the content nodes become the window's children";
}

TEST_F(WindowInfo, SizeLimitsReachThePlatformWindow) {
    WindowInfoViewports viewports;
    // The current context is kept so that it can be put back at the end for whatever runs next.
    qz::UIContext* previous = qz::currentUIContext();
    qz::makeUIContextCurrent(ui);
    ui->viewportInterface = &viewports;
    qz::Viewport* viewport = ui->viewports.allocateViewport(400, 300);
    ASSERT_NE(viewport, nullptr);
    // A window with a native window of its own: the one its viewport's root hosts.
    auto* window = new qz::QZWindow;
    auto* root = qz::typedCast<qz::QZViewportRoot>(viewport->root);
    ASSERT_NE(root, nullptr);
    root->setHostedWindow(window);
    // The window must report this viewport before anything is loaded, or the limits would have no
    // platform window to go to.
    ASSERT_EQ(window->getViewport(), viewport);
    ASSERT_TRUE(window->loadFromText("WindowInfo\n\tsize 100 80\n"));
    EXPECT_TRUE(viewports.updates.empty()) << "no limits, nothing handed over";
    ASSERT_TRUE(window->loadFromText("WindowInfo\n\tmin-size 120 90px\n\tmax-size 640 480\n"));
    // Both limits arrive in a single call, not one call for each key.
    ASSERT_EQ(viewports.updates.size(), 1u);
    const qz::WindowSettingsRecord& record = viewports.updates.front();
    // The expected values go through the window's own DPI ratio, so the test holds at any ratio.
    // The minimum height was given in "px" and must be exactly 90.
    EXPECT_EQ(record.minWidth, window->getDpiRatio().scale(120));
    EXPECT_EQ(record.minHeight, 90);
    EXPECT_EQ(record.maxWidth, window->getDpiRatio().scale(640));
    EXPECT_EQ(record.maxHeight, window->getDpiRatio().scale(480));
    EXPECT_EQ(record.activatable, 1) << "the record's other settings stay at their defaults";
    EXPECT_EQ(record.title, nullptr);
    // The interface is a local object, so the context must let go of it before the test returns.
    // The window is then detached from the root before it is deleted, so the root is not left
    // pointing at freed memory.
    ui->viewportInterface = nullptr;
    root->setHostedWindow(nullptr);
    delete window;
    qz::makeUIContextCurrent(previous);
}

} // namespace
