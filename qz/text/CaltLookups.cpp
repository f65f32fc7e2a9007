// Rule compilation for chaining contextual (formats 1-3) and reverse chaining lookups.
#include "qz/text/CaltLookups.h"

#include "qz/text/AutomatonMerge.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace qz {
namespace {

using Outputs = llvm::SmallVector<SubstOutput, 8>;

// One way through the input compiled so far: the node it has reached and one output for each input
// position passed. Paths fork wherever glyphs at the same position need different outputs, because
// the accept on the final node carries the whole list and so cannot depend on which glyph led
// there.
struct Path {
    int32_t node = -1;
    Outputs outputs;
};
using Paths = std::vector<Path>;

// The parameters a rule's final nodes accept with.
struct RuleShape {
    // Counts the input positions only; context glyphs show up in the span below, not here.
    int32_t matchLength;
    int32_t priority;
    // Index of the rule within its rule set or class set. Format 3 and reverse chaining subtables
    // hold a single rule and pass 0.
    int32_t ruleOrdinal;
    // The span is measured from the first input glyph and includes the context, with the end
    // exclusive. Two backtrack entries, three input glyphs and one lookahead entry give
    // matchLength 3 and a span of [-2, 4), which is six positions.
    int32_t spanStart;
    int32_t spanEnd;
};

// Turns an inclusive table range into half-open items. It keeps one rule that addEdge relies on:
// an item of several glyphs ends at 0xFFFF at the latest, because a range edge takes its end as 16
// bits and 0x10000 would become 0.
void appendRangeItems(uint16_t start, uint16_t endInclusive, int32_t coverageIndex,
                      std::vector<GlyphItem>& out) {
    if (start == endInclusive) {
        out.push_back({start, uint32_t(start) + 1, coverageIndex});
    } else if (endInclusive == 0xFFFF) {
        out.push_back({start, 0xFFFF, coverageIndex});
        // The last glyph becomes an item of its own, which is stored as a glyph edge and needs no
        // end. A range 0xFFF0 to 0xFFFF starting at coverage index 5 gives [0xFFF0, 0xFFFF) with
        // index 5 and glyph 0xFFFF with index 5 + 15 = 20. An index of -1 means there is none and
        // stays -1 in both parts.
        out.push_back({0xFFFF, 0x10000, coverageIndex < 0 ? -1 : coverageIndex + (0xFFFF - start)});
    } else {
        out.push_back({start, uint32_t(endInclusive) + 1, coverageIndex});
    }
}

// For each glyph of [first, end): the value of the first record that holds it, or -1. `each` walks the
// records in order and calls hold(start, endInclusive, valueOfStart, step) where step is 1 when the value
// grows with the glyph (coverage indices) and 0 when it stays (classes).
template <typename Records>
void valuesInRange(uint32_t first, uint32_t end, std::vector<int32_t>& out, Records each) {
    // The caller may pass the same buffer again and again; this resets it, so nothing from an
    // earlier subtable survives.
    out.assign(end - first, -1);
    each([&](uint32_t start, uint32_t last, int32_t value, int32_t step) {
        const uint32_t lo = std::max(start, first);
        // Clipping leaves lo >= hi for a record that misses the range, and the loop then does
        // nothing. For the range [10, 14), a record 8 to 11 with value 5 and step 1 writes 7 and 8
        // for glyphs 10 and 11, and leaves 12 and 13 at -1. The sum last + 1 is formed in 32 bits,
        // so a record ending at 0xFFFF does not wrap.
        const uint32_t hi = std::min(last + 1, end);
        for (uint32_t g = lo; g < hi; ++g)
            if (out[g - first] < 0) out[g - first] = value + step * static_cast<int32_t>(g - start);
    });
}

void coverageIndicesInRange(const Coverage& coverage, uint32_t first, uint32_t end,
                            std::vector<int32_t>& out) {
    // A format 1 list is fed in as one-glyph records whose value is the list position, so step has
    // no effect there. In range records the index grows along the range, hence step 1.
    valuesInRange(first, end, out, [&](auto hold) {
        if (coverage.format == 1) {
            for (size_t i = 0; i < coverage.glyphs.size(); ++i)
                hold(coverage.glyphs[i], coverage.glyphs[i], static_cast<int32_t>(i), 0);
        } else {
            for (const CoverageRange& r : coverage.ranges)
                hold(r.startGlyphID, r.endGlyphID, r.startCoverageIndex, 1);
        }
    });
}

// Every glyph of a range shares its class, so step is 0. A glyph that no range holds stays at -1.
void classesInRange(const ClassDef& classDef, uint32_t first, uint32_t end, std::vector<int32_t>& out) {
    valuesInRange(first, end, out, [&](auto hold) {
        for (const ClassRange& r : classDef.ranges)
            hold(r.start, r.end, r.cls, 0);
    });
}

// Cuts [first, end) into maximal runs of equal value and calls run(first, end, value) for each.
template <typename Run>
void forEachRun(uint32_t first, const std::vector<int32_t>& values, Run run) {
    // Values 7, 7, -1, 7 from glyph 20 on give the runs [20, 22) with 7, [22, 23) with -1 and [23,
    // 24) with 7. Equal values that are not neighbours stay separate runs, and an empty list gives
    // no run.
    size_t i = 0;
    while (i < values.size()) {
        size_t j = i + 1;
        while (j < values.size() && values[j] == values[i])
            ++j;
        run(first + uint32_t(i), first + uint32_t(j), values[i]);
        i = j;
    }
}

// Adds an edge from `state` on [first, end) to `node`: a glyph edge for one glyph, else a range edge.
void addEdge(GlyphAutomaton& automaton, int32_t state, uint32_t first, uint32_t end, int32_t node) {
    // One-glyph pieces must be glyph edges, since glyph 0xFFFF has the end 0x10000, which the
    // 16-bit end of a range edge cannot hold.
    if (end == first + 1)
        automaton.setGlyphEdge(state, static_cast<uint16_t>(first), node);
    else
        automaton.addRangeEdge(state, static_cast<uint16_t>(first), static_cast<uint16_t>(end), node);
}

// The single-substitution subtables named at sequence position q, in the order they are tried.
template <typename Visit>
void forEachNestedSingle(const std::vector<LookupRecord>& records, uint16_t q,
                         const std::vector<GsubLookup>& lookups, Visit visit) {
    for (const LookupRecord& record : records) {
        // Several records may name the same position; they are tried in table order until visit
        // returns true, which ends both loops. A record whose lookup index is past the list is
        // passed over instead of being read.
        if (record.sequenceIndex != q || record.lookupListIndex >= lookups.size()) continue;
        for (const SingleSubst& single : lookups[record.lookupListIndex].singles)
            if (visit(single)) return;
    }
}

// Steps from `state` over `item` at sequence position q, answering one path per distinct outcome.
Paths applyNestedSubst(GlyphAutomaton& automaton, int32_t state, uint16_t q, const GlyphItem& item,
                       const std::vector<LookupRecord>& records, const std::vector<GsubLookup>& lookups) {
    Paths paths;
    if (item.single()) {
        // An edge already present for this glyph is followed, not replaced, so a glyph listed
        // twice in an item list leads to the same node both times and keeps what was built behind
        // it.
        int32_t node = automaton.state(state).glyphTarget(item.first);
        if (node < 0) {
            node = automaton.newNode();
            automaton.setGlyphEdge(state, item.first, node);
        }
        // Left at its default when no subtable substitutes the glyph. The position still needs an
        // entry, because outputs are matched to input positions by their order.
        SubstOutput output;
        forEachNestedSingle(records, q, lookups, [&](const SingleSubst& single) {
            automaton.work += 1 + single.coverage.glyphs.size() + single.coverage.ranges.size();
            const int32_t substitute = single.substitute(item.first);
            if (substitute < 0) return false;
            output = {static_cast<uint16_t>(substitute), 1, 0};
            return true;
        });
        paths.push_back({node, {output}});
        return paths;
    }

    // From here on the item covers several glyphs. An edge leads to one node and a path has one
    // output per position, so the range has to be cut wherever the outcome changes.
    std::vector<int32_t> outcomes;
    std::vector<int32_t> indices;
    bool found = false;
    forEachNestedSingle(records, q, lookups, [&](const SingleSubst& single) {
        automaton.work +=
            item.end - item.first + single.coverage.glyphs.size() + single.coverage.ranges.size();
        coverageIndicesInRange(single.coverage, item.first, item.end, indices);
        outcomes.resize(indices.size());
        for (size_t i = 0; i < indices.size(); ++i) {
            // The coverage index is already known from the scan above and is handed over with the
            // glyph. A negative outcome means no substitute.
            outcomes[i] = single.substituteAt(static_cast<uint16_t>(item.first + i), indices[i]);
            found = found || outcomes[i] >= 0;
        }
        return found;
    });
    // With no subtable at this position outcomes is still empty, and forEachRun would then add no
    // edge at all. Filling it with -1 makes the whole item one run that matches without a
    // substitution.
    if (!found) outcomes.assign(item.end - item.first, -1);
    forEachRun(item.first, outcomes, [&](uint32_t first, uint32_t end, int32_t outcome) {
        // Each run gets a fresh node even when an earlier run had the same outcome.
        const int32_t node = automaton.newNode();
        addEdge(automaton, state, first, end, node);
        SubstOutput output;
        if (outcome >= 0) output = {static_cast<uint16_t>(outcome), 1, 0};
        paths.push_back({node, {output}});
    });
    return paths;
}

// Extends every path by one input position. The result is the product of paths, items and
// outcomes: two paths over three single glyphs give six. An empty item list gives no paths, so the
// later steps add nothing and the rule never accepts.
Paths advanceInput(GlyphAutomaton& automaton, const Paths& paths, const std::vector<GlyphItem>& items,
                   uint16_t q, const std::vector<LookupRecord>& records,
                   const std::vector<GsubLookup>& lookups) {
    Paths next;
    for (const Path& path : paths) {
        // Once the automaton is full the remaining paths are dropped, and only those already in
        // next are carried on.
        if (automaton.full()) break;
        int32_t state = automaton.node(path.node).forwardState;
        // The continuation state is created once and then reused, so paths that end at the same
        // node add their edges to the same state.
        if (state < 0) {
            state = automaton.newState();
            automaton.node(path.node).forwardState = state;
        }
        for (const GlyphItem& item : items) {
            for (Path& step : applyNestedSubst(automaton, state, q, item, records, lookups)) {
                // Each step starts from its own copy of the outputs, since one path can fork into
                // many.
                Outputs outputs = path.outputs;
                outputs.push_back(step.outputs.front());
                next.push_back({step.node, std::move(outputs)});
            }
        }
    }
    return next;
}

// One context step (lookahead when forward, else backtrack): paths ending at one node continue as one.
Paths advanceContext(GlyphAutomaton& automaton, const Paths& paths, const std::vector<GlyphItem>& items,
                     bool forward) {
    Paths next;
    std::unordered_set<int32_t> seen;
    for (const Path& path : paths) {
        if (automaton.full()) break;
        // Two paths share a node only when the same glyph was stepped over twice from the same
        // state, and then their outputs agree too, so keeping the first loses nothing.
        if (!seen.insert(path.node).second) continue;
        AutomatonNode& from = automaton.node(path.node);
        int32_t state = forward ? from.forwardState : from.backtrackState;
        if (state < 0) {
            state = automaton.newState();
            (forward ? from.forwardState : from.backtrackState) = state;
        }
        // Context glyphs are only tested, never substituted, so all items can lead to one node.
        // Two paths over 50 items cost 2 nodes and 100 edges, where an input step would need a
        // node per item. With no items the node has no edge leading to it, and the rule cannot
        // match.
        const int32_t node = automaton.newNode();
        for (const GlyphItem& item : items)
            addEdge(automaton, state, item.first, item.end, node);
        next.push_back({node, path.outputs});
    }
    return next;
}

Paths advanceLookahead(GlyphAutomaton& automaton, const Paths& paths, const std::vector<GlyphItem>& items) {
    return advanceContext(automaton, paths, items, true);
}

Paths advanceBacktrack(GlyphAutomaton& automaton, const Paths& paths, const std::vector<GlyphItem>& items) {
    return advanceContext(automaton, paths, items, false);
}

// Writes the accept over whatever the node held and compares nothing. Competing rules are
// therefore built from separate roots, and the choice between them is made by mergeNode when the
// roots are merged.
void acceptRule(GlyphAutomaton& automaton, const Paths& paths, const RuleShape& shape) {
    for (const Path& path : paths) {
        RuleAccept accept;
        accept.outputs.assign(path.outputs.begin(), path.outputs.end());
        accept.matchLength = shape.matchLength;
        accept.priority = shape.priority;
        accept.ruleOrdinal = shape.ruleOrdinal;
        accept.spanStart = shape.spanStart;
        accept.spanEnd = shape.spanEnd;
        automaton.node(path.node).accept = std::move(accept);
    }
}

std::vector<GlyphItem> singleGlyph(uint16_t glyph) {
    return {GlyphItem{glyph, uint32_t(glyph) + 1, -1}};
}

// Compiles one format-1 or format-2 rule from `root` over the first-position item; `itemsOf` turns a
// stored rule value (glyph or class) into items for the given context (0 backtrack, 1 input, 2 lookahead).
// The end of a rule whose context glyphs come as item lists: the lookahead after the input, then the
// backtrack before it, then the accepting state.
void acceptInContext(GlyphAutomaton& automaton, Paths paths,
                     const std::vector<std::vector<GlyphItem>>& lookahead,
                     const std::vector<std::vector<GlyphItem>>& backtrack, const RuleShape& shape) {
    // The lookahead has to come first: the backtrack chain hangs from the node where the forward
    // walk ended, and the accept sits on the last node of that chain.
    for (const std::vector<GlyphItem>& items : lookahead)
        paths = advanceLookahead(automaton, paths, items);
    for (const std::vector<GlyphItem>& items : backtrack)
        paths = advanceBacktrack(automaton, paths, items);
    acceptRule(automaton, paths, shape);
}

// The caller supplies the first input position as an item, and rule.input holds only the positions
// after it. That is why entry i is stepped at sequence position i + 1 and the match length is the
// entry count plus one. The root should be a state of its own for each rule, because acceptRule
// overwrites.
template <typename ItemsOf>
void compileRule(GlyphAutomaton& automaton, int32_t root, const GlyphItem& first, const ChainRule& rule,
                 const std::vector<GsubLookup>& lookups, int32_t priority, int32_t ordinal, ItemsOf itemsOf) {
    Paths paths = applyNestedSubst(automaton, root, 0, first, rule.lookups, lookups);
    for (size_t i = 0; i < rule.input.size(); ++i)
        paths = advanceInput(automaton, paths, itemsOf(1, rule.input[i]), static_cast<uint16_t>(i + 1),
                             rule.lookups, lookups);
    for (uint16_t value : rule.lookahead)
        paths = advanceLookahead(automaton, paths, itemsOf(2, value));
    for (uint16_t value : rule.backtrack)
        paths = advanceBacktrack(automaton, paths, itemsOf(0, value));
    const int32_t inputLength = static_cast<int32_t>(rule.input.size()) + 1;
    acceptRule(automaton, paths,
               {inputLength, priority, ordinal, -static_cast<int32_t>(rule.backtrack.size()),
                inputLength + static_cast<int32_t>(rule.lookahead.size())});
}

std::vector<std::vector<GlyphItem>> itemsOfAll(const std::vector<Coverage>& coverages) {
    std::vector<std::vector<GlyphItem>> items;
    items.reserve(coverages.size());
    for (const Coverage& coverage : coverages)
        items.push_back(coverageItems(coverage));
    return items;
}

// Calls visit(glyph, coverageIndex) for every glyph of every item, while the automaton has room.
template <typename Visit>
void forEachCoveredGlyph(GlyphAutomaton& automaton, const std::vector<GlyphItem>& items, Visit visit) {
    for (const GlyphItem& item : items) {
        // The coverage index is rebuilt from the start of the item: for [40, 44) with index 7,
        // glyph 42 is visited with 7 + 2 = 9. The counter is 32 bits wide so that it can reach the
        // end 0x10000.
        for (uint32_t g = item.first; g < item.end; ++g) {
            if (automaton.full()) return;
            ++automaton.work;
            visit(static_cast<uint16_t>(g), item.coverageIndex + static_cast<int32_t>(g - item.first));
        }
    }
}

} // namespace

