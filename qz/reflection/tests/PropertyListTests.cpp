// QZWidget's reflected property list against its hand-written transcription, the composite records'
// fields (order, access bytes, defaults), the availability of the three "value" forms per value kind, and
// the "connection" record going through the widget.
#include "qz/properties/QZWidgetProperties.h"

#include "jx/Hash.h"
#include "qz/core/WidgetConnection.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyT.h"
#include "qz/reflection/tests/ListFileRows.h"
#include "qz/reflection/tests/ReflectionFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::PropertyBase;
using qz::PropertyList;
using qz::QZWidget;
using qz::QZWidgetProperties;

// The property list is static data, so most checks here compare its tables with a text file or
// with expected values in the code. The helpers turn limits and availability into the spelling of
// the data file, which lets the first test compare plain strings. Just the last test writes and
// reads a property through a widget.
class WidgetPropertyList : public qz::testing::ReflectionFixture {};

// A stream is used because it drops trailing zeros: 1.0 gives "1" and 0.5 gives "0.5", where
// std::to_string would give "1.000000".
std::string limitText(const qz::Optional<double>& v) {
    if (!v.isSet) return "-";
    std::ostringstream out;
    out << v.value;
    return out.str();
}

// Minimum, maximum and decimals as the data file writes them; "-" for each that is unset.
std::vector<std::string> limitsOf(const PropertyBase* p) {
    // The type code decides which cast is valid. Float properties give their limits as double,
    // even where the member is a float.
    if (p->getTypeCode() == qz::PropertyTypeFloat) {
        const auto range = static_cast<const qz::PropertyMappedT<double>*>(p)->getRange();
        return {limitText(range.minimum), limitText(range.maximum),
                range.digits.isSet ? std::to_string(range.digits.value) : "-"};
    }
    if (p->getTypeCode() == qz::PropertyTypeInt) {
        const auto range = static_cast<const qz::PropertyMappedT<int32_t>*>(p)->getRange();
        const auto text = [](const qz::Optional<int32_t>& v) {
            return v.isSet ? std::to_string(v.value) : "-";
        };
        return {text(range.minimum), text(range.maximum),
                range.digits.isSet ? std::to_string(range.digits.value) : "-"};
    }
    // Properties of other types have no numeric limits to read, so all three columns hold a dash.
    return {"-", "-", "-"};
}

// The value kinds (0 to 4) whose widgets the property applies to, as the data file writes them.
std::string availabilityOf(const PropertyBase* p) {
    // A dash means there is no condition at all. A condition that accepts none of the kinds gives
    // an empty string instead, so the two stay distinct.
    if (!p->availability) return "-";
    // One probe widget for each value kind, placed so that the array index is the kind.
    QZWidget* probes[] = {new qz::testing::ValueProbe<0>, new qz::testing::ValueProbe<1>,
                          new qz::testing::ValueProbe<2>, new qz::testing::ValueProbe<3>,
                          new qz::testing::ValueProbe<4>};
    std::string kinds;
    for (int kind = 0; kind < 5; ++kind) {
        qz::PropertyAccess access;
        access.property = p;
        access.target = probes[kind];
        access.kind = qz::PropertyTargetKind::Widget;
        // The comma goes in front of every kind but the first, so a condition that accepts 1 and 3
        // gives "1,3".
        if (p->availability(access)) kinds += (kinds.empty() ? "" : ",") + std::to_string(kind);
        // Any other kind of target is never a widget with a value.
        access.kind = 0;
        // The target pointer is unchanged and only the kind differs, so the condition has to look
        // at the kind before it treats the target as a widget.
        EXPECT_FALSE(p->availability(access)) << p->getName().view();
    }
    for (QZWidget* probe : probes)
        delete probe;
    return kinds;
}

