// The QZWidget property table on real widgets: the font record and its clamping and decoration field,
// explicit and effective padding, the effective layout parameters at a DPI ratio, the layout axis
// fields, the bool view of the value, the "rect" and "padding" node hooks, and the plain flag accessors.
#include "qz/properties/QZWidgetProperties.h"

#include "qz/base/Value.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace {

using qz::FontStyleHelper;
using qz::LayoutParams;
using qz::PropertyAccess;
using qz::PropertyBase;
using qz::QZWidget;
using qz::QZWidgetProperties;
using qz::Value;

// A widget with an int value and measured constraints of its own choosing (in pixels).
class ProbeWidget : public QZWidget {
public:
    // Overrides the value accessors with a plain field, so tests can both preset what a property
    // reads and see exactly what it stored.
    void setValue(int64_t v) override { value = v; }
    int64_t getValue() const override { return value; }
    // Ignores its argument and returns whatever the test put in measured, so layout results depend
    // on known numbers instead of real content.
    qz::PreferredSize getPreferredSize(uint32_t) override { return measured; }

    int64_t value = 0;
    qz::PreferredSize measured{};
};

// Tests find a property with property() or field(), bind it to a widget with accessOf(), and then
// read or write through that access. Fields of a composite need the composite as owner in the
// access.
class WidgetProperties : public qz::testing::ToolkitFixture {
protected:
    // Null, and a failure of the calling test, when the widget table has no property of that name (the
    // caller stops at its ASSERT instead of reading past the table).
    template <typename P = PropertyBase>
    static const P* property(std::string_view name) {
        return lookUp<P>(QZWidgetProperties::getClassProperties().regular(), name);
    }
    // A field of a composite property; null and a failure likewise.
    template <typename P = PropertyBase>
    static const P* field(const PropertyBase* owner, std::string_view name) {
        // The cast is unchecked, so owner must really be a composite property and must not be
        // null; callers assert the outer lookup first.
        return lookUp<P>(static_cast<const qz::MultiPropertyBase*>(owner)->subProperties(), name);
    }
    // P is taken on trust: the static_cast does not check it, so the caller has to name the type
    // the property really has, such as PropertyT<float> for "size".
    template <typename P>
    static const P* lookUp(const qz::PropertyTable& table, std::string_view name) {
        const int32_t index = table.indexOfName(name);
        if (index < 0) {
            // A non-fatal failure, because this function returns a value and the fatal gtest
            // macros work only in functions returning void.
            ADD_FAILURE() << "no property named " << name;
            return nullptr;
        }
        return static_cast<const P*>(table.property(index));
    }
    void SetUp() override {
        // The base class comes first, since the widget can be created only after the toolkit is
        // up.
        ToolkitFixture::SetUp();
        probe = std::make_unique<ProbeWidget>();
    }
    void TearDown() override {
        // Reverse order of SetUp: the widget is destroyed while the toolkit still exists.
        probe.reset();
        ToolkitFixture::TearDown();
    }
    // A null target means the fixture's probe. Tests that build their own widget tree pass the
    // child explicitly.
    PropertyAccess accessOf(const PropertyBase* p, const PropertyBase* owner = nullptr,
                            QZWidget* target = nullptr) {
        PropertyAccess a;
        a.property = p;
        a.owner = owner;
        a.target = target ? target : probe.get();
        return a;
    }
    // Callers stop at ASSERT_NO_FATAL_FAILURE when the font property is missing.
    void setFont(const FontStyleHelper& font) {
        const PropertyBase* p = property("font");
        ASSERT_TRUE(p);
        // The value is passed as a pointer to the whole record, so each call replaces all font
        // settings, including the ones the caller left at their defaults.
        p->setValue(accessOf(p), &font);
    }
    // Returns through a parameter because ASSERT_TRUE needs a void function.
    void font(FontStyleHelper& out) {
        const PropertyBase* p = property("font");
        ASSERT_TRUE(p);
        // Cleared before reading, so results of an earlier call cannot make a later check pass.
        out = {};
        EXPECT_TRUE(p->getValue(accessOf(p), &out, false, false));
    }
    // V must be the exact value type of the property, as the cast is unchecked. With
    // useStaticGetter the answer is the effective value; without it, the widget's own setting,
    // which may be unset.
    template <typename V>
    qz::Optional<V> typed(const PropertyBase* p, const PropertyBase* owner, bool useStaticGetter = false) {
        return static_cast<const qz::PropertyT<V>*>(p)->getIfSet(accessOf(p, owner), useStaticGetter);
    }

