// Parses "a { <declaration> }" and compares the declaration lines of its store dump and its first message.
#pragma once

#include "qz/css/CSSParser.h"
#include "qz/css/StyleStoreDump.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace qz::css::testing {

struct Case {
    const char* declaration;
    const char* line; // the dump line of the first longhand the declaration stores, or "" for none
    const char* error = "";
    bool all = false;
};

// The declaration lines of the dump of "a { <declaration> }" and its first message.
inline void expectLines(std::span<const Case> cases) {
    for (const Case& c : cases) {
        std::string css = std::string("a { ") + c.declaration + " }";
        StyleStore store;
        parseStyleSheet(css, store);
        std::string dump = dumpStyleStore(store, buildNameDictionary(css));
        // The first declaration line, and for `all` every declaration line joined by " | ".
        std::string line;
        for (size_t start = dump.find('\n') + 1; start < dump.size() && dump.compare(start, 2, "  ") == 0;) {
            size_t end = dump.find('\n', start);
            if (!line.empty()) line += " | ";
            line += dump.substr(start + 2, end - start - 2);
            start = end + 1;
            if (!c.all) break;
        }
        EXPECT_EQ(line, c.line) << c.declaration;
        std::string error = store.errors().empty() ? "" : std::string(store.errors()[0].message.view());
        EXPECT_EQ(error, c.error) << c.declaration;
    }
}

} // namespace qz::css::testing
