// Completion filtering and ranking: the orderings the ranking rules promise, and seeded item sets
// ordered by a Python transcription of the rules (make_completion_rank_cases.py).
#include "qz/widgets/CompletionModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// The completion model is checked by merging items, filtering with a word and reading its entries
// in display order. One test uses small hand-written sets, another replays a generated file of
// sets, items and queries, and a third checks that a reset leaves nothing behind. A use memory is
// attached to the model by pointer before filtering and must outlive that use, because recent use
// takes part in the order.
CompletionItem rankItem(std::string label, std::string sortText = {}, uint8_t preselect = 0,
                        std::string filterText = {}) {
    CompletionItem item;
    item.label = std::move(label);
    item.sortText = std::move(sortText);
    item.preselect = preselect;
    item.filterText = std::move(filterText);
    return item;
}

// The labels of the passing entries in display order, joined with " ".
std::string rankLabels(const CompletionModel& model) {
    std::string out;
    for (const CompletionModel::Entry& e : model.getEntries())
        out += (out.empty() ? "" : " ") + model.itemOf(e).label;
    return out;
}

TEST(CompletionModel, OrderingsOfTheRankingRules) {
    struct Case {
        const char* name;
        CompletionList items;
        const char* word;
        std::vector<std::string> used; // accepted in this order before filtering
        // Null means that the order is not written down but worked out from the fuzzy scores
        // further below.
        const char* expected;
    };
    const Case cases[] = {
        // "fb": f at the start and b right after "foo"'s run; fab runs f-a-b... the scores decide.
        {"fuzzy scores decide", {rankItem("fab"), rankItem("foobar"), rankItem("xyz")}, "fb", {}, nullptr},
        {"upper-case word", {rankItem("foo"), rankItem("bar")}, "FOO", {}, "foo"},
        {"duplicates both appear", {rankItem("same"), rankItem("same")}, "sa", {}, "same same"},
        {"preselect beats a better score",
         {rankItem("abc"), rankItem("xaxbxc", {}, 1)},
         "abc",
         {},
         "xaxbxc abc"},
        {"sort key, then arrival",
         {rankItem("beta"), rankItem("alphabet"), rankItem("alpha"), rankItem("alpha")},
         "",
         {},
         "alpha alpha alphabet beta"},
        {"sort text 0 before label a", {rankItem("a"), rankItem("z", "0")}, "", {}, "z a"},
        {"recent use lifts a label",
         {rankItem("alpha"), rankItem("beta"), rankItem("gamma")},
         "",
         {"gamma", "beta"},
         "beta gamma alpha"},
        {"filter text is matched instead of the label",
         {rankItem("shown", {}, 0, "hidden"), rankItem("sh")},
         "hid",
         {},
         "shown"},
        {"no subsequence, no entry", {rankItem("abc")}, "cb", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionUseMemory memory;
        // The order of recording matters: gamma then beta makes beta the more recent, so it is
        // listed first.
        for (const std::string& label : c.used)
            memory.recordUse(label);
        CompletionModel model;
        model.useMemory = &memory;
        model.merge(c.items);
        model.filter(c.word);
        if (c.expected) {
            EXPECT_EQ(rankLabels(model), c.expected);
            continue;
        }
        // Both pass, in the order of their fuzzy scores (the label breaks a tie).
        ASSERT_EQ(model.getEntries().size(), 2u);
        FuzzyMatchBuffers buffers;
        const int32_t fab = fuzzyMatch("fb", "fb", "fab", "fab", buffers, nullptr);
        const int32_t foobar = fuzzyMatch("fb", "fb", "foobar", "foobar", buffers, nullptr);
        ASSERT_GT(fab, 0);
        ASSERT_GT(foobar, 0);
        // Equal scores fall to the label, and "fab" sorts before "foobar"; that is why only a
        // strictly higher score puts foobar first.
        EXPECT_EQ(rankLabels(model), foobar > fab ? "foobar fab" : "fab foobar");
        EXPECT_EQ(model.getEntries()[0].score, std::max(fab, foobar));
    }
}

TEST(CompletionModel, ResetForgetsItemsAndWords) {
    CompletionModel model;
    model.merge({rankItem("a"), rankItem("b")});
    model.filter("a");
    EXPECT_EQ(model.getTypedWord(), "a");
    model.reset();
    EXPECT_TRUE(model.getItems().empty());
    EXPECT_TRUE(model.getEntries().empty());
    EXPECT_EQ(model.getTypedWord(), "");
    model.merge({rankItem("c")});
    model.filter("");
    // An empty word lets everything through, so a lone "c" shows that neither old item survived
    // the reset.
    EXPECT_EQ(rankLabels(model), "c");
}

std::string rankUnhex(const std::string& hex) {
    std::string out;
    // Fields are read with stream extraction, which skips blanks and cannot return an empty field,
    // so "-" stands for one. Otherwise each pair of digits becomes a byte: "6162" gives "ab". An
    // odd last digit is ignored.
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(CompletionModel, SeededSetsMatchThePythonRanking) {
    std::ifstream in(QZ_COMPLETION_RANK_CASES);
    ASSERT_TRUE(in) << "the completion ranking cases were not generated";
    CompletionModel model;
    CompletionUseMemory memory;
    model.useMemory = &memory;
    std::string line;
    int queries = 0, failures = 0;
    // Stops after ten mismatches to keep the output short.
    while (std::getline(in, line) && failures < 10) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "set") {
            model.reset();
            // Stamps from one set must not lift labels in the next.
            memory.stamps.clear();
            continue;
        }
        if (tag == "item") {
            std::string label, filter, sort;
            int preselect = 0;
            uint64_t stamp = 0;
            f >> label >> filter >> sort >> preselect >> stamp;
            CompletionItem item =
                rankItem(rankUnhex(label), rankUnhex(sort), uint8_t(preselect), rankUnhex(filter));
            // A stamp of 0 means the label was not used and gets no record. Writing the map
            // directly gives each label the exact stamp from the file.
            if (stamp) memory.stamps[completionLabelHash(item.label)] = stamp;
            model.merge({item});
            continue;
        }
        std::string word, expected;
        f >> word >> expected;
        model.filter(rankUnhex(word));
        std::string got;
        // Entries are compared by item index rather than label, so two items with the same label
        // in the wrong order still count as a mismatch.
        for (const CompletionModel::Entry& e : model.getEntries())
            got += (got.empty() ? "" : ",") + std::to_string(e.item);
        if (got.empty()) got = "-";
        if (got != expected) {
            ++failures;
            ADD_FAILURE() << line << "\n got " << got;
        }
        ++queries;
    }
    // Without this count, an empty or shortened case file would pass, since the loop would find
    // nothing to compare.
    EXPECT_EQ(queries, 1050);
}

} // namespace
} // namespace qz
