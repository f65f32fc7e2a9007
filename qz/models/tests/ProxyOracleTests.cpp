// The proxy against the Python transcription of its pass rule and row order: hypothesis-drawn scripts of
// input batches (insert, remove, change, reorder, reset), sort and filter changes (narrow, widen,
// unrelated, case only) and expansions, with every combination of the live-update, ancestor and descendant
// options. After each step every built node's rows must equal the transcription's for its parent (with live
// update off the model keeps tables itself, and the proxy must have built exactly those); a viewer that
// replays the proxy's batches onto a mirror of id lists must agree with the proxy; proxy references must
// stay on their items; the two mappings must be inverse on shown items. Every other script's input gives
// most of its indexes a non-zero extra word, which the mappings must carry.
#include "ProxyTestTree.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/tests/OracleJson.h"

#include <fstream>
#include <map>

namespace qz::testing {
namespace {

using oracle::Json;
using test::ProxyCell;
using test::ProxyTestTree;
using NewItem = ProxyTestTree::NewItem;

ProxyCell proxyOracleCell(const Json& cell) {
    if (cell.kind == Json::Kind::String) return cell.text;
    if (cell.kind == Json::Kind::Array && cell[0].text == "d") return double(cell[1].number) / 4.0;
    if (cell.kind == Json::Kind::Array) return int32_t(cell[1].number);
    return ProxyCell{};
}

std::vector<NewItem> proxyOracleItems(const Json& list) {
    std::vector<NewItem> out;
    for (const Json& item : list.items) {
        NewItem plan{item[0].asInt(), {}, proxyOracleItems(item[2])};
        for (const Json& cell : item[1].items)
            plan.cells.push_back(proxyOracleCell(cell));
        out.push_back(std::move(plan));
    }
    return out;
}

IndexRangeSet proxyOraclePairs(const Json& list) {
    IndexRangeSet set;
    for (const Json& p : list.items)
        set.push_back({p[0].asInt(), p[1].asInt()});
    return set;
}

std::string proxyOracleIds(const std::vector<int32_t>& ids) {
    std::string out = "[";
    for (size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + std::to_string(ids[i]);
    return out + "]";
}

// Replays the proxy's batches onto lists of input ids, one per proxy parent it has read.
class ProxyMirrorViewer : public ItemSourceViewer {
public:
    explicit ProxyMirrorViewer(ProxySourceFilterSort& proxy) : proxy(proxy) {}

    void track(const ItemIndex& proxyParent) {
        const int32_t id = idOfProxy(proxyParent);
        if (id != -2) lists[id] = test::proxyRowIds(proxy, proxyParent);
    }
    // Empty when every tracked list equals the proxy's rows.
    std::string compare() {
        for (auto it = lists.begin(); it != lists.end();) {
            const ItemIndex parent =
                it->first == -1 ? proxy.rootIndex() : proxy.mapFromSource(tree->indexOf(it->first));
            if (!parent.isValid()) { // gone or hidden: a view forgets it with its removed row
                it = lists.erase(it);
                continue;
            }
            const std::vector<int32_t> rows = test::proxyRowIds(proxy, parent);
            if (rows != it->second)
                return "mirror of " + std::to_string(it->first) + " " + proxyOracleIds(it->second) +
                       ", proxy " + proxyOracleIds(rows);
            ++it;
        }
        return {};
    }

    void onSourceDestroyed() override {}
    void onSourceChanging(ItemSource*, ItemWidgetDelegate*) override {}
    void onSourceChanged() override {}
    void onResetBegin() override { lists.clear(); }
    void onResetEnd() override { track(proxy.rootIndex()); }
    void onItemsChanged(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        auto it = lists.find(idOfProxy(parent));
        if (it == lists.end()) return;
        // The new rows, read from the proxy at their final rows.
        std::vector<int32_t> result;
        int32_t position = 0, added = 0;
        for (const IndexRange& range : ranges) {
            for (; position < range.first && position < int32_t(it->second.size()); ++position)
                result.push_back(it->second[size_t(position)]);
            for (int32_t k = 0; k < range.second; ++k)
                result.push_back(idOfProxy(proxy.child(range.first + added + k, parent)));
            added += range.second;
        }
        for (; position < int32_t(it->second.size()); ++position)
            result.push_back(it->second[size_t(position)]);
        it->second = std::move(result);
    }
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        auto it = lists.find(idOfProxy(parent));
        if (it == lists.end()) return;
        for (size_t i = ranges.size(); i-- > 0;)
            if (ranges[i].first >= 0 && ranges[i].second < int32_t(it->second.size()))
                it->second.erase(it->second.begin() + ranges[i].first,
                                 it->second.begin() + ranges[i].second + 1);
    }
    void onRemoveEnd(const ItemIndex&, const IndexRangeSet&) override {}
    void onReorderBegin(ItemReferenceSpan) override {}
    // Views re-read the rows of every parent they show after a reorder.
    void onReorderEnd(ItemReferenceSpan) override {
        for (auto& [id, rows] : lists) {
            const ItemIndex parent = id == -1 ? proxy.rootIndex() : proxy.mapFromSource(tree->indexOf(id));
            if (parent.isValid()) rows = test::proxyRowIds(proxy, parent);
        }
    }

    ProxyTestTree* tree = nullptr;

private:
    int32_t idOfProxy(const ItemIndex& proxyIndex) const {
        if (isRootIndex(proxyIndex) && proxyIndex.source == &proxy) return -1;
        return ProxyTestTree::idOf(proxy.mapToSource(proxyIndex));
    }

    ProxySourceFilterSort& proxy;
    std::map<int32_t, std::vector<int32_t>> lists;
};

void runProxyOracleStep(ProxyTestTree& tree, ProxySourceFilterSort& proxy, ProxyMirrorViewer& mirror,
                        std::map<int32_t, ItemReference>& references, const Json& step) {
    const std::string& what = step["do"].text;
    if (what == "insert") {
        tree.insert(step["parent"].asInt(), proxyOraclePairs(step["entries"]),
                    proxyOracleItems(step["items"]));
    } else if (what == "remove") {
        tree.remove(step["parent"].asInt(), proxyOraclePairs(step["ranges"]));
    } else if (what == "change") {
        tree.setCell(step["id"].asInt(), step["column"].asInt(), proxyOracleCell(step["cell"]));
    } else if (what == "reorder") {
        std::vector<int32_t> order;
        for (const Json& id : step["order"].items)
            order.push_back(id.asInt());
        tree.reorder(step["parent"].asInt(), order);
    } else if (what == "reset") {
        tree.reset(proxyOracleItems(step["tree"]));
    } else if (what == "sort") {
        proxy.sort(step["order"].asInt(), step["column"].asInt());
    } else if (what == "filter") {
        proxy.setFilterText(jx::ImmutableString::fromView(step["text"].text));
    } else if (what == "expand") {
        const int32_t id = step["id"].asInt();
        const ItemIndex shown = id == -1 ? proxy.rootIndex() : proxy.mapFromSource(tree.indexOf(id));
        if (shown.isValid()) {
            proxy.childCount(shown);
            mirror.track(shown);
            if (id != -1) references[id] = ItemReference::fromIndex(shown);
        }
    }
}

// Empty when the proxy agrees with the transcription after a step.
std::string checkProxyOracleStep(ProxyTestTree& tree, ProxySourceFilterSort& proxy, ProxyMirrorViewer& mirror,
                                 std::map<int32_t, ItemReference>& references, const Json& expect,
                                 bool exact) {
    std::map<int32_t, std::vector<int32_t>> wanted;
    for (const Json& entry : expect.items) {
        std::vector<int32_t> ids;
        for (const Json& id : entry[1].items)
            ids.push_back(id.asInt());
        wanted[entry[0].asInt()] = ids;
    }
    int32_t built = 0;
    for (const auto& [parentId, ids] : wanted) {
        const ProxySourceFilterSort::ParentNode* node = proxy.findNode(tree.indexOf(parentId));
        if (!node && exact) return "no node for " + std::to_string(parentId);
        if (!node) continue;
        ++built;
        std::vector<int32_t> rows;
        for (int32_t inputRow : node->rows)
            rows.push_back(ProxyTestTree::idOf({node->inputChildren.item(inputRow), &tree, inputRow, 0}));
        for (size_t r = 0; r < rows.size(); ++r)
            if (node->inputChildren.extra(node->rows[r]) != tree.indexOf(rows[r]).extra)
                return "extra word of " + std::to_string(rows[r]);
        if (rows != ids)
            return "rows of " + std::to_string(parentId) + " " + proxyOracleIds(rows) + ", model " +
                   proxyOracleIds(ids);
        if (int32_t(node->inputToRow.size()) != tree.childCount(tree.indexOf(parentId)))
            return "table size of " + std::to_string(parentId);
        for (size_t p = 0; p < node->rows.size(); ++p)
            if (node->inputToRow[size_t(node->rows[p])] != int32_t(p))
                return "inputToRow of " + std::to_string(parentId);
        // The mappings are inverse on shown items.
        for (int32_t id : ids) {
            const ItemIndex shown = proxy.mapFromSource(tree.indexOf(id));
            if (!shown.isValid() || proxy.mapToSource(shown) != tree.indexOf(id))
                return "mapping of " + std::to_string(id);
        }
    }
    if (built != proxy.nodeCount()) return "nodes for parents that are not shown";
    for (const auto& [id, reference] : references) {
        const ItemIndex expected = tree.has(id) ? proxy.mapFromSource(tree.indexOf(id)) : ItemIndex{};
        // A reference that lost its item (hidden or removed) stays invalid; a valid one names its item.
        if (reference.index().isValid() && reference.index() != expected)
            return "reference of " + std::to_string(id) + " at row " + std::to_string(reference.index().row) +
                   " (maps to " + std::to_string(ProxyTestTree::idOf(proxy.mapToSource(reference.index()))) +
                   "), model row " + std::to_string(expected.row);
    }
    return mirror.compare();
}

using ProxyOracle = ToolkitFixture;

TEST_F(ProxyOracle, FollowsTheTranscriptionThroughScripts) {
    std::ifstream in(QZ_PROXY_CASES);
    ASSERT_TRUE(in.good()) << "missing " << QZ_PROXY_CASES;
    std::string line;
    int scripts = 0, steps = 0, failures = 0, staticScripts = 0;
    while (std::getline(in, line)) {
        oracle::JsonReader reader(line);
        const Json script = reader.read();
        ASSERT_TRUE(reader.ok()) << "line " << scripts + 1;
        ProxyTestTree tree;
        tree.extraWords = scripts % 2 == 1; // the proxy keeps extra words once one is not 0
        tree.build(proxyOracleItems(script["tree"]));
        ProxySourceFilterSort proxy;
        proxy.setOptions(script["options"][2].asBool(), script["options"][0].asBool(),
                         script["options"][1].asBool());
        const bool exact = script["exact"].asBool();
        ProxyMirrorViewer mirror(proxy);
        mirror.tree = &tree;
        mirror.setSource(&proxy, nullptr, false);
        proxy.setInput(&tree);
        std::map<int32_t, ItemReference> references;
        int stepNumber = 0;
        for (const Json& step : script["steps"].items) {
            runProxyOracleStep(tree, proxy, mirror, references, step);
            const std::string error =
                checkProxyOracleStep(tree, proxy, mirror, references, step["expect"], exact);
            ++steps;
            if (!error.empty()) {
                if (++failures <= 5)
                    ADD_FAILURE() << "script " << scripts << " step " << stepNumber << " (" << step["do"].text
                                  << "): " << error << "\n"
                                  << line;
                break;
            }
            ++stepNumber;
        }
        ++scripts;
        staticScripts += script["options"][2].asBool() ? 0 : 1;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(scripts, 600);
    EXPECT_EQ(staticScripts, 300);
    EXPECT_GT(steps, 3000);
}

} // namespace
} // namespace qz::testing
