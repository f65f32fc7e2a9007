// Random sheets of the supported grammar are parsed, printed back and parsed again; both stores must hold
// the same rules, selectors, declarations, custom properties and keyframe sets.
#include "qz/css/CSSParser.h"
#include "qz/css/StyleStoreDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qz::css {
namespace {

// Builds pseudo-random CSS text from a seed, from whole statements down to single selectors and
// declarations. The test at the end parses each sheet into a store, prints that store, parses the
// print into a second store and compares the two through canonical(), which writes out content
// instead of positions. The helpers return text and draw their choices from the shared random_, so
// the order of calls decides the sheet. Selectors the parser rejects can occur, which the test
// accepts as long as a message is reported.
class SheetGenerator {
public:
    explicit SheetGenerator(uint32_t seed) : random_(seed) {}

    std::string sheet() {
        std::string out;
        int statements = pick(1, 12);
        for (int i = 0; i < statements; ++i) {
            // Kinds 0, 1 and 2 give one at-rule each and 3 to 9 a plain rule, so about seven
            // statements in ten are rules.
            int kind = pick(0, 9);
            if (kind == 0)
                out += "@media " + mediaQueryList() + " { " + rule() + rule() + "}\n";
            else if (kind == 1)
                out += keyframes();
            else if (kind == 2)
                out += "@define-color " + name("accent") + " " + color() + ";\n";
            else
                out += rule();
        }
        return out;
    }

private:
    // Both bounds are inclusive and low must not exceed high. The standard leaves the
    // distribution's algorithm to the library, so a seed is sure to repeat its sheet only within
    // one build.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // N is deduced from the array, so a table can grow without a change to its callers.
    template <size_t N>
    std::string one(const char* const (&items)[N]) {
        return items[pick(0, int(N) - 1)];
    }
    // Only six names exist per stem, "c0" to "c5" for example, so that names repeat within a sheet
    // and var() can meet a property that is defined.
    std::string name(const char* stem) { return stem + std::to_string(pick(0, 5)); }

    // Leaves out type names and *, because those may stand only at the start of a compound.
    std::string simple() {
        static const char* const kStates[] = {
            ":hover",         ":active",   ":focus",       ":focus-visible", ":focus-within", ":disabled",
            ":checked",       ":selected", ":first-child", ":last-child",    ":only-child",   ":empty",
            ":indeterminate", ":link",     ":visited",     ":root"};
        // Several spellings share one stored form: "odd" is kept as 2n+1 and "5" as 0n+5, so the
        // print may differ from the source while the stores stay equal.
        static const char* const kNth[] = {"2n+1", "odd", "even", "-n+3", "n", "5", "3n-2", "-2n"};
        switch (pick(0, 8)) {
        case 0:
            return "." + name("c");
        case 1:
            return "#" + name("i");
        case 2:
            return "[" + name("attr") + "]";
        case 3:
            return "[" + name("attr") + "=\"" + name("v") + "\"]";
        case 4:
            return one(kStates);
        case 5:
            return std::string(pick(0, 1) ? ":nth-child(" : ":nth-last-child(") + one(kNth) + ")";
        case 6:
            // The argument of :not() is a single class here and a structural pseudo-class below;
            // the parser refuses compounds and states such as :hover inside it.
            return ":not(." + name("c") + ")";
        case 7:
            return ":not(:first-child)";
        default:
            return ":drop(active)";
        }
    }

    std::string compound() {
        std::string out;
        int head = pick(0, 2);
        if (head == 0)
            out = name("T");
        else if (head == 1)
            out = "*";
        // Without a type or * at least one simple selector is needed, or the compound would be
        // empty and leave a combinator with nothing beside it.
        int count = pick(out.empty() ? 1 : 0, 3);
        for (int i = 0; i < count; ++i)
            out += simple();
        return out;
    }

    std::string selector() {
        static const char* const kJoiners[] = {" ", " > ", " + ", " ~ "};
        std::string out = compound();
        int more = pick(0, 3);
        for (int i = 0; i < more; ++i)
            out += one(kJoiners) + compound();
        // A pseudo-element can only close the whole selector, since the parser rejects a selector
        // that continues after one.
        if (pick(0, 6) == 0) out += pick(0, 1) ? "::before" : "::after";
        return out;
    }

    std::string color() {
        char text[16];
        // Zero padding keeps six digits: 255 becomes #0000ff, where a bare "#ff" would be no
        // colour. With the terminator this takes 8 of the 16 bytes.
        std::snprintf(text, sizeof text, "#%06x", pick(0, 0xFFFFFF));
        return text;
    }

