// The window-set merge plan: normal form and clean-up of its copies, the merged set's docked part with its
// flags, side wrappers, run reordering and the optional steps' switches, and the regrouping steps.
#include "WindowSetText.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/windowsets/WindowRegistry.h"
#include "qz/widgets/windowsets/WindowSetApplier.h"
#include "qz/widgets/windowsets/WindowSetMergePlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// The builder's form with the merge flags as ":f<n>" (placed and the content bits left out).
std::string printMerged(const WindowSet& set, uint16_t h) {
    const WindowSet::Node& n = set.data(h);
    std::string out = printSetNode(set, h);
    const size_t brace = out.find('{');
    std::string head = out.substr(0, brace);
    if (head.find(":i" + std::to_string(WindowSet::kOuterId)) != std::string::npos)
        head.replace(head.find(":i" + std::to_string(WindowSet::kOuterId)),
                     1 + std::to_string(WindowSet::kOuterId).size() + 1, ":o");
    const uint8_t f = n.flags & (WindowSet::kInserted | WindowSet::kRemoved);
    if (f) head += ":f" + std::to_string(f);
    if (set.links(h).firstChild == jx::kNoNode) return head;
    head += "{";
    for (uint16_t c = set.links(h).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        if (c != set.links(h).firstChild) head += " ";
        head += printMerged(set, c);
    }
    return head + "}";
}

std::string printMergedSet(const WindowSet& set) {
    std::string out;
    for (uint16_t c = set.links(set.root()).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling)
        out += (out.empty() ? "" : " ") + printMerged(set, c);
    return out;
}

// Restores the process-wide switches after a test that turns them off.
struct SwitchGuard {
    WindowSetAnimationSettings saved = WindowSetAnimationSettings::current();
    ~SwitchGuard() { WindowSetAnimationSettings::current() = saved; }
};

struct Merge {
    WindowSet current, target, merged;
    WindowRegistry registry;
    bool run(std::string_view c, std::string_view t) {
        if (!buildSetText(current, c) || !buildSetText(target, t)) return false;
        WindowSetMergePlan plan(current, target, registry);
        plan.build(merged, false);
        return true;
    }
    std::string text() const { return printMergedSet(merged); }
};

// --- Normal form.

struct NormalCase {
    const char* name;
    const char* text;
    const char* normal; // printMerged form: ":o" marks the "Outer" id, ":f1" a node the normal form added
};

const NormalCase kNormalCases[] = {
    {"an empty set gets a dock container and a central area", "", "C:f1{L:a2:o{M:f1}}"},
    {"children of the central area go into one layout", "C{M{W:i1 W:i2}}", "C{L:a2:o{M{L:a2{W:i1 W:i2}}}}"},
    {"a vertical central area keeps its axis on an inner layout", "C{M:y{W:i1 W:i2}}",
     "C{L:a2:o{M{L:a2{L:a2:y{W:i1 W:i2}}}}}"},
    {"a single window in a container is wrapped", "C{M{W:i1}}", "C{L:a2:o{M{L:a2{W:i1}}}}"},
    {"a side beside the central area: one outer layout", "C{L{W:i1 M}}", "C{L:o{W:i1 M}}"},
    {"a chain of single-child layouts collapses", "C{L{L{W:i1 M}}}", "C{L:o{W:i1 M}}"},
    {"a top side wraps in a vertical outer layout", "C{L:y{W:i1 M}}", "C{L:a2:o{L:y:o{W:i1 M}}}"},
    {"tab stacks and windows lose their axis", "C{M{T:y{W:i1}}}", "C{L:a2:o{M{L:a2{T{W:i1}}}}}"},
};

