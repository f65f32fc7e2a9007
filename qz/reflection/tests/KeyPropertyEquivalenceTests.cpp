// For every key that is both a resource key and a property key of the classes whose lists are built
// here: random values go into one fresh widget through a ".qzr" node and into another through the
// property list (readValue); both must then read back alike through every property of the list. The
// settings whose key and property differ are rows of their own.
#include "qz/base/Value.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/EnumInfo.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyPath.h"
#include "qz/properties/PropertyT.h"
#include "qz/properties/PropertyTable.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qz::PropertyBase;
using qz::QZWidget;

// Binds a descriptor to one widget for a single call. The kind says how the target pointer is to
// be read, so it must stay Widget as long as a QZWidget is passed. Reads, writes and path writes
// in these tests all start from this access.
qz::PropertyAccess accessOfEquivalence(const PropertyBase* p, QZWidget* w) {
    qz::PropertyAccess access;
    access.property = p;
    access.target = w;
    access.kind = qz::PropertyTargetKind::Widget;
    return access;
}

// Text is the common form in which two widgets are compared, so one function serves bools,
// numbers, enumerations and records alike. The result is copied into a std::string because the
// ImmutableString is local and its view must not outlive it.
std::string textOfEquivalence(const PropertyBase* p, QZWidget* w) {
    jx::ImmutableString text;
    p->toText(accessOfEquivalence(p, w), text, false);
    return std::string(text.view());
}

class KeyPropertyEquivalence : public qz::testing::ReflectionFixture {};

