// cssdump match: reads trees and selectors from standard input and prints, per selector, the nodes the
// engine's matcher accepts. Input lines:
//   T <count>                                   a new tree of count nodes follows, one line each:
//   <parent index or -1> <type> <classes a,b or -> <id or -> <attributes p=1;q=2 or ->
//   S <selector>                                answered with {"m":[node indices]} ("ok":0 when it fails to
//   parse)
#include "jx/Hash.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleOwner.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qz::css;

// Builds a widget tree from text lines and reports which of its nodes a selector accepts, using
// the engine's own parser and matcher. Each node joins the key the matcher reads with an attribute
// list, and key.owner leads from the key back to the node, so that the installed callbacks can
// look attributes up. Keys link to each other by plain pointers, so the nodes are allocated singly
// and keep their addresses while the vector grows. A tree serves all selector lines until the next
// tree replaces it.
struct MatchNode {
    WidgetStyleKey key;
    std::vector<std::pair<uint32_t, uint32_t>> attributes;
};

// The cast holds because dumpMatches sets owner to the enclosing MatchNode for each key it makes.
const MatchNode* nodeOf(const WidgetStyleKey& key) {
    return static_cast<const MatchNode*>(key.owner);
}

void installAccess() {
    StyleOwnerAccess access;
    access.isOwnStyleRoot = [](const void*) { return false; };
    access.attributeContains = [](const WidgetStyleKey& key, uint32_t name) {
        for (const auto& [n, v] : nodeOf(key)->attributes)
            if (n == name) return true;
        return false;
    };
    // Answers 0 both for a missing attribute and for one without a value; attributeContains tells
    // the two apart. If a name is repeated, the first one counts.
    access.attributeValueHash = [](const WidgetStyleKey& key, uint32_t name) -> uint32_t {
        for (const auto& [n, v] : nodeOf(key)->attributes)
            if (n == name) return v;
        return 0;
    };
    access.attributeSetHash = [](const WidgetStyleKey&) -> uint32_t { return 0; };
    installStyleOwnerAccess(access);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    // Empty pieces are dropped, so "a,,b" gives a and b.
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

} // namespace

int dumpMatches() {
    installAccess();
    std::vector<std::unique_ptr<MatchNode>> nodes;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("T ", 0) == 0) {
            // Indices start again at 0 with each tree.
            nodes.clear();
            const int count = std::atoi(line.c_str() + 2);
            // Reads the node lines itself, so the outer loop does not see them, and stops early if
            // the input ends.
            for (int i = 0; i < count && std::getline(std::cin, line); ++i) {
                std::istringstream in(line);
                int parent = -1;
                std::string type, classes, id, attributes;
                in >> parent >> type >> classes >> id >> attributes;
                auto node = std::make_unique<MatchNode>();
                WidgetStyleKey& key = node->key;
                key.owner = node.get();
                key.type = jx::hashId(type);
                if (id != "-") key.id = jx::hashId(id);
                if (classes != "-") {
                    const auto names = split(classes, ',');
                    // Names after the eighth are ignored.
                    for (size_t k = 0; k < names.size() && k < 8; ++k)
                        key.classes[k] = jx::hashId(names[k]);
                }
                if (attributes != "-") {
                    for (const std::string& pair : split(attributes, ';')) {
                        // Without "=" the whole text is the name and the value is 0; "p=1" stores
                        // the hashes of "p" and "1".
                        const size_t eq = pair.find('=');
                        node->attributes.emplace_back(
                            jx::hashId(pair.substr(0, eq)),
                            eq == std::string::npos ? 0 : jx::hashId(pair.substr(eq + 1)));
                    }
                    key.attributeHandle = 0;
                }
                // The node is not in the list yet, so a parent must come earlier in the input.
                // With -1, its own index or a later one, the node stays an unlinked root.
                if (parent >= 0 && parent < static_cast<int>(nodes.size())) {
                    WidgetStyleKey& p = nodes[static_cast<size_t>(parent)]->key;
                    key.parent = &p;
                    // The old count becomes the index, so siblings are numbered in input order.
                    key.index = p.childCount++;
                    // The previous last child must be read before this node takes its place below.
                    key.prev = p.lastChild;
                    if (p.lastChild)
                        p.lastChild->next = &key;
                    else
                        p.firstChild = &key;
                    p.lastChild = &key;
                }
                nodes.push_back(std::move(node));
            }
            continue;
        }
        if (line.rfind("S ", 0) != 0) continue;
        StyleStore store;
        // The parser takes whole sheets, so the selector gets a throwaway body: "S .a" is parsed
        // as ".a{color:red}".
        const bool clean = parseStyleSheet(line.substr(2) + "{color:red}", store);
        // Only the first rule is read below, so text that yields none or several is answered as a
        // failure.
        if (!clean || store.rules().size() != 1) {
            std::printf("{\"ok\":0}\n");
            continue;
        }
        const StyleSelector& selector = store.selectors()[store.rules()[0].selector];
        std::string out = "{\"ok\":1,\"m\":[";
        bool first = true;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Starts at zero for each node, so nothing carries over from the one before.
            uint64_t mask = 0;
            if (!nodes[i]->key.matchSelector(selector, store, mask)) continue;
            // Accepted nodes 0 and 2 give {"ok":1,"m":[0,2]}; with none accepted the list is empty
            // and ok is still 1.
            if (!first) out += ',';
            out += std::to_string(i);
            first = false;
        }
        std::printf("%s]}\n", out.c_str());
    }
    return 0;
}
