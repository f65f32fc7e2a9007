// The work one fuzzing input drives through the CSS engine's readers: the text through the tokenizer
// alone, then as a whole sheet (rules, at-rules, selectors, declarations, composite and special values,
// with "@import" answered by a small sheet or once by the text itself), printed and parsed again; and the
// same bytes as resource nodes, each evaluated as a colour expression. The tokenizer must consume input
// on every token, and a printed sheet must print the same once parsed again; a broken promise traps.
// Shared by the libFuzzer target and the test that replays the seeds.
#pragma once

#include "qz/css/CSSParser.h"
#include "qz/css/ColorExpr.h"
#include "qz/css/StyleStoreDump.h"

#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"

#include "jx/Color.h"
#include "jx/ImmutableString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::fuzzing {

struct CssImports {
    std::string_view text;
    int selfImports = 0;
};

// The first import of any name reads the input again; later ones read a one-rule sheet.
inline bool resolveFuzzImport(void* userData, std::string_view, jx::ImmutableString& result) {
    auto* imports = static_cast<CssImports*>(userData);
    if (imports->selfImports++ == 0) {
        result = jx::ImmutableString::fromView(imports->text);
        return true;
    }
    result = jx::ImmutableString::fromLiteral(".imported { color: #123456; }");
    return true;
}

inline void tokenizeCss(std::string_view text) {
    css::StyleStore store;
    css::CSSParser parser(text, &store);
    // Every token but the end takes at least one byte.
    for (size_t tokens = 0;; ++tokens) {
        css::CSSToken token;
        parser.nextToken(token);
        if (token.kind == css::TokEnd) break;
        if (tokens > text.size()) __builtin_trap();
    }
}

inline void parseCssSheet(std::string_view text) {
    CssImports imports{text};
    css::StyleStore store;
    css::parseStyleSheet(text, store, nullptr, &resolveFuzzImport, &imports);
    const css::NameDictionary names = css::buildNameDictionary(text);
    css::dumpStyleStore(store, names);
    const std::string printed = css::printStyleSheet(store, names);

    css::StyleStore again;
    css::parseStyleSheet(printed, again);
    const std::string reprinted = css::printStyleSheet(again, css::buildNameDictionary(printed));
    css::StyleStore third;
    css::parseStyleSheet(reprinted, third);
    if (css::printStyleSheet(third, css::buildNameDictionary(reprinted)) != reprinted) __builtin_trap();
}

inline void evaluateColorNodes(QZNode& node, Logger& logger) {
    for (QZNode* child = node.firstChild(); child; child = child->nextSibling()) {
        jx::Color colour;
        css::ColorExpr::evaluate(colour, child, &logger, 0);
        evaluateColorNodes(*child, logger);
    }
}

inline void runCssText(const uint8_t* data, size_t size, Logger& logger) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tokenizeCss(text);
    parseCssSheet(text);
    QZNode root;
    if (root.readData(text)) evaluateColorNodes(root, logger);
}

} // namespace qz::fuzzing
