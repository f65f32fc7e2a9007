// The completion rows: kind icon, label and detail in a row box, styled by the editor's row style.
#include "qz/widgets/editor/CompletionViewMenu.h"

#include "jx/Hash.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZTextArea.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qz {

namespace {

// Turns one completion entry into a row widget made of an icon, a label and a detail text.
// createItemWidget takes the row it is offered or builds a new one, finds the three children by
// id, and fills them from the StringItem and the shared style. The icon is picked through a table
// that pairs icon ids with CSS classes. Fonts and row height in the style are already scaled, so
// they are converted back before they are set, because the row applies its own ratio again.
struct CompletionKindClass {
    QZID icon;
    QZID cssClass;
};

constexpr std::array<CompletionKindClass, 12> kCompletionKindClasses = {{
    {jx::hashId("Completion.Keyword"), jx::hashId("completion-keyword")},
    {jx::hashId("Completion.Type"), jx::hashId("completion-type")},
    {jx::hashId("Completion.Property"), jx::hashId("completion-property")},
    {jx::hashId("Completion.Value"), jx::hashId("completion-value")},
    {jx::hashId("Completion.EnumMember"), jx::hashId("completion-enummember")},
    {jx::hashId("Completion.Snippet"), jx::hashId("completion-snippet")},
    {jx::hashId("Completion.Color"), jx::hashId("completion-color")},
    {jx::hashId("Completion.File"), jx::hashId("completion-file")},
    {jx::hashId("Completion.Reference"), jx::hashId("completion-reference")},
    {jx::hashId("Completion.Field"), jx::hashId("completion-field")},
    {jx::hashId("Completion.Constant"), jx::hashId("completion-constant")},
    {jx::hashId("Completion.Text"), jx::hashId("completion-text")},
}};

constexpr QZID kCompletionIconClass = jx::hashId("completion-icon");
constexpr QZID kKindIconId = jx::hashId("kindicon");
constexpr QZID kLabelId = jx::hashId("label");
constexpr QZID kDetailId = jx::hashId("detail");
constexpr float kDetailOpacity = 0.45f;
constexpr float kMaxFontQuarterPixels = 16383.75f;
constexpr uint32_t kRowVisible = 0;
constexpr uint32_t kRowGone = 2;

// A font's size (quarter pixels) taken back by the row's ratio, as the row scales it again.
FontDescription unscaledFont(FontDescription font, DpiRatio ratio) {
    // A size of 0 means that no size was given, so it passes through instead of becoming an
    // explicit one. With a ratio from 96 to 192, a 26 px font is set as 13 px here and the row
    // brings it back to 26.
    if (font.sizeQuarterPixels() == 0 || ratio.isIdentity()) return font;
    const float px = font.sizePixels() * float(ratio.from) / float(ratio.to);
    font.setSizePx(std::clamp(px, 0.0f, kMaxFontQuarterPixels / 4.0f));
    return font;
}

// Both parts must be missing: a font with only a family or only a size counts as set.
bool isUnsetFont(const FontDescription& font) {
    return font.sizeQuarterPixels() == 0 && font.family == FontDescription::kNoFamily;
}

QZBoxLayout* buildCompletionRow() {
    auto* row = new QZBoxLayout(0);
    row->setGravity(GravityBits::Left | GravityBits::Right);
    row->setDistribution(LayoutDistribution::Gravity);
    row->setMainAxisAlign(int32_t(MainAxisAlign::Start));
    row->setCrossAxisSize(int32_t(CrossAxisSize::Preferred));
    row->setCrossAxisAlign(int32_t(CrossAxisAlign::Center));
    auto* icon = new QZIcon;
    icon->setId(kKindIconId);
    icon->addCssClass(kCompletionIconClass);
    auto* label = new QZTextArea;
    label->setId(kLabelId);
    label->setGravity(GravityBits::Left | GravityBits::Right);
    label->setMultiline(false);
    label->setTextAlign(int32_t(TextAlign::Left));
    label->setSqueezable(true);
    label->setOverflowEllipsis(true);
    label->setTextSelect(false);
    auto* detail = new QZLabel;
    detail->setId(kDetailId);
    detail->setGravity(GravityBits::Right);
    detail->setTextAlign(int32_t(TextAlign::Right));
    detail->setSqueezable(true);
    detail->opacity = kDetailOpacity;
    // The casts give the braced list a single element type; three different pointer types would
    // not compile. Children are inserted in the order icon, label, detail.
    for (QZWidget* child :
         {static_cast<QZWidget*>(icon), static_cast<QZWidget*>(label), static_cast<QZWidget*>(detail)})
        row->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    return row;
}

} // namespace

// An id outside the table gives 0, which createItemWidget takes as the signal to hide the icon.
QZID CompletionItemSource::kindClassOf(QZID iconId) {
    for (const CompletionKindClass& k : kCompletionKindClasses)
        if (k.icon == iconId) return k.cssClass;
    return 0;
}

QZWidget* CompletionItemSource::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                                 ItemSourceViewer*, int32_t*) {
    const StringItem* item = index.isValid() && column == 0 ? recordOf(index) : nullptr;
    if (!item) return nullptr;
    QZBoxLayout* row = typedCast<QZBoxLayout>(existing);
    // A widget is reusable if it is a box layout with a text area under the label id; anything
    // else, null included, leads to a fresh row. The lookups below depend on the ids set in
    // buildCompletionRow.
    if (!row || !row->findByID(kLabelId, QZTextArea::staticTypeID())) row = buildCompletionRow();
    auto* icon = typedCast<QZIcon>(row->findByID(kKindIconId, QZIcon::staticTypeID()));
    auto* label = typedCast<QZTextArea>(row->findByID(kLabelId, QZTextArea::staticTypeID()));
    auto* detail = typedCast<QZLabel>(row->findByID(kDetailId, QZLabel::staticTypeID()));
    const DpiRatio ratio = row->getDpiRatio();

    if (icon) {
        // A reused row may still carry the class of its previous entry, and nothing records which,
        // so every kind class is removed before the new one is added.
        for (const CompletionKindClass& k : kCompletionKindClasses)
            icon->removeClass(k.cssClass);
        const QZID kindClass = kindClassOf(item->image);
        if (kindClass) icon->addCssClass(kindClass);
        icon->setVisibility(kindClass ? kRowVisible : kRowGone);
    }
    if (style.rowHeight > 0) {
        QZWidget* rowWidget = row;
        // Existing parameters are copied first so that only the height changes. Equal minimum,
        // preferred and maximum pin it: a style height of 44 at double scale is stored as 22.
        LayoutParams params = rowWidget->getLayoutParams() ? *rowWidget->getLayoutParams() : LayoutParams{};
        params.minHeight = params.prefHeight = params.maxHeight = ratio.unscale(style.rowHeight);
        rowWidget->setLayoutParams(params);
    }
    const FontDescription labelFont = unscaledFont(style.labelFont, ratio);
    if (label) {
        label->setFont(labelFont);
        label->setContextHighlightTextColor(style.highlightColor);
        label->setText(item->text);
    }
    if (detail) {
        // labelFont has already been converted, so the fallback uses it directly; converting it
        // twice would halve it again at double scale.
        detail->setFont(isUnsetFont(style.detailFont) ? labelFont : unscaledFont(style.detailFont, ratio));
        detail->setText(item->secondText);
    }
    return row;
}

} // namespace qz
