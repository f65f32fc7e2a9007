// The step grid's two settings: the property list's entries with display names and no description, setting
// through the list and reading from resource nodes, each copied into an attached model (and into a model
// attached later).
#include "qz/audio/widgets/QZStepGrid.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyBase.h"
#include "qz/properties/PropertyTable.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qz::testing {
namespace {

// Exercises the step grid's two settings along two routes: typed writes through a PropertyAccess,
// and inflation from a resource node. The first test looks each property up by name, writes
// through it, and reads the result both from the attached model and from the grid. The second
// parses a node per case and inflates a fresh grid that already has its model, so the check on the
// model also covers the push from grid to model.
class StepGridSettings : public ToolkitFixture {};

// An unknown name gives a null pointer, which the caller has to test before reading the property.
const PropertyBase* stepGridProperty(QZStepGrid& g, std::string_view key) {
    const PropertyTable& t = g.getProperties()->regular();
    const int32_t i = t.indexOfName(key);
    return i < 0 ? nullptr : t.property(i);
}

TEST_F(StepGridSettings, PropertiesCarryDisplayNamesAndReachTheModel) {
    QZStepGrid grid;
    StepGridModel model;
    grid.setModel(&model);
    struct Case {
        const char* key;
        const char* displayName;
    };
    for (const Case c : {Case{"octave-wrap", "Octave Wrap"}, Case{"rows-per-octave", "Rows Per Octave"}}) {
        const PropertyBase* p = stepGridProperty(grid, c.key);
        ASSERT_NE(p, nullptr) << c.key;
        EXPECT_EQ(p->displayName.view(), c.displayName);
        EXPECT_TRUE(p->description.view().empty()) << c.key;
        EXPECT_EQ(p->ownerClassName.view(), "QZStepGrid");
    }
    PropertyAccess access;
    access.target = &grid;
    access.kind = PropertyTargetKind::Widget;
    access.property = stepGridProperty(grid, "octave-wrap");
    const bool on = true;
    // The value travels by address, so the variable behind it must have the type the property
    // works with: a bool here, an int32_t for the row count.
    access.property->setValue(access, &on);
    access.property = stepGridProperty(grid, "rows-per-octave");
    const int32_t seven = 7;
    access.property->setValue(access, &seven);
    EXPECT_TRUE(model.octaveWrap);
    EXPECT_EQ(model.rowsPerOctave, 7);
    EXPECT_TRUE(grid.getOctaveWrap());

    // Nothing is set again for this model, so the values it shows can only come from what the grid
    // itself holds.
    StepGridModel later;
    grid.setModel(&later);
    EXPECT_TRUE(later.octaveWrap);
    EXPECT_EQ(later.rowsPerOctave, 7);
    EXPECT_TRUE((grid.getFlags() & WidgetFlags::Focusable) != 0);
}

TEST_F(StepGridSettings, ResourceNodesSetBoth) {
    struct Case {
        const char* text;
        bool wrap;
        int16_t rows;
    };
    // The last case narrows to 16 bits: 70000 − 65536 = 4464 is what the model must hold.
    const Case cases[] = {
        {"octave-wrap true\nrows-per-octave 12\n", true, 12},
        {"rows-per-octave 5\n", false, 5},
        {"octave-wrap true\n", true, 3}, // the present value is the default
        {"rows-per-octave 70000\n", false, int16_t(70000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        QZStepGrid grid;
        // 3 appears in none of the node texts, so a case that still shows it proves that a missing
        // entry leaves the setting alone.
        grid.setRowsPerOctave(3);
        StepGridModel model;
        grid.setModel(&model);
        InflateContext context;
        context.node = &node;
        grid.onInflate(context);
        EXPECT_EQ(grid.getOctaveWrap(), c.wrap);
        EXPECT_EQ(model.octaveWrap, c.wrap);
        EXPECT_EQ(model.rowsPerOctave, c.rows);
    }
}

} // namespace
} // namespace qz::testing
