// The classes' property lists against their hand-written transcription (ClassPropertyLists.txt), the
// enumeration names their keys parse, and a table of ".qzr" snippets with the state each leaves on the
// layouts and their children, the value controls, the scroll classes, the pictures and windows.
#include "jx/Hash.h"
#include "qz/base/Value.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyT.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/tests/ListFileRows.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/QZGrid.h"
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/QZImageWidget.h"
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZShape.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZSpinBox.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/menus/QZEasingSelect.h"
#include "qz/widgets/menus/QZMenuBar.h"
#include "qz/widgets/menus/QZMenuButton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::PropertyBase;
using qz::PropertyList;
using qz::QZBoxLayout;
using qz::QZFlexBox;
using qz::QZGrid;
using qz::QZWidget;

// One class's block of the data file. It holds only what the class adds to its base, so the
// inherited entries are checked against the base's list instead. rows and rowOwners run in
// parallel: the same index means the same row.
struct TranscribedClassList {
    std::string base;
    int32_t primaryValueKind = 0;
    std::string owner;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> rowOwners; // the owner class of each row
    std::vector<std::vector<std::string>> targets;
};

// The data file writes a line break inside a description as the two characters \n.
std::string unescapeLineBreaks(std::string text) {
    // Each search resumes where the last replacement was made. The character there is now a real
    // line break and not a backslash, so it cannot match again and the loop ends.
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at))
        text.replace(at, 2, "\n");
    return text;
}

// Reads the file line by line; the first character decides what a line is: # a remark, = a new
// class, > an inflate target, @ a change of owner, and anything else a property row. A file that
// cannot be opened gives an empty map and no error, so the caller has to check the size.
std::map<std::string, TranscribedClassList> readTranscribedClassLists() {
    std::map<std::string, TranscribedClassList> lists;
    std::ifstream file(QZ_REFLECTION_TEST_DATA "/ClassPropertyLists.txt");
    // Points into the map. Inserting into a std::map does not move its elements, so the pointer
    // stays good while further classes are added.
    TranscribedClassList* current = nullptr;
    std::string owner;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '=') {
            // Drops the mark and the one character after it. A marked line shorter than two
            // characters makes substr throw, a missing column makes at throw, and stoi throws on a
            // column that is no number, so a malformed heading stops the test instead of giving a
            // half-filled record.
            const std::vector<std::string> head = qz::testing::splitListRow(line.substr(2));
            // A second heading with the same class name returns to the existing entry, and its
            // rows are then added to those already read.
            current = &lists[head.at(0)];
            current->base = head.at(1);
            current->primaryValueKind = std::stoi(head.at(2));
            current->owner = head.at(3);
            // Starts over from the heading's owner, so that an @ line in one class does not carry
            // over into the next.
            owner = current->owner;
            continue;
        }
        if (line[0] == '>') {
            // Targets and rows found before the first heading belong to no class and are dropped.
            if (current) current->targets.push_back(qz::testing::splitListRow(line.substr(2)));
            continue;
        }
        if (line[0] == '@') {
            // Applies to the rows that follow, up to the next @ line or heading. Rows already
            // stored keep the owner they were given.
            if (current) owner = line.substr(2);
            continue;
        }
        if (!current) continue;
        current->rows.push_back(qz::testing::splitListRow(line));
        // Must be added together with the row above, or the two vectors would no longer match by
        // index.
        current->rowOwners.push_back(owner);
    }
    return lists;
}

// The default as the data file writes it; "-" when the descriptor has none.
std::string defaultTextOf(const PropertyBase* p) {
    std::ostringstream out;
    // The type code chooses the value type of the cast: int32_t for integers, double for floats,
    // int64_t for enumerations. The cast is not checked, so these pairs must match the types the
    // descriptors are built with.
    switch (p->getTypeCode()) {
    case qz::PropertyTypeInt:
        if (const auto v = static_cast<const qz::PropertyMappedT<int32_t>*>(p)->getDefault(); v.isSet)
            out << v.value;
        break;
    case qz::PropertyTypeFloat:
        if (const auto v = static_cast<const qz::PropertyMappedT<double>*>(p)->getDefault(); v.isSet)
            out << v.value;
        break;
    case qz::PropertyTypeBool:
        // A bool is printed as 1 or 0, and an enumeration below as its number, not its name; the
        // data file has to be written the same way.
        if (const auto v = static_cast<const qz::PropertyMappedT<bool>*>(p)->getDefault(); v.isSet)
            out << v.value;
        break;
    case qz::PropertyTypeEnum:
        if (const auto v = static_cast<const qz::PropertyMappedT<int64_t>*>(p)->getDefault(); v.isSet)
            out << v.value;
        break;
    default:
        break;
    }
    // Nothing is printed unless a default is set, so an empty stream means there is none. A
    // default of 0 prints as "0" and stays distinct from "-".
    return out.str().empty() ? "-" : out.str();
}

// The limits as the data file writes them: "minimum..maximum~low..high", "-" for a missing part, and "-"
// alone for a descriptor without limits.
template <typename T>
std::string limitsTextOf(const qz::PropertyLimits<T>& limits) {
    if (!limits.minimum.isSet && !limits.maximum.isSet && !limits.softRange.isSet) return "-";
    // Prints with the stream's usual six significant digits, so the data file must hold numbers in
    // that form: 0.000001 appears as 1e-06.
    const auto number = [](bool isSet, T value) {
        std::ostringstream out;
        if (isSet)
            out << value;
        else
            out << '-';
        return out.str();
    };
    // A minimum of 0 with nothing else gives "0..-~-". With a maximum of 100 and a soft range of 0
    // to 10 it is "0..100~0..10", and a soft range alone gives "-..-~0..10".
    std::string text = number(limits.minimum.isSet, limits.minimum.value) + ".." +
                       number(limits.maximum.isSet, limits.maximum.value) + "~";
    if (!limits.softRange.isSet) return text + "-";
    return text + number(true, limits.softRange.value.low) + ".." + number(true, limits.softRange.value.high);
}

// Picks the value type from the type code and hands the limits to the template above. Types other
// than integer and float, such as bool and enumeration, always answer "-".
std::string limitsTextOf(const PropertyBase* p) {
    switch (p->getTypeCode()) {
    case qz::PropertyTypeInt:
        return limitsTextOf(static_cast<const qz::PropertyMappedT<int32_t>*>(p)->getRange());
    case qz::PropertyTypeFloat:
        return limitsTextOf(static_cast<const qz::PropertyMappedT<double>*>(p)->getRange());
    default:
        return "-";
    }
}

class LayoutPropertyLists : public qz::testing::ReflectionFixture {};