    // Made once the UI context runs, as every widget needs one.
    std::unique_ptr<ProbeWidget> probe;
    ProbeWidget& widget() { return *probe; }
};

TEST_F(WidgetProperties, FontClampsTheSizeAndMapsWeightAndStyle) {
    struct Case {
        float size;
        bool bold;
        bool italic;
        // The size is stored as a whole number of quarter pixels: 12.5 becomes 50 and 9 becomes
        // 36. 20000 would be 80000 and is clamped to 65535, and -3 is clamped to 0.
        uint32_t quarterPixels;
        // The record has only a bold switch, which is stored as weight 8 when on and 5 when off.
        // Italic likewise maps to style 3 or 1.
        uint32_t weight;
        uint32_t style;
    };
    const Case cases[] = {
        {20000.0f, false, false, 65535, 5, 1},
        {-3.0f, true, false, 0, 8, 1},
        {12.5f, false, true, 50, 5, 3},
        {9.0f, true, true, 36, 8, 3},
    };
    for (const Case& c : cases) {
        FontStyleHelper in;
        in.size = c.size;
        in.bold = c.bold;
        in.italic = c.italic;
        in.family = 3;
        ASSERT_NO_FATAL_FAILURE(setFont(in));
        EXPECT_EQ(widget().explicitFont.sizeQuarterPixels(), c.quarterPixels) << c.size;
        EXPECT_EQ(qz::FontSpec::weight(widget().explicitFont.word), c.weight);
        EXPECT_EQ(qz::FontSpec::style(widget().explicitFont.word), c.style);
        EXPECT_EQ(qz::FontSpec::stretch(widget().explicitFont.word), 0u);
        EXPECT_EQ(widget().explicitFont.family, 3);
        FontStyleHelper out;
        ASSERT_NO_FATAL_FAILURE(font(out));
        // The expected size comes from the stored quarters, not from the input, so the first case
        // reads back 16383.75 instead of 20000.
        EXPECT_FLOAT_EQ(out.size, static_cast<float>(c.quarterPixels) * 0.25f);
        EXPECT_EQ(out.bold, c.bold);
        EXPECT_EQ(out.italic, c.italic);
        EXPECT_EQ(out.family, 3);
    }
}

TEST_F(WidgetProperties, FontReplacesTheWholeDecorationField) {
    // All bits of the style word that do not belong to the decoration field.
    const uint32_t outside = ~qz::StyleWordBits::DecorationMask;
    // Every bit of the field set before, and bits on both sides of it that must survive.
    widget().styleWord = 0xFFFFFFFFu;
    FontStyleHelper in;
    in.underline = true;
    in.strikethrough = true;
    ASSERT_NO_FATAL_FAILURE(setFont(in));
    EXPECT_EQ(widget().styleWord & outside, outside);
    // Shifting the field down to bit 0 allows a comparison with the unshifted constants. The field
    // began with all its bits set, so equality also proves that the bits not asked for were
    // cleared.
    EXPECT_EQ((widget().styleWord & qz::StyleWordBits::DecorationMask) >> qz::StyleWordBits::DecorationShift,
              qz::StyleWordBits::Underline | qz::StyleWordBits::Strikethrough);
    FontStyleHelper out;
    ASSERT_NO_FATAL_FAILURE(font(out));
    EXPECT_TRUE(out.underline);
    EXPECT_FALSE(out.overline);
    EXPECT_TRUE(out.strikethrough);

    in = {};
    // Only overline this time. Underline and strikethrough from the first write must disappear,
    // which would fail if the setter merely added bits.
    in.overline = true;
    ASSERT_NO_FATAL_FAILURE(setFont(in));
    ASSERT_NO_FATAL_FAILURE(font(out));
    EXPECT_FALSE(out.underline);
    EXPECT_TRUE(out.overline);
    EXPECT_FALSE(out.strikethrough);
}

