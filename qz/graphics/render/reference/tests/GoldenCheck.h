// A frame against its committed golden PNG, byte for byte. A differing frame is written to the test's
// temporary folder for a look; with QZ_WRITE_REFERENCE_GOLDENS set (scripts/regenerate-reference-goldens.sh)
// the frame becomes the golden instead.
#pragma once

#include "qz/graphics/render/reference/ReferenceScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::testing {

inline ::testing::AssertionResult matchesGolden(const std::vector<uint8_t>& pixels, uint16_t width,
                                                uint16_t height, const std::string& folder,
                                                const std::string& file) {
    const std::string golden = folder + "/" + file;
    if (std::getenv("QZ_WRITE_REFERENCE_GOLDENS")) {
        if (reference::writePng(golden, pixels, width, height)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "could not write " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (expected.empty()) return ::testing::AssertionFailure() << "missing golden " << golden;
    const std::vector<uint8_t> png = reference::encodePng(pixels, width, height);
    if (png.empty()) return ::testing::AssertionFailure() << "the frame could not be encoded";
    if (png == expected) return ::testing::AssertionSuccess();
    const std::string actual = ::testing::TempDir() + "actual-" + file;
    reference::writePng(actual, pixels, width, height);
    return ::testing::AssertionFailure() << "the frame differs from " << golden << "; it is in " << actual;
}

} // namespace qz::testing
