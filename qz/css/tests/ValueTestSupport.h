// Parses single values for the value tests: the value word, the messages reported and what follows.
#pragma once

#include "qz/css/CSSParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::css::testing {

struct Parsed {
    CSSValue value;
    std::vector<std::string> errors;
    uint8_t nextKind = TokEnd; // kind of the token after the value
};

// Parses one value from `text` with its own parser over `store`.
inline Parsed parseOne(StyleStore& store, std::string_view text, bool borderWidth = false,
                       const CustomPropertyTable* contextProperties = nullptr) {
    CSSParser parser(text, &store);
    parser.borderWidthFlag = borderWidth;
    parser.contextProperties = contextProperties;
    size_t errorsBefore = store.errors().size();
    Parsed result;
    result.value = parser.parseValue();
    result.nextKind = parser.peekToken().kind;
    for (size_t i = errorsBefore; i < store.errors().size(); ++i)
        result.errors.emplace_back(store.errors()[i].message.view());
    EXPECT_EQ(parser.valueDepth, 0u);
    EXPECT_EQ(parser.calcDepth, 0u);
    EXPECT_EQ(parser.colorMixDepth, 0u);
    EXPECT_EQ(parser.relativeColorDepth, 0u);
    return result;
}

inline Parsed parseOne(std::string_view text, bool borderWidth = false) {
    StyleStore store;
    return parseOne(store, text, borderWidth);
}

inline std::string joined(const std::vector<std::string>& errors) {
    std::string s;
    for (const std::string& e : errors)
        s += (s.empty() ? "" : "|") + e;
    return s;
}

} // namespace qz::css::testing