TEST_F(WidgetProperties, FontFieldGoesBackThroughTheWidget) {
    const PropertyBase* fontProperty = property("font");
    ASSERT_TRUE(fontProperty);
    const auto* size = field<qz::PropertyT<float>>(fontProperty, "size");
    const auto* bold = field<qz::PropertyT<bool>>(fontProperty, "bold");
    ASSERT_TRUE(size && bold);
    // The field is set with the font property as owner, so the change has to reach the widget's
    // explicitFont and not just a temporary record. 14 pixels are stored as 56 quarters.
    size->set(accessOf(size, fontProperty), 14.0f);
    bold->set(accessOf(bold, fontProperty), true);
    // Checked after bold was set as well: the second field write must keep the size from the first
    // one, so it has to start from the widget's current font and not from an empty record.
    EXPECT_EQ(widget().explicitFont.sizeQuarterPixels(), 56u);
    EXPECT_EQ(qz::FontSpec::weight(widget().explicitFont.word), 8u);
}

TEST_F(WidgetProperties, FontStaticGetterReadsTheResolvedFont) {
    // The word is built from 9, 2 and 5, none of them the 8 or 3 that setting bold and italic
    // stores, yet it must read as bold and italic too.
    widget().resolvedFont.word = qz::FontSpec::make(9, 2, 5);
    widget().resolvedFont.setSizePx(20.0f);
    const PropertyBase* p = property("font");
    ASSERT_TRUE(p);
    FontStyleHelper out;
    // The third argument selects the static getter, which answers from resolvedFont. The font()
    // helper passes false and so reads explicitFont.
    ASSERT_TRUE(p->getValue(accessOf(p), &out, true, false));
    EXPECT_FLOAT_EQ(out.size, 20.0f);
    EXPECT_TRUE(out.bold);
    EXPECT_TRUE(out.italic);
    ASSERT_NO_FATAL_FAILURE(font(out));
    EXPECT_FLOAT_EQ(out.size, 0.0f); // the explicit font stays unset
}

TEST_F(WidgetProperties, FontNameGoesThroughTheRegistry) {
    // The name has to be registered first: setFamilyName only looks names up, as the unknown name
    // below shows.
    const uint16_t id = toolkit->fonts.ensureFamily("Probe Sans");
    FontStyleHelper style;
    QZWidgetProperties::setFamilyName(&style, "Probe Sans");
    EXPECT_EQ(style.family, static_cast<int16_t>(id));
    EXPECT_EQ(QZWidgetProperties::getFamilyName(&style).view(), "Probe Sans");
    QZWidgetProperties::setFamilyName(&style, "No Such Family");
    // Negative values are not registry ids: -2 marks a name that was not found, and -1 an empty
    // name, meaning no family was chosen.
    EXPECT_EQ(style.family, -2);
    QZWidgetProperties::setFamilyName(&style, "");
    EXPECT_EQ(style.family, -1);
}