class NormalForm : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalForm, Shapes) {
    const NormalCase& c = GetParam();
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, c.text));
    set.normalize();
    EXPECT_EQ(printMergedSet(set), c.normal) << c.text;
    ASSERT_TRUE(set.isValidHandle(set.dockContainer));
    ASSERT_TRUE(set.isValidHandle(set.dockContainerMain));
    EXPECT_EQ(set.data(set.dockContainer).kind, WindowSet::DockContainer);
    EXPECT_EQ(set.data(set.dockContainerMain).kind, WindowSet::DockContainerMain);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalForm, ::testing::ValuesIn(kNormalCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// --- Clean-up.

struct CleanupCase {
    const char* name;
    const char* text;
    const char* after;
    std::function<void(WindowSet&)> flag = nullptr;
};

uint16_t nth(WindowSet& set, int n) {
    uint16_t found = set.root();
    int i = 0;
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        if (++i == n) found = h;
    });
    return found;
}

const CleanupCase kCleanupCases[] = {
    {"a one-child auto-delete layout dissolves into its parent", "L{L:a2{W:i1} W:i2} W:i9",
     "L{W:i1 W:i2} W:i9"},
    {"mode 1 keeps a layout with one child", "L{L:a1{W:i1} W:i2} W:i9", "L{L:a1{W:i1} W:i2} W:i9"},
    {"mode 1 removes an empty layout", "L{L:a1 W:i2} W:i9", "L{W:i2} W:i9"},
    {"a layout without auto-delete stays", "L{L{W:i1} W:i2} W:i9", "L{L{W:i1} W:i2} W:i9"},
    {"an empty auto-delete tab stack goes", "L{T:a2 W:i2} W:i9", "L{W:i2} W:i9"},
    {"a node whose only child is a layout takes its children", "B{L:y{W:i1 W:i2}} W:i9",
     "B:y{W:i1 W:i2} W:i9"},
    {"a central area keeps a split layout", "M{L:y{W:i1 W:i2}} W:i9", "M{L:y{W:i1 W:i2}} W:i9"},
    {"a removed and an inserted window of one id merge", "L{W:i1 W:i1 W:i2} W:i9", "L{W:i1 W:i2} W:i9",
     [](WindowSet& s) {
         s.data(nth(s, 2)).flags = WindowSet::kRemoved;
         s.data(nth(s, 3)).flags = WindowSet::kInserted;
     }},
    {"two kept windows of one id both stay", "L{W:i1 W:i1} W:i9", "L{W:i1 W:i1} W:i9"},
};

class Cleanup : public ::testing::TestWithParam<CleanupCase> {};

// Each text gives the root a second child: a root with a lone layout child would take its children.
TEST_P(Cleanup, Removes) {
    const CleanupCase& c = GetParam();
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, c.text));
    if (c.flag) c.flag(set);
    set.cleanup(set.rootRef());
    EXPECT_EQ(printSet(set), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cleanup, ::testing::ValuesIn(kCleanupCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(WindowSetCleanup, TheMergedWindowKeepsTheLeavingNodeAndLosesItsRemovedFlag) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "L{W:i1 W:i1}"));
    const uint16_t leaving = nth(set, 2);
    set.data(leaving).flags = WindowSet::kRemoved;
    set.data(leaving).x = 77;
    set.data(nth(set, 3)).flags = WindowSet::kInserted;
    set.cleanup(set.rootRef());
    ASSERT_TRUE(set.isValidHandle(leaving));
    EXPECT_EQ(set.data(leaving).flags, 0);
    EXPECT_EQ(set.data(leaving).x, 77);
}

// The plan's copies name live widgets that may sit elsewhere by now: clean-up never deletes them.
class MergePlanWidgets : public ToolkitFixture {};

