// Window-set validation: each rule's message from one small set, the prefix of named and unnamed sets,
// and sets that pass.
#include "WindowSetText.h"

#include "qz/base/Logger.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Copies the text and level out of the record during write(), so a case can compare them once
// validate() has returned. The two vectors grow together: index i in one belongs to index i in the
// other.
class ValidateRecorder : public LogSink {
public:
    void write(const LogRecord& record) override {
        messages.push_back(std::string(record.message.view()));
        levels.push_back(record.level);
    }
    std::vector<std::string> messages;
    std::vector<int32_t> levels;
};

// `change` runs on the built set and brings in faults the text form has no way to write, such as a
// special node reference that is unset or points to the second DockContainer.
struct ValidateCase {
    const char* text;
    const char* message; // empty: valid
    std::function<void(WindowSet&)> change = nullptr;
};

// Builds the set, names it, applies the change and then validates. The change comes after the
// build because the builder itself fills in the special nodes. `name` is dereferenced, so it must
// be a string, empty for an unnamed set.
void checkValidateCase(const ValidateCase& c, const char* name) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, c.text)) << c.text;
    set.name = name;
    if (c.change) c.change(set);
    Logger logger("test", LogLevel::Trace);
    ValidateRecorder recorder;
    logger.addSink(&recorder, false);
    // The blank belongs to the name: "Editing" gives "[WindowSet Editing] No DockContainer found",
    // an empty name gives "[WindowSet] No DockContainer found".
    const std::string expected = std::string(*name ? "[WindowSet " : "[WindowSet") + name + "] " + c.message;
    bool valid = false;
    if (*c.message) {
        // Scoped to the failing branch, so a valid set is validated with no message announced.
        test::ExpectLogWarning announced(expected);
        valid = set.validate(&logger);
    } else {
        valid = set.validate(&logger);
    }
    // The logger was given a pointer to a local that is destroyed before it, so the sink is taken
    // out first.
    logger.removeSink(&recorder);
    EXPECT_EQ(valid, *c.message == 0) << c.text;
    if (!*c.message) {
        // gtest evaluates the streamed part only on failure, that is with at least one message, so
        // front() is not called on an empty vector.
        EXPECT_TRUE(recorder.messages.empty()) << c.text << ": " << recorder.messages.front();
        return;
    }
    // One message exactly, even where a set breaks several rules. The assertion also guards the
    // indexing below.
    ASSERT_EQ(recorder.messages.size(), 1u) << c.text;
    EXPECT_EQ(recorder.messages[0], expected) << c.text;
    EXPECT_EQ(recorder.levels[0], LogLevel::Error);
}

// Counts from zero: n = 1 in "C{M} C" gives the second C. There is no check for the end of the
// list, so n must be below the number of root children.
uint16_t nthChildOfRoot(WindowSet& set, int n) {
    uint16_t h = set.links(set.root()).firstChild;
    while (n-- > 0)
        h = set.links(h).nextSibling;
    return h;
}

