/*
 * Checks a select made of two boxes, one for an easing's family and one for its form, against the
 * numbers of jx::Easing. The fixture hangs the select under a counting parent, so a test sees both
 * the resulting easing and the Changed events that went up. Easings 1 to 3 have no form; from 4 on
 * they run in groups of four, so easing = 4 + 4 * (family row - 3) + form row. The tests go both
 * ways, from an easing to the two rows and from user picks back to the easing.
 */
#include "qz/widgets/menus/QZEasingSelect.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz {
namespace {

// Counts the Changed events that reach it from the select->
class ChangeCounter : public QZWidget {
public:
    bool onEvent(const WidgetEvent& event) override {
        if (event.type == EventType::Changed && event.target == select) ++changes;
        return false;
    }
    QZWidget* select = nullptr;
    int changes = 0;
};

class EasingSelectTest : public testing::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        owned = std::make_unique<QZEasingSelect>();
        parent.insertChildRelative(owned.get(), ChildRelation::Before, nullptr, 0);
        select = owned.get();
        parent.select = select;
    }
    void TearDown() override {
        // The unique_ptr owns the select, so it is taken out of the parent while it still exists
        // and freed afterwards.
        parent.removeChild(owned.get(), 0);
        owned.reset();
        ToolkitFixture::TearDown();
    }
    void expectBoxes(int32_t familyIndex, int32_t formIndex) {
        EXPECT_EQ(select->getFamilyBox().selectedIndex(), familyIndex);
        EXPECT_EQ(select->getFormBox().selectedIndex(), formIndex);
        EXPECT_EQ((select->getFormBox().state & StateBits::Disabled) != 0, formIndex < 0);
    }
    ChangeCounter parent;
    std::unique_ptr<QZEasingSelect> owned;
    QZEasingSelect* select = nullptr;
};

TEST_F(EasingSelectTest, StartsAtLinearWithoutAForm) {
    EXPECT_EQ(select->getEasing(), jx::Easing::Linear);
    EXPECT_EQ(select->getValue(), 2);
    expectBoxes(1, -1);
    EXPECT_EQ(select->getFamilyBox().shownItemCount(), 13);
    StringItemSource& forms = select->getFormBox().getOwnItems();
    EXPECT_EQ(forms.recordOf(forms.child(2, forms.rootIndex()))->text, jx::ImmutableString("Ease In-Out"));
}

TEST_F(EasingSelectTest, PicksKeepTheRememberedForm) {
    struct Step {
        const char* what;
        bool familyBox;
        int32_t index;
        uint32_t easing;
    };
    // The steps build on each other: Quad with form row 1 gives 4 + 0 + 1 = 5, Bounce with row 2
    // gives 4 + 36 + 2 = 42, and Cubic after the formless Step gives 4 + 4 + 2 = 10.
    const Step steps[] = {
        {"Quad takes the remembered Ease Out", true, 3, 5},
        {"Ease In-Out", false, 2, 6},
        {"Bounce keeps In-Out", true, 12, 42},
        {"Step has no form", true, 0, 1},
        {"Cubic comes back with In-Out", true, 4, 10},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        (s.familyBox ? select->getFamilyBox() : select->getFormBox()).setSelectedIndex(s.index, true);
        EXPECT_EQ(uint32_t(select->getEasing()), s.easing);
    }
}

TEST_F(EasingSelectTest, EveryEasingRoundTripsThroughTheBoxes) {
    for (uint32_t e = 1; e <= 43; ++e) {
        SCOPED_TRACE(e);
        select->setEasing(jx::Easing(e));
        const int32_t familyIndex = select->getFamilyBox().selectedIndex();
        const int32_t formIndex = select->getFormBox().selectedIndex();
        expectBoxes(e < 4 ? int32_t(e) - 1 : int32_t(e - 4) / 4 + 3, e < 4 ? -1 : int32_t(e - 4) % 4);
        // Rebuilt by the user's picks from Step.
        select->setEasing(jx::Easing::Step);
        // The form is picked while Step, which has none, is still selected, so the family pick
        // that follows has to combine with the remembered form.
        if (formIndex >= 0) select->getFormBox().setSelectedIndex(formIndex, true);
        select->getFamilyBox().setSelectedIndex(familyIndex, true);
        EXPECT_EQ(uint32_t(select->getEasing()), e);
    }
}

TEST_F(EasingSelectTest, ValuesClampAndRepeatsStaySilent) {
    struct Case {
        int64_t value;
        uint32_t easing;
        int changes;
    };
    // Each row starts from the easing the row before left. 50 ends at 43, which is already set, so
    // no event follows; 0 and -3 leave 43 in place too.
    const Case cases[] = {{43, 43, 1}, {50, 43, 0}, {0, 43, 0}, {-3, 43, 0}, {5, 5, 1}, {5, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        parent.changes = 0;
        select->setValue(c.value);
        EXPECT_EQ(uint32_t(select->getEasing()), c.easing);
        EXPECT_EQ(parent.changes, c.changes);
    }
    select->setValue(43);
    expectBoxes(12, 3);
    EXPECT_EQ(select->setEasing(jx::Easing::EaseOutInBounce), 42) << "an unchanged easing answers easing - 1";
}

TEST_F(EasingSelectTest, NamesSelectTheirEasing) {
    select->setEasing(jx::Easing::fromName("EaseInOutBack", select->getEasing()));
    expectBoxes(11, 2);
    parent.changes = 0;
    // An unknown name yields the fallback argument, here the current easing, so this set is a
    // repeat and raises no event.
    select->setEasing(jx::Easing::fromName("EaseSideways", select->getEasing()));
    EXPECT_EQ(select->getEasing(), jx::Easing::EaseInOutBack);
    EXPECT_EQ(parent.changes, 0);
}

} // namespace
} // namespace qz