    // Custom properties belong to the sheet; the printer can give them back only in rules of their media
    // condition, so keyframe blocks (which would also accept them) get none.
    std::string declaration(bool allowCustom = true) {
        static const char* const kLengths[] = {"width",        "height", "margin-top",
                                               "padding-left", "top",    "left"};
        static const char* const kColors[] = {"color", "background-color", "border-top-color", "caret-color"};
        static const char* const kUnits[] = {"px", "em", "rem", "%", "pt", "mm"};
        std::string out;
        int kind = pick(0, 7);
        // Kind 4 is the custom property; where those are not allowed it turns into a plain length.
        if (kind == 4 && !allowCustom) kind = 0;
        switch (kind) {
        case 0:
            out = one(kLengths) + ": " + std::to_string(pick(-50, 500)) + one(kUnits);
            break;
        case 1:
            // The digit after the point is never 0, so the value has a real fraction, as in
            // 12.5em.
            out = one(kLengths) + ": " + std::to_string(pick(0, 99)) + "." + std::to_string(pick(1, 9)) +
                  one(kUnits);
            break;
        case 2:
            out = one(kColors) + ": " + color();
            break;
        case 3:
            // The number is appended as digits, not as hundredths: 7 gives 0.7, and 5 and 50 both
            // give the value one half.
            out = "opacity: 0." + std::to_string(pick(0, 99));
            break;
        case 4:
            // A custom property value must be a single token, so it is either one colour or one
            // length from 0px to 9px.
            out = name("--v") + ": " + (pick(0, 1) ? color() : std::to_string(pick(0, 9)) + "px");
            break;
        case 5:
            out = std::string("text-align: ") + (pick(0, 1) ? "left" : "center");
            break;
        case 6:
            // The name need not be defined anywhere in the sheet; the reference itself is what
            // gets stored.
            out = one(kColors) + ": var(" + name("--v") + ")";
            break;
        default:
            out = std::string(one(kLengths)) + ": inherit";
            break;
        }
        // rfind with position 0 tests for the prefix "--". Custom properties get no flag because
        // the store keeps none for them, so it could not survive the print.
        if (pick(0, 5) == 0 && out.rfind("--", 0) != 0) out += " !important";
        return out;
    }

    std::string block(bool allowCustom = true) {
        std::string out = "{ ";
        // Zero is allowed and gives the empty block "{ }"; the same property may also occur more
        // than once.
        int count = pick(0, 5);
        for (int i = 0; i < count; ++i)
            out += declaration(allowCustom) + "; ";
        return out + "}";
    }

    std::string rule() {
        std::string out = selector();
        // One to three selectors share the block; the parser turns each into a rule of its own
        // with its own source order.
        int more = pick(0, 2);
        for (int i = 0; i < more; ++i)
            out += ", " + selector();
        return out + " " + block() + "\n";
    }

    std::string mediaQueryList() {
        static const char* const kFeatures[] = {
            "(prefers-color-scheme: dark)", "(prefers-color-scheme: light)", "(prefers-contrast: more)",
            "(prefers-contrast: less)", "(prefers-reduced-motion: reduce)"};
        std::string out;
        int queries = pick(1, 2);
        for (int i = 0; i < queries; ++i) {
            if (i) out += ", ";
            // A query is negated one time in four and gets a second feature one time in three. The
            // two features are drawn independently, so they may repeat or contradict each other.
            if (pick(0, 3) == 0) out += "not ";
            out += one(kFeatures);
            if (pick(0, 2) == 0) out += std::string(" and ") + one(kFeatures);
        }
        return out;
    }

    std::string keyframes() {
        static const char* const kOffsets[] = {"from", "to", "0%", "25%", "50%", "75%", "100%", "10%", "90%"};
        std::string out = "@keyframes " + name("anim") + " {";
        int count = pick(1, 4);
        // One selector in three lists two offsets, as in "from, 50%". Offsets may coincide, like
        // "from" and "0%", within a list or across blocks.
        for (int i = 0; i < count; ++i)
            out += " " + one(kOffsets) + (pick(0, 2) ? "" : ", " + one(kOffsets)) + " " + block(false);
        return out + " }\n";
    }