// Items keep table order and carry the coverage index of their first glyph, which the rule set and
// substitute lookups depend on. A format other than 1 or 2 gives no items.
std::vector<GlyphItem> coverageItems(const Coverage& coverage) {
    std::vector<GlyphItem> items;
    if (coverage.format == 1) {
        for (size_t i = 0; i < coverage.glyphs.size(); ++i)
            items.push_back({coverage.glyphs[i], uint32_t(coverage.glyphs[i]) + 1, static_cast<int32_t>(i)});
    } else if (coverage.format == 2) {
        for (const CoverageRange& r : coverage.ranges)
            appendRangeItems(r.startGlyphID, r.endGlyphID, r.startCoverageIndex, items);
    }
    return items;
}

std::vector<GlyphItem> classItems(const ClassDef& classDef, uint16_t value) {
    std::vector<GlyphItem> items;
    for (const ClassRange& r : classDef.ranges)
        if (r.cls == value) appendRangeItems(r.start, r.end, -1, items);
    return items;
}

// Cuts an item so that each part has one class and can pick one class set. With class 1 on glyphs
// 10 to 12 and class 2 on 13 to 15, the item [10, 16) becomes [10, 13) with 1 and [13, 16) with 2.
std::vector<ClassedItem> splitByClass(const ClassDef& classDef, const GlyphItem& item) {
    if (classDef.ranges.empty()) return {ClassedItem{item, -1}};
    std::vector<int32_t> classes;
    classesInRange(classDef, item.first, item.end, classes);
    std::vector<ClassedItem> runs;
    forEachRun(item.first, classes, [&](uint32_t first, uint32_t end, int32_t cls) {
        runs.push_back({GlyphItem{static_cast<uint16_t>(first), end, -1}, cls});
    });
    return runs;
}

