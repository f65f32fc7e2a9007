// The audio widget classes by name: the registry's rows in order with their value kinds, a second
// registration adding nothing, and every class created from a ".qzr" snippet by the resource reader.
#include "qz/audio/AudioWidgetFactories.h"

#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/widgets/QZLabel.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/WidgetsReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct AudioRegistrationRow {
    const char* name;
    uint32_t valueKind;
};

// The classes that exist so far, in registration order.
const AudioRegistrationRow kAudioRegistrationRows[] = {
    {"QZKnob", qz::WidgetValueKind::Continuous},
    {"QZTimeDisplay", qz::WidgetValueKind::Continuous},
    {"QZHorizontalPlaybackMeter", qz::WidgetValueKind::Continuous},
    {"QZVerticalPlaybackMeter", qz::WidgetValueKind::Continuous},
    {"QZMeterScale", qz::WidgetValueKind::Continuous},
    {"QZNeedleMeter", qz::WidgetValueKind::Continuous},
    {"QZScaleContainer", qz::WidgetValueKind::None},
    {"QZSpriteButton", qz::WidgetValueKind::Integer},
    {"QZLed", qz::WidgetValueKind::Continuous},
    {"QZSelector", qz::WidgetValueKind::Continuous},
};

class AudioWidgetRegistration : public qz::testing::ToolkitFixture {
protected:
    void SetUp() override {
        qz::toolkitContext()->registerWidgetClasses = &qz::registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
    }
};

TEST_F(AudioWidgetRegistration, RowsInOrderOnceWithTheirValueKinds) {
    qz::WidgetClassRegistry* registry = qz::widgetClassRegistry();
    qz::registerAudioWidgetFactories();
    const size_t count = registry->records().size();
    qz::registerAudioWidgetFactories();
    EXPECT_EQ(registry->records().size(), count);

    const auto& records = registry->records();
    size_t first = records.size();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].getName() == "QZKnob") first = i;
    ASSERT_LE(first + std::size(kAudioRegistrationRows), records.size());
    for (size_t i = 0; i < std::size(kAudioRegistrationRows); ++i) {
        const AudioRegistrationRow& row = kAudioRegistrationRows[i];
        const qz::WidgetClassEntry& entry = records[first + i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry.getName(), row.name);
        EXPECT_EQ(registry->find(row.name), &entry); // one record per name
        EXPECT_EQ(entry.valueKind, row.valueKind);
        EXPECT_EQ(entry.reserved, 0u);
        ASSERT_NE(entry.create, nullptr);
        std::unique_ptr<qz::QZWidget> made(entry.create());
        ASSERT_NE(made, nullptr);
        // The list the widget answers: the time display's is the label's, the others' still the widget's.
        EXPECT_EQ(entry.properties, made->getProperties());
        EXPECT_EQ(entry.properties, row.name == std::string_view("QZTimeDisplay")
                                        ? &qz::QZLabel::getClassProperties()
                                        : &qz::QZWidgetProperties::getClassProperties());
        EXPECT_EQ(made->getParent(), nullptr);
        EXPECT_EQ(made->getTypeID(), entry.typeId);
    }
}

// One snippet naming every class: each node becomes a widget of that class, in node order, whose class
// name, type and value kind agree with its row.
TEST_F(AudioWidgetRegistration, EveryClassInflatesByName) {
    qz::registerAudioWidgetFactories();
    std::string snippet;
    for (size_t i = 0; i < std::size(kAudioRegistrationRows); ++i)
        snippet += std::string(kAudioRegistrationRows[i].name) + "\n\tid " + std::to_string(i + 1) + "\n";
    auto host = std::make_unique<qz::QZWidget>();
    host->setRect({0, 0, 400, 300});
    ASSERT_TRUE(qz::widgetsReader()->inflateData(host.get(), snippet));

    qz::QZWidget* w = host->firstChild();
    uint32_t expectedId = 1;
    for (const AudioRegistrationRow& row : kAudioRegistrationRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(w, nullptr);
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(row.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(w->getTypeID(), entry->typeId);
        EXPECT_EQ(w->getClassNameString().view(), row.name);
        EXPECT_EQ(static_cast<uint32_t>(w->getValueKind()), row.valueKind);
        EXPECT_EQ(w->id, expectedId++);
        w = w->nextInList();
    }
    EXPECT_EQ(w, nullptr);
}

} // namespace