// The first four sets pass; the others each name the one message expected. Gravity is a sum of
// left 1, right 2, top 4 and bottom 8: g13 is left top bottom, g7 is left right top, g0 prints as
// "()" and the default 15 as "(all)".
TEST(WindowSetValidate, EachRuleLogsItsMessage) {
    const ValidateCase cases[] = {
        {"C{M{W}}", ""},
        {"W B{W L:a2{W T{W}}} C{L{L:g13{W} L{M{W}} L:g14{T{W}}}}", ""},
        {"C{L{L{M} L:g14}}", ""},
        {"C{L:y{L:g7 M L:g11}}", ""},
        {"C{M}", "Root is not root", [](WindowSet& s) { s.data(s.root()).kind = WindowSet::Layout; }},
        {"W", "No DockContainer found"},
        {"C{M}", "WindowSet has a DockContainer but DockContainer not set",
         [](WindowSet& s) { s.dockContainer = jx::kNoNode; }},
        {"C{M} C", "DockContainer found != DockContainer set",
         [](WindowSet& s) { s.dockContainer = nthChildOfRoot(s, 1); }},
        {"C{M W}", "DockContainer may only have one child"},
        {"C{L}", "No DockContainerMain"},
        {"C{M}", "WindowSet has a DockContainerMain but DockContainerMain not set",
         [](WindowSet& s) { s.dockContainerMain = jx::kNoNode; }},
        {"C{L{M M}}", "DockContainerMain found != DockContainerMain set",
         [](WindowSet& s) { s.dockContainerMain = s.links(s.dockContainerMain).nextSibling; }},
        {"C{M} C", "Multiple DockContainers"},
        {"W{W} C{M}", "Nodes of Kind::Window cannot have children"},
        {"L C{M}", "Illegal node type as child of root: Layout"},
        {"C{M} T", "Illegal node type as child of root: Tabs"},
        {"B{L:g3:a2} C{M}", "Wrong gravity inside content layout."},
        {"C{B{M}}",
         "Illegal Node Type ContainerWindow. Nodes between dock container and dock container must be of "
         "Kind::Layout,"},
        {"C{L{L:g13 L:g13 L{M} L:g14}}",
         "Nodes between dock container and dock container root may only have 1 to 3 children"},
        {"C{L{L{M} W W}}", "Nodes between dock container and dock container root need to be in the center"},
        {"C{L{L L:g13 M}}", "Side layout (left) has to be first"},
        {"C{L:y{L L:g7 M}}", "Side layout (top) has to be first"},
        {"C{L{M L:g14 L}}", "Side layout (right) has to be last"},
        {"C{L:y{M L:g11 L}}", "Side layout (bottom) has to be last"},
        {"C{L{L:g7 M}}",
         "Side layout (left) has wrong gravity (left right top). Should be (left top bottom)"},
        {"C{L:y{L:g13 M}}",
         "Side layout (top) has wrong gravity (left top bottom). Should be (left right top)"},
        {"C{L{M L:g7}}",
         "Side layout (right) has wrong gravity (left right top). Should be (right top bottom)"},
        {"C{L:y{M L:g14}}",
         "Side layout (bottom) has wrong gravity (right top bottom). Should be (left right bottom)"},
        {"C{L:y{M L}}", "Side layout (bottom) has wrong gravity (all). Should be (left right bottom)"},
        {"C{L:y{M L:g0}}", "Side layout (bottom) has wrong gravity (). Should be (left right bottom)"},
        {"C{L{L:g13{B} M}}", "Illegal node kind inside content layout."},
        {"C{M{T{L}}}", "Illegal node kind in tab container"},
        {"C{M{T{W{W}}}}", "Windows cannot have children."},
        {"C{M{W{W}}}", "Nodes of Kind::Window cannot have children."},
        {"C{M{L:g3:a2}}", "Wrong gravity inside content layout."},
        {"C{M{L}}", "Layout node inside content layout needs to autodelete with one child."},
        {"C{M{L:a2{L:a1}}}", "Layout node inside content layout needs to autodelete with one child."},
        {"C{M{B}}", "Illegal node kind inside content layout."},
    };
    for (const ValidateCase& c : cases)
        checkValidateCase(c, "Editing");
}

TEST(WindowSetValidate, AnUnnamedSetLogsWithoutTheBlank) {
    const ValidateCase cases[] = {
        {"W", "No DockContainer found"},
        {"C{M{L}}", "Layout node inside content layout needs to autodelete with one child."}};
    for (const ValidateCase& c : cases)
        checkValidateCase(c, "");
}

// The set has two faults, the gravity of the left side layout and the plain layout inside M. The
// comparison covers what printSet writes: tree order, kind, gravity, auto-delete mode, axis and
// id.
TEST(WindowSetValidate, ValidationChangesNothing) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "C{L{L:g7 M{L}}}"));
    const std::string before = printSet(set);
    Logger logger("test", LogLevel::Trace);
    test::ExpectLogWarning announced("Side layout (left)");
    EXPECT_FALSE(set.validate(&logger));
    EXPECT_EQ(printSet(set), before);
}

} // namespace
} // namespace qz::testing
