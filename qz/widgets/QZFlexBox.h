// qz::QZFlexBox: a container modelled on the CSS flexible box. It places its visible children along a main
// axis, optionally wraps them onto several lines, grows or shrinks each line's children by their factors
// within their limits, spreads the free space by justify-content, stacks the lines by align-content and
// aligns each child across its line. The per-child values live in each child's layout value as one word.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/FlexLine.h"

#include <cstdint>

namespace qz {

// Bits and fields of QZFlexBox::settings.
namespace FlexSettings {
inline constexpr uint32_t Dirty = 0x1;
inline constexpr uint32_t DirectionShift = 1, DirectionMask = 0x6;
inline constexpr uint32_t WrapShift = 3, WrapMask = 0x18;
inline constexpr uint32_t JustifyShift = 5, JustifyMask = 0xE0;
inline constexpr uint32_t AlignItemsShift = 8, AlignItemsMask = 0x700;
inline constexpr uint32_t AlignContentShift = 11, AlignContentMask = 0x3800;
} // namespace FlexSettings

class QZFlexBox : public QZWidget {
    QZOBJECT(QZFlexBox, QZWidget)

public:
    QZFlexBox();

    // --- Settings. Each stores only a changed value, then invalidates the layout.
    void setDirection(FlexDirection direction);
    void setWrap(FlexWrap wrap);
    void setJustifyContent(FlexJustify mode);
    void setAlignItems(FlexAlignItems mode);
    void setAlignContent(FlexAlignContent mode);
    // Gaps in unscaled pixels (stored in 16 bits), multiplied by the UI scale when used.
    void setMainGap(int32_t gap);
    void setCrossGap(int32_t gap);
    FlexDirection getDirection() const noexcept {
        return FlexDirection(field(FlexSettings::DirectionShift, FlexSettings::DirectionMask));
    }
    FlexWrap getWrap() const noexcept {
        return FlexWrap(field(FlexSettings::WrapShift, FlexSettings::WrapMask));
    }
    FlexJustify getJustifyContent() const noexcept {
        return FlexJustify(field(FlexSettings::JustifyShift, FlexSettings::JustifyMask));
    }
    FlexAlignItems getAlignItems() const noexcept {
        return FlexAlignItems(field(FlexSettings::AlignItemsShift, FlexSettings::AlignItemsMask));
    }
    FlexAlignContent getAlignContent() const noexcept {
        return FlexAlignContent(field(FlexSettings::AlignContentShift, FlexSettings::AlignContentMask));
    }
    int32_t getMainGap() const noexcept { return mainGap; }
    int32_t getCrossGap() const noexcept { return crossGap; }

    // --- Reflection (QZFlexBoxProperties.cpp): the class's property list and resource keys; a child's
    // node gives its flex values.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    void onChildInflated(QZWidget* child, InflateContext& context) override;

    // --- Per-child values, read from and written to the child's layout value; a value that is not a
    // 64-bit word reads as the defaults (grow 0, shrink 1, basis auto, order 0, align-self auto). Each
    // setter invalidates the child's parent.
    static uint64_t getChildWord(const QZWidget* child);
    static float getFlexGrow(const QZWidget* child);
    static float getFlexShrink(const QZWidget* child);
    static int32_t getFlexBasis(const QZWidget* child);
    static int32_t getOrder(const QZWidget* child);
    static FlexAlignSelf getAlignSelf(const QZWidget* child);
    // Factors are clamped to 0..255.99 and kept in 8.8 fixed point.
    static void setFlexGrow(QZWidget* child, float grow);
    static void setFlexShrink(QZWidget* child, float shrink);
    // -1 is auto; the basis is clamped to -1..32767.
    static void setFlexBasis(QZWidget* child, int32_t basis);
    // Clamped to -2048..2047.
    static void setOrder(QZWidget* child, int32_t order);
    static void setAlignSelf(QZWidget* child, FlexAlignSelf alignSelf);

    // --- Layout.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onScaleFactorChanged(float oldScale) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    bool managesChildLayout(QZWidget* child) const override {
        (void)child;
        return true;
    }
    // The pass for an available size (height << 16 | width); nothing unless a layout is due.
    void performLayout(uint32_t packedSize);
    // Lays out at once (when due), as the frame's pass would.
    void layoutNow();

private:
    int32_t field(uint32_t shift, uint32_t mask) const noexcept {
        return int32_t((settings & mask) >> shift);
    }
    void setField(uint32_t shift, uint32_t mask, uint32_t value);
    bool isColumn() const noexcept { return (settings & (2u << FlexSettings::DirectionShift)) != 0; }
    int32_t scaledGap(int32_t gap) const;

    uint32_t settings = FlexSettings::Dirty;
    int16_t mainGap = 0;
    int16_t crossGap = 0;
};

} // namespace qz
