// The parameter widgets: the key enumeration of the product and of made-up tables, "param" read from
// resource nodes, the binding walk and the registration by name.
#include "plugin/Editor.h"
#include "plugin/ParamBinder.h"
#include "plugin/ParamEnumInfo.h"
#include "plugin/ParamWidgets.h"
#include "plugin/PluginCore.h"

#include "CoreTestSupport.h"
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/properties/PropertyTable.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The keys these tests, the panels' and the editors' read are the product's: named before any test runs,
// as an editor's build names its plug-in's.
const bool kProductKeysNamed = qza::ParamEnumInfo::useDescriptor(valdora::getDescriptor());

// Copies each name into a string of its own. One caller passes a temporary table, and views into
// it would dangle once that call ends.
std::vector<std::string> keyNamesOf(const qza::ParamKeyTable& t) {
    std::vector<std::string> out;
    for (const auto& n : t.names)
        out.emplace_back(n.view());
    return out;
}

// Fills in the fields the key tests vary and leaves the others at their defaults.
qza::ParamSpec namedSpec(int32_t id, const char* name, uint32_t flags = 0) {
    qza::ParamSpec s;
    s.id = id;
    s.name = name;
    s.flags = flags;
    return s;
}

} // namespace

// The nine entries are "none" with the value -1, followed by the eight parameters in table order.
TEST(ParamEnumInfo, TheProductListsNineNames) {
    const qza::ParamEnumInfo& info = qza::ParamEnumInfo::instance();
    const char* names[] = {"none",   "threshold", "ratio",     "attack", "release",
                           "makeup", "in",        "sc-filter", "mix"};
    // Values are parameter ids, not indices, which is why 6 is skipped.
    const int64_t values[] = {-1, 0, 1, 2, 3, 4, 5, 7, 8};
    ASSERT_EQ(info.getCount(), 9);
    EXPECT_EQ(info.getListedCount(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(info.getNameAt(i).view(), names[i]);
        EXPECT_EQ(info.getValueAt(i), values[i]);
    }
    // The fallback is -5 because -1 is the real value of "none" and would not show whether the
    // name was found.
    EXPECT_EQ(info.getValue("sc-filter", -5), 7);
    EXPECT_EQ(info.getValue("SC-Filter", -5), -5); // exact names
    EXPECT_EQ(info.getName(6).view(), "");         // id 6 is not used
    EXPECT_EQ(info.indexOfValue(6), -1);
    EXPECT_EQ(info.parseName("mix", -1), 8);
    EXPECT_EQ(info.toString(2, " ").view(), "attack");
    EXPECT_FALSE(info.isFlags());
    // The clone is built in memory the caller provides, so the storage needs both the size and the
    // alignment of the class. The clone must report the same type id and the same names.
    alignas(qza::ParamEnumInfo) unsigned char storage[sizeof(qza::ParamEnumInfo)];
    const qz::VirtualEnumInfoI* clone = info.cloneInto(storage);
    EXPECT_EQ(clone->getEnumTypeID(), info.getEnumTypeID());
    EXPECT_EQ(clone->getName(7).view(), "sc-filter");
}

// The enumeration is one instance shared by the whole process. Once a descriptor is named, a
// different one is refused and the keys already handed out keep their meaning.
TEST(ParamEnumInfo, TheFirstNamedDescriptorStays) {
    ASSERT_TRUE(kProductKeysNamed);
    const qza::ParamSpec specs[] = {namedSpec(40, "Other")};
    qza::PluginDescriptor other;
    other.params = specs;
    other.paramCount = 1;
    EXPECT_FALSE(qza::ParamEnumInfo::useDescriptor(nullptr));
    EXPECT_FALSE(qza::ParamEnumInfo::useDescriptor(&other));
    // Naming the current descriptor again reports success, so building a second editor of the same
    // plug-in does not count as a conflict.
    EXPECT_TRUE(qza::ParamEnumInfo::useDescriptor(valdora::getDescriptor())); // the same again
    EXPECT_EQ(qza::ParamEnumInfo::instance().getCount(), 9);
    EXPECT_EQ(qza::ParamEnumInfo::instance().getValue("other", -5), -5);
}

// Builds tables directly, without the shared instance, so these made-up keys do not reach other
// tests.
TEST(ParamEnumInfo, KeysOfMadeUpTables) {
    // A name of 130 characters is cut to a key of 124.
    const std::string longName(130, 'a');
    const std::string cut(124, 'a');
    const qza::ParamSpec specs[] = {
        namedSpec(10, "Gain 2"),
        namedSpec(11, "Mix"),
        namedSpec(12, "Mix"),
        namedSpec(13, "Mix"),
        namedSpec(14, "--!!.. "),
        namedSpec(15, longName.c_str()),
        namedSpec(16, "Hidden Thing", qza::kParamHidden),
        namedSpec(17, "  Low-Cut (HPF) "),
        namedSpec(18, "makeUp"),
    };
    qza::PluginDescriptor d;
    d.params = specs;
    d.paramCount = sizeof specs / sizeof specs[0];
    const qza::ParamKeyTable t = qza::ParamKeyTable::build(&d);
    // Letters become lower case, and a run of other characters becomes a single hyphen, with none
    // at either end: "  Low-Cut (HPF) " gives "low-cut-hpf". Capitals do not split a word, so
    // "makeUp" gives "makeup". Repeated names get -2 and -3 in table order. A name without letters
    // or digits keeps its place with an empty key.
    const std::vector<std::string> expected = {"none", "gain-2", "mix",          "mix-2",       "mix-3",
                                               "",     cut,      "hidden-thing", "low-cut-hpf", "makeup"};
    EXPECT_EQ(keyNamesOf(t), expected);
    // "none" takes entry 0, so each parameter sits one place after its spec: the sixth spec, id
    // 15, is entry 6.
    EXPECT_EQ(t.values[6], 15);
    EXPECT_EQ(t.listed[7], 0); // hidden: keyed, not listed
    EXPECT_EQ(t.listed[8], 1);
    EXPECT_EQ(keyNamesOf(qza::ParamKeyTable::build(nullptr)), std::vector<std::string>{"none"});
}

namespace {

class ParamWidgetTree : public qz::testing::ToolkitFixture {
public:
    // The toolkit comes up first. The core must be initialised before the binder receives its
    // address, as binding needs the parameter table.
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_TRUE(core.initialize(valdora::getDescriptor(), coretest::makeRecording));
        binder.init(&core);
    }
    // Bindings are released while the toolkit is still up, the reverse of the order in SetUp.
    void TearDown() override {
        binder.unbindAll();
        ToolkitFixture::TearDown();
    }
    // Creates a widget and lets it read its keys from a resource text, the way a layout would. The
    // caller receives a bare pointer and puts the widget into a tree. The node lives on this stack
    // frame, so the context is valid only during onInflate.
    template <class W>
    W* inflated(const char* text) {
        qz::QZNode node;
        EXPECT_TRUE(node.readData(text));
        auto* w = new W;
        qz::InflateContext context;
        context.node = &node;
        w->onInflate(context);
        return w;
    }
    // Declared before the binder, so it is destroyed after it and the binder's pointer to the core
    // does not dangle.
    qza::PluginCore core;
    qza::ParamBinder binder;
};

} // namespace