int32_t compileChainContext1(const ChainContextFormat1& sub, const std::vector<GsubLookup>& lookups,
                             int32_t priority, GlyphAutomaton& automaton) {
    // Every rule starts from a root of its own, so rules that share glyphs never overwrite each other's
    // edges; merging the roots keeps the first rule of a set where two match the same glyphs.
    std::vector<int32_t> roots;
    forEachCoveredGlyph(automaton, coverageItems(sub.coverage), [&](uint16_t glyph, int32_t index) {
        // Rule sets are parallel to the coverage, so the coverage index selects the set. An index
        // past the list or an empty entry means the glyph starts no rule.
        if (index < 0 || static_cast<size_t>(index) >= sub.ruleSets.size() || !sub.ruleSets[index]) return;
        const std::vector<ChainRule>& rules = *sub.ruleSets[index];
        for (size_t r = 0; r < rules.size(); ++r) {
            const int32_t root = automaton.newState();
            roots.push_back(root);
            compileRule(automaton, root, singleGlyph(glyph).front(), rules[r], lookups, priority,
                        static_cast<int32_t>(r), [](int, uint16_t value) { return singleGlyph(value); });
        }
    });
    // With no roots collected this is a state without edges, which matches nothing.
    return mergeRoots(roots, automaton);
}

