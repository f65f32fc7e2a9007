// qz::QZListBox: the plain list box, whose content is a qz::QZListBoxLayout of explicit qz::QZListRow
// children; children added to the list land in that layout.
#pragma once

#include "qz/widgets/listviews/QZListBoxBase.h"
#include "qz/widgets/listviews/QZListBoxLayout.h"

namespace qz {

class QZListBox : public QZListBoxBase {
    QZOBJECT(QZListBox, QZListBoxBase)

public:
    QZListBox();
    ~QZListBox() override;

    QZListBoxLayout& getRowLayout() noexcept { return rowLayout; }
    void setRowDistribution(LayoutDistribution distribution) { rowLayout.setDistribution(distribution); }
    LayoutDistribution getRowDistribution() const noexcept { return rowLayout.getDistribution(); }

    // --- QZListBoxBase.
    void setPaintRowSpaces(bool on) override;
    QZWidget* getContentWidget() override { return &rowLayout; }
    void setInLayoutPass(bool on) override { (void)on; }
    void onRowSpacingChanged(int32_t spacing) override;

    // --- QZWidget.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    QZListBoxLayout rowLayout;
};

} // namespace qz
