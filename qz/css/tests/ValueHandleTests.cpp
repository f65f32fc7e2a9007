// Style value handles: reuse of a registered list, staleness after the owning sheet goes, slot reuse with
// the next generation, a full table, and the packed font size.
#include "qz/css/ComputedStyle.h"
#include "qz/css/StyleStore.h"
#include "qz/css/ValueHandles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace qz::css;

TEST(ValueHandles, SameListSameHandleAndStaleAfterTheSheetGoes) {
    // A null list or a count of zero yields 0, which stands for no handle, and takes no slot.
    EXPECT_EQ(registerValueHandle(nullptr, 3), 0);
    const CSSValue loose[2] = {CSSValue::integer(1), CSSValue::integer(2)};
    EXPECT_EQ(registerValueHandle(loose, 0), 0);

    auto sheet = std::make_unique<StyleStore>();
    const uint16_t id =
        sheet->addFontFeatureList(std::vector<CSSValue>{CSSValue::integer(7), CSSValue::integer(8)});
    // The span views the store's own memory, and lookup must give back that same address, so the
    // list is registered in place. After the reset below, the span dangles and must not be read.
    const std::span<const CSSValue> list = sheet->fontFeatureList(id);
    const uint16_t handle = registerValueHandle(list.data(), uint8_t(list.size()));
    ASSERT_NE(handle, 0);
    EXPECT_EQ(registerValueHandle(list.data(), uint8_t(list.size())), handle);
    uint8_t count = 0;
    EXPECT_EQ(lookupValueHandle(handle, count), list.data());
    EXPECT_EQ(count, 2);

    sheet.reset();
    EXPECT_EQ(lookupValueHandle(handle, count), nullptr);
    EXPECT_EQ(count, 0);

    // The freed slot is taken again under the next generation; the old handle stays stale.
    const uint16_t reused = registerValueHandle(loose, 2);
    // The low byte names the slot and the high byte its generation, so 0x0301 would be followed by
    // 0x0401. The cast on the next line lets the generation wrap from 255 to 0.
    EXPECT_EQ(reused & 0xFF, handle & 0xFF);
    EXPECT_EQ(reused >> 8, uint8_t((handle >> 8) + 1));
    EXPECT_EQ(lookupValueHandle(handle, count), nullptr);
    EXPECT_EQ(lookupValueHandle(reused, count), loose);
    EXPECT_EQ(lookupValueHandle(0, count), nullptr);
    // The array lives on the stack, so its entry has to go before the test returns. The range is
    // half-open: the end pointer is one past the last value.
    invalidateValueHandles(loose, loose + 2);
    invalidateValueHandles(nullptr, loose); // an empty range does nothing
}

TEST(ValueHandles, TheTableHoldsAtMost255LiveLists) {
    // Each element has its own address and so counts as a separate list; registering one address
    // again would only return the same handle.
    static CSSValue lists[300];
    std::vector<uint16_t> handles;
    for (CSSValue& v : lists)
        handles.push_back(registerValueHandle(&v, 1));
    size_t live = 0;
    for (uint16_t h : handles)
        live += h != 0;
    EXPECT_EQ(live, kValueHandleSlots) << "slots used by other tests are freed first";
    EXPECT_EQ(handles.back(), 0);
    uint8_t count = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        if (!handles[i]) continue;
        EXPECT_EQ(lookupValueHandle(handles[i], count), &lists[i]);
    }
    invalidateValueHandles(lists, lists + 300);
    EXPECT_NE(registerValueHandle(&lists[299], 1), 0) << "room again";
    invalidateValueHandles(lists, lists + 300);
}

TEST(FontSize, PacksQuarterPixelsClamped) {
    struct Case {
        float px, stored;
    };
    // Sizes are cut down to quarters, not rounded: 10.2 x 4 = 40.8 is kept as 40, which reads back
    // as 10.0. The upper limit is 65535 / 4 = 16383.75.
    const Case cases[] = {{20000, 16383.75f}, {-4, 0}, {12.25f, 12.25f}, {10.2f, 10.0f}};
    for (const Case& c : cases) {
        // Bits 0 to 10 and bit 31 are set beforehand to show that writing the size leaves its
        // neighbours alone.
        const uint32_t word = setFontSize(0x7FFu | (1u << 31), c.px);
        EXPECT_FLOAT_EQ(fontSizeOf(word), c.stored) << c.px;
        EXPECT_EQ(word & 0x7FFu, 0x7FFu) << "other fields kept";
        EXPECT_EQ(word >> 31, 1u);
    }
}

} // namespace