// Each round goes value, property, text, key. The drawn value is written to the first widget, read
// back as text, and that text becomes the key of the second. The key therefore gets what the first
// widget really stored, not the raw draw, so a setter that limits its input does not cause a false
// difference.
TEST_F(KeyPropertyEquivalence, ResourceKeysAndPropertiesAgree) {
    // The classes and the first own entry of each list (the entries before it are the base's).
    const char* const classes[] = {"QZBoxLayout",
                                   "QZFlexBox",
                                   "QZGrid",
                                   "QZButton",
                                   "QZLabel",
                                   "QZLabeledControl",
                                   "QZLinkButton",
                                   "QZCheckmark",
                                   "QZProgressSpinner",
                                   "QZTabContainer",
                                   "QZToggleContainer",
                                   "QZExpander",
                                   "QZSlider",
                                   "QZSpinBox",
                                   "QZEasingSelect",
                                   "QZImageWidget",
                                   "QZSVGWidget",
                                   "QZScrollContainer",
                                   "QZScrollBar",
                                   "QZRenderScaleContainer",
                                   "QZListRow",
                                   "QZListBox"};
    // Must run before the first lookup, because the classes are found by name in the registry and
    // a missing one ends the test.
    qz::registerExtendedWidgetClasses();
    // Only the length of this list is used, as the index at which testing starts. If a class
    // inherits from something between itself and QZWidget, the entries of that middle class are
    // tested again on the derived one.
    const qz::PropertyList& widgetList = *qz::widgetClassRegistry()->find("QZWidget")->properties;
    // The fixed seed gives the same draws on each run, so a failure can be repeated. All classes
    // share the one sequence: adding a class, a property or a round shifts the values that
    // everything after it gets.
    std::mt19937 random(60);
    for (const char* className : classes) {
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(className);
        ASSERT_NE(entry, nullptr) << className;
        const qz::PropertyTable& table = entry->properties->regular();
        for (int32_t i = widgetList.regular().count(); i < table.count(); ++i) {
            const PropertyBase* p = table.property(i);
            for (int round = 0; round < 8; ++round) {
                SCOPED_TRACE(std::string(className) + " " + std::string(p->getName().view()) + " round " +
                             std::to_string(round));
                // A slider's and a scroll bar's node sets axis and gravity without any key, so theirs start
                // from an empty node; the others are fresh widgets (a toggle container inflated already would
                // animate what its keys set at once).
                const bool fromNode =
                    std::string_view(className) == "QZSlider" || std::string_view(className) == "QZScrollBar";
                // Only one of these two owners holds the tested widget, depending on fromNode.
                // Both are declared inside the round, so each round begins with an untouched
                // widget, and both outlive viaProperty, which is only a borrowed pointer.
                auto propertyHost = std::make_unique<QZWidget>();
                std::unique_ptr<QZWidget> fresh;
                if (fromNode)
                    ASSERT_TRUE(
                        qz::widgetsReader()->inflateData(propertyHost.get(), std::string(className) + "\n"));
                else
                    fresh.reset(entry->create());
                QZWidget* viaProperty = fromNode ? propertyHost->firstChild() : fresh.get();
                ASSERT_NE(viaProperty, nullptr);
                qz::Value value;
                switch (p->getTypeCode()) {
                case qz::PropertyTypeBool:
                    value.setBool(random() % 2);
                    break;
                case qz::PropertyTypeInt:
                    // Draws 0 to 60, so negative numbers are not tried here.
                    value.setInt(static_cast<int32_t>(random() % 61));
                    break;
                case qz::PropertyTypeFloat:
                    // Draws quarters from 0 to 9.75, for example 13 / 4 = 3.25. Quarters are exact
                    // in float and in double, so a key read as float and a property held as double
                    // still agree. A step such as 0.1 would make them differ, which the slider's
                    // range row below shows.
                    value.setDouble(static_cast<double>(random() % 40) / 4.0);
                    break;
                case qz::PropertyTypeEnum: {
                    // A random name of the enumeration's table.
                    const qz::VirtualEnumInfoI* names = static_cast<const qz::EnumPropertyBase*>(p)->enumInfo;
                    ASSERT_NE(names, nullptr);
                    // The nameless entry (a blend mode of 0) cannot be written by name.
                    int32_t pick = static_cast<int32_t>(random() % names->getCount());
                    // One step on is enough as long as two nameless entries do not follow each
                    // other, and the remainder wraps a step past the last entry to 0. With the
                    // seven blend modes a pick of 0 becomes 1, which is Alpha.
                    if (names->getNameAt(pick).view().empty()) pick = (pick + 1) % names->getCount();
                    value.setString(names->getNameAt(pick));
                    break;
                }
                case qz::PropertyTypeText:
                    // The text is the same in each round and takes no draw from the random
                    // sequence.
                    value.setString(jx::ImmutableString::fromLiteral("page/2"));
                    break;
                default:
                    // Leaves the round, not just the switch. The type code is the same in all
                    // rounds, so a property of another type, such as one made of sub-properties,
                    // is never written here. It is still compared when another property of its
                    // class is tested.
                    continue;
                }
                ASSERT_TRUE(p->readValue(accessOfEquivalence(p, viaProperty), value));
                // The key's text: the property's own text form (enumeration names, numbers, true/false).
                std::string text = textOfEquivalence(p, viaProperty);
                // Without this a bool with an empty text would end the round at the next check and
                // its key would never be written. The word is spelled out so that the key is read
                // as well.
                if (p->getTypeCode() == qz::PropertyTypeBool && text.empty()) text = "false";
                if (text.empty()) continue; // the default: nothing to write
                auto host = std::make_unique<QZWidget>();
                // The tab makes the key a child of the class node, and the quotes keep the text
                // one value whatever characters it holds. A spacing of 12 gives the line: spacing:
                // "12". The node key is used rather than the property's name, because the node is
                // looked up by its key.
                const std::string snippet = std::string(className) + "\n\t" +
                                            std::string(p->getNodeKey().view()) + ": \"" + text + "\"\n";
                ASSERT_TRUE(qz::widgetsReader()->inflateData(host.get(), snippet));
                QZWidget* viaKey = host->firstChild();
                ASSERT_NE(viaKey, nullptr);
                // Starts at 0, not at the first tested entry, so a key that also disturbs an
                // inherited QZWidget property, or another property of the class, is noticed.
                for (int32_t j = 0; j < table.count(); ++j) {
                    const PropertyBase* q = table.property(j);
                    if (q->getName().view() == "rect") continue; // placement in the host, not a key's effect
                    // An expectation rather than an assertion, so one bad round reports every
                    // property that differs and the remaining rounds still run.
                    EXPECT_EQ(textOfEquivalence(q, viaKey), textOfEquivalence(q, viaProperty))
                        << q->getName().view() << " after " << snippet;
                }
            }
        }
    }
}

