// Typed property access against its peer, the bound member function called directly, and the text form
// of an int and of an enumeration. The member functions are kept out of line in both paths, as the
// widget classes' accessors are.
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/PropertyDetailT.h"

#include <benchmark/benchmark.h>

namespace {

// The starting values 3 and Center are what the read and text benchmarks work on, since those
// never call a setter. Both the direct and the descriptor benchmarks reach the fields through
// these same four functions, so the difference in time is the descriptor's own cost.
class AccessorWidget {
public:
    [[gnu::noinline]] void setCount(int32_t v) { count_ = v; }
    [[gnu::noinline]] int32_t getCount() const { return count_; }
    [[gnu::noinline]] void setAlign(qz::TextAlign v) { align_ = v; }
    [[gnu::noinline]] qz::TextAlign getAlign() const { return align_; }

private:
    int32_t count_ = 3;
    qz::TextAlign align_ = qz::TextAlign::Center;
};

using CountProperty =
    qz::PropertyDetailT<void (AccessorWidget::*)(int32_t), int32_t (AccessorWidget::*)() const>;
using AlignProperty =
    qz::PropertyDetailT<void (AccessorWidget::*)(qz::TextAlign), qz::TextAlign (AccessorWidget::*)() const>;

// Descriptors are used through their base, as the generic property code holds them.
const qz::PropertyT<int32_t>& countBase() {
    // Built on the first call and kept for the whole run. The benchmarks fetch the reference
    // before their timed loop, so neither the construction nor the check of the static is
    // measured.
    static CountProperty property("count", &AccessorWidget::setCount, &AccessorWidget::getCount);
    return property;
}

// Handed out as the untyped base because the text benchmark needs only toText, which does not
// depend on the value type.
const qz::PropertyBase& alignBase() {
    static AlignProperty property("text-align", &AccessorWidget::setAlign, &AccessorWidget::getAlign);
    return property;
}

// The access holds plain pointers, so the descriptor and the widget must outlive it. Callers build
// it once, outside the loop.
qz::PropertyAccess accessTo(const qz::PropertyBase& property, AccessorWidget& widget) {
    qz::PropertyAccess a;
    a.property = &property;
    a.target = &widget;
    return a;
}

void BM_GetDirect(benchmark::State& state) {
    AccessorWidget widget;
    for (auto _ : state) {
        // Without DoNotOptimize the result would be unused, and the compiler could drop the work
        // being timed.
        benchmark::DoNotOptimize(widget.getCount());
    }
}
BENCHMARK(BM_GetDirect);

void BM_GetIfSetThroughDescriptor(benchmark::State& state) {
    AccessorWidget widget;
    const qz::PropertyT<int32_t>& property = countBase();
    const qz::PropertyAccess a = accessTo(property, widget);
    for (auto _ : state) {
        benchmark::DoNotOptimize(property.getIfSet(a, false));
    }
}
BENCHMARK(BM_GetIfSetThroughDescriptor);

void BM_SetDirect(benchmark::State& state) {
    AccessorWidget widget;
    int32_t v = 0;
    for (auto _ : state) {
        // The value grows on each pass, so no store repeats the previous one. ClobberMemory then
        // makes the compiler treat the widget's memory as read, which keeps the store from being
        // removed.
        widget.setCount(++v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetDirect);

void BM_SetThroughDescriptor(benchmark::State& state) {
    AccessorWidget widget;
    const qz::PropertyT<int32_t>& property = countBase();
    const qz::PropertyAccess a = accessTo(property, widget);
    int32_t v = 0;
    for (auto _ : state) {
        // Same counter and same barrier as BM_SetDirect, so the two results can be subtracted.
        property.set(a, ++v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetThroughDescriptor);

void BM_ToTextInt(benchmark::State& state) {
    AccessorWidget widget;
    const qz::PropertyT<int32_t>& property = countBase();
    const qz::PropertyAccess a = accessTo(property, widget);
    jx::ImmutableString out;
    for (auto _ : state) {
        // `out` lives outside the loop, so from the second pass on each call replaces an earlier
        // text and that replacement is part of the measured time.
        property.toText(a, out, false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ToTextInt);

void BM_ToTextEnum(benchmark::State& state) {
    AccessorWidget widget;
    const qz::PropertyBase& property = alignBase();
    const qz::PropertyAccess a = accessTo(property, widget);
    jx::ImmutableString out;
    // Mirrors BM_ToTextInt with an enumeration name in place of formatted digits, so the two show
    // what formatting a number adds.
    for (auto _ : state) {
        property.toText(a, out, false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ToTextEnum);

} // namespace