TEST_F(WidgetProperties, PaddingIsUnsetUntilExplicitWhileItsStaticGetterAnswers) {
    const PropertyBase* p = property("padding");
    ASSERT_TRUE(p);
    // Written straight into the array, without going through the property, so CustomPadding is not
    // set and the values do not count as the widget's own.
    widget().padding[0] = 1;
    widget().padding[1] = 2;
    widget().padding[2] = 3;
    widget().padding[3] = 4;
    const jx::EdgeInset styled{1, 2, 3, 4};
    EXPECT_FALSE(typed<jx::EdgeInset>(p, nullptr).isSet);
    const qz::Optional<jx::EdgeInset> effective = typed<jx::EdgeInset>(p, nullptr, true);
    ASSERT_TRUE(effective.isSet);
    EXPECT_EQ(effective.value, styled);

    const jx::EdgeInset own{5, 6, 7, 8};
    p->setValue(accessOf(p), &own);
    // This flag is what separates explicit padding from padding that merely has values; setting
    // the property turns it on.
    EXPECT_TRUE(widget().getFlags2() & qz::WidgetFlags2::CustomPadding);
    const qz::Optional<jx::EdgeInset> read = typed<jx::EdgeInset>(p, nullptr);
    ASSERT_TRUE(read.isSet);
    EXPECT_EQ(read.value, own);
}

TEST_F(WidgetProperties, PaddingReadsInsetForms) {
    // Numbers read from a node are scaled by this factor: the 4 and 8 below become 8 and 16
    // pixels.
    widget().scale = 2.0f;
    const PropertyBase* p = property("padding");
    ASSERT_TRUE(p);
    Value pair(Value::kArray);
    pair.getArray()->addNew()->setInt(4);
    pair.getArray()->addNew()->setInt(8);
    // In the result the order is left, top, right, bottom, so the first number of the pair ends up
    // in the second and fourth place.
    ASSERT_TRUE(p->readValue(accessOf(p), pair));
    // Top and bottom from the first number, left and right from the second, each scaled by 2.
    EXPECT_EQ(QZWidgetProperties::getEffectivePadding(&widget()), (jx::EdgeInset{16, 8, 16, 8}));

    Value text;
    text.setString("12");
    // A string is not an accepted form even when it holds a number, and a refused read must leave
    // the earlier padding untouched.
    EXPECT_FALSE(p->readValue(accessOf(p), text));
    EXPECT_EQ(QZWidgetProperties::getEffectivePadding(&widget()), (jx::EdgeInset{16, 8, 16, 8}));
}

TEST_F(WidgetProperties, LayoutStaticGetterCompletesTheRecordAtTheWidgetsDpi) {
    widget().scale = 1.5f; // 96 to 144 DPI
    // Measured in pixels; each is 1.5 times a whole 96-DPI value.
    widget().measured = {150, 300, 450, 60, 90, 120, 0};
    // The measured pixels divided by 1.5: 150, 300 and 450 give widths 100, 200 and 300, and 60,
    // 90 and 120 give heights 40, 60 and 80.
    const LayoutParams fromMeasure{100, 200, 300, 40, 60, 80};
    const PropertyBase* lp = property("lp");
    ASSERT_TRUE(lp);
    // Reads through the static getter anew on each call, so every check sees the layout parameters
    // and measurements set just before it.
    const auto effective = [&] {
        LayoutParams out;
        EXPECT_TRUE(lp->getValue(accessOf(lp), &out, true, false));
        return out;
    };

    EXPECT_EQ(effective(), fromMeasure);

    LayoutParams minimumOnly;
    // The other five fields stay unset and are filled from the measurement. The explicit 40 is
    // already a 96-DPI number and must come back as 40, not divided by 1.5.
    minimumOnly.minWidth = 40;
    ASSERT_TRUE(widget().setLayoutParams(minimumOnly));
    LayoutParams expected = fromMeasure;
    expected.minWidth = 40;
    EXPECT_EQ(effective(), expected);

    const LayoutParams fixed{70, 70, 70, 30, 30, 30};
    ASSERT_TRUE(widget().setLayoutParams(fixed));
    // With all six fields set there is nothing to complete. The ones are unlike any expected
    // number, so using the measurement by mistake would show.
    widget().measured = {1, 1, 1, 1, 1, 1, 0}; // not asked for
    EXPECT_EQ(effective(), fixed);
}

