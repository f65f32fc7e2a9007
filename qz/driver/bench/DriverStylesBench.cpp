// STYLES of a widget that 50 rules match (its matched-rule list, declaration texts and computed values
// as JSON), against its peer: the rule matching alone that every restyle of the widget already pays.
#include "qz/base/ByteBuffer.h"
#include "qz/core/QZWidget.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/driver/StyleJson.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Fifty rules of rising specificity, each with four declarations, all matching one widget.
struct FiftyRuleWidget {
    FiftyRuleWidget() {
        std::string text;
        for (int i = 0; i < 50; ++i) {
            std::string selector = ".w";
            for (int k = 0; k < i % 5; ++k)
                selector += ".w";
            text += selector + " { color: #" + std::to_string(100000 + i) +
                    "; padding-left: " + std::to_string(i) + "px; transition: opacity " + std::to_string(i) +
                    "ms ease-out; font-size: " + std::to_string(10 + i) + "px }\n";
        }
        auto sheet = std::make_unique<qz::css::StyleStore>();
        qz::css::parseStyleSheet(text, *sheet, bench.ui->styleContext);
        bench.ui->styleContext->addStyleSheet(sheet.release(), qz::css::Origin::App, true);
        widget = new qz::QZWidget;
        widget->setCssClass(jx::ImmutableString("w"));
        qz::currentViewportRoot()->insertChildRelative(widget, qz::ChildRelation::Before, nullptr, 0);
        bench.toolkit->frameTick();
    }
    qzbench::Toolkit bench;
    qz::QZWidget* widget = nullptr;
};

void BM_StylesOfAFiftyRuleWidget(benchmark::State& state) {
    FiftyRuleWidget fixture;
    for (auto _ : state) {
        qz::ByteBuffer reply;
        qz::appendStyleJson(reply, fixture.widget);
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_StylesOfAFiftyRuleWidget);

void BM_MatchingAFiftyRuleWidget(benchmark::State& state) {
    FiftyRuleWidget fixture;
    qz::css::MatchedRules matched;
    for (auto _ : state) {
        matched.clear();
        fixture.bench.ui->styleContext->collectMatchingRules(fixture.widget->styleKey, matched);
        benchmark::DoNotOptimize(matched.data());
    }
    state.counters["rules"] = double(matched.size());
}
BENCHMARK(BM_MatchingAFiftyRuleWidget);

} // namespace
