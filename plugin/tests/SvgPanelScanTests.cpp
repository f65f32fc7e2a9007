// The blueprint scanner: the design size, role-carrying groups and their attributes, against hand-made
// edge cases and against Python's xml.etree on random well-formed blueprints.
#include "plugin/SvgPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds small SVG texts to SvgPanel's static scanning functions and compares the design size, the
// elements and their fields with expected values, without building a panel or needing a core. Most
// tests are tables of cases run in a loop; svgWith wraps their attributes and body in a root
// element, and each attribute text brings its own leading blank because it is appended directly.
// The last test instead reads its cases from a text file whose string fields are hex-coded and
// decoded by fromHexField. Scanned strings pass through str before they are compared.
std::string svgWith(const std::string& svgAttributes, const std::string& body = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + svgAttributes + ">" + body + "</svg>";
}

// Two hex digits make one byte, so "6d6978" becomes "mix". A lone "-" means an empty string,
// because reading blank-separated fields with >> cannot yield an empty one. An odd last digit is
// ignored, and std::stoi throws if a pair does not start with a hex digit.
std::string fromHexField(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies by pointer and length, giving the tests a std::string they can compare and gtest can
// print.
std::string str(const jx::ImmutableString& s) {
    return std::string(s.data(), s.size());
}

} // namespace