TEST_F(MergePlanWidgets, DissolvingALayoutInTheCopyLeavesItsWidgetAlive) {
    WindowSet live, target;
    ASSERT_TRUE(buildSetText(live, "C{M{L:a2{W:i1}}}"));
    ASSERT_TRUE(buildSetText(target, "C{M{W:i1}}"));
    auto* layoutWidget = new QZWidget;
    auto* window = new QZWidget;
    layoutWidget->insertChildRelative(window, 0, nullptr, 0);
    const uint16_t layout = live.links(live.dockContainerMain).firstChild;
    live.data(layout).widget.set(layoutWidget);
    live.data(live.links(layout).firstChild).widget.set(window);
    WidgetSafePtrT<QZWidget> layoutAlive(layoutWidget), windowAlive(window);
    {
        WindowRegistry registry;
        WindowSet merged;
        WindowSetMergePlan plan(live, target, registry);
        plan.build(merged, false);
        bool windowKept = false;
        merged.forEachDescendant(merged.root(), [&](uint16_t h) {
            if (merged.data(h).widget.get() == window && !(merged.data(h).flags & WindowSet::kRemoved))
                windowKept = true;
        });
        EXPECT_TRUE(windowKept) << printMergedSet(merged);
    }
    EXPECT_TRUE(windowAlive.get()) << "the kept window must survive the merge";
    EXPECT_TRUE(layoutAlive.get()) << "the layout's deletion is left to the end of the switch";
    delete layoutWidget;
}

// --- The merged set.

TEST(WindowSetMergePlan, TargetWithoutCentralAreaStillMergesIntoOne) {
    Merge m;
    ASSERT_TRUE(m.run("C{M{W:i1}}", ""));
    ASSERT_TRUE(m.merged.isValidHandle(m.merged.dockContainer));
    ASSERT_TRUE(m.merged.isValidHandle(m.merged.dockContainerMain));
    EXPECT_EQ(m.merged.data(m.merged.dockContainerMain).kind, WindowSet::DockContainerMain);
    // The window leaves; nothing of it is kept.
    bool windowRemoved = false;
    m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
        const auto& n = m.merged.data(h);
        if (n.kind == WindowSet::Window) windowRemoved = (n.flags & WindowSet::kRemoved) != 0;
    });
    EXPECT_TRUE(windowRemoved) << m.text();
}

TEST(WindowSetMergePlan, IdenticalSetsMergeWithoutFlags) {
    Merge m;
    ASSERT_TRUE(m.run("C{L{W:i3 M{W:i1 W:i2}}}", "C{L{W:i3 M{W:i1 W:i2}}}"));
    m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
        EXPECT_EQ(m.merged.data(h).flags & (WindowSet::kInserted | WindowSet::kRemoved), 0) << m.text();
    });
    int windows = 0;
    m.merged.forEachDescendant(m.merged.root(),
                               [&](uint16_t h) { windows += m.merged.data(h).kind == WindowSet::Window; });
    EXPECT_EQ(windows, 3);
}

struct FlagCase {
    const char* name;
    const char* current;
    const char* target;
    uint32_t layoutId; // the container examined
    uint8_t set;       // flags it must have
    uint8_t clear;     // flags it must not have
};

const FlagCase kFlagCases[] = {
    {"a container whose windows all leave is removed", "C{M{L:a2:i9{W:i1 W:i2} W:i3}}", "C{M{W:i3}}", 9,
     WindowSet::kAllLeaves | WindowSet::kRemoved | WindowSet::kKeepsContent, WindowSet::kInserted},
    {"a container that keeps a window is neither inserted nor removed", "C{M{L:a2:i9{W:i1 W:i2} W:i3}}",
     "C{M{L:a2:i9{W:i1 W:i4} W:i3}}", 9, WindowSet::kKeepsContent,
     WindowSet::kInserted | WindowSet::kRemoved | WindowSet::kAllLeaves},
    {"a container of only new windows is inserted", "C{M{W:i3}}", "C{M{L:a2:i9{W:i1 W:i2} W:i3}}", 9,
     WindowSet::kInserted, WindowSet::kRemoved | WindowSet::kKeepsContent},
};

class MergeFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(MergeFlags, Container) {
    const FlagCase& c = GetParam();
    Merge m;
    ASSERT_TRUE(m.run(c.current, c.target));
    uint16_t found = jx::kNoNode;
    m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
        if (m.merged.data(h).id == c.layoutId && m.merged.data(h).kind == WindowSet::Layout) found = h;
    });
    ASSERT_NE(found, jx::kNoNode) << m.text();
    const uint8_t f = m.merged.data(found).flags;
    EXPECT_EQ(f & c.set, c.set) << m.text();
    EXPECT_EQ(f & c.clear, 0) << m.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeFlags, ::testing::ValuesIn(kFlagCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// The wrappers the side rebuild puts around the central area, innermost first, as "axis:children".
std::string wrappers(const WindowSet& set) {
    std::string out;
    for (uint16_t p = set.links(set.dockContainerMain).parent;
         p != jx::kNoNode && set.data(p).kind == WindowSet::Layout; p = set.links(p).parent) {
        if (set.data(p).id != WindowSet::kOuterId) return out + " not-outer";
        if (!out.empty()) out += " ";
        out += (set.data(p).axis == 1 ? "y:" : "x:") + std::to_string(set.links(p).childCount);
    }
    return out;
}

TEST(WindowSetMergePlan, SideWrappers) {
    struct Case {
        const char* target;
        const char* wrappers;
    } cases[] = {
        // Left then right: one wrapper along x holds both around the centre.
        {"C{L{W:i1 M W:i2}}", "x:3"},
        // Two sides on the left: nested wrappers.
        {"C{L{W:i1 L{W:i2 M}}}", "x:2 x:2"},
        // Left and right, then a top side: a new wrapper along y.
        {"C{L:y{W:i3 L{W:i1 M W:i2}}}", "x:3 y:2"},
    };
    for (const Case& c : cases) {
        Merge m;
        ASSERT_TRUE(m.run("", c.target));
        EXPECT_EQ(wrappers(m.merged), c.wrappers) << c.target << " -> " << m.text();
    }
}

// Windows of the merged set by id: "+" arriving, "-" leaving, "=" staying, in id order ("+-" for a window
// that leaves one place for another).
std::string windowFates(const WindowSet& set) {
    std::map<uint32_t, std::string> fates;
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        const WindowSet::Node& n = set.data(h);
        if (n.kind != WindowSet::Window) return;
        fates[n.id] += (n.flags & WindowSet::kRemoved) ? "-" : (n.flags & WindowSet::kInserted) ? "+" : "=";
    });
    std::string out;
    for (auto& [id, fate] : fates) {
        std::sort(fate.begin(), fate.end());
        out += (out.empty() ? "" : " ") + std::to_string(id) + fate;
    }
    return out;
}

TEST(WindowSetMergePlan, EverySideSplitOfOneEdgeKeepsItsWindows) {
    // Several splits beside the central area in one layout, on one edge or on both: each is a side of
    // its own, so no window of either set is dropped from the merged set.
    struct Case {
        const char* current;
        const char* target;
        const char* fates;
    } cases[] = {
        {"", "C{L{L:y{W:i1 W:i2} L:y{W:i3 W:i4} M}}", "1+ 2+ 3+ 4+"},
        {"", "C{L{M L:y{W:i1 W:i2} L:y{W:i3 W:i4}}}", "1+ 2+ 3+ 4+"},
        {"", "C{L:y{W:i1 W:i2 M W:i3 W:i4}}", "1+ 2+ 3+ 4+"},
        {"C{L{L:y{W:i1 W:i2} L:y{W:i3 W:i4} M}}", "", "1- 2- 3- 4-"},
        {"C{L{L:y{W:i1 W:i2} L:y{W:i3 W:i4} M}}", "C{L{L:y{W:i1 W:i2} L:y{W:i3 W:i4} M}}", "1= 2= 3= 4="},
        // A side window does not pair with a side split: it leaves for its place inside the split.
        {"C{L{W:i1 M}}", "C{L{L:y{W:i1 W:i2} L:y{W:i3 W:i4} M W:i5}}", "1+- 2+ 3+ 4+ 5+"},
        {"C{L{W:i1 W:i2 W:i3 M W:i4}}", "C{L{W:i3 M}}", "1- 2- 3= 4-"},
        {"C{L{W:i1 M}}", "C{L{L:y{W:i1 W:i2} M}}", "1+- 2+"},
        {"C{L{W:i1 M}}", "C{L{W:i2 M}}", "1- 2+"},
        {"C{L{L:y{W:i1 W:i2} M}}", "C{L{L:y{W:i3} L:y{W:i1 W:i2} M}}", "1= 2= 3+"},
    };
    for (const Case& c : cases) {
        Merge m;
        ASSERT_TRUE(m.run(c.current, c.target));
        EXPECT_EQ(windowFates(m.merged), c.fates) << c.current << " -> " << c.target << ": " << m.text();
    }
}

