// STYLES: the classes, state pseudo-classes, matched rules with their override marks, the rules ancestors
// pass down and the computed values of a styled widget, through a real sheet and a real style pass.
#include "DriverFixture.h"

#include "jx/Hash.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSParser.h"
#include "qz/css/PseudoClasses.h"
#include "qz/css/StyleContext.h"
#include "qz/driver/MatchedStyles.h"

#include <memory>

namespace qz::testing {
namespace {

// Checks what the driver reports about a widget's styles, both through the collecting functions
// and through the STYLES command. Each fixture test adds a sheet, builds widgets whose ids and
// classes match it, and runs a frame tick so that the styles are resolved before anything is
// collected. Matched rules are flattened into text lines and computed values are looked up by
// property name, so that expectations stay short. The last test needs no driver and checks the
// names of pseudo-class codes.
class DriverStyles : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_NE(startDriver(), nullptr);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // style context without checking it again.
        ASSERT_NE(ui->styleContext, nullptr);
    }
    void addSheet(const char* text) {
        auto sheet = std::make_unique<css::StyleStore>();
        // A failed ASSERT in a helper returns from the helper alone, so the calling test would
        // carry on without this sheet. The unique_ptr then frees the unparsed store; after a
        // successful parse, release() gives up that ownership as the sheet goes to the context.
        ASSERT_TRUE(css::parseStyleSheet(text, *sheet, ui->styleContext)) << text;
        ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    }
    QZWidget* add(QZWidget* parent, const char* id, const char* classes) {
        auto* widget = new QZWidget;
        widget->rect = {0, 0, 50, 20};
        // A null id leaves the widget without one, for widgets that are reached through a pointer
        // or a class instead.
        if (id) widget->setId(jx::hashId(id));
        widget->setCssClass(jx::ImmutableString(classes));
        parent->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        return widget;
    }
    // The declarations of the matched-rule list as "from|property|value|overridden" lines.
    static std::vector<std::string> declarationLines(QZWidget* widget) {
        std::vector<MatchedRuleRecord> rules;
        collectMatchedRules(widget, rules);
        std::vector<std::string> lines;
        // The records keep the order in which collectMatchedRules gives them, so the expected
        // vectors check rule order as well as content. A widget's own rules have an empty source
        // element and their lines begin with "|"; lines from an ancestor begin with its
        // description.
        for (const MatchedRuleRecord& r : rules)
            for (const DeclarationRecord& d : r.declarations)
                lines.push_back(std::string(r.sourceElement.data(), r.sourceElement.size()) + "|" +
                                std::string(d.property) + "|" + std::string(d.value.data(), d.value.size()) +
                                (d.overridden ? "|overridden" : ""));
        return lines;
    }
    static std::string computedValueOf(const ComputedValueList& list, std::string_view property) {
        for (const ComputedValueRecord& r : list)
            if (r.property == property) return std::string(r.value.data(), r.value.size());
        // A marker that differs from the empty string lets a failure tell an absent property from
        // one with an empty value.
        return "<missing>";
    }
};

TEST_F(DriverStyles, StrongerRulesComeFirstAndWeakerDeclarationsAreOverridden) {
    // For #target.w, an id and a class outrank the lone class, so blue wins and red is overridden,
    // while padding-left has no rival and stays. For #imp.imp, !important turns the result round:
    // the blue rule still comes first, because the list is ordered by specificity, but its
    // declaration is the overridden one.
    addSheet(".w { color: red; padding-left: 3px } #target.w { color: blue }"
             ".imp { color: red !important } #imp.imp { color: blue }");
    QZWidget* widget = add(root, "target", "w");
    QZWidget* important = add(root, "imp", "imp");
    toolkit->frameTick();
    EXPECT_EQ(declarationLines(widget),
              (std::vector<std::string>{"|color|#0000ff", "|color|#ff0000|overridden", "|padding-left|3px"}));
    EXPECT_EQ(declarationLines(important),
              (std::vector<std::string>{"|color|#0000ff|overridden", "|color|#ff0000"}));
}

TEST_F(DriverStyles, AncestorsPassDownOnlyInheritedPropertiesAndNearerOnesWin) {
    addSheet(".panel { font-size: 20px; padding-left: 9px; color: #102030 } .leaf { font-size: 11px }");
    QZWidget* panel = add(root, "panel", "panel");
    QZWidget* leaf = add(panel, nullptr, "leaf");
    toolkit->frameTick();
    // The leaf's own 11px beats the panel's 20px, which is still listed but marked. The panel's
    // padding-left is missing altogether because padding does not inherit, and its colour stands
    // unmarked since the leaf sets none.
    EXPECT_EQ(declarationLines(leaf),
              (std::vector<std::string>{"|font-size|11px", "QZWidget#(unavailable)|font-size|20px|overridden",
                                        "QZWidget#(unavailable)|color|#102030"}));
}