int32_t compileChainContext2(const ChainContextFormat2& sub, const std::vector<GsubLookup>& lookups,
                             int32_t priority, GlyphAutomaton& automaton) {
    std::vector<int32_t> roots;
    // The order must agree with the context numbers compileRule passes to itemsOf: 0 backtrack, 1
    // input, 2 lookahead.
    const ClassDef* classDefs[3] = {&sub.backtrackClassDef, &sub.inputClassDef, &sub.lookaheadClassDef};
    const auto itemsOf = [&](int context, uint16_t value) {
        automaton.work += classDefs[context]->ranges.size();
        return classItems(*classDefs[context], value);
    };
    for (const GlyphItem& item : coverageItems(sub.coverage)) {
        if (automaton.full()) break;
        automaton.work += item.end - item.first + sub.inputClassDef.ranges.size();
        for (const ClassedItem& run : splitByClass(sub.inputClassDef, item)) {
            if (run.cls < 0 || static_cast<size_t>(run.cls) >= sub.classSets.size() ||
                !sub.classSets[run.cls])
                continue;
            const std::vector<ChainRule>& rules = *sub.classSets[run.cls];
            for (size_t r = 0; r < rules.size(); ++r) {
                const int32_t root = automaton.newState();
                roots.push_back(root);
                // The first position is the whole run, not one glyph at a time, so a rule is
                // compiled once per run and its first edge can be a range.
                compileRule(automaton, root, run.item, rules[r], lookups, priority, static_cast<int32_t>(r),
                            itemsOf);
            }
        }
    }
    return mergeRoots(roots, automaton);
}

