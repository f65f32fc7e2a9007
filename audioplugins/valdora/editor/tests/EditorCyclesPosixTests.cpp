// Opening and closing the editor again and again within one instance keeps nothing: what lives as long
// as the library (the shared style context, the font registry) is filled by the first window only.
#include "EditorTestSupport.h"

#include "testsupport/AllocationHooks.h"

#include <cstdint>
#include <vector>

using namespace Steinberg;

TEST_F(ValdoraEditorFixture, OpenCloseCyclesKeepNoHeap) {
    // Each cycle resizes the window to a new width, as a host that remembers its last size does.
    constexpr int kCycles = 10;
    constexpr int kSettledCycle = 3;
    // Far below one cycle's worth of the smallest growth seen (three font sources registered again,
    // about 350 bytes a cycle); room for a font or cache entry released late.
    constexpr int64_t kAllowanceBytes = 256;
    qz::test::ScopedPeakHeap heap;
    std::vector<int64_t> liveAfter(kCycles + 1, 0);
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        qza::Vst3ViewHeadless* view = attachView();
        frames(4);
        ViewRect size{0, 0, 320 + cycle, 760};
        view->onSize(&size);
        frames(4);
        view->removed();
        EXPECT_EQ(view->release(), 0u);
        frames(2);
        liveAfter[size_t(cycle)] = heap.liveBytes();
    }
    const int64_t kept = liveAfter[kCycles] - liveAfter[kSettledCycle];
    EXPECT_LE(kept, kAllowanceBytes) << "bytes kept by cycles " << kSettledCycle + 1 << " to " << kCycles;
    EXPECT_GE(kept, -kAllowanceBytes);
}
