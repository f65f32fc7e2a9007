// Random widget trees from a Python generator, inflated at scale 1 and 1.5: every key the resource set
// reads back through QZWidget's property list as the generator worked it out (lengths scaled by the
// widget's DPI ratio, layout parameters in design units).
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyT.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/tests/ReflectionFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::PropertyAccess;
using qz::PropertyBase;
using qz::QZWidget;

// Reads a case file into trees, each a resource text with its expectations, then inflates every
// tree once per scale and compares the values read back with the expected text. An expectation
// finds its widget by position: preorder lists the inflated widgets and the index in the file
// points into that list, so both must use the same order. Values travel as text from the file
// through readBack to sameValue, which decides whether to compare them as numbers.
struct Expectation {
    int32_t widget;
    std::string key;
    std::string atOne;
    std::string atOneAndHalf;
};

// The widget indices in the expectations count within this tree alone and start again at 0 in the
// next one.
struct Tree {
    std::string text;
    std::vector<Expectation> expectations;
};

// Parses line by line: "tree" opens a new entry, "| " carries one line of resource text and
// "expect " one expectation; other lines are skipped. A "tree" line has to come first, because the
// other two kinds append to the last entry. A file that cannot be opened gives an empty result.
std::vector<Tree> readTrees() {
    std::vector<Tree> trees;
    std::ifstream file(QZ_ROUND_TRIP_CASES);
    for (std::string line; std::getline(file, line);) {
        if (line == "tree")
            trees.emplace_back();
        else if (line.rfind("| ", 0) == 0)
            trees.back().text += line.substr(2) + "\n";
        else if (line.rfind("expect ", 0) == 0) {
            // Fields are split at white space, so neither key nor values may contain any. "expect
            // 3 width 40 60" means widget 3, key width, 40 at scale 1 and 60 at scale 1.5.
            std::istringstream in(line.substr(7));
            Expectation e;
            in >> e.widget >> e.key >> e.atOne >> e.atOneAndHalf;
            trees.back().expectations.push_back(e);
        }
    }
    return trees;
}

// Appends each child before its own children and leaves out the starting widget. With A holding
// A1, followed by B, the indices are A 0, A1 1 and B 2.
void preorder(QZWidget* widget, std::vector<QZWidget*>& out) {
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList()) {
        out.push_back(child);
        preorder(child, out);
    }
}

// The key's value read through the list, as text; "?" when the list has no such key.
std::string readBack(QZWidget* widget, const std::string& key) {
    // The table is QZWidget's own whatever the class of the widget, so a key that only a derived
    // class declares comes back as "?".
    const qz::PropertyTable& table = qz::QZWidgetProperties::getClassProperties().regular();
    PropertyAccess access;
    access.target = widget;
    access.kind = qz::PropertyTargetKind::Widget;
    const size_t dot = key.find('.');
    const PropertyBase* p = nullptr;
    if (dot == std::string::npos) {
        const int32_t index = table.indexOfName(key);
        if (index < 0) return "?";
        p = table.property(index);
    } else {
        // A dotted key names a property and one of its sub-properties, split at the first dot. The
        // part before the dot must belong to a multi property, since the cast below does not check
        // it, and the access carries that owner along with the sub-property.
        const int32_t index = table.indexOfName(key.substr(0, dot));
        if (index < 0) return "?";
        const auto* owner = static_cast<const qz::MultiPropertyBase*>(table.property(index));
        const int32_t field = owner->subProperties().indexOfName(key.substr(dot + 1));
        if (field < 0) return "?";
        p = owner->subProperties().property(field);
        access.owner = owner;
    }
    access.property = p;
    // Values print with the stream's defaults: bools as 1 or 0 and doubles with six significant
    // digits, so 1234567.0 becomes 1.23457e+06. The expectations have to be written to match.
    const auto read = [&](auto* typed) -> std::string {
        const auto v = typed->getOptional(access, false);
        if (!v.isSet) return "unset";
        std::ostringstream out;
        out << v.value;
        return out.str();
    };
    // The type code picks the value type for the cast, so each case must name the type its
    // properties are mapped to. Enumerations and flag words both read as 64-bit integers and are
    // therefore expected as numbers, not names.
    switch (p->getTypeCode()) {
    case qz::PropertyTypeId:
        return read(static_cast<const qz::PropertyMappedT<qz::QZID>*>(p));
    case qz::PropertyTypeBool:
        return read(static_cast<const qz::PropertyMappedT<bool>*>(p));
    case qz::PropertyTypeFloat:
        return read(static_cast<const qz::PropertyMappedT<double>*>(p));
    case qz::PropertyTypeInt:
        return read(static_cast<const qz::PropertyMappedT<int32_t>*>(p));
    case qz::PropertyTypeEnum:
    case qz::PropertyTypeFlags:
        return read(static_cast<const qz::PropertyMappedT<int64_t>*>(p));
    case qz::PropertyTypeText: {
        const auto v =
            static_cast<const qz::PropertyMappedT<jx::ImmutableString>*>(p)->getOptional(access, false);
        return v.isSet ? std::string(v.value.view()) : "unset";
    }
    default:
        return "?";
    }
}

// Numbers compare by value ("1.0" against "1"), texts as they stand.
bool sameValue(const std::string& expected, const std::string& actual) {
    char* end = nullptr;
    const double e = std::strtod(expected.c_str(), &end);
    // Counts as a number only if strtod used up the whole text: "40px" stops at the p and is
    // compared as text. The empty text needs its own test, because strtod stops at its terminator
    // too and would make it 0.
    if (end && *end == '\0' && !expected.empty()) {
        char* actualEnd = nullptr;
        const double a = std::strtod(actual.c_str(), &actualEnd);
        // The actual text must be a number to its end as well, so "unset" or "?" never passes for
        // an expected 0. The comparison is exact, without tolerance.
        return actualEnd && *actualEnd == '\0' && !actual.empty() && a == e;
    }
    return expected == actual;
}

class RoundTrip : public qz::testing::ReflectionFixture {};

TEST_F(RoundTrip, EveryKeyReadsBackThroughThePropertyList) {
    const std::vector<Tree> trees = readTrees();
    // Without this floor a missing or cut-off case file would leave the loops with little or
    // nothing to check and the test would pass.
    ASSERT_GE(trees.size(), 50u);
    for (const float scale : {1.0f, 1.5f}) {
        for (const Tree& tree : trees) {
            SCOPED_TRACE(tree.text);
            auto host = std::make_unique<QZWidget>();
            // Set before inflating, because lengths are scaled while the text is read.
            host->scale = scale;
            ASSERT_TRUE(qz::widgetsReader()->inflateData(host.get(), tree.text));
            std::vector<QZWidget*> widgets;
            preorder(host.get(), widgets);
            for (const Expectation& e : tree.expectations) {
                // A negative index turns into a huge size_t and fails here as well, before it is
                // used on the vector.
                ASSERT_LT(static_cast<size_t>(e.widget), widgets.size());
                const std::string& expected = scale == 1.0f ? e.atOne : e.atOneAndHalf;
                const std::string actual = readBack(widgets[static_cast<size_t>(e.widget)], e.key);
                EXPECT_TRUE(sameValue(expected, actual))
                    << "widget " << e.widget << " key " << e.key << " at " << scale << ": " << expected
                    << " vs " << actual;
            }
        }
    }
    ui->currentScale = 1.0f;
}

} // namespace