TEST_F(WidgetPropertyList, MatchesTheTranscribedTable) {
    std::ifstream file(QZ_REFLECTION_TEST_DATA "/QZWidgetPropertyList.txt");
    ASSERT_TRUE(file) << "the data file is missing";
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#') rows.push_back(qz::testing::splitListRow(line));
    // The count is fixed so that lines lost from the file are noticed, even if the same properties
    // were lost from the list. Blank lines and those starting with "#" are not rows.
    ASSERT_EQ(rows.size(), 34u);

    PropertyList& list = QZWidgetProperties::getClassProperties();
    EXPECT_EQ(list.primaryValueKind, PropertyList::ValueNone);
    EXPECT_EQ(list.attachedTable().count(), 0);
    // This has to hold before the loop, which uses the same index for the properties and the rows.
    // The order of the file is therefore part of what is tested.
    ASSERT_EQ(list.regular().count(), static_cast<int32_t>(rows.size()));
    for (int32_t i = 0; i < list.regular().count(); ++i) {
        const PropertyBase* p = list.regular().property(i);
        const std::vector<std::string>& row = rows[static_cast<size_t>(i)];
        // The columns are name, type code, node key, display name, description, hint flags,
        // minimum, maximum, digits and value kinds. The assertion protects the indexing below from
        // a short row.
        ASSERT_EQ(row.size(), 10u) << "row " << i;
        SCOPED_TRACE(row[0]);
        char flags[16];
        // The flags are written in lower-case hex without leading zeros, so 128 must stand in the
        // file as "0x80".
        std::snprintf(flags, sizeof flags, "0x%x", p->hintFlags);
        const std::vector<std::string> limits = limitsOf(p);
        EXPECT_EQ(p->getName(), row[0]);
        EXPECT_EQ(std::to_string(p->getTypeCode()), row[1]);
        EXPECT_EQ(p->getNodeKey(), row[2]);
        // The hash belongs to the node key, which is a column of its own and need not equal the
        // property's name.
        EXPECT_EQ(p->getKeyHash(), jx::hashId(row[2]));
        EXPECT_EQ(p->displayName, row[3]);
        EXPECT_EQ(p->description, row[4]);
        EXPECT_EQ(flags, row[5]);
        EXPECT_EQ(limits[0], row[6]);
        EXPECT_EQ(limits[1], row[7]);
        EXPECT_EQ(limits[2], row[8]);
        EXPECT_EQ(availabilityOf(p), row[9]);
        EXPECT_EQ(p->ownerClassName, "QZWidget");
        EXPECT_EQ(p->attached, 0);
        EXPECT_EQ(p->depth, 1);
    }

    // A second call answers the same list, not a grown one.
    EXPECT_EQ(&QZWidgetProperties::getClassProperties(), &list);
    // The count is taken again after the second call, because registering the properties twice
    // would keep the same address but lengthen the list.
    EXPECT_EQ(list.regular().count(), 34);
}

TEST_F(WidgetPropertyList, CompositeFieldsComeInTheirOrderWithTheirAccessBytes) {
    struct Case {
        const char* key;
        std::vector<std::string> fields;
        uint8_t byReference;
        uint8_t inPlace;
    };
    // The field names are in table order, and a changed order fails the test. The two numbers are
    // the access bytes expected on every field of that record.
    const Case cases[] = {
        {"connection", {"name", "global"}, 0, 0},
        {"font", {"name", "size", "bold", "italic", "underline", "strikethrough", "overline"}, 0, 0},
        {"lp",
         {"width", "height", "min-width", "pref-width", "max-width", "min-height", "pref-height",
          "max-height"},
         1,
         0},
        {"padding", {"top", "right", "bottom", "left"}, 1, 0},
        {"render-transform", {"translate", "rotate", "relative-center", "scale"}, 1, 0},
        {"rect", {"x", "y", "w", "h"}, 1, 0},
    };
    const qz::PropertyTable& table = QZWidgetProperties::getClassProperties().regular();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int32_t index = table.indexOfName(c.key);
        ASSERT_GE(index, 0);
        // The cast is unchecked, so only keys of properties with fields may be listed above.
        const auto* composite = static_cast<const qz::MultiPropertyBase*>(table.property(index));
        const qz::PropertyTable& fields = composite->subProperties();
        ASSERT_EQ(fields.count(), static_cast<int32_t>(c.fields.size()));
        for (int32_t i = 0; i < fields.count(); ++i) {
            const PropertyBase* field = fields.property(i);
            EXPECT_EQ(field->getName(), c.fields[static_cast<size_t>(i)]);
            // Each field points back to its composite and knows its own position in it.
            EXPECT_EQ(field->ownerComposite, composite);
            EXPECT_EQ(field->index, i);
            EXPECT_EQ(field->firstSwitch, c.byReference) << field->getName().view();
            EXPECT_EQ(field->secondSwitch, c.inPlace) << field->getName().view();
        }
    }
}

