// The audio widget classes by name: the registry's rows in order with their value kinds, a second
// registration adding nothing, and every class created from a ".qzr" snippet by the resource reader.
#include "qz/audio/widgets/AudioWidgetFactories.h"

#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/audio/widgets/QZSelectorBox.h"
#include "qz/audio/widgets/QZSpriteButton.h"
#include "qz/audio/widgets/QZTimeDisplay.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyBase.h"

#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/PropertyTable.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/WidgetsReader.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZScrollContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What one registered class is expected to look like. Both tests walk the same table, so a new
// class needs a row here, at its place in the registration order.
struct AudioRegistrationRow {
    const char* name;
    uint32_t valueKind;
    std::vector<const char*> ownKeys; // after the widget's entries
};

// The classes that exist so far, in registration order.
const AudioRegistrationRow kAudioRegistrationRows[] = {
    {"QZKnob",
     qz::WidgetValueKind::Continuous,
     {"mouse-lock", "speed", "step-count", "drag-tooltip", "tooltip-side", "range", "strip-frames",
      "strip-columns"}},
    {"QZOscilloscope", qz::WidgetValueKind::None, {}},
    {"QZSpectrumAnalyzer", qz::WidgetValueKind::None, {}},
    {"QZSpectrogram", qz::WidgetValueKind::None, {}},
    {"QZTimeDisplay", qz::WidgetValueKind::Continuous, {"time-format"}},
    {"QZWaveformPlot", qz::WidgetValueKind::None, {}},
    {"QZWaveformPlotRoot", qz::WidgetValueKind::None, {}},
    {"QZVolumeSlider", qz::WidgetValueKind::Continuous, {}},
    {"QZVolumeMeter", qz::WidgetValueKind::Continuous, {}},
    {"QZKnobControl", qz::WidgetValueKind::Continuous, {}},
    {"QZHorizontalPlaybackMeter", qz::WidgetValueKind::Continuous, {}},
    {"QZVerticalPlaybackMeter", qz::WidgetValueKind::Continuous, {}},
    {"QZMeterScale", qz::WidgetValueKind::Continuous, {}},
    {"QZNeedleMeter", qz::WidgetValueKind::Continuous, {}},
    {"QZScaleContainer", qz::WidgetValueKind::None, {"scale"}},
    {"QZSpriteButton", qz::WidgetValueKind::Integer, {"toggle"}},
    {"QZLed", qz::WidgetValueKind::Continuous, {"lit-threshold", "glow-gain"}},
    {"QZSelector",
     qz::WidgetValueKind::Continuous,
     {"columns", "font-size", "horizontal-first", "allow-no-selection", "change-on-hover", "pointer-pending",
      "previous-selected", "range", "selected"}},
    {"QZSelectorBox",
     qz::WidgetValueKind::Continuous,
     {"columns", "horizontal-first", "change-on-hover", "shrink-to-fit", "range", "selected"}},
    {"QZWavetableView", qz::WidgetValueKind::None, {}},
    {"QZFilterResponse", qz::WidgetValueKind::None, {}},
    {"QZEnvGraph", qz::WidgetValueKind::None, {}},
    {"QZLfoGraph", qz::WidgetValueKind::None, {}},
    {"QZStepGrid", qz::WidgetValueKind::None, {"octave-wrap", "rows-per-octave"}},
    {"QZNoteGrid", qz::WidgetValueKind::None, {}},
    {"QZPlayableKeyboard", qz::WidgetValueKind::None, {}},
};

class AudioWidgetRegistration : public qz::testing::ToolkitFixture {
protected:
    void SetUp() override {
        // The hook is set before the base SetUp, so that whatever the base builds already finds
        // the built-in classes' registration in place.
        qz::toolkitContext()->registerWidgetClasses = &qz::registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
    }
};