// A key has to match as a whole: "thresh" is no prefix match for "threshold" and leaves the widget
// at -1, the same as a widget without the key.
TEST_F(ParamWidgetTree, InflatedKeysBindOrStayUnbound) {
    auto* root = new qz::QZWidget;
    auto* bound = inflated<qza::ParamKnob>("param threshold\n");
    auto* unbound = inflated<qza::ParamKnob>("param thresh\n");
    auto* box = inflated<qza::ParamCheckBox>("param in\n");
    auto* plain = inflated<qza::ParamKnob>("speed 2\n");
    EXPECT_EQ(bound->param, 0);
    EXPECT_EQ(unbound->param, -1);
    EXPECT_EQ(box->param, 5);
    EXPECT_EQ(plain->param, -1);
    EXPECT_EQ(plain->getSpeed(), 2.0f); // the knob's own keys are read too
    // The casts give the list one element type, which a braced list of different pointer types
    // does not have.
    for (qz::QZWidget* w : {static_cast<qz::QZWidget*>(bound), static_cast<qz::QZWidget*>(unbound),
                            static_cast<qz::QZWidget*>(box), static_cast<qz::QZWidget*>(plain)})
        root->insertChildRelative(w, qz::ChildRelation::Before, nullptr, 0);
    // Set before the walk, so the checks below can show that binding leaves an unbound knob's
    // value, range and readout as they were.
    unbound->setValueDouble(0.25);
    qza::bindParamWidgets(root, {&core, &binder});
    // Two of the four widgets carry a parameter. The threshold knob takes its range, default,
    // value and text from the table, replacing the 0 to 1 range a knob starts with.
    EXPECT_EQ(binder.slots().size(), 2u);
    EXPECT_EQ(bound->getRange(), (jx::RangeD{-40.0, 0.0}));
    EXPECT_EQ(bound->defaultValue, -20.0);
    EXPECT_EQ(bound->getValueDouble(), -20.0);
    EXPECT_EQ(bound->readoutText().view(), "-20.00 dB");
    EXPECT_EQ(unbound->getRange(), (jx::RangeD{0.0, 1.0}));
    EXPECT_EQ(unbound->readoutText().view(), "0.250");
    EXPECT_EQ(box->getValueDouble(), 1.0);
    delete root;
}

