// A stand-in for a text area in cross-widget selection tests: one line of text, 10 px a character, its own
// selection kept as two offsets. Above the line hits the start and below it the end, as a text area answers.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/widgets/TextSelectArea.h"

#include <algorithm>
#include <string>

namespace qz::testing {

class TextSelectStandIn : public QZWidget, public TextSelectSource {
public:
    explicit TextSelectStandIn(std::string text) : text(std::move(text)) {}
    void onLayout(const LayoutArea& area, bool force, bool transformed) override {
        joinInnermostArea();
        QZWidget::onLayout(area, force, transformed);
    }
    QZWidget* getWidget() override { return this; }
    void selectAll() override { from = 0, to = int32_t(text.size()); }
    void selectNone() override { from = to = -1; }
    using QZWidget::hitTest;
    int32_t hitTest(jx::Vec2T<int32_t> p) override {
        if (p.y < 0) return 0;
        if (p.y >= getRect().h) return int32_t(text.size());
        return std::clamp((p.x + 5) / 10, 0, int32_t(text.size()));
    }
    void selectFrom(int32_t offset) override { from = offset, to = int32_t(text.size()); }
    void selectRange(int32_t a, int32_t b) override { from = std::min(a, b), to = std::max(a, b); }
    bool getSelection(int32_t& a, int32_t& b) override {
        a = from, b = to;
        return from >= 0;
    }
    std::string text;
    int32_t from = -1, to = -1;
};

} // namespace qz::testing
