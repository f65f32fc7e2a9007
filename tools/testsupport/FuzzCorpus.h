// The seed files of a fuzzer's corpus folder, for the tests that replay them through the fuzzer's own
// work in the ordinary builds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::test {

struct FuzzSeed {
    std::string name;
    std::string bytes;

    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    size_t size() const { return bytes.size(); }
};

// Every regular file of the folder, by name.
inline std::vector<FuzzSeed> readFuzzCorpus(const char* folder) {
    std::vector<FuzzSeed> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        seeds.push_back({entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())});
    }
    std::sort(seeds.begin(), seeds.end(), [](const FuzzSeed& a, const FuzzSeed& b) { return a.name < b.name; });
    return seeds;
}

} // namespace qz::test