TEST_F(WidgetProperties, LayoutAxisFieldsSetAndReadAllThreeValues) {
    const PropertyBase* lp = property("lp");
    ASSERT_TRUE(lp);
    const auto* minWidth = field<qz::PropertyT<int32_t>>(lp, "min-width");
    const auto* width = field<qz::PropertyT<int32_t>>(lp, "width");
    const auto* height = field<qz::PropertyT<int32_t>>(lp, "height");
    ASSERT_TRUE(minWidth && width && height);

    // Setting one axis field is enough to give the widget a layout record; the fields not set stay
    // at kUnsetSize.
    minWidth->set(accessOf(minWidth, lp), 10);
    ASSERT_NE(widget().getLayoutParams(), nullptr);
    // The three widths disagree: "width" answers kUnsetSize, its default, so it reads as unset.
    EXPECT_EQ(width->defaultValue, qz::kUnsetSize);
    EXPECT_FALSE(width->getIfSet(accessOf(width, lp), false).isSet);

    // "width" writes minimum, preferred and maximum together, so the three agree again and the
    // read answers 10. The heights must stay unset.
    width->set(accessOf(width, lp), 10);
    EXPECT_EQ(width->getIfSet(accessOf(width, lp), false).value, 10);
    EXPECT_EQ(*widget().getLayoutParams(),
              (LayoutParams{10, 10, 10, qz::kUnsetSize, qz::kUnsetSize, qz::kUnsetSize}));

    // The same rule on the other axis: one write of 25 reaches the minimum and the maximum as
    // well.
    height->set(accessOf(height, lp), 25);
    EXPECT_EQ(height->getIfSet(accessOf(height, lp), false).value, 25);
    EXPECT_EQ(widget().getLayoutParams()->minHeight, 25);
    EXPECT_EQ(widget().getLayoutParams()->maxHeight, 25);
}

TEST_F(WidgetProperties, InheritFontChangesOnlyWhenTheFlagDoes) {
    const auto* p = property<qz::PropertyT<bool>>("inherit-font");
    ASSERT_TRUE(p);
    // A parent with a font of its own, so the child's inherited-font mark follows the flag.
    ProbeWidget parent;
    // The parent gets its font before the children are inserted, so the grandchild must pick up
    // the AncestorHasFont mark on insertion, through a child that has no font of its own.
    qz::FontDescription own;
    own.setSizePx(20.0f);
    parent.setFont(own);
    auto* child = new ProbeWidget();
    parent.insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
    auto* grandchild = new ProbeWidget();
    child->insertChildRelative(grandchild, qz::ChildRelation::Before, nullptr, 0);
    ASSERT_TRUE(grandchild->getFlags2() & qz::WidgetFlags2::AncestorHasFont);
    EXPECT_TRUE(p->getIfSet(accessOf(p, nullptr, child), false).value);

    // The current value: nothing changes, the resolved font stays.
    child->changeFlags(qz::WidgetFlags::FontResolved, 0);
    // FontResolved was switched on just above, so a needless reset of the font would show as a
    // difference in these saved words. Both are compared because the setter's effects are spread
    // over the two.
    const uint32_t flags = child->getFlags();
    const uint32_t flags2 = child->getFlags2();
    p->set(accessOf(p, nullptr, child), true);
    EXPECT_EQ(child->getFlags(), flags);
    EXPECT_EQ(child->getFlags2(), flags2);

    // Off: the flag stores the opposite, the subtree stops inheriting and the resolved font is dropped.
    p->set(accessOf(p, nullptr, child), false);
    // The bit has the opposite sense of the property: InheritFontOff is set when "inherit-font" is
    // false.
    EXPECT_TRUE(child->getFlags2() & qz::WidgetFlags2::InheritFontOff);
    EXPECT_FALSE(p->getIfSet(accessOf(p, nullptr, child), false).value);
    // The effect has to travel down: the flag changes on the child, but the grandchild loses its
    // mark, since the parent's font no longer passes through.
    EXPECT_FALSE(grandchild->getFlags2() & qz::WidgetFlags2::AncestorHasFont);
    EXPECT_FALSE(child->getFlags() & qz::WidgetFlags::FontResolved);

    p->set(accessOf(p, nullptr, child), true);
    // The parent still has its font, so turning inheritance back on must restore the mark below
    // the child.
    EXPECT_TRUE(grandchild->getFlags2() & qz::WidgetFlags2::AncestorHasFont);
}

