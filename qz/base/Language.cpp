// qz::Language: loading language files and looking texts up.
#include "qz/base/Language.h"

#include "qz/base/QZNode.h"

#include "jx/Hash.h"

#include <new>

namespace qz {

bool Language::load(std::string_view path) {
    QZNode root;
    if (!root.readFile(path)) return false;
    addEntries(root);
    return true;
}

void Language::addEntries(QZNode& root) {
    for (QZNode* child = root.firstChild(); child; child = child->nextSibling()) {
        const uint32_t key = jx::hashId(child->name());
        // remove takes the earlier text out of the table and hands it over, so it is deleted here;
        // when a name occurs twice, the later child wins.
        delete remove(key);
        auto* text = new (std::nothrow) jx::ImmutableString(child->value().getString());
        // The table owns the text only once add succeeds. On failure the key is left without a
        // text, since the earlier one is already gone.
        if (text && !add(key, text)) delete text;
    }
}

jx::ImmutableString Language::getString(uint32_t key) const {
    const jx::ImmutableString* text = get(key);
    return text ? *text : jx::ImmutableString();
}

jx::ImmutableString Language::getStringOr(uint32_t key, const jx::ImmutableString& fallback) const {
    const jx::ImmutableString* text = get(key);
    return text ? *text : fallback;
}

void Language::clear() {
    removeAll(true);
}

} // namespace qz
