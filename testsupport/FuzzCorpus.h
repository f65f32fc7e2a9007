// The seed files of a fuzzer's corpus folder, for the tests that replay them through the fuzzer's own
// work in the ordinary builds.
#pragma once

#include <gtest/gtest.h>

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
        seeds.push_back({entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(file),
                                                                       std::istreambuf_iterator<char>())});
    }
    std::sort(seeds.begin(), seeds.end(),
              [](const FuzzSeed& a, const FuzzSeed& b) { return a.name < b.name; });
    return seeds;
}

// Runs every seed of the folder through `run` (data, size), each under a trace of its name; answers how
// many seeds there were.
template <typename Run>
size_t replayFuzzCorpus(const char* folder, Run&& run) {
    const std::vector<FuzzSeed> seeds = readFuzzCorpus(folder);
    for (const FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        run(seed.data(), seed.size());
    }
    return seeds.size();
}

} // namespace qz::test