// Where a resource key and the property of the same setting differ, one row each: the key's snippet on
// one widget, a path write through the list on another, and the state both must (or must not) share.
TEST_F(KeyPropertyEquivalence, DocumentedDifferencesAreTheirOwnRows) {
    using ValueMaker = std::function<void(qz::Value&)>;
    // One write into a nested property: top is looked up in the class's regular table, and each
    // field in the sub-properties of the step before it. The row for the fill has top "fill" and
    // the single field "type".
    struct PathWrite {
        const char* top;
        std::vector<const char*> fields; // outermost first
        ValueMaker value;
    };
    // The snippet is applied to one widget and the writes, in their order, to another of the same
    // class. The check casts without a test, so className and the snippet's first word must both
    // name the class it casts to.
    struct Case {
        const char* name;
        const char* className;
        const char* snippet;
        std::vector<PathWrite> writes;
        std::function<void(QZWidget* viaKey, QZWidget* viaProperty)> check;
    };
    const auto number = [](double v) { return ValueMaker([v](qz::Value& value) { value.setDouble(v); }); };
    // Only the pointer is captured, and the text is passed on as a literal, so callers must hand
    // in string literals that live as long as the program.
    const auto word = [](const char* text) {
        return ValueMaker(
            [text](qz::Value& value) { value.setString(jx::ImmutableString::fromLiteral(text)); });
    };
    const auto flag = [](bool on) { return ValueMaker([on](qz::Value& value) { value.setBool(on); }); };
    const Case cases[] = {
        {"the fill's type is fill-type as a key",
         "QZShape",
         "QZShape\n\tfill\n\t\tfill-type pattern\n",
         {{"fill", {"type"}, word("pattern")}},
         [](QZWidget* k, QZWidget* p) {
             EXPECT_EQ(static_cast<qz::QZShape*>(k)->fill.type, qz::ShapeFillType::Pattern);
             EXPECT_EQ(static_cast<qz::QZShape*>(p)->fill.type, qz::ShapeFillType::Pattern);
         }},
        {"SVG switches are flat keys",
         "QZSVGWidget",
         "QZSVGWidget\n\tno-fill true\n\twidth-multiply 2\n",
         {{"params", {"no-fill"}, flag(true)}, {"params", {"width-multiply"}, number(2.0)}},
         [](QZWidget* k, QZWidget* p) {
             for (QZWidget* w : {k, p}) {
                 EXPECT_TRUE(static_cast<qz::QZSVGWidget*>(w)->getParams().noFill);
                 EXPECT_FLOAT_EQ(static_cast<qz::QZSVGWidget*>(w)->getParams().widthMultiply, 2.0f);
             }
         }},
        {"scroll-axis is both axes' properties",
         "QZScrollContainer",
         "QZScrollContainer\n\tscroll-axis\n\t\tscrollbar off\n\t\toverlay true\n",
         {{"scroll-axis-x", {"scrollbar"}, word("off")},
          {"scroll-axis-x", {"overlay"}, flag(true)},
          {"scroll-axis-y", {"scrollbar"}, word("off")},
          {"scroll-axis-y", {"overlay"}, flag(true)}},
         [](QZWidget* k, QZWidget* p) {
             auto* key = static_cast<qz::QZScrollContainerBase*>(k);
             auto* property = static_cast<qz::QZScrollContainerBase*>(p);
             // The option records are compared whole, so a field that neither side wrote must
             // match too. The fixed value checked last keeps two widgets that both ignored their
             // input from passing as equal.
             EXPECT_EQ(key->getScrollAxisX(), property->getScrollAxisX());
             EXPECT_EQ(key->getScrollAxisY(), property->getScrollAxisY());
             EXPECT_EQ(key->getScrollAxisY().scrollbar, qz::ScrollbarMode::Off);
         }},
        {"the slider's range key reads floats, the property doubles",
         "QZSlider",
         "QZSlider\n\trange\n\t\tmin 0.1\n\t\tmax 0.7\n",
         {{"range", {"min"}, number(0.1)}, {"range", {"max"}, number(0.7)}},
         [](QZWidget* k, QZWidget* p) {
             // Exact equality is the point here. 0.1f widened to double is about 0.10000000149,
             // which is not the double 0.1, so a tolerant comparison could not tell the key's
             // route from the property's.
             EXPECT_EQ(static_cast<qz::QZSlider*>(k)->getMinimum(), double(0.1f));
             EXPECT_EQ(static_cast<qz::QZSlider*>(k)->getMaximum(), double(0.7f));
             EXPECT_EQ(static_cast<qz::QZSlider*>(p)->getMinimum(), 0.1);
             EXPECT_EQ(static_cast<qz::QZSlider*>(p)->getMaximum(), 0.7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto keyHost = std::make_unique<QZWidget>();
        auto propertyHost = std::make_unique<QZWidget>();
        ASSERT_TRUE(qz::widgetsReader()->inflateData(keyHost.get(), c.snippet));
        // The property's widget is inflated from an empty node instead of being created directly,
        // so whatever a node sets without any key is the same on both sides and only the setting
        // under test can differ.
        ASSERT_TRUE(qz::widgetsReader()->inflateData(propertyHost.get(), std::string(c.className) + "\n"));
        QZWidget* viaKey = keyHost->firstChild();
        QZWidget* viaProperty = propertyHost->firstChild();
        ASSERT_NE(viaKey, nullptr);
        ASSERT_NE(viaProperty, nullptr);
        const qz::PropertyTable& table = viaProperty->getProperties()->regular();
        for (const PathWrite& write : c.writes) {
            const PropertyBase* top = table.property(table.indexOfName(write.top));
            ASSERT_NE(top, nullptr) << write.top;
            // applyPath is given the steps innermost first, while a row lists them outermost
            // first. Inserting each step at the front turns fields a, b into b, a. The top
            // property is not in this array; it is the object the call is made on.
            std::vector<qz::PropertyAccess> leafFirst;
            const PropertyBase* owner = top;
            for (const char* name : write.fields) {
                // The cast is unchecked, so every field but the last must itself have
                // sub-properties. The last one is never cast, because the loop ends before it
                // would become an owner to search in.
                const qz::PropertyTable& fields =
                    static_cast<const qz::MultiPropertyBase*>(owner)->subProperties();
                const PropertyBase* field = fields.property(fields.indexOfName(name));
                ASSERT_NE(field, nullptr) << name;
                // A step names only its property. The widget is given once, in the access of the
                // top property.
                qz::PropertyAccess step;
                step.property = field;
                leafFirst.insert(leafFirst.begin(), step);
                owner = field;
            }
            qz::Value value;
            write.value(value);
            ASSERT_TRUE(top->applyPath(accessOfEquivalence(top, viaProperty), leafFirst.data(),
                                       static_cast<int32_t>(leafFirst.size()),
                                       static_cast<int32_t>(qz::PropertyPathOp::ReadValue), &value))
                << write.top;
        }
        // Runs after all writes of the row, so a row with several writes is judged by their
        // combined result.
        c.check(viaKey, viaProperty);
    }
}

} // namespace