TEST_F(ParamWidgetTree, TheWalkReachesDeepWidgetsButNotItsRoot) {
    auto* root = new qza::ParamKnob;
    // 1 is a valid id, so the root stays unbound because the walk starts at its children and not
    // because its key is unknown.
    root->param = 1;
    qz::QZWidget* parent = root;
    for (int depth = 0; depth < 3; ++depth) {
        auto* level = new qz::QZWidget;
        parent->insertChildRelative(level, qz::ChildRelation::Before, nullptr, 0);
        parent = level;
    }
    auto* deep = new qza::ParamKnob;
    deep->param = 8;
    parent->insertChildRelative(deep, qz::ChildRelation::Before, nullptr, 0);
    auto* unknownId = new qza::ParamCheckBox;
    // Id 6 is not in the table. The walk has to pass over this widget without making a slot.
    unknownId->param = 6;
    parent->insertChildRelative(unknownId, qz::ChildRelation::Before, nullptr, 0);

    qza::bindParamWidgets(root, {&core, nullptr}); // no binder: nothing
    EXPECT_TRUE(binder.slots().empty());
    qza::bindParamWidgets(root, {&core, &binder});
    ASSERT_EQ(binder.slots().size(), 1u);
    EXPECT_EQ(binder.slots()[0]->widget, deep);
    // The widget holds id 8 and the slot holds index 7. The walk translates one into the other,
    // and mixing them up would bind the wrong parameter or none.
    EXPECT_EQ(binder.slots()[0]->paramIndex, 7u);
    EXPECT_EQ(deep->getValueDouble(), 100.0);
    EXPECT_EQ(root->getRange(), (jx::RangeD{0.0, 1.0}));
    delete root;
}

TEST_F(ParamWidgetTree, RegistrationIsByNameAndOnce) {
    qza::registerPluginWidgets();
    qz::WidgetClassRegistry* registry = qz::widgetClassRegistry();
    // Counted after the first registration, so the test does not depend on whether an earlier one
    // already registered the widgets. The second call must add no record.
    const size_t records = registry->records().size();
    qza::registerPluginWidgets();
    EXPECT_EQ(registry->records().size(), records);
    const qz::WidgetClassEntry* knob = registry->find("ParamKnob");
    const qz::WidgetClassEntry* box = registry->find("ParamCheckBox");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(knob->valueKind, qz::WidgetValueKind::Continuous);
    EXPECT_EQ(box->valueKind, qz::WidgetValueKind::Toggle);
    // Compares addresses: the registry, the class and its instances share one property table.
    EXPECT_EQ(knob->properties, &qza::ParamKnob::getClassProperties());
    qz::QZWidget* made = knob->create();
    ASSERT_TRUE(qz::isOfType<qza::ParamKnob>(made));
    // A widget made by the registry starts unbound. It gets a parameter only when it is inflated
    // with a key or has one assigned.
    EXPECT_EQ(static_cast<qza::ParamKnob*>(made)->param, -1);
    EXPECT_STREQ(made->getClassName(), "ParamKnob");
    // getClassName gives the widget's own name, while the string used for styling stays that of
    // the base class. Rules written for a plain knob therefore also apply here.
    EXPECT_EQ(made->getClassNameString().view(), "QZKnob"); // style sheets see a knob
    EXPECT_EQ(made->getProperties(), &qza::ParamKnob::getClassProperties());
    delete made;
    qz::QZWidget* check = box->create();
    EXPECT_TRUE(qz::isOfType<qz::QZCheckBox>(check));
    EXPECT_EQ(check->getClassNameString().view(), "QZCheckBox");
    // The class id is the hash of the base name and has to agree with the string above.
    EXPECT_EQ(check->getClassID(), jx::hashId("QZCheckBox"));
    EXPECT_EQ(static_cast<qza::ParamCheckBox*>(check)->param, -1);
    delete check;
}

TEST_F(ParamWidgetTree, AFrameUpdateOverEightSlotsAllocatesNothing) {
    auto* root = new qz::QZWidget;
    for (int32_t i = 0; i < 8; ++i) {
        auto* knob = new qza::ParamKnob;
        root->insertChildRelative(knob, qz::ChildRelation::Before, nullptr, 0);
        // Binds by index, not by id, so 0 to 7 covers the table without the gap at 6.
        binder.bind(knob, i);
    }
    ASSERT_EQ(binder.slots().size(), 8u);
    qz::QZWidget* first = root->firstChild();
    // One update runs before the measurement, so work done only the first time is not counted.
    binder.frameUpdate(nullptr);
    // Gives the measured update something to carry. Release stays on step 1, as 0.3 * 5 = 1.5, and
    // only its position changes. The others get new plain values, such as threshold with -40 + 0.3
    // * 40 = -28.
    for (uint32_t i = 0; i < 8; ++i)
        core.store().setNormalized(int32_t(i), 0.3f);
    const uint64_t allocations = qz::test::allocationsDuring([&] { binder.frameUpdate(nullptr); });
    EXPECT_EQ(allocations, 0u);
    // Shows that the update reached the widget. Without this check, an update that did nothing
    // would also pass with zero allocations.
    EXPECT_EQ(static_cast<qza::ParamKnob*>(first)->getValueDouble(), double(core.store().plain(0)));
    delete root;
}
