// qz::QZGrid: a two-dimensional container modelled on CSS grid. Children are placed into cells at the lines
// they name or by automatic placement; columns and rows are sized from lengths, fr shares of the free space
// and the children's sizes. Each child's placement lives in its layout value as one word.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/GridTemplate.h"

#include <cstdint>
#include <vector>

namespace qz {

// Bits and fields of QZGrid::settings.
namespace GridSettings {
inline constexpr uint32_t Dirty = 0x1;
inline constexpr uint32_t AutoFlowShift = 1, AutoFlowMask = 0x6;
inline constexpr uint32_t ColumnFlow = 0x2;
inline constexpr uint32_t DenseFlow = 0x4;
inline constexpr uint32_t JustifyItemsShift = 3, JustifyItemsMask = 0x38;
inline constexpr uint32_t AlignItemsShift = 6, AlignItemsMask = 0x1C0;
inline constexpr uint32_t JustifyContentShift = 9, JustifyContentMask = 0xE00;
inline constexpr uint32_t AlignContentShift = 12, AlignContentMask = 0x7000;
} // namespace GridSettings

class QZGrid : public QZWidget {
    QZOBJECT(QZGrid, QZWidget)

public:
    QZGrid();

    // --- Settings. The single-field setters store only a changed value; all invalidate the layout.
    void setAutoFlow(GridAutoFlow flow);
    void setJustifyItems(GridAlignItems mode);
    void setAlignItems(GridAlignItems mode);
    void setJustifyContent(GridAlignContent mode);
    void setAlignContent(GridAlignContent mode);
    // Gaps in unscaled pixels (stored in 16 bits), multiplied by the UI scale when used.
    void setColumnGap(int32_t gap);
    void setRowGap(int32_t gap);
    // Reads a track list; the tracks read before a syntax error are kept. Answers whether it all parsed.
    bool setTemplateColumns(const char* text);
    bool setTemplateRows(const char* text);
    // The track of columns and rows past the template.
    void setAutoColumns(const GridTrack& track);
    void setAutoRows(const GridTrack& track);
    void setTemplateAreas(std::vector<GridArea> areas);

    GridAutoFlow getAutoFlow() const noexcept {
        return GridAutoFlow(field(GridSettings::AutoFlowShift, GridSettings::AutoFlowMask));
    }
    GridAlignItems getJustifyItems() const noexcept {
        return GridAlignItems(field(GridSettings::JustifyItemsShift, GridSettings::JustifyItemsMask));
    }
    GridAlignItems getAlignItems() const noexcept {
        return GridAlignItems(field(GridSettings::AlignItemsShift, GridSettings::AlignItemsMask));
    }
    GridAlignContent getJustifyContent() const noexcept {
        return GridAlignContent(field(GridSettings::JustifyContentShift, GridSettings::JustifyContentMask));
    }
    GridAlignContent getAlignContent() const noexcept {
        return GridAlignContent(field(GridSettings::AlignContentShift, GridSettings::AlignContentMask));
    }
    int32_t getColumnGap() const noexcept { return columnGap; }
    int32_t getRowGap() const noexcept { return rowGap; }
    const std::vector<GridTrack>& getTemplateColumns() const noexcept { return templateColumns; }
    const std::vector<GridTrack>& getTemplateRows() const noexcept { return templateRows; }
    const GridTrack& getAutoColumns() const noexcept { return autoColumns; }
    const GridTrack& getAutoRows() const noexcept { return autoRows; }
    const std::vector<GridArea>& getTemplateAreas() const noexcept { return templateAreas; }

    // --- Reflection (QZGridProperties.cpp): the class's property list and resource keys (the track
    // templates, implicit tracks and named areas exist only as keys); a child's node gives its lines.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    void onChildInflated(QZWidget* child, InflateContext& context) override;
    // The first area of that name, or null.
    const GridArea* findArea(const jx::ImmutableString& name) const;

    // --- Per-child placement, read from and written to the child's layout value (all zero, that is
    // automatic, when it is not a 64-bit word). Lines are 1-based, negative values spans, 0 auto. Each
    // setter invalidates the child's parent.
    static uint64_t getChildWord(const QZWidget* child);
    static int32_t getColumnStart(const QZWidget* child);
    static int32_t getColumnEnd(const QZWidget* child);
    static int32_t getRowStart(const QZWidget* child);
    static int32_t getRowEnd(const QZWidget* child);
    static GridAlignSelf getJustifySelf(const QZWidget* child);
    static GridAlignSelf getAlignSelf(const QZWidget* child);
    // Lines and spans are clamped to -127..127.
    static void setColumnStart(QZWidget* child, int32_t line);
    static void setColumnEnd(QZWidget* child, int32_t line);
    static void setRowStart(QZWidget* child, int32_t line);
    static void setRowEnd(QZWidget* child, int32_t line);
    static void setJustifySelf(QZWidget* child, GridAlignSelf mode);
    static void setAlignSelf(QZWidget* child, GridAlignSelf mode);
    // Clamped to -2048..2047; read back through QZFlexBox::getOrder, the field both share.
    static void setOrder(QZWidget* child, int32_t order);

    // --- Layout.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onScaleFactorChanged(float oldScale) override;
    // Minimum 0 × 0, maximum 10000 × 10000; the preferred size without placement search or fr expansion,
    // each fr counting 10 pixels.
    PreferredSize getPreferredContentSize(uint32_t available) override;
    bool managesChildLayout(QZWidget* child) const override {
        (void)child;
        return true;
    }
    // The pass for an available size (height << 16 | width); nothing unless a layout is due.
    void performLayout(uint32_t packedSize);
    void layoutNow();

private:
    int32_t field(uint32_t shift, uint32_t mask) const noexcept {
        return int32_t((settings & mask) >> shift);
    }
    void setField(uint32_t shift, uint32_t mask, uint32_t value);
    int32_t scaledGap(int32_t gap) const;
    // Parses a track list into one of the templates (the tracks before a syntax error stay).
    bool setTemplate(std::vector<GridTrack>& tracks, const char* text);

    uint32_t settings = GridSettings::Dirty;
    int16_t columnGap = 0;
    int16_t rowGap = 0;
    std::vector<GridTrack> templateColumns;
    std::vector<GridTrack> templateRows;
    GridTrack autoColumns;
    GridTrack autoRows;
    std::vector<GridArea> templateAreas;
};

} // namespace qz