TEST_F(WidgetProperties, ValueBoolStoresOneOrZero) {
    const auto* p = property<qz::PropertyT<bool>>("value-bool");
    ASSERT_TRUE(p);
    // The property is found as "value-bool" but uses the key "value" in nodes, so the lookup name
    // and the node key must not be confused.
    EXPECT_EQ(p->getNodeKey().view(), "value");
    // Any non-zero value reads as true, but writing true stores exactly 1, so 5 does not survive a
    // read followed by a write.
    widget().value = 5;
    EXPECT_TRUE(p->getIfSet(accessOf(p), false).value);
    p->set(accessOf(p), true);
    EXPECT_EQ(widget().value, 1);
    p->set(accessOf(p), false);
    EXPECT_EQ(widget().value, 0);
}

TEST_F(WidgetProperties, RectHooksPlaceByGravityAtTheWidgetsDpi) {
    // The parent owns the child and deletes it with itself.
    ProbeWidget parent;
    // The parent needs a size, because a child's rectangle is placed by gravity relative to it.
    parent.rect = {0, 0, 500, 400};
    auto* child = new ProbeWidget();
    parent.insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
    child->scale = 2.0f; // 96 to 192 DPI
    const PropertyBase* p = property("rect");
    ASSERT_TRUE(p);

    Value in(Value::kArray);
    for (int32_t v : {10, 20, 30, 40})
        in.getArray()->addNew()->setInt(v);
    // The numbers are scaled by 2 to 20, 40, 60 and 80. Horizontally 20 to 60 gives position 20
    // and width 40, and vertically 40 to 80 gives position 40 and height 40.
    ASSERT_TRUE(p->readValue(accessOf(p, nullptr, child), in));
    // Left and top gravity: each axis is a start and an end.
    EXPECT_EQ(child->rect, (jx::RectT<int32_t>{20, 40, 40, 40}));

    Value out;
    // The written form has edges again, not sizes: the end of each axis is position plus size, 20
    // + 40 = 60 and 40 + 40 = 80. They are pixels and are not scaled back to 96 DPI.
    p->writeValue(accessOf(p, nullptr, child), out, false);
    ASSERT_EQ(out.type(), Value::kArray);
    ASSERT_EQ(out.getArray()->count(), 4);
    const int32_t expected[4] = {20, 40, 60, 80};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(out.getArray()->get(i)->getInt(), expected[i]);

    struct Refused {
        const char* what;
        void (*fill)(Value&);
    };
    // The array must have four elements and they must be numbers; digits in strings do not count,
    // nor does a single number for all edges.
    const Refused refused[] = {
        {"three numbers",
         [](Value& v) {
             v = Value(Value::kArray);
             for (int32_t n : {1, 2, 3})
                 v.getArray()->addNew()->setInt(n);
         }},
        {"four strings",
         [](Value& v) {
             v = Value(Value::kArray);
             for (const char* s : {"1", "2", "3", "4"})
                 v.getArray()->addNew()->setString(s);
         }},
        {"a number", [](Value& v) { v.setInt(5); }},
    };
    for (const Refused& r : refused) {
        Value value;
        r.fill(value);
        EXPECT_FALSE(p->readValue(accessOf(p, nullptr, child), value)) << r.what;
        // The rectangle from the accepted read must survive each refusal, so nothing may be stored
        // before the whole input has been checked.
        EXPECT_EQ(child->rect, (jx::RectT<int32_t>{20, 40, 40, 40})) << r.what;
    }
}

