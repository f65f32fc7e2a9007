// INSPECT and PICK: ids by name or token, predicates by class chain, text, CSS class, id and window,
// nth with negative values.
#include "DriverFixture.h"

#include "jx/Hash.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/QZWindow.h"

namespace qz::testing {
namespace {

// Builds a small widget tree and compares the driver's replies about it with expected JSON or
// error text. The two widget classes supply the text and value that a reply quotes, and deriving
// one from the other gives PICK a class chain to match. The fixture hangs box under root and both
// buttons under box, and the tests send request lines through ask(). Positions, hashes and the
// order of creation in SetUp are therefore part of the expected results.
class InspectedLabel : public QZWidget {
    QZOBJECT(InspectedLabel, QZWidget)

public:
    jx::ImmutableString getText() const override { return text; }
    int64_t getValue() const override { return value; }
    jx::ImmutableString text;
    int64_t value = 0;
};

class InspectedButton : public InspectedLabel {
    QZOBJECT(InspectedButton, InspectedLabel)
};

class DriverInspect : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_NE(startDriver(), nullptr);
        // The non-zero origin shows up in replies: the save button's x is 5 + 10 + 10 = 25 and its
        // y is 7 + 20 + 5 = 32.
        root->rect = {5, 7, 400, 300};
        box = place(new InspectedLabel, root, nullptr, {10, 20, 200, 100}, "Box");
        save = place(new InspectedButton, box, "okbutton", {10, 5, 50, 20}, "Save file");
        save->value = 3;
        save->addCssClass(jx::hashId("primary"));
        cancel = place(new InspectedButton, box, "cancel", {70, 5, 50, 20}, "Cancel");
        cancel->state |= StateBits::Disabled;
        // A non-zero argument hides the widget, so INSPECT must report it as not visible.
        cancel->setVisibility(1);
    }
    template <typename W>
    W* place(W* widget, QZWidget* parent, const char* id, jx::RectT<int32_t> rect, const char* text) {
        widget->rect = rect;
        widget->text = jx::ImmutableString(text);
        if (id) widget->setId(jx::hashId(id));
        // Call order becomes match order: save is placed before cancel, so PICK counts them as
        // buttons 0 and 1.
        parent->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        return widget;
    }
    InspectedLabel* box = nullptr;
    InspectedButton* save = nullptr;
    InspectedButton* cancel = nullptr;
};

TEST_F(DriverInspect, InspectDescribesTheWidgetOfAnId) {
    const std::string saveJson =
        "OK {\"type\":\"InspectedButton\",\"id\":\"(unavailable)\",\"id_hash\":" +
        std::to_string(jx::hashId("okbutton")) +
        ",\"value\":3,\"text\":\"Save file\",\"rect\":{\"x\":25,\"y\":32,\"w\":50,\"h\":20},"
        "\"visible\":true,\"enabled\":true,\"state_bits\":0,\"state\":[],\"css_classes\":[" +
        std::to_string(jx::hashId("primary")) + "]}";
    struct Case {
        const char* line;
        std::string reply;
    };
    // The verb and the id= key match in either letter case, and a word after the id is ignored. An
    // unknown id is a successful null reply, while a missing one is an error.
    const Case cases[] = {
        {"INSPECT okbutton", saveJson},
        {"INSPECT id=okbutton", saveJson},
        {"inspect ID=okbutton extra", saveJson},
        {"INSPECT nobody", "OK null"},
        {"INSPECT", "ERROR INSPECT requires id=..."},
        {"INSPECT id=", "OK null"}, // an empty id value: the first token, "id=", is the id
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.line), c.reply) << c.line;
    // Hidden and disabled; a visible child of a hidden parent still reports itself visible.
    const std::string hidden = ask("INSPECT cancel");
    EXPECT_NE(hidden.find("\"visible\":false,\"enabled\":false,\"state_bits\":1,\"state\":[\"disabled\"]"),
              std::string::npos)
        << hidden;
    box->setVisibility(1);
    EXPECT_NE(ask("INSPECT okbutton").find("\"visible\":true"), std::string::npos);
}

TEST_F(DriverInspect, PickFindsTheNthWidgetOfAPredicate) {
    const std::string saveHash = std::to_string(jx::hashId("okbutton"));
    const std::string cancelHash = std::to_string(jx::hashId("cancel"));
    struct Case {
        const char* line;
        std::string found; // the "id_hash" of the answer, "null", or the whole error reply
    };
    // Matches count from 0, and an absent or negative nth means 0. For InspectedLabel the matches
    // are box, save and cancel, so nth=1 is save. Text matches part of the label regardless of
    // case, as SAVE finds "Save file". An unknown predicate gets null, not an error.
    const Case cases[] = {
        {"PICK by=type val=inspectedbutton", saveHash},
        {"PICK by=type val=INSPECTEDBUTTON nth=1", cancelHash},
        {"PICK by=type val=inspectedbutton nth=2", "null"},
        {"PICK by=type val=InspectedLabel nth=1", saveHash}, // a base class's name matches too
        {"PICK by=type val=QZWidget", "0"},                  // the root itself comes first
        {"PICK by=type val=inspectedbutton nth=-3", saveHash},
        {"PICK by=text val=SAVE", saveHash},
        {"PICK by=text val=cancel", cancelHash},
        {"PICK by=class val=primary", saveHash},
        {"PICK by=class val=secondary", "null"},
        {"PICK by=id val=cancel", cancelHash},
        {"PICK by=window", "null"},
        {"PICK by=colour val=x", "null"},
        {"PICK by=type", "ERROR PICK requires val=... for this predicate"},
        {"PICK val=x", "ERROR PICK requires by=... [val=...]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The comma searched for after the expected hash stops it from matching a longer number
        // that begins with the same digits.
        const std::string reply = ask(c.line);
        if (c.found.rfind("ERROR", 0) == 0)
            EXPECT_EQ(reply, c.found);
        else if (c.found == "null")
            EXPECT_EQ(reply, "OK null");
        else
            EXPECT_NE(reply.find("\"id_hash\":" + c.found + ","), std::string::npos) << reply;
    }
    // The window joins the tree only after the table, whose by=window row needs a tree without
    // one. This predicate takes no val.
    auto* window = new QZWindow;
    window->rect = {0, 0, 10, 10};
    box->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    EXPECT_NE(ask("PICK by=window").find("\"type\":\"QZWindow\""), std::string::npos);
}

} // namespace
} // namespace qz::testing
