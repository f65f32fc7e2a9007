// A draw-list fixture for the box painters: styles start as the defaults, painting answers the recorded
// commands as text (one per line), and every paint is checked for balanced saves and rounded clips.
#pragma once

#include "qz/css/BoxPainting.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace paint_test {

inline size_t countLines(const std::string& text, const std::string& name) {
    size_t count = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line == name || line.rfind(name + " ", 0) == 0) ++count;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

class PaintFixture : public context_test::ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        drawList.listHandle = list;
        qz::css::ComputedStyle::initialize(style);
        style.backgroundColor = 0;
    }
    void TearDown() override {
        drawList.clear();
        ContextFixture::TearDown();
    }

    // Paints the style on a fresh list and answers the stream.
    std::string paint(jx::RectT<int> box, float scale = 1.0f, qz::BitmapFragmentTable* images = nullptr) {
        drawList.clear();
        qz::css::paintBox(drawList, box, &style, images, scale);
        return recorded();
    }
    // The stream recorded so far, checked for balance.
    std::string recorded() {
        const std::string text = pmw::printCommands(*context, list);
        EXPECT_EQ(countLines(text, "Save"), countLines(text, "Restore")) << text;
        EXPECT_EQ(countLines(text, "PushRoundedClip"), countLines(text, "PopRoundedClip")) << text;
        EXPECT_EQ(drawList.saveDepth, 0);
        EXPECT_EQ(drawList.transformMark, -1);
        return text;
    }

    qz::css::ComputedStyle style;
    qz::DrawList drawList;
};

} // namespace paint_test
