// Walks of a three-step path (a stored record behind a pointer getter, a record field with its own
// setter, an int leaf) against their peer, the same change made by calling the accessors directly.
// The accessors stay out of line in both, as the widget classes' accessors are.
#include "qz/base/Value.h"
#include "qz/properties/PropertyDetailT.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Margin {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The margin is handed out by value, so changing one of its fields takes three moves: get a copy,
// edit it, give it back through setMargin. That is the write-back a path walk has to perform at
// this level.
struct Layout {
    int32_t width = -5555;
    int32_t height = -5555;
    Margin margin;

    [[gnu::noinline]] void setMargin(const Margin& m) { margin = m; }
    [[gnu::noinline]] Margin getMargin() const { return margin; }
};

class LayoutOwner {
public:
    LayoutOwner() : layout_(std::make_unique<Layout>()) {}
    // Assigns into the existing record instead of replacing the pointer, so the address from
    // getLayout stays valid and non-null for the owner's lifetime.
    [[gnu::noinline]] void setLayout(const Layout& l) { *layout_ = l; }
    [[gnu::noinline]] const Layout* getLayout() const { return layout_.get(); }

private:
    std::unique_ptr<Layout> layout_;
};

using LayoutProperty =
    qz::PropertyDetailT<void (LayoutOwner::*)(const Layout&), const Layout* (LayoutOwner::*)() const>;
using MarginProperty =
    qz::PropertyDetailT<void (Layout::*)(const Margin&), Margin (Layout::*)() const, const Layout&>;
using LeftProperty = qz::PropertyDetailT<int32_t Margin::*, int32_t Margin::*, Margin>;

// The constructor links the descriptors by the addresses of sibling members, so an instance has to
// stay where it was built. A copy would still point into the original, which is why descriptors()
// returns a reference to its static.
struct Descriptors {
    LayoutProperty layout{"lp", &LayoutOwner::setLayout, &LayoutOwner::getLayout};
    MarginProperty margin{"margin", &Layout::setMargin, &Layout::getMargin};
    LeftProperty left{"left", &Margin::left, &Margin::left};

    Descriptors() {
        layout.addSubProperty(&margin);
        margin.addSubProperty(&left);
    }
};

Descriptors& descriptors() {
    static Descriptors all;
    return all;
}

// Runs one walk "lp" -> "margin" -> "left" through the base interface.
bool walk(LayoutOwner& widget, qz::PropertyPathOp op, void* request) {
    Descriptors& d = descriptors();
    qz::PropertyAccess outer;
    outer.property = &d.layout;
    outer.target = &widget;
    // Steps run from the leaf outwards: steps[0] is "left" and the last one is "margin", the child
    // of the outer property. Only `outer` carries a target, since the inner records are reached
    // during the walk.
    qz::PropertyAccess steps[2];
    steps[0].property = &d.left;
    steps[1].property = &d.margin;
    const qz::PropertyBase& base = d.layout;
    // The 2 is the length of `steps` and does not count `outer`. `request` is untyped, and its
    // real type follows from `op`: both operations used here take a qz::Value pointer.
    return base.applyPath(outer, steps, 2, static_cast<int32_t>(op), request);
}

void BM_PathWriteValue(benchmark::State& state) {
    LayoutOwner widget;
    qz::Value out;
    for (auto _ : state) {
        // WriteValue is named from the value's side: it writes the property into `out` and leaves
        // the widget's layout as it was.
        benchmark::DoNotOptimize(walk(widget, qz::PropertyPathOp::WriteValue, &out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PathWriteValue);

void BM_DirectWriteValue(benchmark::State& state) {
    LayoutOwner widget;
    qz::Value out;
    for (auto _ : state) {
        // The null test is kept although this owner always holds a layout, so that the direct form
        // pays for the same check a pointer getter calls for.
        const Layout* layout = widget.getLayout();
        if (layout) out.setInt(layout->getMargin().left);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectWriteValue);

void BM_PathReadValue(benchmark::State& state) {
    LayoutOwner widget;
    qz::Value in;
    int32_t n = 0;
    for (auto _ : state) {
        // The mask keeps the written number in 0..255 while still changing it on each pass: n =
        // 255 gives 255, n = 256 gives 0.
        in.setInt(++n & 0xFF);
        benchmark::DoNotOptimize(walk(widget, qz::PropertyPathOp::ReadValue, &in));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PathReadValue);

void BM_DirectReadValue(benchmark::State& state) {
    LayoutOwner widget;
    qz::Value in;
    int32_t n = 0;
    for (auto _ : state) {
        in.setInt(++n & 0xFF);
        int32_t left = 0;
        if (qz::readIntFromValue(in, left)) {
            if (const Layout* stored = widget.getLayout()) {
                // The getter gives a const pointer, so the change is made on a copy and stored
                // from the inside out: left into the margin, the margin into the layout, the
                // layout into the widget. Leaving out either setter would lose the new value with
                // its copy.
                Layout layout = *stored;
                Margin margin = layout.getMargin();
                margin.left = left;
                layout.setMargin(margin);
                widget.setLayout(layout);
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectReadValue);

} // namespace
