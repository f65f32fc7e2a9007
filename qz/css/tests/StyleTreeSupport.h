// A headless node tree for the cascade tests: each node holds a style key, an own-style-root bit and
// attributes (served through the owner accessors), and resolve() does what a widget's style pass relies
// on: take the parent's context, compute the style with the parent's base style, recurse.
#pragma once

#include "jx/Hash.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleOwner.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qz::css::testing {

struct Node {
    WidgetStyleKey key;
    bool ownStyleRoot = false;
    std::vector<std::pair<uint32_t, uint32_t>> attributes; // name hash, value hash
    std::vector<std::unique_ptr<Node>> children;
    std::string type;

    const ComputedStyle* base() const { return key.styleNode ? key.styleNode->variant(0) : nullptr; }
};

inline Node* ownerOf(const WidgetStyleKey& key) {
    return static_cast<Node*>(key.owner);
}

inline void installNodeAccess() {
    StyleOwnerAccess access;
    access.isOwnStyleRoot = [](const void* owner) { return static_cast<const Node*>(owner)->ownStyleRoot; };
    access.attributeContains = [](const WidgetStyleKey& key, uint32_t name) {
        for (const auto& [n, v] : ownerOf(key)->attributes)
            if (n == name) return true;
        return false;
    };
    access.attributeValueHash = [](const WidgetStyleKey& key, uint32_t name) -> uint32_t {
        for (const auto& [n, v] : ownerOf(key)->attributes)
            if (n == name) return v;
        return 0;
    };
    access.attributeSetHash = [](const WidgetStyleKey& key) -> uint32_t {
        uint32_t h = 0x811c9dc5u;
        for (const auto& [n, v] : ownerOf(key)->attributes)
            h = (h ^ n) * 16777619u ^ v;
        return h;
    };
    installStyleOwnerAccess(access);
}

class Tree {
public:
    Tree() { installNodeAccess(); }
    // Iterative teardown: deep trees would exhaust the stack through nested destructors.
    ~Tree() {
        std::vector<std::unique_ptr<Node>> pending;
        if (root_) pending.push_back(std::move(root_));
        while (!pending.empty()) {
            std::unique_ptr<Node> n = std::move(pending.back());
            pending.pop_back();
            for (auto& c : n->children)
                pending.push_back(std::move(c));
        }
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // A node of the type with up to eight classes ("a b c"), an optional id, appended to parent (or the
    // root when parent is null and there is none yet).
    Node* add(Node* parent, const std::string& type, const std::vector<std::string>& classes = {},
              const std::string& id = {}) {
        auto node = std::make_unique<Node>();
        Node* n = node.get();
        n->type = type;
        n->key.owner = n;
        n->key.type = jx::hashId(type);
        n->key.id = jx::hashId(id);
        for (size_t i = 0; i < classes.size() && i < 8; ++i)
            n->key.classes[i] = jx::hashId(classes[i]);
        if (!parent) {
            root_ = std::move(node);
            return n;
        }
        WidgetStyleKey& p = parent->key;
        n->key.parent = &p;
        n->key.index = p.childCount++;
        n->key.prev = p.lastChild;
        if (p.lastChild)
            p.lastChild->next = &n->key;
        else
            p.firstChild = &n->key;
        p.lastChild = &n->key;
        parent->children.push_back(std::move(node));
        return n;
    }
    void setAttribute(Node* n, const std::string& name, const std::string& value) {
        n->attributes.emplace_back(jx::hashId(name), jx::hashId(value));
        n->key.attributeHandle = 0;
    }
    Node* root() const { return root_.get(); }

    template <typename F>
    void forEach(F&& f) const {
        std::vector<Node*> stack{root_.get()};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            f(n);
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(it->get());
        }
    }

private:
    std::unique_ptr<Node> root_;
};

// The style pass: the context of the parent, the style computed with the parent's base style.
inline void resolve(StyleContext& context, Node* node, const ComputedStyle* parentBase = nullptr) {
    node->key.context = &context;
    context.computeStyle(node->key, parentBase);
    for (auto& child : node->children)
        resolve(context, child.get(), node->base());
}

// Parses a sheet into a new store and adds it to the context, which owns it.
inline StyleStore* addSheet(StyleContext& context, std::string_view text, uint16_t origin = Origin::App) {
    auto store = std::make_unique<StyleStore>();
    parseStyleSheet(text, *store, &context);
    StyleStore* raw = store.release();
    context.addStyleSheet(raw, origin, true);
    return raw;
}

// The base style of a single-node tree of the type under the sheet.
inline uint32_t hashOf(std::string_view text) {
    return jx::hashId(text);
}

} // namespace qz::css::testing
