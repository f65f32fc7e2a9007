// The rows of the hand-written property list files: fields separated by " | ".
#pragma once

#include <string>
#include <vector>

namespace qz::testing {

inline std::vector<std::string> splitListRow(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t bar = line.find(" | ", start);
        fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 3;
    }
}

} // namespace qz::testing
