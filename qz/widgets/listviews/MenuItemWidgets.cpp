// The row widgets of menu items: check or icon, label, shortcut (text or key chips) and sub-menu arrow.
#include "qz/widgets/listviews/ItemSourceWidgets.h"

#include "jx/Hash.h"
#include "qz/core/InflateContext.h"
#include "qz/models/ItemSource.h"
#include "qz/models/MenuItem.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/ShortcutText.h"

namespace qz {

namespace {

constexpr QZID kMenuCheckmarkClass = jx::hashId("menu-checkmark");
constexpr QZID kMenuRadioClass = jx::hashId("menu-radio");
constexpr QZID kMenuUncheckedClass = jx::hashId("unchecked");
constexpr QZID kMenuArrowClass = jx::hashId("menu-arrow");
constexpr QZID kShortcutChipsClass = jx::hashId("shortcut-chips");
constexpr QZID kShortcutChipClass = jx::hashId("shortcut-chip");
constexpr int32_t kMenuAlignLeft = 1;
constexpr int32_t kMenuAlignCentre = 2;
constexpr int32_t kMenuAlignRight = 3;
constexpr int32_t kMenuLabelMinWidth = 100;
constexpr uint32_t kMenuVisible = 0;
constexpr uint32_t kMenuInvisible = 1;

// The type has to match exactly, so a widget of a derived class is not reused. An unsuitable
// `existing` is not deleted here: the caller can tell from a different pointer that it was not
// taken over, as updateMenuRow() does.
template <class W>
W* reuseOrMake(QZWidget* existing) {
    if (existing && existing->getTypeID() == W::staticTypeID()) return static_cast<W*>(existing);
    return new W;
}

QZWidget* menuCheckColumn(const MenuItem& item, QZWidget* existing) {
    auto* icon = reuseOrMake<QZIcon>(existing);
    if (item.flags & ItemFlags::kCheckKind1) {
        // All bits of kCheckKind2 have to be set for a radio mark; any other checkable item gets
        // the check mark.
        const bool radio = (item.flags & ItemFlags::kCheckKind2) == ItemFlags::kCheckKind2;
        // The icon may have served an item of the other kind, so the opposite class is removed
        // before the right one is added.
        icon->removeClass(radio ? kMenuCheckmarkClass : kMenuRadioClass);
        icon->addCssClass(radio ? kMenuRadioClass : kMenuCheckmarkClass);
        if (item.flags & ItemFlags::kChecked)
            icon->removeClass(kMenuUncheckedClass);
        else
            icon->addCssClass(kMenuUncheckedClass);
        icon->setVisibility(kMenuVisible);
    } else {
        // A reused icon may still carry the classes of a checkable item, which have to go before
        // it shows a plain image.
        icon->removeClass(kMenuCheckmarkClass);
        icon->removeClass(kMenuRadioClass);
        icon->removeClass(kMenuUncheckedClass);
        icon->setIcon(item.image);
        icon->setVisibility(item.image == 0 ? kMenuInvisible : kMenuVisible);
    }
    return icon;
}

QZWidget* menuTextColumn(const MenuItem& item, QZWidget* existing) {
    QZLabel* label = reuseOrMake<QZLabel>(existing);
    // Alignment and minimum width are set once, on a new label; a reused one only gets its text.
    if (label != existing) {
        label->setTextAlign(kMenuAlignLeft);
        LayoutParams params;
        params.minWidth = kMenuLabelMinWidth;
        label->setLayoutParams(params);
    }
    label->setText(item.text);
    return label;
}

// Shows a key shortcut as one label per word in a box, reusing the box and its labels where it
// can. The type test is written out because the box is made with an argument, while reuseOrMake()
// constructs without one.
QZWidget* menuShortcutChips(const MenuItem& item, QZWidget* existing) {
    auto* chips = existing && existing->getTypeID() == QZBoxLayout::staticTypeID()
                      ? static_cast<QZBoxLayout*>(existing)
                      : new QZBoxLayout(0);
    chips->addCssClass(kShortcutChipsClass);
    // Scaled again on each call, so a reused box follows the current DPI ratio.
    chips->setSpacing(chips->getDpiRatio().scale(2));
    llvm::SmallVector<jx::ImmutableString, 6> words;
    shortcutToText(item.shortcutKey, words, false);
    // Children below `used` already show their words. For three words over two existing chips, the
    // first two get new text and a third is added.
    int32_t used = 0;
    for (const jx::ImmutableString& word : words) {
        auto* chip = typedCast<QZLabel>(chips->getChildAt(used));
        if (!chip) {
            // Something other than a chip label sits here: chips from now on are made fresh.
            while (chips->getChildCount() > used)
                delete chips->getChildAt(used);
            chip = new QZLabel;
            chip->setTextAlign(kMenuAlignCentre);
            chip->addCssClass(kShortcutChipClass);
            // The child count equals `used` at this point, so the new chip becomes the last child
            // and the words keep their order.
            chips->insertChildRelative(chip, 0, nullptr, 0);
        }
        chip->setText(word);
        ++used;
    }
    // Removes chips left from a longer shortcut: one word over three chips deletes two. Deleting a
    // child has to lower the count, or the loop would not end.
    while (chips->getChildCount() > used)
        delete chips->getChildAt(used);
    return chips;
}

QZWidget* menuShortcutColumn(const MenuItem& item, QZWidget* existing) {
    // A key shortcut takes precedence, and the item's shortcut text is then not shown. The
    // column's widget type thus depends on the item, so an update can replace a label by a box or
    // the reverse.
    if (item.shortcutKey != 0) return menuShortcutChips(item, existing);
    QZLabel* label = reuseOrMake<QZLabel>(existing);
    label->setTextAlign(kMenuAlignRight);
    label->setText(item.shortcut);
    label->setVisibility(item.shortcut.empty() ? kMenuInvisible : kMenuVisible);
    return label;
}

QZWidget* menuArrowColumn(const MenuItem& item, QZWidget* existing) {
    auto* arrow = reuseOrMake<QZIcon>(existing);
    // Either a sub-menu or child items is enough for the arrow. Without them the icon is still
    // returned, only hidden, so the column keeps a widget.
    if (item.submenu || item.children.count() > 0) {
        arrow->addCssClass(kMenuArrowClass);
        arrow->setVisibility(kMenuVisible);
    } else {
        arrow->setVisibility(kMenuInvisible);
    }
    return arrow;
}

QZWidget* menuColumnWidget(const MenuItem& item, int32_t column, QZWidget* existing) {
    switch (column) {
    case 0:
        return menuCheckColumn(item, existing);
    case 1:
        return menuTextColumn(item, existing);
    case 2:
        return menuShortcutColumn(item, existing);
    case 3:
        return menuArrowColumn(item, existing);
    default:
        return nullptr;
    }
}

} // namespace

namespace item_widgets {

// A separator takes precedence over a custom widget, and that over the ordinary four columns. The
// first two put one widget in column 1 and return null for the others; only they write to `span`,
// which may be null.
QZWidget* menuRow(const MenuItem& item, int32_t column, QZWidget* existing, int32_t* span) {
    if (item.flags & ItemFlags::kSeparator) {
        if (column != 1) return nullptr;
        auto* separator = reuseOrMake<QZSeparator>(existing);
        separator->setGravity(GravityBits::Left | GravityBits::Right);
        separator->setFollowParentAxis(false);
        separator->setAxis(1);
        if (span) *span = 0;
        return separator;
    }
    if (!item.widget.empty()) {
        if (column != 1) return nullptr;
        auto* host = reuseOrMake<QZWidget>(existing);
        host->setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
        // A reused host still holds the content inflated for its earlier item, which would
        // otherwise stay beside the new content.
        host->deleteAllChildren();
        inflateResourceText(host, item.widget.view());
        if (span) *span = 0;
        return host;
    }
    return menuColumnWidget(item, column, existing);
}

// Refreshes a row in place. It calls menuColumnWidget() directly, without menuRow()'s separator
// and custom-widget cases, so it is meant for rows of ordinary items. The child's position is
// taken as its column number.
void updateMenuRow(const MenuItem& item, QZWidget* rowWidget) {
    for (int32_t column = 0; column < 4 && column < rowWidget->getChildCount(); ++column) {
        QZWidget* old = rowWidget->getChildAt(column);
        QZWidget* fresh = menuColumnWidget(item, column, old);
        // The same pointer means the widget was updated in place. When a shortcut changes from
        // text to a key, column 2 gets a new box and goes on to the replacement below.
        if (fresh == old) continue;
        rowWidget->replaceChild(fresh, old, 0);
        // The old widget is deleted only after the new one has taken its place, so the row's later
        // children keep their positions for the next columns.
        delete old;
    }
}

} // namespace item_widgets

} // namespace qz