// --- Run order and switches.

TEST(WindowSetMergePlan, ReorderRunsPutsTheLighterOfALeavingAndAnArrivingRunFirst) {
    // A leaving tab stack of three windows is heavier than one arriving window: the arriving run moves
    // before it. The other way round nothing moves.
    struct Case {
        const char* current;
        const char* target;
        const char* firstLeafKind; // "inserted" or "removed": the first child of the central layout
    } cases[] = {
        {"C{M{W:i9 T:i5{W:i1 W:i2 W:i3}}}", "C{M{W:i9 W:i4}}", "inserted"},
        {"C{M{W:i9 W:i4}}", "C{M{W:i9 T:i5{W:i1 W:i2 W:i3}}}", "removed"},
    };
    for (const auto& c : cases) {
        Merge m;
        ASSERT_TRUE(m.run(c.current, c.target));
        // The run after the kept window i9.
        uint16_t kept = jx::kNoNode;
        m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
            if (m.merged.data(h).id == 9) kept = h;
        });
        ASSERT_NE(kept, jx::kNoNode);
        const uint16_t next = m.merged.links(kept).nextSibling;
        ASSERT_NE(next, jx::kNoNode) << m.text();
        const uint8_t f = m.merged.data(next).flags;
        EXPECT_EQ(std::string((f & WindowSet::kInserted)  ? "inserted"
                              : (f & WindowSet::kRemoved) ? "removed"
                                                          : "kept"),
                  c.firstLeafKind)
            << c.current << " -> " << c.target << ": " << m.text();
    }
}

TEST(WindowSetMergePlan, WithTheSwitchesOffNothingIsReorderedOrRegrouped) {
    SwitchGuard guard;
    const char* current = "C{M{W:i9 L:i7{W:i1 W:i2 W:i3}}}";
    const char* target = "C{M{W:i9 W:i1 W:i4}}";
    Merge on;
    ASSERT_TRUE(on.run(current, target));
    WindowSetAnimationSettings::current().regroupRemoved = 0;
    WindowSetAnimationSettings::current().regroupAxes = 0;
    WindowSetAnimationSettings::current().reorderRuns = 0;
    Merge off;
    ASSERT_TRUE(off.run(current, target));
    // With regrouping on, the removed layout i7 keeps the windows it held; off, it is left empty where
    // the plan placed it and its windows sit among the target's.
    auto layoutChildren = [](Merge& m) {
        int n = -1;
        m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
            if (m.merged.data(h).id == 7) n = m.merged.links(h).childCount;
        });
        return n;
    };
    EXPECT_GT(layoutChildren(on), 0) << on.text();
    EXPECT_LE(layoutChildren(off), 0) << off.text();
    for (Merge* m : {&on, &off})
        m->merged.forEachDescendant(m->merged.root(), [&](uint16_t h) {
            EXPECT_EQ(m->merged.data(h).flags & WindowSet::kPlaced,
                      m == &on ? m->merged.data(h).flags & WindowSet::kPlaced : 0)
                << "nothing placed with the switches off: " << m->text();
        });
}

// --- Regrouping.