TEST_F(DriverStyles, ComputedValuesFollowTheStateAndAreEmptyWhenStale) {
    addSheet(
        ".c { padding-top: 12.5px; min-width: 10px; opacity: 0.5; color: rgba(255, 255, 255, 0.5);"
        " font-size: 14px; font-weight: bold; font-style: italic; max-height: 30%; top: 25%; z-index: -3 }"
        ".c:disabled { padding-top: 2px }");
    QZWidget* widget = add(root, "c", "c");
    toolkit->frameTick();
    ComputedValueList values;
    collectComputedValues(widget, values);
    EXPECT_EQ(computedValueOf(values, "padding-top"), "12.5px");
    EXPECT_EQ(computedValueOf(values, "min-width"), "10px");
    // The sheet sets neither max-width nor pref-width, so these two lines check how unset sizes
    // are written: "none" for a maximum and "auto" for a preferred size.
    EXPECT_EQ(computedValueOf(values, "max-width"), "none");
    EXPECT_EQ(computedValueOf(values, "pref-width"), "auto");
    EXPECT_EQ(computedValueOf(values, "opacity"), "0.5");
    // An alpha of 0.5 becomes 128 in eight bits, and 128/255 is written as 0.502.
    EXPECT_EQ(computedValueOf(values, "color"), "rgba(255, 255, 255, 0.502)");
    EXPECT_EQ(computedValueOf(values, "font-size"), "14px");
    EXPECT_EQ(computedValueOf(values, "font-weight"), "700");
    EXPECT_EQ(computedValueOf(values, "font-style"), "italic");
    EXPECT_EQ(computedValueOf(values, "top"), "25%");
    EXPECT_EQ(computedValueOf(values, "z-index"), "-3");
    ASSERT_FALSE(values.empty());
    // The first and last entries pin both ends of the property order, which readers of the reply
    // see as well.
    EXPECT_EQ(values.front().property, "padding-top");
    EXPECT_EQ(values.back().property, "z-index");

    // No frame runs between the state change and the collection, so the 2px must come from the
    // widget's state at the time of the call. The same list is passed again, and since
    // computedValueOf returns the first match, a leftover 12.5px entry in front would fail the
    // check.
    widget->state |= StateBits::Disabled;
    collectComputedValues(widget, values);
    EXPECT_EQ(computedValueOf(values, "padding-top"), "2px") << "the disabled variant";

    // Raising the generation without a frame tick leaves the widget's resolved style behind its
    // context. The list was full before this call, so finding it empty also shows that old entries
    // are dropped.
    ++ui->styleContext->generation;
    collectComputedValues(widget, values);
    EXPECT_TRUE(values.empty()) << "a style older than its context's generation";
}

TEST_F(DriverStyles, TheStylesCommandAnswersJson) {
    addSheet(".a { color: #112233 } .panel { font-size: 20px; padding-left: 4px }");
    QZWidget* panel = add(root, nullptr, "panel");
    // The uneven blanks check the splitting of the class text: "  a  b " has to give exactly the
    // two classes a and b, with no empty names.
    QZWidget* widget = add(panel, "styled", "  a  b ");
    widget->state |= StateBits::Disabled;
    toolkit->frameTick();
    const std::string reply = ask("STYLES styled");
    EXPECT_EQ(reply, ask("STYLES id=styled"));
    // Searching with rfind from position 0 compares the start of the reply alone, because the
    // computed list runs on past its first entry. The panel's padding-left is absent from the
    // inherited part, as it is not passed down.
    EXPECT_EQ(
        reply.rfind(
            "OK {\"type\":\"QZWidget\",\"id\":\"(unavailable)\",\"id_hash\":" +
                std::to_string(jx::hashId("styled")) +
                ",\"css_classes\":[\"a\",\"b\"],\"state\":[\"disabled\"],\"matched_rules\":[{\"selector\":"
                "\"<selector>\",\"origin\":\"app\",\"specificity\":[0,1,0],\"declarations\":[{\"property\":"
                "\"color\",\"value\":\"#112233\",\"important\":false,\"overridden\":false,\"color\":true}]}],"
                "\"inherited\":[{\"from\":\"QZWidget\",\"rules\":[{\"selector\":\"<selector>\",\"origin\":"
                "\"app\",\"specificity\":[0,1,0],\"declarations\":[{\"property\":\"font-size\",\"value\":"
                "\"20px\",\"important\":false,\"overridden\":false}]}]}],\"computed\":[{\"property\":"
                "\"padding-top\",\"value\":\"0px\"}",
            0),
        0u)
        << reply;
    // The colour is looked up with its surrounding commas, so the match is a whole entry that lies
    // between others in the computed list.
    EXPECT_NE(reply.find(",{\"property\":\"color\",\"value\":\"#112233\",\"color\":true},"),
              std::string::npos)
        << reply;
    EXPECT_EQ(ask("STYLES by=class val=a"), reply);
    // A widget that isn't found, or an unknown kind of lookup such as "colour", is answered with a
    // JSON null under OK. An error is kept for a command without any selector.
    EXPECT_EQ(ask("STYLES id=nobody"), "OK null");
    EXPECT_EQ(ask("STYLES by=colour val=a"), "OK null");
    EXPECT_EQ(ask("STYLES"), "ERROR STYLES requires id=... or by=...[ val=...]");
}

TEST(PseudoClassNames, CodesToNames) {
    // The last two codes, 0x1000 and 0, have no name and must give an empty string.
    const std::pair<uint32_t, std::string_view> cases[] = {
        {0x1, "hover"}, {0x8, "focus-visible"}, {0x80, "selected"}, {0x40000, "root"}, {0x1000, ""}, {0, ""}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(css::pseudoClassName(code), name) << code;
}

} // namespace
} // namespace qz::testing