TEST_F(WidgetProperties, RenderTransformFieldsGoThroughTheWidgetsRecord) {
    const PropertyBase* owner = property("render-transform");
    ASSERT_TRUE(owner);
    const auto* scale = field<qz::PropertyT<float>>(owner, "scale");
    const auto* rotate = field<qz::PropertyT<float>>(owner, "rotate");
    const auto* translate = field<qz::PropertyT<jx::Vec2T<float>>>(owner, "translate");
    ASSERT_TRUE(scale && rotate && translate);
    // A widget starts without a transform record, and the fields then read as unset.
    EXPECT_EQ(widget().getRenderTransform(), nullptr);
    EXPECT_FALSE(scale->getIfSet(accessOf(scale, owner), false).isSet); // nothing stored yet

    // The first field write has to create the record.
    scale->set(accessOf(scale, owner), 2.0f);
    ASSERT_NE(widget().getRenderTransform(), nullptr);
    EXPECT_FLOAT_EQ(widget().getRenderTransform()->scale, 2.0f);
    rotate->set(accessOf(rotate, owner), 90.0f);
    translate->set(accessOf(translate, owner), jx::Vec2T<float>{3.0f, 4.0f});
    // Taken after the last write, so the checks do not depend on whether a write keeps the record
    // at the same address.
    const qz::RenderTransform& stored = *widget().getRenderTransform();
    // Scale was written first and must still be 2 after rotate and translate, as each field write
    // may change only its own part.
    EXPECT_FLOAT_EQ(stored.scale, 2.0f);
    EXPECT_FLOAT_EQ(stored.rotation, 90.0f);
    EXPECT_EQ(stored.translate, (jx::Vec2T<float>{3.0f, 4.0f}));
    EXPECT_FLOAT_EQ(scale->getIfSet(accessOf(scale, owner), false).value, 2.0f);
}

// Every field of a composite names its value type as owner, the fields of the transform's vectors too.
TEST_F(WidgetProperties, CompositeFieldsNameTheirValueTypeAsOwner) {
    struct Case {
        const char* composite;
        const char* inner; // a composite field whose own fields are checked, or null
        const char* owner;
        // Exact number of fields, so adding or removing a field of a composite means updating this
        // table too.
        int32_t fields;
    };
    const Case cases[] = {
        {"connection", nullptr, "WidgetConnectionInfo", 2},
        {"font", nullptr, "FontStyleHelper", 7},
        {"lp", nullptr, "LayoutParams", 8},
        {"padding", nullptr, "jx::EdgeInset", 4},
        {"render-transform", nullptr, "RenderTransform", 4},
        {"render-transform", "translate", "jx::Vec2F", 2},
        {"render-transform", "relative-center", "jx::Vec2F", 2},
        {"rect", nullptr, "jx::Rect", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner ? c.inner : c.composite);
        const PropertyBase* owner = property(c.composite);
        ASSERT_TRUE(owner);
        // Checked before descending: the composite belongs to QZWidget, while its fields belong to
        // its value type.
        EXPECT_EQ(owner->ownerClassName.view(), "QZWidget");
        // For "translate" the owner becomes that inner field, so the loop below checks the fields
        // of the vector and expects "jx::Vec2F" instead of "RenderTransform".
        if (c.inner) owner = field(owner, c.inner);
        ASSERT_TRUE(owner);
        const qz::PropertyTable& fields = static_cast<const qz::MultiPropertyBase*>(owner)->subProperties();
        // Fatal on a mismatch, because a wrong count makes the names below meaningless.
        ASSERT_EQ(fields.count(), c.fields);
        for (int32_t i = 0; i < fields.count(); ++i)
            EXPECT_EQ(fields.property(i)->ownerClassName.view(), c.owner) << i;
    }
}