int32_t compileChainContext3(const ChainContextFormat3& sub, const std::vector<GsubLookup>& lookups,
                             int32_t priority, GlyphAutomaton& automaton) {
    // The subtable holds a single rule, so all first items can share one root and no merge is
    // needed.
    const int32_t root = automaton.newState();
    // Without this return, input.front() below would be called on an empty vector.
    if (sub.input.empty()) return root;
    // The lists are expanded once here because every first item walks them again.
    const std::vector<std::vector<GlyphItem>> input = itemsOfAll(sub.input);
    const std::vector<std::vector<GlyphItem>> lookahead = itemsOfAll(sub.lookahead);
    const std::vector<std::vector<GlyphItem>> backtrack = itemsOfAll(sub.backtrack);
    const int32_t inputLength = static_cast<int32_t>(input.size());
    const RuleShape shape{inputLength, priority, 0, -static_cast<int32_t>(backtrack.size()),
                          inputLength + static_cast<int32_t>(lookahead.size())};
    for (const GlyphItem& item : input.front()) {
        if (automaton.full()) break;
        Paths paths = applyNestedSubst(automaton, root, 0, item, sub.lookups, lookups);
        // Here sub.input includes the first position, so i is already the sequence position,
        // unlike in compileRule.
        for (size_t i = 1; i < input.size(); ++i)
            paths = advanceInput(automaton, paths, input[i], static_cast<uint16_t>(i), sub.lookups, lookups);
        acceptInContext(automaton, std::move(paths), lookahead, backtrack, shape);
    }
    return root;
}