TEST_F(AudioWidgetRegistration, RowsInOrderOnceWithTheirValueKinds) {
    qz::WidgetClassRegistry* registry = qz::widgetClassRegistry();
    // The fixture may have registered the classes already, so the count is taken after this call
    // and compared after one more: the second call must add no record.
    qz::registerAudioWidgetFactories();
    const size_t count = registry->records().size();
    qz::registerAudioWidgetFactories();
    EXPECT_EQ(registry->records().size(), count);

    const auto& records = registry->records();
    // The built-in classes may come before the audio ones, so the rows are matched from QZKnob's
    // position. If QZKnob is missing, first stays at the record count and the bound check below
    // fails before anything is indexed.
    size_t first = records.size();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].getName() == "QZKnob") first = i;
    // Has to be an ASSERT: the loop indexes records[first + i] without a further check.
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
        // create() hands over a widget without a parent, which the caller owns; the unique_ptr
        // frees it at the end of the round, even when an ASSERT leaves the test early.
        std::unique_ptr<qz::QZWidget> made(entry.create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getParent(), nullptr);
        EXPECT_EQ(made->getTypeID(), entry.typeId);
        // The list the widget answers is its class's: the base class's entries (the label's for the time
        // display, the text area's for the selector box, the scroll container's for the plots, else
        // the widget's), then the class's own keys, owned by the class.
        ASSERT_EQ(entry.properties, made->getProperties());
        const std::string_view name = row.name;
        // Three classes answer the scroll container's list. QZSpectrogram and QZWaveformPlotRoot
        // are not among them despite their names: they are held to the plain widget's list.
        const bool plot =
            name == "QZWaveformPlot" || name == "QZOscilloscope" || name == "QZSpectrumAnalyzer";
        const qz::PropertyTable& base = (name == "QZTimeDisplay"   ? qz::QZLabel::getClassProperties()
                                         : name == "QZSelectorBox" ? qz::QZTextArea::getClassProperties()
                                         : plot ? qz::QZScrollContainerBase::getClassProperties()
                                                : qz::QZWidgetProperties::getClassProperties())
                                            .regular();
        const qz::PropertyTable& own = entry.properties->regular();
        // The exact count comes first because both loops below index by it. For QZLed the list
        // must hold the widget's entries plus two. A key added to a class without its row being
        // updated stops the test here.
        ASSERT_EQ(own.count(), base.count() + int32_t(row.ownKeys.size()));
        // Pointers are compared, not names: a class's list must hold the very descriptors of its
        // base class, in the same order. This i hides the outer one, which is no longer needed
        // since row and entry are already bound.
        for (int32_t i = 0; i < base.count(); ++i)
            EXPECT_EQ(own.property(i), base.property(i));
        // Own key i sits at base.count() + i, so the order in the row matters: for QZLed,
        // "glow-gain" must be the second entry after the widget's.
        for (size_t i = 0; i < row.ownKeys.size(); ++i) {
            const qz::PropertyBase* p = own.property(base.count() + int32_t(i));
            EXPECT_EQ(p->getName().view(), row.ownKeys[i]);
            EXPECT_EQ(p->ownerClassName.view(), row.name);
        }
    }
}

