// qz::QZNumberEditRangeT: a range {min, max} edited with two number fields side by side in a horizontal
// box layout; a change on either side pushes the other along so that lower <= upper.
// QZNumberEditRangeInt and QZNumberEditRangeFloat are the instances resources create by name.
#pragma once

#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZNumberEdit.h"

namespace qz {

// Application thread only.
template <typename ValueT>
class QZNumberEditRangeT : public QZBoxLayout {
public:
    using Super = QZBoxLayout;
    QZOBJECT_BODY_("QZNumberEditRangeT<ValueT>")

public:
    using Range = jx::RangeT<ValueT>;

    QZNumberEditRangeT();
    ~QZNumberEditRangeT() override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    // Styled as a box layout.
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onInflate(InflateContext& context) override;

    // Lower = min(r.min, r.max), upper = r.max: a reversed range sets both to r.max. Sends one Changed when
    // either side changed.
    void setRange(Range r);
    Range getRange() const { return {lowerEdit.getNumber(), upperEdit.getNumber()}; }
    // Both fields' format; the lower field's is answered.
    void setFormatString(const jx::ImmutableString& format);
    const jx::ImmutableString& getFormatString() const { return lowerEdit.getFormatString(); }

    QZNumberEditT<ValueT>& getLowerEdit() noexcept { return lowerEdit; }
    QZNumberEditT<ValueT>& getUpperEdit() noexcept { return upperEdit; }

private:
    QZNumberEditT<ValueT> lowerEdit;
    QZNumberEditT<ValueT> upperEdit;
};

extern template class QZNumberEditRangeT<int>;
extern template class QZNumberEditRangeT<double>;

class QZNumberEditRangeInt : public QZNumberEditRangeT<int> {
    QZOBJECT(QZNumberEditRangeInt, QZNumberEditRangeT<int>)
};

class QZNumberEditRangeFloat : public QZNumberEditRangeT<double> {
    QZOBJECT(QZNumberEditRangeFloat, QZNumberEditRangeT<double>)
};

} // namespace qz