TEST(WindowSetMergeRegroup, RemovedLayoutAdoptsItsChildrenAroundTheCandidate) {
    Merge m;
    // Layout 7 goes; its windows 1 and 2 stay in the centre. The layout stays around them: the candidate
    // moves in (and the layout with its ancestors loses the removed flag), the other kept window leaves a
    // removed copy bound to its widget and arrives anew without one.
    ASSERT_TRUE(m.run("C{M{W:i9 L:i7{W:i1 W:i2}}}", "C{M{W:i9 W:i1 W:i2}}"));
    uint16_t layout = jx::kNoNode;
    m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
        if (m.merged.data(h).id == 7) layout = h;
    });
    ASSERT_NE(layout, jx::kNoNode) << m.text();
    int inside = 0, removedCopies = 0, arrivals = 0;
    m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
        const auto& n = m.merged.data(h);
        if (n.kind != WindowSet::Window || (n.id != 1 && n.id != 2)) return;
        if (m.merged.isAncestorOrSelf(m.merged.node(layout), m.merged.node(h))) ++inside;
        if (n.flags & WindowSet::kRemoved) ++removedCopies;
        if ((n.flags & WindowSet::kInserted) && !n.widget.get()) ++arrivals;
    });
    EXPECT_EQ(inside, 2) << m.text();
    EXPECT_EQ(removedCopies, 1) << m.text();
    EXPECT_EQ(arrivals, 1) << m.text();
}

TEST(WindowSetMergeRegroup, SingleChildAxisChangeTakesTheOldAxis) {
    Merge m;
    ASSERT_TRUE(m.run("C{M{W:i9 L:i7:y{W:i1 W:i2}}}", "C{M{W:i9 L:i7{W:i1}}}"));
    uint16_t layout = jx::kNoNode;
    int layouts7 = 0;
    m.merged.forEachDescendant(m.merged.root(), [&](uint16_t h) {
        if (m.merged.data(h).id == 7) {
            layout = h;
            ++layouts7;
        }
    });
    ASSERT_NE(layout, jx::kNoNode) << m.text();
    EXPECT_EQ(layouts7, 1) << "nothing wrapped or duplicated: " << m.text();
    EXPECT_EQ(m.merged.data(layout).axis, 1u) << m.text();
}

// --- Axis changes and arriving containers, with the removed-container step off so that only they regroup.

constexpr uint8_t kMergeBits = WindowSet::kInserted | WindowSet::kRemoved;

// The merged nodes with the id and exactly these merge bits, in pre-order.
std::vector<uint16_t> nodesOf(const WindowSet& set, uint32_t id, uint8_t bits) {
    std::vector<uint16_t> out;
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        if (set.data(h).id == id && (set.data(h).flags & kMergeBits) == bits) out.push_back(h);
    });
    return out;
}

uint16_t onlyNodeOf(const WindowSet& set, uint32_t id, uint8_t bits) {
    const std::vector<uint16_t> found = nodesOf(set, id, bits);
    return found.size() == 1 ? found[0] : jx::kNoNode;
}

// The one window of `ids` that stays unflagged: the candidate the old grouping forms around.
uint32_t stayingAmong(const WindowSet& set, std::initializer_list<uint32_t> ids) {
    uint32_t staying = 0;
    for (uint32_t id : ids)
        if (!nodesOf(set, id, 0).empty()) staying = staying ? ~0u : id;
    return staying;
}

// Every window of `ids` but the candidate leaves from under `holder` (a removed copy there) and arrives
// anew without a widget (an inserted node elsewhere).
void expectLeavingCopiesUnder(const WindowSet& set, uint16_t holder, std::initializer_list<uint32_t> ids,
                              uint32_t candidate) {
    for (uint32_t id : ids) {
        if (id == candidate) continue;
        SCOPED_TRACE(id);
        const uint16_t leaving = onlyNodeOf(set, id, WindowSet::kRemoved);
        ASSERT_NE(leaving, jx::kNoNode);
        EXPECT_EQ(set.links(leaving).parent, holder);
        const uint16_t arriving = onlyNodeOf(set, id, WindowSet::kInserted);
        ASSERT_NE(arriving, jx::kNoNode);
        EXPECT_EQ(set.data(arriving).widget.get(), nullptr);
    }
}