// Checks each list in two parts: the front must be the base's own entries and the rest must match
// the data file row by row. The final counts then make sure that nothing is left over on either
// side.
TEST_F(LayoutPropertyLists, MatchTheTranscribedTables) {
    qz::registerExtendedWidgetClasses();
    const std::map<std::string, TranscribedClassList> lists = readTranscribedClassLists();
    // Without this check an unreadable file would give an empty map, the loop would do nothing and
    // the test would pass. The number has to be changed whenever a class is added to the data file
    // or removed from it.
    ASSERT_EQ(lists.size(), 37u) << "the data file is missing or incomplete";
    for (const auto& [className, expected] : lists) {
        SCOPED_TRACE(className);
        // The registered records answer the lists.
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(className);
        const qz::WidgetClassEntry* baseEntry = qz::widgetClassRegistry()->find(expected.base);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(baseEntry, nullptr);
        const PropertyList& list = *entry->properties;
        const PropertyList& baseList = *baseEntry->properties;
        EXPECT_EQ(list.primaryValueKind, expected.primaryValueKind);

        // The inherited prefix is the base's own descriptors and targets, in order.
        const int32_t inherited = baseList.regular().count();
        // Asserted before the loop, which would otherwise index past the end of a list that is too
        // short.
        ASSERT_GE(list.regular().count(), inherited);
        for (int32_t i = 0; i < inherited; ++i)
            EXPECT_EQ(list.regular().property(i), baseList.regular().property(i));
        const size_t inheritedTargets = baseList.inflateTargets().size();
        // An exact count, because both loops below index by it: first the base's targets, then the
        // class's own ones directly after them.
        ASSERT_EQ(list.inflateTargets().size(), inheritedTargets + expected.targets.size());
        for (size_t i = 0; i < inheritedTargets; ++i)
            EXPECT_EQ(list.inflateTargets()[i], baseList.inflateTargets()[i]);
        for (size_t i = 0; i < expected.targets.size(); ++i) {
            const qz::InflateTargetBase* target = list.inflateTargets()[inheritedTargets + i];
            EXPECT_EQ(target->getName(), expected.targets[i].at(0));
            EXPECT_EQ(std::to_string(target->targetFlag), expected.targets[i].at(1));
        }

        // Two running positions, one per table, each starting after the base's entries. The file
        // may mix both kinds of row. With 10 inherited regular entries and no attached ones, the
        // rows regular, attached, regular land at regular 10, attached 0 and regular 11.
        int32_t regular = inherited;
        int32_t attached = baseList.attachedTable().count();
        for (size_t r = 0; r < expected.rows.size(); ++r) {
            const std::vector<std::string>& row = expected.rows[r];
            // The columns are name, type code, display name, description, hint flags, default,
            // attached mark and, as an optional eighth, the limits. This is asserted because the
            // columns are indexed without a check from here on.
            ASSERT_TRUE(row.size() == 7u || row.size() == 8u);
            SCOPED_TRACE(row[0]);
            const bool isAttached = row[6] == "1";
            const qz::PropertyTable& table = isAttached ? list.attachedTable() : list.regular();
            // Advances only the counter of the row's own table, so the order of the rows matters
            // within each table but not between the two.
            const int32_t index = isAttached ? attached++ : regular++;
            ASSERT_LT(index, table.count());
            const PropertyBase* p = table.property(index);
            // Room enough: a 32-bit value takes at most 10 characters and the closing zero.
            char flags[16];
            // Lower-case hexadecimal without leading zeros, so flags of 16 must stand in the file
            // as 0x10 and no flags as 0x0.
            std::snprintf(flags, sizeof flags, "0x%x", p->hintFlags);
            EXPECT_EQ(p->getName(), row[0]);
            EXPECT_EQ(p->getNodeKey(), row[0]);
            // Name, node key and hash must all come from the same word. A property whose key
            // differs from its name would fail here.
            EXPECT_EQ(p->getKeyHash(), jx::hashId(row[0]));
            EXPECT_EQ(std::to_string(p->getTypeCode()), row[1]);
            EXPECT_EQ(p->displayName, row[2]);
            EXPECT_EQ(p->description, unescapeLineBreaks(row[3]));
            EXPECT_EQ(flags, row[4]);
            EXPECT_EQ(defaultTextOf(p), row[5]);
            // A row of seven columns stands for a property without limits, so most rows need not
            // spell out the "-".
            EXPECT_EQ(limitsTextOf(p), row.size() == 8u ? row[7] : "-");
            EXPECT_EQ(p->attached, isAttached ? 1 : 0);
            // An attached property is set on a child of any class, so its owner is expected to be
            // QZWidget and not the container whose list declares it.
            EXPECT_EQ(p->ownerClassName, isAttached ? "QZWidget" : expected.rowOwners[r]);
            EXPECT_EQ(p->depth, 1);
        }
        // After the last row each counter must have reached the end of its table; otherwise the
        // class has entries that the file does not list.
        EXPECT_EQ(list.regular().count(), regular);
        EXPECT_EQ(list.attachedTable().count(), attached);
    }
    // One list per class, the same on every call.
    EXPECT_EQ(&QZBoxLayout::getClassProperties(), &QZBoxLayout::getClassProperties());
    // Asks through an instance and compares addresses, so a widget that answered its base's list
    // or a copy would be caught.
    EXPECT_EQ(QZBoxLayout(0).getProperties(), &QZBoxLayout::getClassProperties());
    EXPECT_EQ(QZFlexBox().getProperties(), &QZFlexBox::getClassProperties());
    EXPECT_EQ(QZGrid().getProperties(), &QZGrid::getClassProperties());
}

// "spacing" reports unset without an explicit value, and its static getter the spacing in use.
TEST_F(LayoutPropertyLists, SpacingReportsTheExplicitValueAndItsStaticGetterTheOneInUse) {
    QZBoxLayout box(0);
    PropertyList& list = QZBoxLayout::getClassProperties();
    const PropertyBase* spacing = list.regular().property(list.regular().indexOfName("spacing"));
    ASSERT_NE(spacing, nullptr);
    qz::PropertyAccess access;
    access.property = spacing;
    access.target = &box;
    access.kind = qz::PropertyTargetKind::Widget;
    // Nothing has been set yet, so the property counts as default although the box does use some
    // spacing.
    EXPECT_TRUE(spacing->isDefault(access));
    qz::Value inUse;
    // The last argument selects the static getter, which answers the spacing in use even when none
    // is explicit. With false, as further down, the widget's own explicit value is read.
    spacing->writeValue(access, inUse, true);
    EXPECT_EQ(inUse.getInt(), box.getSpacing());

    box.setSpacing(7);
    EXPECT_FALSE(spacing->isDefault(access));
    qz::Value own;
    spacing->writeValue(access, own, false);
    EXPECT_EQ(own.getInt(), 7);
    qz::Value minus;
    // The unset mark can be written like any other number. readValue accepts it and the box is
    // back to having no explicit spacing, so this is how a spacing is cleared through the
    // property.
    minus.setInt(qz::kUnsetSize);
    ASSERT_TRUE(spacing->readValue(access, minus));
    EXPECT_EQ(box.getExplicitSpacing(), qz::kUnsetSize);
    EXPECT_TRUE(spacing->isDefault(access));
}