// One snippet naming every class: each node becomes a widget of that class, in node order, whose class
// name, type and value kind agree with its row.
TEST_F(AudioWidgetRegistration, EveryClassInflatesByName) {
    qz::registerAudioWidgetFactories();
    // Each node is a class name on a line of its own followed by a tab-indented id, numbered from
    // 1: the text starts "QZKnob", then "id 1", then "QZOscilloscope", then "id 2".
    std::string snippet;
    for (size_t i = 0; i < std::size(kAudioRegistrationRows); ++i)
        snippet += std::string(kAudioRegistrationRows[i].name) + "\n\tid " + std::to_string(i + 1) + "\n";
    auto host = std::make_unique<qz::QZWidget>();
    host->setRect({0, 0, 400, 300});
    ASSERT_TRUE(qz::widgetsReader()->inflateData(host.get(), snippet));

    // The children are walked along the sibling list in step with the rows, so a class that was
    // skipped or created out of order shows up as a wrong type or id at its row.
    qz::QZWidget* w = host->firstChild();
    uint32_t expectedId = 1;
    for (const AudioRegistrationRow& row : kAudioRegistrationRows) {
        SCOPED_TRACE(row.name);
        // Stops the test before a null widget is dereferenced when the reader made fewer children
        // than there are rows.
        ASSERT_NE(w, nullptr);
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(row.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(w->getTypeID(), entry->typeId);
        EXPECT_EQ(w->getClassNameString().view(), row.name);
        EXPECT_EQ(static_cast<uint32_t>(w->getValueKind()), row.valueKind);
        EXPECT_EQ(w->id, expectedId++);
        w = w->nextInList();
    }
    // The list must end with the last row: the reader made no extra widget.
    EXPECT_EQ(w, nullptr);
}

// Setting through the lists reaches the widgets' setters, which keep their rules.
TEST_F(AudioWidgetRegistration, PropertiesSetThroughTheLists) {
    qz::registerAudioWidgetFactories();
    // Looks a key up in the widget's own list and answers null when it is not there, which set()
    // below turns into a failure naming the key.
    const auto propertyOf = [](qz::QZWidget* w, std::string_view key) -> const qz::PropertyBase* {
        const qz::PropertyTable& t = w->getProperties()->regular();
        const int32_t i = t.indexOfName(key);
        return i < 0 ? nullptr : t.property(i);
    };
    // The value travels as an untyped pointer, so a caller's variable must have exactly the type
    // the property stores: a RangeD for "range", an int32_t for "selected", a bool for "toggle".
    // The compiler cannot catch a mismatch. A failing ASSERT returns from the lambda alone; the
    // test carries on, and the check after the call fails as well.
    const auto set = [&](qz::QZWidget* w, std::string_view key, const void* value) {
        const qz::PropertyBase* p = propertyOf(w, key);
        ASSERT_NE(p, nullptr) << key;
        qz::PropertyAccess access;
        access.property = p;
        access.target = w;
        access.kind = qz::PropertyTargetKind::Widget;
        p->setValue(access, value);
    };
    // The static_cast relies on the registry creating the class it is asked for. The widget has no
    // parent, so the test deletes it itself.
    auto* selector = static_cast<qz::QZSelector*>(qz::widgetClassRegistry()->find("QZSelector")->create());
    const char* const labels[] = {"a", "b", "c", "d"};
    // The options come first, so that index 2 exists when "selected" is set.
    selector->setOptions(labels, 4);
    // Four options over 10 to 13 lie one apart, so option 0 reads 10, option 2 reads 12 and option
    // 3 reads 13.
    const jx::RangeD range{10.0, 13.0};
    set(selector, "range", &range);
    const int32_t two = 2, none = 0;
    set(selector, "selected", &two);
    EXPECT_EQ(selector->getValueDouble(), 12.0) << "selected 2 with min 10 reads 12";
    set(selector, "columns", &none);
    EXPECT_EQ(selector->getColumns(), 1) << "at least one column";
    delete selector;

    auto* knob = static_cast<qz::QZKnob*>(qz::widgetClassRegistry()->find("QZKnob")->create());
    // The ends are given the wrong way round, and the setter must store them in order: {5, 1}
    // reads back as {1, 5}.
    const jx::RangeD reversed{5.0, 1.0};
    set(knob, "range", &reversed);
    EXPECT_EQ(knob->getRange(), (jx::RangeD{1.0, 5.0}));
    const qz::TooltipSide below = qz::TooltipSide::Below;
    set(knob, "tooltip-side", &below);
    EXPECT_EQ(knob->getTooltipSide(), uint8_t(qz::TooltipSide::Below));
    // A speed of zero is raised to the setter's minimum, 1e-4. The comparison is exact because the
    // setter stores that very float.
    const float zero = 0.0f;
    set(knob, "speed", &zero);
    EXPECT_EQ(knob->getSpeed(), 1e-4f);
    // A class's descriptor given another class's widget reaches nothing.
    qz::QZWidget plain;
    // The access is filled by hand because set() would look "speed" up in the plain widget's own
    // list. Here the knob's descriptor is paired with a widget of another class, which setValue
    // must notice and leave alone.
    qz::PropertyAccess other;
    other.property = propertyOf(knob, "speed");
    other.target = &plain;
    other.kind = qz::PropertyTargetKind::Widget;
    const float two5 = 2.5f;
    other.property->setValue(other, &two5);
    // The knob still holds the minimum from before, not 2.5: the value did not find its way to the
    // widget the descriptor was looked up from.
    EXPECT_EQ(knob->getSpeed(), 1e-4f);
    delete knob;

    auto* button =
        static_cast<qz::QZSpriteButton*>(qz::widgetClassRegistry()->find("QZSpriteButton")->create());
    const bool on = true;
    set(button, "toggle", &on);
    EXPECT_TRUE(button->isToggle());
    delete button;

    auto* box = static_cast<qz::QZSelectorBox*>(qz::widgetClassRegistry()->find("QZSelectorBox")->create());
    box->setOptions(labels, 4);
    // Past the end of the four options, so the selection settles on the last index, 3. No range
    // has been set on this box, and its value reads as that index.
    const int32_t nine = 9;
    set(box, "selected", &nine);
    EXPECT_EQ(box->getValue(), 3) << "clamped to the options";
    delete box;

    auto* display =
        static_cast<qz::QZTimeDisplay*>(qz::widgetClassRegistry()->find("QZTimeDisplay")->create());
    // The value is set through one enum and read back against another, so this also holds
    // TimeDisplayFormat::HMS and QZTimeDisplay::HMS to the same number.
    const qz::TimeDisplayFormat hms = qz::TimeDisplayFormat::HMS;
    set(display, "time-format", &hms);
    EXPECT_EQ(display->getTimeFormat(), int32_t(qz::QZTimeDisplay::HMS));
    delete display;
}

} // namespace
