// A fixture with a table renderer's face and its 20 px font, the draw parameters set from that font.
// Tests fill the renderer's tables, then open the font.
#pragma once

#include "TableRenderer.h"

#include "qz/text/TextDrawParams.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::testing {

class TableFontFixture : public ::testing::Test {
protected:
    void openFont() {
        face = std::make_unique<Face>(&renderer, &spec);
        font = renderer.createFont(face.get(), 20.0f);
        params.initFromFont(font);
    }
    void TearDown() override {
        params.init(nullptr, 0, 0);
        face.reset();
    }

    const uint32_t spec = 0x2A5 | 1u << 11;
    TableRenderer renderer;
    std::unique_ptr<Face> face;
    Font* font = nullptr;
    TextDrawParams params;
};

} // namespace qz::testing
