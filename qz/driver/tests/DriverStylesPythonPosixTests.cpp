// The STYLES reply read by Python's json module: every key where the reply's layout puts it, including
// the ancestor's rules and a colour's mark (natively, where the tests can run Python).
#include "DriverFixture.h"

#include "jx/Hash.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qz::testing {
namespace {

// Builds a small styled widget tree, asks the driver for its STYLES reply and lets Python judge
// the JSON. The sheet has to be parsed and added before the frame tick that styles the widgets,
// and the command runs after that tick. The reply then travels through a temporary file into a
// one-line Python script, whose exit status is the test's verdict.
class DriverStylesJson : public DriverFixture {};

TEST_F(DriverStylesJson, TheReplyParsesInPython) {
    ASSERT_NE(startDriver(), nullptr);
    auto sheet = std::make_unique<css::StyleStore>();
    ASSERT_TRUE(css::parseStyleSheet(
        ".outer { color: #abcdef; margin-left: 2px } #pyleaf.x { box-shadow: inset 0 1px 3px 0 black;"
        " color: rgba(255, 0, 0, 0.5) !important } .x { color: red }",
        *sheet, ui->styleContext));
    ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    auto* outer = new QZWidget;
    outer->setCssClass(jx::ImmutableString("outer"));
    root->insertChildRelative(outer, ChildRelation::Before, nullptr, 0);
    auto* leaf = new QZWidget;
    leaf->setId(jx::hashId("pyleaf"));
    leaf->setCssClass(jx::ImmutableString("x \"quoted\""));
    outer->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
    toolkit->frameTick();

    const std::string reply = run("STYLES pyleaf\n");
    // The test rfind("OK ", 0) == 0 holds just when the reply starts with that prefix. The later
    // substr(3) relies on it to cut the reply down to bare JSON.
    ASSERT_EQ(reply.rfind("OK ", 0), 0u) << reply;
    const std::string jsonPath =
        (std::filesystem::temp_directory_path() / ("qzdrv-styles-" + std::to_string(::getpid()) + ".json"))
            .string();
    writeWholeFile(jsonPath, reply.substr(3));
    // The script is passed to the shell in double quotes, so its Python strings use single quotes.
    // The quoted class needs two layers of escaping: C++ turns \\\" into \", and the shell turns
    // that into a plain quote. An alpha of 0.5 is expected as 0.502, which is 128/255 rounded to
    // three places. Of the outer widget's rule just the colour is expected, since margin-left is
    // not inherited, and it is overridden by the leaf's own colours.
    const std::string check =
        "import json,sys; v=json.loads(open(sys.argv[1],encoding='utf-8').read()); "
        "own=v['matched_rules']; "
        "ok = v['type']=='QZWidget' and v['id']=='(unavailable)' and "
        "v['css_classes']==['x','\\\"quoted\\\"'] "
        "and [r['specificity'] for r in own]==[[1,1,0],[0,1,0]] "
        "and own[0]['declarations'][0]=={'property':'box-shadow','value':'inset 0px 1px 3px 0px #000000',"
        "'important':False,'overridden':False} "
        "and own[0]['declarations'][1]=={'property':'color','value':'rgba(255, 0, 0, "
        "0.502)','important':True,"
        "'overridden':False,'color':True} "
        "and own[1]['declarations'][0]['overridden'] "
        "and v['inherited']==[{'from':'QZWidget','rules':[{'selector':'<selector>','origin':'app',"
        "'specificity':[0,1,0],'declarations':[{'property':'color','value':'#abcdef','important':False,"
        "'overridden':True,'color':True}]}]}] "
        "and {'property':'color','value':'rgba(255, 0, 0, 0.502)','color':True} in v['computed']; "
        "sys.exit(0 if ok else 1)";
    EXPECT_EQ(std::system(("/usr/bin/python3 -c \"" + check + "\" " + jsonPath).c_str()), 0) << reply;
    std::remove(jsonPath.c_str());
}

} // namespace
} // namespace qz::testing
