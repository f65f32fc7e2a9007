// Real widgets styled by a small sheet on the headless toolkit, with the UI context's frame clock set by
// hand and its animation manager stepped frame by frame.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleTable.h"

#include <memory>
#include <string_view>

namespace qz::css::testing {

class AnimatedWidgets : public qz::testing::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        context = std::make_unique<StyleContext>();
        context->setMetrics(12, 96, 0.5f, 0.5f);
        ui->now = 0.0;
    }
    void TearDown() override {
        widgets.clear();
        context.reset();
        ToolkitFixture::TearDown();
    }

    void addSheet(std::string_view text) {
        auto store = std::make_unique<StyleStore>();
        parseStyleSheet(text, *store, context.get());
        context->addStyleSheet(store.release(), Origin::App, true);
    }
    // A widget of the type with a class, resolved under the sheets; `width` x `height` device pixels at
    // the DPI scale.
    QZWidget* widget(const char* cssClass = "w", int32_t width = 200, int32_t height = 100,
                     float scale = 1.0f) {
        auto w = std::make_unique<QZWidget>();
        w->addCssClass(jx::hashId(cssClass));
        w->rect = {0, 0, width, height};
        w->scale = scale;
        w->styleKey.context = context.get();
        context->addRef();
        context->computeStyle(w->styleKey, nullptr);
        widgets.push_back(std::move(w));
        return widgets.back().get();
    }
    const ComputedStyle& variant(QZWidget* w, uint32_t state) {
        return *w->styleKey.styleNode->variantFor(state);
    }
    // One frame at `seconds` after the start of the test.
    void frameAt(double seconds) {
        ui->now = seconds;
        ui->animations.update();
    }

    std::unique_ptr<StyleContext> context;
    std::vector<std::unique_ptr<QZWidget>> widgets;
};

} // namespace qz::css::testing