    std::mt19937 random_;
};

// The store's content from its raw fields, independent of list and record indices.
std::string canonical(const StyleStore& store) {
    std::string out;
    // Values are compared by their raw word, not by their CSS text.
    auto value = [](CSSValue v) { return std::to_string(v.word()) + " "; };
    // The top bit marks a list of conditions and the low 15 bits are its index. Since the index
    // can differ between two equal stores, the list's words are written instead: a list of 2 and 3
    // gives "[2,3,] ".
    auto media = [&](uint16_t condition) {
        if (!(condition & 0x8000)) return "m" + std::to_string(condition) + " ";
        std::string text = "[";
        for (uint16_t word : store.mediaConditionList(condition & 0x7FFF))
            text += std::to_string(word) + ",";
        return text + "] ";
    };
    auto declarations = [&](uint16_t first, uint16_t count) {
        std::string text;
        // A size_t counter still ends the loop when the range reaches past 65535, where a uint16_t
        // would wrap to 0.
        for (size_t d = first; d < size_t(first) + count; ++d) {
            const StyleDeclaration& declaration = store.declarations()[d];
            text += std::to_string(declaration.propertyId) + "=" + value(declaration.value) +
                    (declaration.important ? "! " : "");
        }
        return text;
    };
    std::vector<StyleRule> rules(store.rules().begin(), store.rules().end());
    // Sorting takes storage order out of the comparison. std::sort leaves ties in no fixed order,
    // so this relies on each rule having its own sourceOrder.
    std::sort(rules.begin(), rules.end(),
              [](const StyleRule& a, const StyleRule& b) { return a.sourceOrder < b.sourceOrder; });
    for (const StyleRule& rule : rules) {
        const StyleSelector& s = store.selectors()[rule.selector];
        out += "rule " + std::to_string(rule.sourceOrder) + " " + media(rule.mediaCondition) +
               std::to_string(s.specificity) + " " + std::to_string(s.subjectStateMask) + "/" +
               std::to_string(s.ancestorStateMask) + "/" + std::to_string(s.siblingSourceStateMask) + " pe" +
               std::to_string(s.pseudoElement) + " u" + std::to_string(s.unsupported) + " :";
        for (size_t c = s.firstCompound; c < size_t(s.firstCompound) + s.compoundCount; ++c) {
            const SelectorCompound& compound = store.compounds()[c];
            out += " c" + std::to_string(compound.combinator);
            for (size_t w = compound.firstWord; w < size_t(compound.firstWord) + compound.wordCount; ++w) {
                const SelectorWord& word = store.selectorWords()[w];
                out += " " + std::to_string(word.flags) + ":";
                // An attribute word's value is an index into a table that may be laid out
                // differently in the other store, so the hashes found there are written instead of
                // the index.
                if (word.kind() == SelectorWord::KindAttribute) {
                    const AttributeSelector& a = store.attributeSelectors()[word.value];
                    out += std::to_string(a.nameHash) + "=" + std::to_string(a.valueHash) + "/" +
                           std::to_string(a.hasValue);
                } else {
                    out += std::to_string(word.value);
                }
            }
        }
        out += " | " + declarations(rule.firstDeclaration, rule.declarationCount) + "\n";
    }
    std::vector<std::string> customs;
    // The key is condition plus name; the value stays out of it so that it cannot influence the
    // sort below.
    for (const CustomPropertyEntry& entry : store.customProperties().entries())
        customs.push_back(media(entry.condition) + std::to_string(entry.nameHash));
    std::vector<size_t> order(customs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Entries of different keys may change places in the print, so they are sorted. A stable sort
    // keeps repeated definitions of one key in sequence, so their order is still compared: keys
    // "m2 7", "m0 9", "m2 7" give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return customs[a] < customs[b]; });
    for (size_t i : order)
        out += "custom " + customs[i] + " " + value(store.customProperties().entries()[i].value) + "\n";
    // Keyframe sets and their frames are not sorted, so their stored order has to survive the
    // print as well.
    for (const KeyframeSet& set : store.keyframeSets()) {
        out += "keyframes " + std::to_string(set.nameHash) + "\n";
        for (const Keyframe& k : store.keyframesOf(set))
            out += "  " + std::to_string(k.offset) + " " +
                   declarations(k.firstDeclaration, k.declarationCount) + "\n";
    }
    return out;
}

TEST(CssRoundTrip, PrintedSheetsParseBackEqual) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::string css = SheetGenerator(seed).sheet();
        StyleStore first;
        bool clean = parseStyleSheet(css, first);
        // A failed parse is acceptable, as some generated selectors are unsupported, but it must
        // leave at least one message.
        ASSERT_TRUE(clean || !first.errors().empty()) << css;
        // The store identifies names by hash, so the printer needs a dictionary made from the
        // source text to write them out.
        std::string printed = printStyleSheet(first, buildNameDictionary(css));
        StyleStore second;
        // The result is not checked here because a stored unsupported selector is reported again
        // on this parse; the loop over the errors below decides which messages may appear.
        parseStyleSheet(printed, second);
        ASSERT_EQ(canonical(first), canonical(second)) << "seed " << seed << "\n"
                                                       << css << "\nprinted:\n"
                                                       << printed;
        // The printer writes valid CSS: the only message left is the one of stored unsupported selectors.
        for (const StyleError& error : second.errors())
            ASSERT_EQ(error.message.view(),
                      "Unsupported: state pseudo-class on a sibling source with no class/id/type token")
                << printed;
    }
}

} // namespace
} // namespace qz::css