TEST_F(WidgetProperties, PlainFlagsReachTheirBits) {
    struct Case {
        const char* name;
        // A pointer to the getter of the flag word that holds the bit, so one loop can cover both
        // words.
        uint32_t (QZWidget::*word)() const noexcept;
        uint32_t bit;
    };
    const Case cases[] = {
        {"focusable", &QZWidget::getFlags, qz::WidgetFlags::Focusable},
        {"key-click", &QZWidget::getFlags, qz::WidgetFlags::KeyClick},
        {"ignore-input", &QZWidget::getFlags, qz::WidgetFlags::IgnoreInput},
        {"ignore-direct-input", &QZWidget::getFlags, qz::WidgetFlags::IgnoreDirectInput},
        {"no-child-input", &QZWidget::getFlags, qz::WidgetFlags::NoChildInput},
        {"want-long-click", &QZWidget::getFlags, qz::WidgetFlags::WantLongClick},
        {"no-background", &QZWidget::getFlags, qz::WidgetFlags::NoBackground},
        {"parent-background", &QZWidget::getFlags2, qz::WidgetFlags2::ParentBackground},
        {"no-key-focus", &QZWidget::getFlags2, qz::WidgetFlags2::NoKeyFocus},
        {"no-key-focus-children", &QZWidget::getFlags2, qz::WidgetFlags2::NoKeyFocusChildren},
        {"inherit-mouse-cursor", &QZWidget::getFlags2, qz::WidgetFlags2::InheritMouseCursor},
        {"no-default-focus", &QZWidget::getFlags2, qz::WidgetFlags2::NoDefaultFocus},
    };
    for (const Case& c : cases) {
        const auto* p = property<qz::PropertyT<bool>>(c.name);
        if (!p) continue; // the lookup has failed the test; the other flags still run
        // The expected results are built from this snapshot of the whole word, so a setter that
        // touches a neighbouring bit fails as well as one that misses its own.
        const uint32_t before = (widget().*c.word)();
        p->set(accessOf(p), true);
        EXPECT_EQ((widget().*c.word)(), before | c.bit) << c.name;
        EXPECT_TRUE(p->getIfSet(accessOf(p), false).value) << c.name;
        p->set(accessOf(p), false);
        // Clearing is checked separately from setting; the bit must be gone even if it was on in
        // the snapshot.
        EXPECT_EQ((widget().*c.word)(), before & ~c.bit) << c.name;
    }
}

TEST_F(WidgetProperties, StateAndGravityReadTheirFields) {
    // The high bits are set on purpose to show that the getter masks them out and answers only the
    // Selected bit.
    widget().state = 0xFFC00000u | qz::StateBits::Selected;
    const auto* state = property<qz::PropertyT<qz::WidgetState>>("state");
    ASSERT_TRUE(state);
    EXPECT_EQ(static_cast<uint32_t>(state->getIfSet(accessOf(state), false).value), qz::StateBits::Selected);

    // Gravity shares the second flag word with other flags. The bits are shifted into place and
    // the mask covers the whole field, so no earlier gravity bit is left over.
    widget().changeFlags2(uint32_t(qz::GravityBits::Right | qz::GravityBits::Bottom)
                              << qz::WidgetFlags2::GravityShift,
                          qz::WidgetFlags2::GravityMask);
    const auto* gravity = property<qz::PropertyT<qz::Gravity>>("gravity");
    ASSERT_TRUE(gravity);
    // The getter must shift the field back down, so the answer compares equal to the plain
    // GravityBits.
    EXPECT_EQ(static_cast<uint32_t>(gravity->getIfSet(accessOf(gravity), false).value),
              qz::GravityBits::Right | qz::GravityBits::Bottom);
}

} // namespace