int32_t compileReverseChain(const ReverseChainSubst& sub, int32_t priority, GlyphAutomaton& automaton) {
    const int32_t root = automaton.newState();
    const std::vector<std::vector<GlyphItem>> lookahead = itemsOfAll(sub.lookahead);
    const std::vector<std::vector<GlyphItem>> backtrack = itemsOfAll(sub.backtrack);
    const RuleShape shape{1, priority, 0, -static_cast<int32_t>(backtrack.size()),
                          1 + static_cast<int32_t>(lookahead.size())};
    forEachCoveredGlyph(automaton, coverageItems(sub.coverage), [&](uint16_t glyph, int32_t index) {
        // Each covered glyph gets its own node, since its substitute is its own entry in the list
        // parallel to the coverage. A glyph whose index lies past that list keeps the default
        // output, and its node is still carried through the context and accepted.
        const int32_t node = automaton.newNode();
        automaton.setGlyphEdge(root, glyph, node);
        SubstOutput output;
        if (index >= 0 && static_cast<size_t>(index) < sub.substitutes.size())
            output = {sub.substitutes[index], 1, 0};
        Paths paths{Path{node, {output}}};
        acceptInContext(automaton, std::move(paths), lookahead, backtrack, shape);
    });
    return root;
}

} // namespace qz