TEST_F(WidgetPropertyList, RecordFieldsCarryTheirDefaultsAndLimits) {
    const qz::PropertyTable& table = QZWidgetProperties::getClassProperties().regular();
    // Finds a field by the keys of its record and itself. Neither lookup is checked, so both names
    // must exist, and the callers choose the cast that fits the field's type.
    const auto fieldOf = [&](const char* owner, const char* name) {
        const auto* composite =
            static_cast<const qz::MultiPropertyBase*>(table.property(table.indexOfName(owner)));
        return composite->subProperties().property(composite->subProperties().indexOfName(name));
    };
    const auto* width = static_cast<const qz::PropertyT<int32_t>*>(fieldOf("lp", "width"));
    // The default is the "unset" size and not 0, so a width of 0 counts as a value that was given.
    EXPECT_EQ(width->getDefault().value, qz::kUnsetSize);
    EXPECT_EQ(width->displayName, "Width");
    EXPECT_EQ(width->hintFlags, 0x80u);
    const auto* maxHeight = static_cast<const qz::PropertyT<int32_t>*>(fieldOf("lp", "max-height"));
    EXPECT_EQ(maxHeight->getDefault().value, qz::kUnsetSize);
    EXPECT_EQ(maxHeight->displayName, "Max Height");

    const auto* size = static_cast<const qz::PropertyT<float>*>(fieldOf("font", "size"));
    const qz::PropertyLimits<double> sizeRange = size->getRange();
    EXPECT_EQ(sizeRange.minimum.value, 1.0);
    // There is only a lower hard limit. The 128 below is the end of the soft range, so a larger
    // font size breaks no hard limit.
    EXPECT_FALSE(sizeRange.maximum.isSet);
    ASSERT_TRUE(sizeRange.softRange.isSet);
    EXPECT_EQ(sizeRange.softRange.value.high, 128.0);
    EXPECT_EQ(sizeRange.digits.value, 1);
    const PropertyBase* name = fieldOf("font", "name");
    EXPECT_EQ(name->description, "Font family to use.");
    EXPECT_EQ(name->hintFlags, 0x22u);

    const auto* rotate = static_cast<const qz::PropertyT<float>*>(fieldOf("render-transform", "rotate"));
    // The display name is set on its own and is not derived from the key "rotate".
    EXPECT_EQ(rotate->displayName, "Rotation");
    EXPECT_EQ(rotate->getRange().softRange.value.high, 360.0);
    const auto* scale = static_cast<const qz::PropertyT<float>*>(fieldOf("render-transform", "scale"));
    // The scale's default is 1, not 0, so a transform left alone keeps the widget's size.
    EXPECT_EQ(scale->getDefault().value, 1.0);
    EXPECT_EQ(fieldOf("render-transform", "translate")->hintFlags, 0x110u);

    // One pair of vector fields serves both vectors, owned by the first.
    const auto* translate =
        static_cast<const qz::MultiPropertyBase*>(fieldOf("render-transform", "translate"));
    const auto* center =
        static_cast<const qz::MultiPropertyBase*>(fieldOf("render-transform", "relative-center"));
    ASSERT_EQ(center->subProperties().count(), 2);
    // The pointers themselves are compared: both vectors list the same field object. Its owner is
    // "translate" even when it is reached through "relative-center", so the owner link cannot tell
    // which of the two is meant.
    EXPECT_EQ(center->subProperties().property(0), translate->subProperties().property(0));
    EXPECT_EQ(center->subProperties().property(0)->ownerComposite, translate);
    // The shared fields have 0 here, while the fields directly under "render-transform" have 1.
    EXPECT_EQ(center->subProperties().property(0)->firstSwitch, 0);
}

TEST_F(WidgetPropertyList, ConnectionRecordGoesThroughTheWidget) {
    const qz::PropertyTable& table = QZWidgetProperties::getClassProperties().regular();
    const PropertyBase* connection = table.property(table.indexOfName("connection"));
    QZWidget widget;
    qz::PropertyAccess access;
    access.property = connection;
    access.target = &widget;

    // The connection's name is held as a hash, and the second member is its "global" field.
    const qz::WidgetConnectionInfo info{jx::hashId("level"), true};
    connection->setValue(access, &info);
    // The widget is asked directly first, so the write is proven without relying on the property's
    // own read below.
    EXPECT_EQ(widget.getConnection(), info);
    qz::WidgetConnectionInfo back;
    ASSERT_TRUE(connection->getValue(access, &back, false, false));
    EXPECT_EQ(back, info);

    // An empty record has a name of 0, and writing it removes the connection set above.
    const qz::WidgetConnectionInfo none{};
    connection->setValue(access, &none);
    EXPECT_EQ(widget.getConnection().name, 0u);
}

} // namespace
