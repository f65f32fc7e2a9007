// How each composite's fields reach their owner's value: by reference (first byte) and writable in place
// (second byte), both set from the form in which the composite hands its value over. A path write through
// a field that claims in-place access changes the widget's member directly, so a wrong byte either skips a
// setter that must run or writes into a copy.
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZSpinBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::MultiPropertyBase;
using qz::PropertyBase;

// The composite at `path` (names from the class's regular table down through sub-tables); null when a name
// is missing or names no composite.
const MultiPropertyBase* accessCompositeAt(const qz::PropertyList& list,
                                           const std::vector<const char*>& path) {
    const qz::PropertyTable* table = &list.regular();
    const MultiPropertyBase* found = nullptr;
    for (const char* name : path) {
        const int32_t index = table->indexOfName(name);
        if (index < 0) return nullptr;
        found = dynamic_cast<const MultiPropertyBase*>(table->property(index));
        if (!found) return nullptr;
        table = &found->subProperties();
    }
    return found;
}

// Every field of the composite (and, when `deep`, of the composites below it) with its access bytes, as
// "name ref inPlace" lines.
void collectAccessBytes(const MultiPropertyBase& composite, bool deep, const std::string& prefix,
                        std::vector<std::string>& out) {
    const qz::PropertyTable& fields = composite.subProperties();
    for (int32_t i = 0; i < fields.count(); ++i) {
        const PropertyBase* field = fields.property(i);
        const std::string name = prefix + std::string(field->getName().view());
        out.push_back(name + " " + std::to_string(field->firstSwitch) + " " +
                      std::to_string(field->secondSwitch));
        if (!deep) continue;
        if (const auto* inner = dynamic_cast<const MultiPropertyBase*>(field))
            if (inner != &composite) collectAccessBytes(*inner, true, name + ".", out);
    }
}

using AccessFixture = qz::testing::ReflectionFixture;

TEST_F(AccessFixture, CompositeFieldsReachTheirOwnersValueAsItIsHandedOver) {
    struct Case {
        const char* owner;
        qz::PropertyList& (*list)();
        std::vector<const char*> path;
        int first, second; // expected of every field
        bool deep;         // also the fields of nested composites
    };
    // Copies: both 0; a const reference: reference access only; the shape's records are members reached
    // in place: both 1 all the way down.
    const Case cases[] = {
        {"QZWidget", &qz::QZWidgetProperties::getClassProperties, {"connection"}, 0, 0, false},
        {"QZWidget", &qz::QZWidgetProperties::getClassProperties, {"font"}, 0, 0, false},
        {"QZWidget", &qz::QZWidgetProperties::getClassProperties, {"lp"}, 1, 0, false},
        {"QZWidget", &qz::QZWidgetProperties::getClassProperties, {"padding"}, 1, 0, false},
        {"QZWidget", &qz::QZWidgetProperties::getClassProperties, {"rect"}, 1, 0, false},
        {"QZWidget", &qz::QZWidgetProperties::getClassProperties, {"render-transform"}, 1, 0, false},
        {"QZWidget",
         &qz::QZWidgetProperties::getClassProperties,
         {"render-transform", "translate"},
         0,
         0,
         false},
        {"QZWidget",
         &qz::QZWidgetProperties::getClassProperties,
         {"render-transform", "relative-center"},
         0,
         0,
         false},
        {"QZScrollContainer", &qz::QZScrollContainer::getClassProperties, {"scroll-axis-x"}, 0, 0, false},
        {"QZScrollContainer", &qz::QZScrollContainer::getClassProperties, {"scroll-axis-y"}, 0, 0, false},
        {"QZSpinBox", &qz::QZSpinBox::getClassProperties, {"limits"}, 0, 0, false},
        {"QZSlider", &qz::QZSlider::getClassProperties, {"range"}, 0, 0, false},
        {"QZSVGWidget", &qz::QZSVGWidget::getClassProperties, {"params"}, 1, 0, false},
        {"QZShape", &qz::QZShape::getClassProperties, {"shape"}, 1, 1, true},
        {"QZShape", &qz::QZShape::getClassProperties, {"fill"}, 1, 1, true},
        {"QZShape", &qz::QZShape::getClassProperties, {"stroke"}, 1, 1, true},
    };
    for (const Case& c : cases) {
        std::string where = c.owner;
        for (const char* name : c.path)
            where += std::string(" ") + name;
        SCOPED_TRACE(where);
        const MultiPropertyBase* composite = accessCompositeAt(c.list(), c.path);
        ASSERT_NE(composite, nullptr);
        std::vector<std::string> got, expected;
        collectAccessBytes(*composite, c.deep, "", got);
        ASSERT_FALSE(got.empty()) << "the composite has fields";
        for (const std::string& line : got) {
            const std::string name = line.substr(0, line.find(' '));
            expected.push_back(name + " " + std::to_string(c.first) + " " + std::to_string(c.second));
        }
        EXPECT_EQ(got, expected);
    }
}

} // namespace
