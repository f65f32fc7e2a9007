// For every key that is both a resource key and a property key of the classes whose lists are built
// here: random values go into one fresh widget through a ".qzr" node and into another through the
// property list (readValue); both must then read back alike through every property of the list.
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/base/Value.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyTable.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/EnumInfo.h"
#include "qz/properties/PropertyT.h"
#include "qz/reflection/tests/ReflectionFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

using qz::PropertyBase;
using qz::QZWidget;

qz::PropertyAccess accessOfEquivalence(const PropertyBase* p, QZWidget* w) {
    qz::PropertyAccess access;
    access.property = p;
    access.target = w;
    access.kind = qz::PropertyTargetKind::Widget;
    return access;
}

std::string textOfEquivalence(const PropertyBase* p, QZWidget* w) {
    jx::ImmutableString text;
    p->toText(accessOfEquivalence(p, w), text, false);
    return std::string(text.view());
}

class KeyPropertyEquivalence : public qz::testing::ReflectionFixture {};

TEST_F(KeyPropertyEquivalence, ResourceKeysAndPropertiesAgree) {
    // The classes and the first own entry of each list (the entries before it are the base's).
    const char* const classes[] = {"QZBoxLayout", "QZFlexBox",      "QZGrid",       "QZButton",
                                   "QZLabel",     "QZLabeledControl", "QZLinkButton", "QZCheckmark",
                                   "QZProgressSpinner", "QZTabContainer", "QZToggleContainer", "QZExpander"};
    const qz::PropertyList& widgetList = *qz::widgetClassRegistry()->find("QZWidget")->properties;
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
                std::unique_ptr<QZWidget> viaProperty(entry->create());
                ASSERT_NE(viaProperty, nullptr);
                qz::Value value;
                switch (p->getTypeCode()) {
                case qz::PropertyTypeBool: value.setBool(random() % 2); break;
                case qz::PropertyTypeInt: value.setInt(static_cast<int32_t>(random() % 61)); break;
                case qz::PropertyTypeFloat: value.setDouble(static_cast<double>(random() % 40) / 4.0); break;
                case qz::PropertyTypeEnum: {
                    // A random name of the enumeration's table.
                    const qz::VirtualEnumInfoI* names = static_cast<const qz::EnumPropertyBase*>(p)->enumInfo;
                    ASSERT_NE(names, nullptr);
                    value.setString(names->getNameAt(static_cast<int32_t>(random() % names->getCount())));
                    break;
                }
                case qz::PropertyTypeText: value.setString(jx::ImmutableString::fromLiteral("page/2")); break;
                default: continue;
                }
                ASSERT_TRUE(p->readValue(accessOfEquivalence(p, viaProperty.get()), value));
                // The key's text: the property's own text form (enumeration names, numbers, true/false).
                std::string text = textOfEquivalence(p, viaProperty.get());
                if (p->getTypeCode() == qz::PropertyTypeBool && text.empty()) text = "false";
                if (text.empty()) continue; // the default: nothing to write
                auto host = std::make_unique<QZWidget>();
                const std::string snippet =
                    std::string(className) + "\n\t" + std::string(p->getNodeKey().view()) + ": \"" + text + "\"\n";
                ASSERT_TRUE(qz::widgetsReader()->inflateData(host.get(), snippet));
                QZWidget* viaKey = host->firstChild();
                ASSERT_NE(viaKey, nullptr);
                for (int32_t j = 0; j < table.count(); ++j) {
                    const PropertyBase* q = table.property(j);
                    if (q->getName().view() == "rect") continue; // placement in the host, not a key's effect
                    EXPECT_EQ(textOfEquivalence(q, viaKey), textOfEquivalence(q, viaProperty.get()))
                        << q->getName().view() << " after " << snippet;
                }
            }
        }
    }
}

} // namespace