TEST(WindowSetMergeRegroup, AxisChangesAndArrivingContainersKeepTheOldGrouping) {
    struct Case {
        const char* name;
        const char* current;
        const char* target;
        void (*check)(const WindowSet& merged);
    };
    const Case cases[] = {
        {"a layout turning from x to y: the candidate is wrapped in an x layout with its old siblings",
         "C{M{W:i9 L:i7{W:i1 W:i2 W:i3}}}", "C{M{W:i9 L:i7:y{W:i1 W:i2 W:i3}}}",
         [](const WindowSet& m) {
             const uint16_t layout = onlyNodeOf(m, 7, 0);
             ASSERT_NE(layout, jx::kNoNode);
             EXPECT_EQ(m.data(layout).axis, 1u) << "the kept layout takes the new axis";
             const uint32_t candidate = stayingAmong(m, {1, 2, 3});
             ASSERT_TRUE(candidate == 1 || candidate == 2 || candidate == 3);
             const uint16_t wrap = m.links(onlyNodeOf(m, candidate, 0)).parent;
             EXPECT_EQ(m.data(wrap).kind, WindowSet::Layout);
             EXPECT_EQ(m.data(wrap).axis, 0u) << "the old axis";
             EXPECT_EQ(m.data(wrap).autoDelete, 2);
             EXPECT_EQ(m.links(wrap).parent, layout);
             expectLeavingCopiesUnder(m, wrap, {1, 2, 3}, candidate);
             for (uint32_t id : {1u, 2u, 3u}) {
                 if (id == candidate) continue;
                 EXPECT_EQ(m.links(onlyNodeOf(m, id, WindowSet::kInserted)).parent, layout) << id;
             }
         }},
        {"a layout turning from y to x: it is wrapped in a y layout, its old siblings leave before it",
         "C{M{W:i9 L:i7:y{W:i1 W:i2 W:i3}}}", "C{M{W:i9 L:i7{W:i1 W:i2 W:i3}}}",
         [](const WindowSet& m) {
             const uint16_t layout = onlyNodeOf(m, 7, 0);
             ASSERT_NE(layout, jx::kNoNode);
             EXPECT_EQ(m.data(layout).axis, 0u);
             const uint16_t wrap = m.links(layout).parent;
             EXPECT_EQ(m.data(wrap).kind, WindowSet::Layout);
             EXPECT_EQ(m.data(wrap).axis, 1u) << "the old axis";
             EXPECT_EQ(m.data(wrap).autoDelete, 2);
             const uint32_t candidate = stayingAmong(m, {1, 2, 3});
             ASSERT_TRUE(candidate == 1 || candidate == 2 || candidate == 3);
             EXPECT_EQ(m.links(onlyNodeOf(m, candidate, 0)).parent, layout) << "the candidate stays put";
             expectLeavingCopiesUnder(m, wrap, {1, 2, 3}, candidate);
             // The leaving copies stand before the kept layout, the arrivals inside it.
             for (uint16_t c = m.links(wrap).firstChild; c != layout; c = m.links(c).nextSibling) {
                 ASSERT_NE(c, jx::kNoNode) << "the kept layout is in the wrap";
                 EXPECT_EQ(m.data(c).flags & kMergeBits, WindowSet::kRemoved);
             }
             for (uint32_t id : {1u, 2u, 3u}) {
                 if (id == candidate) continue;
                 EXPECT_EQ(m.links(onlyNodeOf(m, id, WindowSet::kInserted)).parent, layout) << id;
             }
         }},
        {"a layout turning across with none of its windows staying: a removed copy of it follows it",
         "C{M{W:i9 L:i7{W:i1 W:i2}}}", "C{M{W:i9 L:i7:y{W:i3 W:i4}}}",
         [](const WindowSet& m) {
             const uint16_t layout = onlyNodeOf(m, 7, 0);
             ASSERT_NE(layout, jx::kNoNode);
             const uint16_t copy = onlyNodeOf(m, 7, WindowSet::kRemoved);
             ASSERT_NE(copy, jx::kNoNode);
             EXPECT_EQ(m.links(layout).nextSibling, copy);
             EXPECT_EQ(m.data(copy).axis, 0u) << "the old axis";
             EXPECT_EQ(printMerged(m, copy), "L:i7:f2{W:i1:f2 W:i2:f2}");
             EXPECT_EQ(printMerged(m, layout), "L:y:i7{W:i3:f1 W:i4:f1}");
         }},
        {"an arriving container taking windows from an old layout whose windows now part ways",
         "C{M{W:i9 L:i7{W:i1 W:i2 W:i3}}}", "C{M{W:i9 L:i6:y{W:i1 L:i5{W:i2 W:i4}} W:i3}}",
         [](const WindowSet& m) {
             // 1 and 2 meet under the new y layout 6, 2 and 3 only further up in an x layout: the old
             // layout 7 (leaving) takes leaving copies of all but the candidate, which lies under 6.
             const uint16_t old = onlyNodeOf(m, 7, WindowSet::kRemoved);
             ASSERT_NE(old, jx::kNoNode);
             const uint32_t candidate = stayingAmong(m, {1, 2, 3});
             ASSERT_TRUE(candidate == 1 || candidate == 2) << printMergedSet(m);
             expectLeavingCopiesUnder(m, old, {1, 2, 3}, candidate);
             EXPECT_EQ(m.links(old).childCount, 2);
         }},
        {"an arriving container whose old groups still meet under one parent leaves them",
         "C{M{W:i9 L:i7{W:i1 W:i2} L:i8{W:i3 W:i4}}}", "C{M{W:i9 L:i6:y{W:i1 W:i3 W:i5}}}",
         [](const WindowSet& m) {
             for (uint32_t id : {7u, 8u}) {
                 const uint16_t old = onlyNodeOf(m, id, WindowSet::kRemoved);
                 ASSERT_NE(old, jx::kNoNode) << id;
                 EXPECT_EQ(m.links(old).childCount, 0) << id << ": " << printMergedSet(m);
             }
             for (uint32_t id : {1u, 3u})
                 EXPECT_NE(onlyNodeOf(m, id, 0), jx::kNoNode) << id << " stays as it is";
         }},
    };
    SwitchGuard guard;
    WindowSetAnimationSettings::current().regroupRemoved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Merge m;
        ASSERT_TRUE(m.run(c.current, c.target));
        SCOPED_TRACE(m.text());
        c.check(m.merged);
    }
}