TEST(SvgPanelScan, DesignSize) {
    struct Case {
        const char* name;
        std::string attributes;
        bool ok;
        double width, height;
    };
    // Width and height count only if both are usable; otherwise the last two viewBox numbers
    // supply both. With width 0, height 5 and a viewBox of 7 by 8 the result is 7 by 8, not 7 by
    // 5. 1e999 overflows a double and is treated as unusable.
    const Case cases[] = {
        {"width and height", " width=\"900\" height=\"2136\"", true, 900, 2136},
        {"viewBox without height", " width=\"900\" viewBox=\"0 0 900 2136\"", true, 900, 2136},
        {"percent sizes read their leading number", " width=\"100%\" height=\"100%\"", true, 100, 100},
        {"commas in the viewBox stop the reading", " viewBox=\"0,0,900,2136\"", false, 0, 0},
        {"blanks of any kind in the viewBox", " viewBox=\" 0\t0\n640  480\"", true, 640, 480},
        {"zero width falls back to the viewBox", " width=\"0\" height=\"5\" viewBox=\"0 0 7 8\"", true, 7, 8},
        {"negative viewBox size", " viewBox=\"0 0 -7 8\"", false, 0, 0},
        {"non-finite width falls back to the viewBox", " width=\"1e999\" height=\"5\" viewBox=\"0 0 7 8\"",
         true, 7, 8},
        {"non-finite width alone", " width=\"1e999\" height=\"5\"", false, 0, 0},
        {"infinite viewBox", " viewBox=\"0 0 inf 8\"", false, 0, 0},
        {"no size at all", "", false, 0, 0},
        {"unquoted width", " width=900 height=\"20\"", false, 0, 0},
        {"single quotes and blanks around =", " width = '30' height\t=\t'40'", true, 30, 40},
        {"stroke-width is not width", " stroke-width=\"3\" height=\"4\"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qza::SvgElement> elements;
        // Starting from -1 shows that scanSvg writes both outputs even when it fails, since the
        // failing cases expect 0.
        double w = -1, h = -1;
        EXPECT_EQ(qza::SvgPanel::scanSvg(svgWith(c.attributes), elements, w, h), c.ok);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(SvgPanelScan, BrokenTextsFail) {
    const char* texts[] = {"", "<sv", "<g id=\"a\" data-role=\"knob\">", "<svg width=\"3\" height=\"4\"",
                           "<SVG width=\"3\" height=\"4\">"};
    for (const char* text : texts) {
        // The vector starts with two entries and the sizes with 1, so the checks prove that a
        // failed scan clears what the caller passed in.
        std::vector<qza::SvgElement> elements(2);
        double w = 1, h = 1;
        EXPECT_FALSE(qza::SvgPanel::scanSvg(text, elements, w, h)) << text;
        EXPECT_TRUE(elements.empty());
        EXPECT_EQ(w, 0.0);
    }
}

TEST(SvgPanelScan, Groups) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> ids; // the elements found, in order
    };
    // A group tag is "<g" followed directly by a space or a tab, and it is kept only if it has
    // both an id and a role in quotes. Groups without them are skipped, but groups nested inside
    // are still found, as inner is.
    const Case cases[] = {
        {"a role-carrying group", "<g id=\"mix\" data-role=\"knob\"></g>", {"mix"}},
        {"no role or no id", "<g id=\"a\"></g><g data-role=\"knob\"></g><g id=\"\" data-role=\"knob\"/>", {}},
        {"a gradient is not a group",
         "<linearGradient id=\"g\" data-role=\"knob\"/><g\tid=\"b\" data-role=\"x\"/>",
         {"b"}},
        {"a line feed after <g is not a group", "<g\nid=\"a\" data-role=\"knob\"></g>", {}},
        {"nested groups in document order",
         "<g id=\"outer\" data-role=\"panel\"><g><g id=\"inner\" data-role=\"knob\"/></g></g><g id=\"last\" "
         "data-role=\"x\"/>",
         {"outer", "inner", "last"}},
        {"blanks around = and single quotes", "<g id = 'k' data-role\t=\t'knob'/>", {"k"}},
        {"an unquoted role is not found", "<g id=\"k\" data-role=knob/>", {}},
        {"data-id is not id", "<g data-id=\"a\" data-role=\"knob\"/>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qza::SvgElement> elements;
        double w, h;
        // The width and height are left uninitialised because scanSvg sets them; this test looks
        // only at the ids.
        ASSERT_TRUE(qza::SvgPanel::scanSvg(svgWith(" width=\"10\" height=\"10\"", c.body), elements, w, h));
        std::vector<std::string> ids;
        for (const auto& e : elements)
            ids.push_back(str(e.id));
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(SvgPanelScan, AGroupWithoutItsClosingBracketEndsTheScan) {
    // Written out in full because svgWith would append "</svg>", whose bracket would close the
    // unfinished group. The scan still succeeds and keeps the group it had completed.
    const std::string text =
        "<svg width=\"1\" height=\"1\"><g id=\"a\" data-role=\"knob\"/><g id=\"b\" data-role=\"x\"";
    std::vector<qza::SvgElement> elements;
    double w, h;
    ASSERT_TRUE(qza::SvgPanel::scanSvg(text, elements, w, h));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(str(elements[0].id), "a");
}

TEST(SvgPanelScan, ElementFields) {
    // The numbers cover the reading rules: "100px" gives its leading 100, "abc" has no number and
    // gives 0, 1e999 is not finite and gives 0, and a sign or a leading blank is accepted.
    // Negative positions are kept.
    const std::string body =
        "<g id=\"filter\" data-role=\"knob\" data-x=\"10\" data-y=\"20.5\" data-w=\"100px\" data-h=\"abc\" "
        "data-options=\"above\" data-param=\"sc-filter\"/>"
        "<g id=\"mix\" data-role=\"selector\" data-x=\"1e999\" data-y=\"-3\" data-w=\"+7\" data-h=\" 6\"/>";
    std::vector<qza::SvgElement> elements;
    double w, h;
    ASSERT_TRUE(qza::SvgPanel::scanSvg(svgWith(" width=\"10\" height=\"10\"", body), elements, w, h));
    ASSERT_EQ(elements.size(), 2u);
    const qza::SvgElement& a = elements[0];
    EXPECT_EQ(str(a.role), "knob");
    EXPECT_EQ(str(a.options), "above");
    EXPECT_EQ(str(a.param), "sc-filter");
    EXPECT_EQ(a.x, 10.0);
    EXPECT_EQ(a.y, 20.5);
    EXPECT_EQ(a.width, 100.0);
    EXPECT_EQ(a.height, 0.0); // not a number
    const qza::SvgElement& b = elements[1];
    // The second group has no data-options or data-param, and a missing attribute leaves its field
    // empty rather than failing the scan.
    EXPECT_EQ(str(b.options), "");
    EXPECT_EQ(str(b.param), "");
    EXPECT_EQ(b.x, 0.0); // not finite
    EXPECT_EQ(b.y, -3.0);
    EXPECT_EQ(b.width, 7.0);
    EXPECT_EQ(b.height, 6.0);
}

TEST(SvgPanelScan, NumbersReadAtMostSixtyThreeCharacters) {
    // With 62 zeros, x has 63 characters and its final 5 is still read. The value of y is one
    // character longer, so the 63 that are read are all zeros.
    const std::string zeros(62, '0');
    const std::string body =
        "<g id=\"a\" data-role=\"k\" data-x=\"" + zeros + "5\" data-y=\"" + zeros + "05\"/>";
    std::vector<qza::SvgElement> elements;
    double w, h;
    ASSERT_TRUE(qza::SvgPanel::scanSvg(svgWith(" width=\"10\" height=\"10\"", body), elements, w, h));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].x, 5.0);
    EXPECT_EQ(elements[0].y, 0.0); // the 5 lies beyond the copy
}

TEST(SvgPanelScan, FindAttribute) {
    struct Case {
        const char* tag;
        const char* name;
        const char* value;
    };
    // A name matches only as a whole: xid and id-x are passed over and the later id is found. A
    // line feed may follow "<g" here, although scanSvg does not accept such a tag as a group.
    const Case cases[] = {
        {"<g id=\"a\">", "id", "a"},
        {"<g\tid='a b'", "id", "a b"},
        {"<g\nid = \"x\"", "id", "x"},
        {"<g xid=\"1\" id=\"2\"", "id", "2"},
        {"<g id-x=\"1\" id=\"2\"", "id", "2"},
        {"<g id=1 id=\"2\"", "id", ""}, // an unquoted value ends the search
        {"<g id=\"open", "id", ""},     // no closing quote
        {"<g ID=\"a\"", "id", ""},      // names are case-sensitive
        {"<g id=\"a'b\"", "id", "a'b"}, // the matching quote closes
        {"<g id", "id", ""},
        {"<g data-x=\"5\"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qza::SvgPanel::findAttribute(c.tag, c.name), c.value) << c.tag << " / " << c.name;
}

TEST(SvgPanelScan, SplitOptions) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    };
    // Empty pieces are dropped wherever they stand, at either end or between bars, and blanks
    // inside a piece are kept.
    const Case cases[] = {
        {"A|B||C", {"A", "B", "C"}}, {"", {}}, {"|||", {}}, {"one", {"one"}}, {"|a|", {"a"}},
        {"a b|c", {"a b", "c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& p : qza::SvgPanel::splitOptions(c.text))
            got.push_back(str(p));
        EXPECT_EQ(got, c.parts) << c.text;
    }
}

// Python's XML reader is the oracle for blueprints written every way the format allows.
TEST(SvgPanelScan, AgreesWithXmlEtreeOnRandomBlueprints) {
    std::ifstream in(QZA_SVG_SCAN_CASES);
    ASSERT_TRUE(in) << "missing " << QZA_SVG_SCAN_CASES;
    std::string line;
    int cases = 0;
    std::string svg;
    // The wanted values live outside the loop because one case spans several lines: "case" with
    // the text, "size", one "el" per element, then "end", which runs the comparison.
    double wantW = 0, wantH = 0;
    std::vector<qza::SvgElement> want;
    while (std::getline(in, line)) {
        // Each line gets its own stream, so a failed read on one line does not carry over to the
        // next.
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "case") {
            std::string hex;
            fields >> hex;
            svg = fromHexField(hex);
            // Drops the elements of the previous case. The wanted size is not reset, so each case
            // needs its own "size" line.
            want.clear();
        } else if (tag == "size") {
            fields >> wantW >> wantH;
        } else if (tag == "el") {
            std::string id, role, options, param;
            qza::SvgElement e;
            // Four hex-coded strings followed by four plain numbers; the order must match the one
            // in the file.
            fields >> id >> role >> options >> param >> e.x >> e.y >> e.width >> e.height;
            e.id = jx::ImmutableString(fromHexField(id).c_str());
            e.role = jx::ImmutableString(fromHexField(role).c_str());
            e.options = jx::ImmutableString(fromHexField(options).c_str());
            e.param = jx::ImmutableString(fromHexField(param).c_str());
            want.push_back(e);
        } else if (tag == "end") {
            ++cases;
            SCOPED_TRACE(svg);
            std::vector<qza::SvgElement> got;
            double w = 0, h = 0;
            // A failed ASSERT here or on the element count leaves the whole test, so later cases
            // are not run; a mismatch in a value is reported and the loop goes on.
            ASSERT_TRUE(qza::SvgPanel::scanSvg(svg, got, w, h));
            EXPECT_EQ(w, wantW);
            EXPECT_EQ(h, wantH);
            // Equal counts are asserted first because the loop below indexes both vectors with the
            // same i.
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(str(got[i].id), str(want[i].id));
                EXPECT_EQ(str(got[i].role), str(want[i].role));
                EXPECT_EQ(str(got[i].options), str(want[i].options));
                EXPECT_EQ(str(got[i].param), str(want[i].param));
                // The numbers are compared exactly, without a tolerance, so the file has to carry
                // enough digits to give back the same double.
                EXPECT_EQ(got[i].x, want[i].x);
                EXPECT_EQ(got[i].y, want[i].y);
                EXPECT_EQ(got[i].width, want[i].width);
                EXPECT_EQ(got[i].height, want[i].height);
            }
        }
    }
    // Without this count an empty or shortened case file would pass, because the loop would simply
    // compare less.
    EXPECT_EQ(cases, 300);
}