// The names the layouts' keys parse, in value order, against the catalogue.
TEST_F(LayoutPropertyLists, EnumerationNamesMatchTheCatalogue) {
    // Each row holds the names in value order, since a name's position in the row is also the
    // number it must stand for.
    struct Case {
        const char* enumeration;
        std::span<const qz::EnumEntry> table;
        std::vector<std::string> names;
    };
    using qz::EnumTraits;
    const Case cases[] = {
        {"CrossAxisSize", EnumTraits<qz::CrossAxisSize>::table(), {"gravity", "preferred", "available"}},
        {"CrossAxisAlign", EnumTraits<qz::CrossAxisAlign>::table(), {"center", "start", "end", "gravity"}},
        {"LayoutOverflow",
         EnumTraits<qz::LayoutOverflow>::table(),
         {"scroll", "scroll-end", "clip", "clip-end", "squeeze"}},
        {"LayoutDistribution",
         EnumTraits<qz::LayoutDistribution>::table(),
         {"preferred", "available", "gravity", "equal", "equal-available"}},
        {"MainAxisAlign",
         EnumTraits<qz::MainAxisAlign>::table(),
         {"start", "center", "parent-center", "end"}},
        {"LayoutGapDrag", EnumTraits<qz::LayoutGapDrag>::table(), {"off", "adaptive", "fixed"}},
        {"FlexDirection",
         EnumTraits<qz::FlexDirection>::table(),
         {"row", "row-reverse", "column", "column-reverse"}},
        {"FlexWrap", EnumTraits<qz::FlexWrap>::table(), {"nowrap", "wrap", "wrap-reverse"}},
        {"FlexJustify",
         EnumTraits<qz::FlexJustify>::table(),
         {"start", "center", "end", "space-between", "space-around", "space-evenly"}},
        {"FlexAlignItems", EnumTraits<qz::FlexAlignItems>::table(), {"stretch", "start", "center", "end"}},
        {"FlexAlignContent",
         EnumTraits<qz::FlexAlignContent>::table(),
         {"stretch", "start", "center", "end", "space-between", "space-around"}},
        {"FlexAlignSelf",
         EnumTraits<qz::FlexAlignSelf>::table(),
         {"auto", "stretch", "start", "center", "end"}},
        {"GridAutoFlow",
         EnumTraits<qz::GridAutoFlow>::table(),
         {"row", "column", "row-dense", "column-dense"}},
        {"GridAlignItems", EnumTraits<qz::GridAlignItems>::table(), {"stretch", "start", "center", "end"}},
        {"GridAlignContent",
         EnumTraits<qz::GridAlignContent>::table(),
         {"start", "center", "end", "stretch", "space-between", "space-around", "space-evenly"}},
        {"GridAlignSelf",
         EnumTraits<qz::GridAlignSelf>::table(),
         {"auto", "stretch", "start", "center", "end"}},
        {"SpinButtonLayout", EnumTraits<qz::SpinButtonLayout>::table(), {"before", "both", "after", "gone"}},
        {"WheelScrolling", EnumTraits<qz::WheelScrolling>::table(), {"off", "on", "flip", "flip-auto"}},
        {"ScrollbarTrackClickMode",
         EnumTraits<qz::ScrollbarTrackClickMode>::table(),
         {"page-jump", "jump-to-position"}},
        {"ScrollbarMode", EnumTraits<qz::ScrollbarMode>::table(), {"on", "auto", "off"}},
        {"AlignContent", EnumTraits<qz::AlignContent>::table(), {"start", "center", "end"}},
        {"TitlePosition", EnumTraits<qz::TitlePosition>::table(), {"top", "left", "right", "bottom"}},
        {"ImageFit", EnumTraits<qz::ImageFit>::table(), {"none", "stretch", "fit", "fill"}},
        {"BlendMode",
         EnumTraits<qz::BlendMode>::table(),
         {"", "Alpha", "Add", "Multiply", "Screen", "Copy", "Invert"}},
        {"ShapeType", EnumTraits<qz::ShapeType>::table(), {"rect", "ellipse", "polygon", "star"}},
        {"ShapePaintOrder",
         EnumTraits<qz::ShapePaintOrder>::table(),
         {"fill-stroke-children", "stroke-fill-children", "fill-children-stroke", "stroke-children-fill",
          "children-fill-stroke", "children-stroke-fill"}},
        {"ShapeFillType",
         EnumTraits<qz::ShapeFillType>::table(),
         {"none", "color", "pattern", "linear-gradient", "box-gradient", "radial-gradient"}},
        {"ShapeStrokeType", EnumTraits<qz::ShapeStrokeType>::table(), {"none", "solid", "dashed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enumeration);
        // The sizes must match before both lists are walked with one index. This also catches a
        // name added to an enumeration without being added here.
        ASSERT_EQ(c.table.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            // The view is built from the stored length, so a wrong nameLength fails just as a
            // wrong name does. The nameless blend mode passes with a length of 0.
            EXPECT_EQ(std::string_view(c.table[i].name, static_cast<size_t>(c.table[i].nameLength)),
                      c.names[i]);
            // Values have to run from 0 without gaps. For CrossAxisSize that makes gravity 0,
            // preferred 1 and available 2, and the snippet cases below rely on such numbers.
            EXPECT_EQ(c.table[i].value, static_cast<int64_t>(i));
            EXPECT_EQ(c.table[i].flags & qz::EnumFlagNotParsed, 0u);
        }
    }
}

class LayoutKeys : public qz::testing::HostedReflectionFixture {};

// Runs a class's key reading again on an existing widget, from the keys of the snippet's first node; no
// parent, so the widget stays where it is.
void reapplyLayoutKeys(QZWidget* widget, const std::string& text) {
    // The text is parsed under a root node, and its first child is the class node whose keys are
    // wanted. The root lives only for this call, so the context must not be kept by anyone. A
    // failed parse leaves only this helper: the caller goes on and then fails on its own
    // expectations.
    qz::QZNode root;
    ASSERT_TRUE(root.readData(text));
    qz::InflateContext context;
    context.node = root.firstChild();
    widget->onInflate(context);
}

// One snippet per case, inflated into a fresh host (at the case's scale), and the state it must leave on
// the first widget.
TEST_F(LayoutKeys, SnippetsLeaveTheExpectedState) {
    qz::registerExtendedWidgetClasses();
    struct Case {
        const char* name;
        float scale;
        const char* text;
        std::function<void(QZWidget* first)> check;
    };
    // These casts are unchecked. A case must use the one that fits the class on the first line of
    // its snippet.
    const auto box = [](QZWidget* w) { return static_cast<QZBoxLayout*>(w); };
    const auto flex = [](QZWidget* w) { return static_cast<QZFlexBox*>(w); };
    const auto grid = [](QZWidget* w) { return static_cast<QZGrid*>(w); };
    // A scale of 1.5 is used where scaling matters: a spacing of 8 becomes 8 * 1.5 = 12, while 8px
    // stays 8. The checks capture the cast helpers by reference, which is fine because both live
    // until the test ends.
    const Case cases[] = {
        {"spacing scaled by the widget's ratio", 1.5f, "QZBoxLayout\n\tspacing 8\n",
         [&](QZWidget* w) { EXPECT_EQ(box(w)->getExplicitSpacing(), 12); }},
        {"spacing in px is not scaled", 1.5f, "QZBoxLayout\n\tspacing 8px\n",
         [&](QZWidget* w) { EXPECT_EQ(box(w)->getExplicitSpacing(), 8); }},
        {"no spacing key leaves none explicit", 1.0f, "QZBoxLayout\n\tpaint-spaces yes\n",
         [&](QZWidget* w) {
             EXPECT_EQ(box(w)->getExplicitSpacing(), qz::kUnsetSize);
             EXPECT_TRUE(box(w)->getPaintSpaces());
         }},
        {"overflow names match exactly", 1.0f, "QZBoxLayout\n\toverflow Clip\n",
         [&](QZWidget* w) { EXPECT_EQ(box(w)->getOverflow(), 0); }},
        {"overflow clip", 1.0f, "QZBoxLayout\n\toverflow clip\n",
         [&](QZWidget* w) { EXPECT_EQ(box(w)->getOverflow(), 2); }},
        {"box enumerations", 1.0f,
         "QZBoxLayout\n\tcross-axis-size available\n\tcross-axis-align gravity\n\tdistribution "
         "equal-available\n"
         "\tmain-axis-align parent-center\n\tdrag-resize fixed\n",
         [&](QZWidget* w) {
             // Getters that return plain numbers are compared with the position of the name:
             // available is the third size, so 2, and gravity is the fourth alignment, so 3.
             EXPECT_EQ(box(w)->getCrossAxisSize(), 2);
             EXPECT_EQ(box(w)->getCrossAxisAlign(), 3);
             EXPECT_EQ(box(w)->getDistribution(), qz::LayoutDistribution(4));
             EXPECT_EQ(box(w)->getMainAxisAlign(), 2);
             EXPECT_EQ(box(w)->getGapDragMode(), 2);
         }},
        {"box bools in every spelling", 1.0f,
         "QZBoxLayout\n\toverflow-fadeout TRUE\n\tpaint-spaces yes\n\treverse-order 1\n\tignore-max-main "
         "true\n"
         "\tignore-max-cross no\n",
         [&](QZWidget* w) {
             // Bools accept several words, and TRUE shows that their case does not matter.
             // Enumeration names are stricter, as the overflow case with Clip shows.
             EXPECT_TRUE(box(w)->getOverflowFadeout());
             EXPECT_TRUE(box(w)->getPaintSpaces());
             EXPECT_TRUE(box(w)->getReverseOrder());
             EXPECT_TRUE(box(w)->getIgnoreMaxMain());
             EXPECT_FALSE(box(w)->getIgnoreMaxCross());
         }},
        {"box children still inflate", 1.0f, "QZBoxLayout\n\tQZWidget\n\tQZWidget\n",
         [&](QZWidget* w) { EXPECT_EQ(w->getChildCount(), 2); }},
        {"flex gaps are never scaled", 1.5f, "QZFlexBox\n\tmain-gap 6\n\tcross-gap 6px\n",
         [&](QZWidget* w) {
             // Scaled by 1.5 the gap would be 9. Both spellings give 6, so the unit makes no
             // difference for this key.
             EXPECT_EQ(flex(w)->getMainGap(), 6);
             EXPECT_EQ(flex(w)->getCrossGap(), 6);
         }},
        {"flex gap fractions are dropped, words give 0", 1.0f,
         "QZFlexBox\n\tmain-gap: 6.9\n\tcross-gap wide\n",
         [&](QZWidget* w) {
             // 6.9 becomes 6, where rounding would give 7. A word that is no number gives 0 here,
             // whereas the box layout's spacing becomes unset in that case.
             EXPECT_EQ(flex(w)->getMainGap(), 6);
             EXPECT_EQ(flex(w)->getCrossGap(), 0);
         }},
        {"flex enumerations", 1.0f,
         "QZFlexBox\n\tdirection column-reverse\n\twrap wrap-reverse\n\tjustify-content space-evenly\n"
         "\talign-items end\n\talign-content space-around\n",
         [&](QZWidget* w) {
             EXPECT_EQ(flex(w)->getDirection(), qz::FlexDirection::ColumnReverse);
             EXPECT_EQ(flex(w)->getWrap(), qz::FlexWrap::WrapReverse);
             EXPECT_EQ(flex(w)->getJustifyContent(), qz::FlexJustify::SpaceEvenly);
             EXPECT_EQ(flex(w)->getAlignItems(), qz::FlexAlignItems::End);
             EXPECT_EQ(flex(w)->getAlignContent(), qz::FlexAlignContent::SpaceAround);
         }},
        {"flex child keys", 1.0f,
         "QZFlexBox\n\tQZWidget\n\t\tflex-grow: 2.5\n\t\tflex-shrink 0\n\t\tflex-basis 40\n\t\talign-self "
         "center\n"
         "\t\torder -3\n\tQZWidget\n",
         [&](QZWidget* w) {
             QZWidget* keyed = w->firstChild();
             ASSERT_NE(keyed, nullptr);
             // The values are kept for the child but read through static functions of QZFlexBox,
             // because the keys stand in the child's node and have a meaning only for its
             // container.
             EXPECT_FLOAT_EQ(QZFlexBox::getFlexGrow(keyed), 2.5f);
             EXPECT_FLOAT_EQ(QZFlexBox::getFlexShrink(keyed), 0.0f);
             EXPECT_EQ(QZFlexBox::getFlexBasis(keyed), 40);
             EXPECT_EQ(QZFlexBox::getAlignSelf(keyed), qz::FlexAlignSelf::Center);
             EXPECT_EQ(QZFlexBox::getOrder(keyed), -3);
             // A child without keys keeps the defaults.
             QZWidget* plain = keyed->nextInList();
             ASSERT_NE(plain, nullptr);
             EXPECT_FLOAT_EQ(QZFlexBox::getFlexGrow(plain), 0.0f);
             EXPECT_FLOAT_EQ(QZFlexBox::getFlexShrink(plain), 1.0f);
             // -1 marks a basis that was not given and so differs from a basis of 0.
             EXPECT_EQ(QZFlexBox::getFlexBasis(plain), -1);
             EXPECT_EQ(QZFlexBox::getOrder(plain), 0);
         }},
        {"grid gaps", 1.5f, "QZGrid\n\tcolumn-gap: 6.9\n\trow-gap 4px\n",
         [&](QZWidget* w) {
             // Cut to 6 and not scaled; with the ratio of 1.5 applied it would be about 10.
             EXPECT_EQ(grid(w)->getColumnGap(), 6);
             EXPECT_EQ(grid(w)->getRowGap(), 4);
         }},
        {"grid templates keep what parsed before a bad token", 1.0f,
         "QZGrid\n\tgrid-template-columns: \"100px 1fr\"\n\tgrid-template-rows: \"40px bogus 1fr\"\n",
         [&](QZWidget* w) {
             // Reading stops at the bad token. The rows keep 40px and lose the 1fr behind it, so
             // one wrong word shortens a template instead of emptying it.
             EXPECT_EQ(grid(w)->getTemplateColumns().size(), 2u);
             EXPECT_EQ(grid(w)->getTemplateRows().size(), 1u);
         }},
        {"grid implicit tracks take the first track only", 1.0f,
         "QZGrid\n\tgrid-auto-columns: \"50px 80px\"\n\tgrid-auto-rows bogus\n",
         [&](QZWidget* w) {
             EXPECT_EQ(grid(w)->getAutoColumns().minimum.kind, qz::GridTrackSizeKind::Length);
             EXPECT_FLOAT_EQ(grid(w)->getAutoColumns().minimum.value, 50.0f);
             // Here nothing could be read before the bad word, so the track is automatic.
             EXPECT_EQ(grid(w)->getAutoRows().minimum.kind, qz::GridTrackSizeKind::Auto);
         }},
        {"grid enumerations", 1.0f,
         "QZGrid\n\tgrid-auto-flow column-dense\n\tjustify-items center\n\talign-items end\n"
         "\tjustify-content space-evenly\n\talign-content stretch\n",
         [&](QZWidget* w) {
             EXPECT_EQ(grid(w)->getAutoFlow(), qz::GridAutoFlow::ColumnDense);
             EXPECT_EQ(grid(w)->getJustifyItems(), qz::GridAlignItems::Center);
             EXPECT_EQ(grid(w)->getAlignItems(), qz::GridAlignItems::End);
             EXPECT_EQ(grid(w)->getJustifyContent(), qz::GridAlignContent::SpaceEvenly);
             EXPECT_EQ(grid(w)->getAlignContent(), qz::GridAlignContent::Stretch);
         }},
        {"grid-area beats explicit lines; an unknown area leaves them", 1.0f,
         "QZGrid\n\tgrid-template-areas a b / c c\n"
         "\tQZWidget\n\t\tgrid-column-start 2\n\t\tgrid-area c\n"
         "\tQZWidget\n\t\tgrid-column-start 2\n\t\tgrid-row-end 4\n\t\tgrid-area nowhere\n",
         [&](QZWidget* w) {
             // The slash separates rows: a and b share the first, c fills both columns of the
             // second. That makes three areas, although the template has four cells.
             ASSERT_EQ(grid(w)->getTemplateAreas().size(), 3u);
             QZWidget* inArea = w->firstChild();
             ASSERT_NE(inArea, nullptr);
             EXPECT_EQ(QZGrid::getColumnStart(inArea), 1);
             EXPECT_EQ(QZGrid::getColumnEnd(inArea), 3);
             EXPECT_EQ(QZGrid::getRowStart(inArea), 2);
             EXPECT_EQ(QZGrid::getRowEnd(inArea), 3);
             QZWidget* explicitLines = inArea->nextInList();
             ASSERT_NE(explicitLines, nullptr);
             EXPECT_EQ(QZGrid::getColumnStart(explicitLines), 2);
             EXPECT_EQ(QZGrid::getRowEnd(explicitLines), 4);
         }},
        {"grid lines are clamped", 1.0f,
         "QZGrid\n\tQZWidget\n\t\tgrid-column-start 300\n\t\tgrid-row-start -300\n\t\tjustify-self end\n"
         "\t\talign-self stretch\n\t\torder 5000\n",
         [&](QZWidget* w) {
             QZWidget* child = w->firstChild();
             ASSERT_NE(child, nullptr);
             // 300 and -300 end at 127 and -127, and the order of 5000 below ends at 2047. Values
             // beyond these limits are cut without making the inflation fail.
             EXPECT_EQ(QZGrid::getColumnStart(child), 127);
             EXPECT_EQ(QZGrid::getRowStart(child), -127);
             EXPECT_EQ(QZGrid::getJustifySelf(child), qz::GridAlignSelf::End);
             EXPECT_EQ(QZGrid::getAlignSelf(child), qz::GridAlignSelf::Stretch);
             EXPECT_EQ(QZFlexBox::getOrder(child), 2047);
         }},
        {"slider without axis is horizontal, gravity left-right", 1.0f, "QZSlider\n\twheel true\n",
         [&](QZWidget* w) {
             EXPECT_EQ(w->getAxis(), 0);
             // Gravity is a set of bits. Left alone is 1 in the cases below, so left and right
             // together make 3.
             EXPECT_EQ(w->getGravity(), 3u);
             EXPECT_TRUE(static_cast<qz::QZSlider*>(w)->hasOption(qz::QZSlider::kWheel));
         }},
        {"slider axis other than x is vertical", 1.0f, "QZSlider\n\taxis X\n",
         [&](QZWidget* w) {
             // The capital X is not the word x, and any word but x makes the slider vertical.
             // Gravity follows the axis: 12 is the pair of bits 4 and 8 in place of 1 and 2.
             EXPECT_EQ(w->getAxis(), 1);
             EXPECT_EQ(w->getGravity(), 12u);
         }},
        {"slider range at float precision, keys in order", 1.0f,
         "QZSlider\n\trange\n\t\tmin 0.1\n\t\tmax 1\n\tpower 2.5\n\tdrag-direct yes\n\tmouse-lock true\n"
         "\tgravity left\n",
         [&](QZWidget* w) {
             auto* slider = static_cast<qz::QZSlider*>(w);
             // The text is read as a float and then widened, so the expected value must be built
             // in the same way; the double 0.1 would not be equal. The maximum of 1 is exact in
             // both types.
             EXPECT_EQ(slider->getMinimum(), double(0.1f));
             EXPECT_EQ(slider->getMaximum(), 1.0);
             EXPECT_EQ(slider->getPower(), 2.5);
             EXPECT_TRUE(slider->hasOption(qz::QZSlider::kDragDirect));
             EXPECT_TRUE(slider->hasOption(qz::QZSlider::kMouseLock));
             EXPECT_EQ(w->getGravity(), 1u) << "the node's gravity wins";
         }},
        {"spin box limits below their minimum clamp the value", 1.0f,
         "QZSpinBox\n\tvalue 50\n\tlimits\n\t\tmin 10\n\t\tmax 5\n\tstep 3\n\tbuttons Both\n"
         "\trotate-arrows true\n",
         [&](QZWidget* w) {
             auto* spin = static_cast<qz::QZSpinBox*>(w);
             // The maximum of 5 pulls the minimum of 10 down to itself, which leaves 5 as the only
             // allowed value, and so the 50 ends at 5 as well. Getters for both ends are checked
             // because it is the minimum that gives way.
             EXPECT_EQ(spin->getMinimum(), 5);
             EXPECT_EQ(spin->getMaximum(), 5);
             EXPECT_EQ(spin->getValue(), 5);
             EXPECT_EQ(spin->getStep(), 3);
             EXPECT_EQ(spin->getButtonLayout(), qz::SpinButtonLayout::Both) << "the default, not the word";
             EXPECT_TRUE(spin->getRotateArrows());
         }},
        {"spin box buttons gone", 1.0f, "QZSpinBox\n\tbuttons gone\n",
         [&](QZWidget* w) {
             EXPECT_EQ(static_cast<qz::QZSpinBox*>(w)->getButtonLayout(), qz::SpinButtonLayout::Gone);
         }},
        {"easing with a form", 1.0f, "QZEasingSelect\n\teasing EaseOutBounce\n\tspacing 2px\n",
         [&](QZWidget* w) {
             auto* select = static_cast<qz::QZEasingSelect*>(w);
             // One word has to show in three places: the stored easing, the family box and the
             // form box. Checking all three catches a select whose boxes no longer match its
             // value.
             EXPECT_EQ(select->getEasing().raw(), 41u);
             EXPECT_EQ(select->getFamilyBox().selectedIndex(), 12);
             EXPECT_EQ(select->getFormBox().selectedIndex(), 1);
             EXPECT_FALSE(select->getFormBox().state & qz::StateBits::Disabled);
             EXPECT_EQ(select->getExplicitSpacing(), 2) << "then the box layout's keys";
         }},
        {"easing without a form", 1.0f, "QZEasingSelect\n\teasing Linear\n",
         [&](QZWidget* w) {
             auto* select = static_cast<qz::QZEasingSelect*>(w);
             EXPECT_EQ(select->getEasing().raw(), 2u);
             EXPECT_EQ(select->getFamilyBox().selectedIndex(), 1);
             // This easing comes in one form only, so there is nothing to choose and the form box
             // must be disabled.
             EXPECT_TRUE(select->getFormBox().state & qz::StateBits::Disabled);
         }},
        {"easing Default changes nothing", 1.0f, "QZEasingSelect\n\teasing Default\n",
         [&](QZWidget* w) {
             // Compared with a newly made select instead of a fixed number, so the case holds
             // whatever easing a select starts with.
             EXPECT_EQ(static_cast<qz::QZEasingSelect*>(w)->getEasing().raw(),
                       qz::QZEasingSelect().getEasing().raw());
         }},
        {"a menu bar without gravity keeps left, right and top", 1.0f, "QZMenuBar\n\tspacing 2px\n",
         [&](QZWidget* w) {
             // 7 is 1 + 2 + 4, for left, right and top. An explicit gravity replaces the whole set
             // and is not added to it: the next case ends at 1.
             EXPECT_EQ(w->getGravity(), 7u);
             EXPECT_EQ(static_cast<qz::QZMenuBar*>(w)->getExplicitSpacing(), 2);
         }},
        {"a menu bar with a gravity takes it", 1.0f, "QZMenuBar\n\tgravity left\n",
         [&](QZWidget* w) { EXPECT_EQ(w->getGravity(), 1u); }},
        {"a menu button reads its items in node order", 1.0f,
         "QZMenuButton\n\titems\n\t\titem\n\t\t\ttext Open\n\t\titem\n\t\t\ttext -\n\t\titem\n\t\t\ttext "
         "Quit\n",
         [&](QZWidget* w) {
             qz::MenuItemSource& items = static_cast<qz::QZMenuButton*>(w)->getItems();
             const qz::ItemIndex root = items.rootIndex();
             // Asserted because the three children are then fetched by position.
             ASSERT_EQ(items.childCount(root), 3);
             EXPECT_EQ(items.recordOf(items.child(0, root))->text, jx::ImmutableString("Open"));
             // An item whose text is a single "-" turns into a separator but still takes a place
             // in the order, so Quit stays at position 2.
             EXPECT_TRUE(items.itemFlags(items.child(1, root)) & qz::ItemFlags::kSeparator);
             EXPECT_EQ(items.recordOf(items.child(2, root))->text, jx::ImmutableString("Quit"));
         }},
        {"scroll bar without axis is horizontal", 1.0f, "QZScrollBar\n\ttrack-click-mode jump-to-position\n",
         [&](QZWidget* w) {
             EXPECT_EQ(w->getAxis(), 0);
             EXPECT_EQ(w->getGravity(), 3u);
             EXPECT_EQ(static_cast<qz::QZScrollBar*>(w)->getTrackClickMode(),
                       qz::ScrollbarTrackClickMode::JumpToPosition);
         }},
        {"scroll bar y with an explicit gravity", 1.0f,
         "QZScrollBar\n\taxis y\n\tgravity left\n\twheel true\n\thide-full-thumb true\n\tanimate true\n",
         [&](QZWidget* w) {
             auto* bar = static_cast<qz::QZScrollBar*>(w);
             EXPECT_EQ(w->getAxis(), 1);
             // The axis y alone would leave a vertical gravity; the key is applied after it and
             // wins.
             EXPECT_EQ(w->getGravity(), 1u);
             for (uint8_t bit :
                  {qz::QZScrollBar::kWheel, qz::QZScrollBar::kHideFullThumb, qz::QZScrollBar::kAnimate})
                 EXPECT_TRUE(bar->hasOption(bit)) << int(bit);
         }},
        {"scroll-axis sets both axes, scroll-axis-y starts from it", 1.0f,
         "QZScrollContainer\n\tscroll-axis\n\t\tscrollbar off\n\t\toverlay true\n\t\tadapt-content shrink "
         "grow\n"
         "\tscroll-axis-y\n\t\talign end\n\t\tadapt-to-content min max\n\tscrollbar-fade-delay 120000\n"
         "\twheel-scroll flip-auto\n\tclip-always true\n\tdisable-overscroll yes\n",
         [&](QZWidget* w) {
             // The cast goes to the common base class, which declares the axis options and the
             // other getters used here.
             auto* scroll = static_cast<qz::QZScrollContainerBase*>(w);
             const qz::ScrollAxisOptions& x = scroll->getScrollAxisX();
             const qz::ScrollAxisOptions& y = scroll->getScrollAxisY();
             EXPECT_EQ(x.scrollbar, qz::ScrollbarMode::Off);
             EXPECT_TRUE(x.overlay);
             // Several words on one line are combined as flags: shrink and grow together are All.
             EXPECT_EQ(x.adaptContent, qz::AdaptContent::All);
             // Still the starting value, because align was given only in the node of the y axis.
             EXPECT_EQ(x.align, qz::AlignContent::Start);
             // The y node names neither scrollbar nor overlay. Both come from scroll-axis, so the
             // node for one axis changes only the fields it mentions.
             EXPECT_EQ(y.scrollbar, qz::ScrollbarMode::Off);
             EXPECT_TRUE(y.overlay);
             EXPECT_EQ(y.align, qz::AlignContent::End);
             // min and max are joined as bits 1 and 4, which gives 5.
             EXPECT_EQ(y.adaptToContent, qz::AdaptToContent(5));
             EXPECT_EQ(scroll->getScrollbarFadeDelay(), 120000) << "limits are not applied";
             EXPECT_EQ(scroll->getWheelScroll(), qz::WheelScrolling::FlipAuto);
             EXPECT_TRUE(scroll->getClipAlways());
             EXPECT_TRUE(scroll->getDisableOverscroll());
         }},
        {"image keys; blend names match exactly", 1.0f,
         "QZImageWidget\n\tfit stretch\n\taccept-drop true\n\tblend-mode alpha\n",
         [&](QZWidget* w) {
             auto* image = static_cast<qz::QZImageWidget*>(w);
             EXPECT_EQ(image->getFit(), qz::ImageFit::Stretch);
             EXPECT_TRUE(image->getAcceptDrop());
             // The lower-case word matches no name and gives the entry with value 0, None. The
             // case after this one shows the accepted spelling.
             EXPECT_EQ(image->getBlendMode(), qz::BlendMode::None);
         }},
        {"image blend mode Alpha", 1.0f, "QZImageWidget\n\tblend-mode Alpha\n",
         [&](QZWidget* w) {
             EXPECT_EQ(static_cast<qz::QZImageWidget*>(w)->getBlendMode(), qz::BlendMode::Alpha);
         }},
        {"SVG switches are keys of the widget's node, not of a params child", 1.0f,
         "QZSVGWidget\n\tscale 2.5\n\tparams\n\t\tno-fill true\n\tno-stroke true\n\tstroke-join 2\n"
         "\twidth-multiply 1.5\n",
         [&](QZWidget* w) {
             auto* svg = static_cast<qz::QZSVGWidget*>(w);
             EXPECT_EQ(svg->getScale(), 2.5);
             // The params child is not read, so its no-fill has no effect, while no-stroke
             // directly under the widget is taken. The property list does have a params level, so
             // names from there cannot simply be copied into a node.
             EXPECT_FALSE(svg->getParams().noFill);
             EXPECT_TRUE(svg->getParams().noStroke);
             EXPECT_EQ(svg->getParams().strokeJoin, 2);
             EXPECT_FLOAT_EQ(svg->getParams().widthMultiply, 1.5f);
         }},
        {"shape fill colours: long, short and unreadable", 1.0f,
         "QZShape\n\tfill\n\t\tfill-color: \"#f00\"\n\t\ttype none\n\t\tlinear-gradient\n\t\t\tstart\n"
         "\t\t\t\tx 7\n\t\t\touterColor red\n\t\t\tinnerColor: \"#ff000080\"\n",
         [&](QZWidget* w) {
             auto* shape = static_cast<qz::QZShape*>(w);
             // The word holds alpha, blue, green and red from its highest byte to its lowest.
             // Short digits are doubled, so #f00 is read as #ff0000 and, fully opaque, becomes
             // 0xff0000ff.
             EXPECT_EQ(shape->fill.color.toWord(), 0xff0000ffu);
             EXPECT_EQ(shape->fill.type, qz::ShapeFillType::Color) << "\"type\" is not a resource key";
             EXPECT_FLOAT_EQ(shape->fill.linearGradient.start.x, 7.0f);
             // Only x is given for the start point, and y stays 0.
             EXPECT_FLOAT_EQ(shape->fill.linearGradient.start.y, 0.0f);
             // A colour name is not understood and leaves 0, which is fully transparent.
             EXPECT_EQ(shape->fill.linearGradient.outerColor.toWord(), 0u);
             // The last two digits are the alpha: 80 moves to the highest byte and the red ff to
             // the lowest.
             EXPECT_EQ(shape->fill.linearGradient.innerColor.toWord(), 0x800000ffu);
         }},
        {"shape records from their child nodes", 1.0f,
         "QZShape\n\tshape\n\t\ttype star\n\t\tcorner-count 7\n\t\tratio 0.25\n\t\tclip-path true\n"
         "\t\tpaint-order children-stroke-fill\n\t\tblend-mode Add\n\t\ttext-color: \"#00ff00\"\n"
         "\tfill\n\t\tfill-type radial-gradient\n\t\tfill-color: \"#ff0000\"\n\t\tradial-gradient\n"
         "\t\t\touterRadius 40\n\tstroke\n\t\tstroke-type dashed\n\t\tstroke-width 3\n"
         "\t\tstroke-color: \"#0000ff\"\n\t\tdashes\n\t\t\tlength 8\n\t\t\tratio 0.25\n",
         [&](QZWidget* w) {
             auto* shape = static_cast<qz::QZShape*>(w);
             EXPECT_EQ(shape->shape.type, qz::ShapeType::Star);
             EXPECT_EQ(shape->shape.cornerCount, 7);
             EXPECT_FLOAT_EQ(shape->shape.ratio, 0.25f);
             EXPECT_TRUE(shape->shape.clipPath);
             EXPECT_EQ(shape->shape.paintOrder, qz::ShapePaintOrder::ChildrenStrokeFill);
             EXPECT_EQ(shape->shape.blendMode, qz::BlendMode::Add);
             // Pure green looks the same in either byte order. The red fill and the blue stroke
             // are what prove the order: #0000ff becomes 0xffff0000.
             EXPECT_EQ(shape->shape.textColor.toWord(), 0xff00ff00u);
             EXPECT_EQ(shape->fill.type, qz::ShapeFillType::RadialGradient);
             EXPECT_EQ(shape->fill.color.toWord(), 0xff0000ffu);
             EXPECT_FLOAT_EQ(shape->fill.radialGradient.outerRadius, 40.0f);
             EXPECT_EQ(shape->stroke.type, qz::ShapeStrokeType::Dashed);
             EXPECT_FLOAT_EQ(shape->stroke.width, 3.0f);
             EXPECT_EQ(shape->stroke.color.toWord(), 0xffff0000u);
             EXPECT_FLOAT_EQ(shape->stroke.dashes.length, 8.0f);
             EXPECT_FLOAT_EQ(shape->stroke.dashes.ratio, 0.25f);
             // The dashes node gives a length and a ratio but no offset, so the offset is 0.
             EXPECT_FLOAT_EQ(shape->stroke.dashes.offset, 0.0f);
         }},
        {"render scale 0 stores the smallest scale", 1.0f, "QZRenderScaleContainer\n\tscale 0\n",
         [&](QZWidget* w) { EXPECT_EQ(static_cast<qz::QZRenderScaleContainer*>(w)->getScale(), 0.000001); }},
        {"window title on the left", 1.0f, "QZWindow\n\ttitle-position left\n",
         [&](QZWidget* w) {
             auto* window = static_cast<qz::QZWindow*>(w);
             EXPECT_EQ(window->getTitlePosition(), qz::QZWindow::kTitleLeft);
             // The title's text turns along with its position, so one key has to change both the
             // window and its label.
             EXPECT_EQ(window->getTitleLabel().getTextDirection(), 2);
         }},
        {"window title position names match exactly", 1.0f, "QZWindow\n\ttitle-position Left\n",
         [&](QZWidget* w) {
             // The capital letter matches no name, and the title stays at the top.
             EXPECT_EQ(static_cast<qz::QZWindow*>(w)->getTitlePosition(), qz::QZWindow::kTitleTop);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is renewed first, so neither children nor the scale of the case before remain.
        // The scale must then be set before inflating, because sizes are converted while the keys
        // are read. A failed assertion in this loop ends all remaining cases.
        resetHost();
        host->setScaleFactor(c.scale, true);
        ASSERT_TRUE(inflate(c.text));
        ASSERT_NE(host->firstChild(), nullptr);
        c.check(host->firstChild());
    }
}

// A text that is not a number clears an explicit spacing.
TEST_F(LayoutKeys, SpacingWordClearsTheExplicitSpacing) {
    QZBoxLayout box(0);
    // The box begins with 5 so that clearing can be seen. On a fresh box the spacing would be
    // unset even if the key were ignored.
    box.setSpacing(5);
    reapplyLayoutKeys(&box, "QZBoxLayout\n\tspacing wide\n");
    EXPECT_EQ(box.getExplicitSpacing(), qz::kUnsetSize);
}

// Counts the layout invalidations that reach it.
struct LayoutCountingScroll : qz::QZScrollContainer {
    // Counts the call and then passes it on, so the widget behaves as it would without the
    // counter.
    int32_t invalidateLayoutLevel(int32_t level) override {
        ++layoutInvalidations;
        return qz::QZScrollContainer::invalidateLayoutLevel(level);
    }
    int32_t layoutInvalidations = 0;
};

// Keys read again on a widget whose state differs from a fresh one's.
TEST_F(LayoutKeys, KeysReadOnAChangedWidget) {
    // A vertical slider or scroll bar turns horizontal when its node has no "axis".
    for (QZWidget* axisOwner : std::initializer_list<QZWidget*>{new qz::QZSlider, new qz::QZScrollBar}) {
        // Takes ownership in each pass, so the widget is freed at the end of its own pass.
        std::unique_ptr<QZWidget> owned(axisOwner);
        // Starts from the vertical state, the opposite of what is expected, so the result can only
        // come from reading the node. The node says QZSlider for the scroll bar too: reading keys
        // again does not depend on the node's class word.
        axisOwner->setAxis(1);
        axisOwner->setGravity(12);
        reapplyLayoutKeys(axisOwner, "QZSlider\n");
        EXPECT_EQ(axisOwner->getAxis(), 0) << axisOwner->getClassName();
        EXPECT_EQ(axisOwner->getGravity(), 3u) << axisOwner->getClassName();
    }

    // "scroll-axis" copies the x axis' other options to y.
    LayoutCountingScroll scroll;
    // A copy is changed and then set as a whole. Only x gets these options, so y can obtain them
    // only through the key.
    qz::ScrollAxisOptions x = scroll.getScrollAxisX();
    x.align = qz::AlignContent::Center;
    x.adaptToContent = qz::AdaptToContent::Pref;
    scroll.setScrollAxisX(x);
    reapplyLayoutKeys(&scroll, "QZScrollContainer\n\tscroll-axis\n\t\tscrollbar off\n");
    for (const qz::ScrollAxisOptions* axis : {&scroll.getScrollAxisX(), &scroll.getScrollAxisY()}) {
        EXPECT_EQ(axis->scrollbar, qz::ScrollbarMode::Off);
        EXPECT_EQ(axis->align, qz::AlignContent::Center);
        EXPECT_EQ(axis->adaptToContent, qz::AdaptToContent::Pref);
    }
    // The mode is now off, so the option has to be cleared.
    EXPECT_FALSE(scroll.scrollBarX.hasOption(qz::QZScrollBar::kHideFullThumb))
        << "thumbs hide only in mode on";

    // Options equal to the current ones invalidate nothing.
    scroll.layoutInvalidations = 0;
    // The node repeats what is already stored, off and center, and a setter that invalidates
    // without comparing would be counted here. The next call changes only the alignment, which
    // proves that the counter does respond.
    reapplyLayoutKeys(&scroll, "QZScrollContainer\n\tscroll-axis-x\n\t\tscrollbar off\n\t\talign center\n");
    EXPECT_EQ(scroll.layoutInvalidations, 0);
    reapplyLayoutKeys(&scroll, "QZScrollContainer\n\tscroll-axis-x\n\t\talign end\n");
    EXPECT_GT(scroll.layoutInvalidations, 0);
}

// Without "drag-resize" the mode and the children's weights stay as they are.
TEST_F(LayoutKeys, MissingDragResizeLeavesModeAndWeights) {
    // The mode is set through a node with a child, because the weight checked later belongs to a
    // child of the box.
    ASSERT_TRUE(
        qz::widgetsReader()->inflateData(host.get(), "QZBoxLayout\n\tdrag-resize adaptive\n\tQZWidget\n"));
    auto* box = static_cast<QZBoxLayout*>(host->firstChild());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->getGapDragMode(), 1);
    QZWidget* child = box->firstChild();
    ASSERT_NE(child, nullptr);
    // A weight set by hand, so a reset caused by reading the keys would be visible.
    box->setChildWeight(child, 0.25);
    reapplyLayoutKeys(box, "QZBoxLayout\n\tspacing 3px\n");
    // If a missing key were read as the first name, off, the mode would be 0 here. The new spacing
    // of 3 at the end shows that the second node really was read.
    EXPECT_EQ(box->getGapDragMode(), 1);
    EXPECT_DOUBLE_EQ(box->getChildWeight(child), 0.25);
    EXPECT_EQ(box->getExplicitSpacing(), 3);
}

// The flex box's and the grid's "order" read the same field, whichever list set it.
TEST_F(LayoutKeys, OrderIsSharedByTheFlexBoxAndTheGrid) {
    QZFlexBox flexBox;
    QZGrid gridBox;
    // The child is added to neither container. Which container is meant is stated only in the
    // access, so one child can be asked through both lists.
    QZWidget child;
    const PropertyList& flexList = QZFlexBox::getClassProperties();
    const PropertyList& gridList = QZGrid::getClassProperties();
    // order is looked up among the attached properties, since it describes a child and not the
    // container itself.
    const PropertyBase* flexOrder =
        flexList.attachedTable().property(flexList.attachedTable().indexOfName("order"));
    const PropertyBase* gridOrder =
        gridList.attachedTable().property(gridList.attachedTable().indexOfName("order"));
    ASSERT_NE(flexOrder, nullptr);
    ASSERT_NE(gridOrder, nullptr);
    const auto accessOf = [&](const PropertyBase* p, QZWidget* container) {
        qz::PropertyAccess access;
        access.property = p;
        access.target = &child;
        // An attached property needs both widgets: the child as the target that holds the value,
        // and the container through which it is addressed.
        access.container = container;
        access.kind = qz::PropertyTargetKind::Widget;
        return access;
    };
    struct Case {
        const PropertyBase* writer;
        QZWidget* writerContainer;
        int32_t value;
    };
    // The two values differ, so the second pass cannot succeed on what the first left behind:
    // after 9 through the flex box, both lists must answer -4 once the grid has written it.
    const Case cases[] = {{flexOrder, &flexBox, 9}, {gridOrder, &gridBox, -4}};
    for (const Case& c : cases) {
        qz::Value in;
        in.setInt(c.value);
        // Written through one list and then read through both, so each pass checks one direction
        // of the sharing.
        ASSERT_TRUE(c.writer->readValue(accessOf(c.writer, c.writerContainer), in));
        qz::Value viaFlex, viaGrid;
        flexOrder->writeValue(accessOf(flexOrder, &flexBox), viaFlex, false);
        gridOrder->writeValue(accessOf(gridOrder, &gridBox), viaGrid, false);
        EXPECT_EQ(viaFlex.getInt(), c.value);
        EXPECT_EQ(viaGrid.getInt(), c.value);
    }
}

} // namespace

namespace {

class RegisteredClassLists : public qz::testing::ReflectionFixture {};

// Every registered class inflates from ".qzr" text into a widget of its type that answers its record's
// list and value kind.
TEST_F(RegisteredClassLists, EveryRecordInflatesIntoAWidgetAnsweringItsList) {
    qz::registerExtendedWidgetClasses();
    // Walks the registry itself instead of a list of names, so a newly registered class is tested
    // without a change here.
    for (const qz::WidgetClassEntry& entry : qz::widgetClassRegistry()->records()) {
        SCOPED_TRACE(std::string(entry.getName()));
        // Records whose names begin with Test are left out, so a real class must not be given such
        // a name or it would go untested.
        if (entry.getName().starts_with("Test")) continue;
        QZWidget host;
        ASSERT_TRUE(qz::widgetsReader()->inflateData(&host, std::string(entry.getName()) + "\n"));
        QZWidget* widget = nullptr;
        // Looks in the host's content root and goes by type id instead of taking the first child.
        // A name that inflated into some other type leaves the pointer null and fails below.
        for (QZWidget* child = host.getContentRoot(nullptr)->firstChild(); child; child = child->nextInList())
            if (child->getTypeID() == entry.typeId) widget = child;
        ASSERT_NE(widget, nullptr);
        // The same list object is expected, not one with equal content, so a class that forgot to
        // answer its own list is caught.
        EXPECT_EQ(widget->getProperties(), entry.properties);
        EXPECT_EQ(static_cast<uint32_t>(widget->getValueKind()), entry.valueKind);
    }
}

// The text widgets record and answer the value kind text (1), while their lists declare text on the
// lists' own scale (4); the select area has neither.
TEST_F(RegisteredClassLists, TextWidgetsDeclareTextOnTwoScales) {
    // The two kinds are kept in fields of their own because they use different numbers for the
    // same meaning. Comparing one directly with the other would be wrong even when both say text.
    struct Case {
        const char* name;
        uint32_t valueKind;
        int32_t listKind;
    };
    for (const Case& c : {Case{"QZEditField", qz::WidgetValueKind::Text, PropertyList::ValueText},
                          Case{"QZTextArea", qz::WidgetValueKind::Text, PropertyList::ValueText},
                          Case{"QZTextSelectArea", qz::WidgetValueKind::None, PropertyList::ValueNone}}) {
        SCOPED_TRACE(c.name);
        const qz::WidgetClassEntry* entry = qz::widgetClassRegistry()->find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->valueKind, c.valueKind);
        EXPECT_EQ(entry->properties->primaryValueKind, c.listKind);
        // create hands over a plain pointer, which is owned here. The value kind is then asked of
        // a living widget too, so the record and the class cannot drift apart.
        std::unique_ptr<QZWidget> widget(entry->create());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(widget->getValueKind()), c.valueKind);
    }
}

} // namespace