TEST(WindowSetMergeRegroup, SubtreeScoreDescendsAtMost64Levels) {
    // A chain of 70 nested tab stacks over one window, identical on both sides: every node stays, so each
    // level counts its own cost; the score covers exactly 64 levels from the scored node down.
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "T:i" + std::to_string(100 + i) + "{";
    text += "W:i1";
    for (int i = 0; i < 70; ++i)
        text += "}";
    WindowSet live, goal, merged;
    ASSERT_TRUE(buildSetText(live, "C{M{" + text + " W:i2}}"));
    ASSERT_TRUE(buildSetText(goal, "C{M{" + text + " W:i2}}"));
    WindowRegistry registry;
    WindowSetMergePlan plan(live, goal, registry);
    plan.build(merged, true);
    uint16_t top = jx::kNoNode;
    plan.current.forEachDescendant(plan.current.root(), [&](uint16_t h) {
        if (plan.current.data(h).id == 100) top = h;
    });
    ASSERT_NE(top, jx::kNoNode);
    double expected = 0.0, all = 0.0;
    int level = 0;
    for (uint16_t h = top; h != jx::kNoNode; h = plan.current.links(h).firstChild, ++level) {
        all += plan.currentCosts[h].cost;
        if (level < WindowSetMergePlan::kMaxScoreDepth) expected += plan.currentCosts[h].cost;
    }
    ASSERT_EQ(level, 71);
    const WindowSetMergePlan::Score s = plan.subtreeScore(true, top, jx::kNoNode);
    EXPECT_NEAR(s.score, expected, 1e-9 * expected);
    EXPECT_LT(s.score, all - 1.0);
}

} // namespace
} // namespace qz::testing
