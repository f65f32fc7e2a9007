// The file item source's cells: column values and titles, item flags, icons and the row widgets.
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"

#include "jx/Hash.h"
#include "qz/widgets/LabelText.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace qz {

namespace {

// Indexed by column number, so the order must match the cases in value() and the count of five in
// columnCount().
constexpr const char* kColumnTitles[] = {"Name", "Ext", "Size", "Modified", "Created"};
constexpr int32_t kNameColumn = 0;
constexpr int32_t kExtColumn = 1;

// "%x %R" in local time (%R spelled %H:%M, which every C library knows), at most 80 characters; empty
// when the time cannot be converted.
jx::ImmutableString formatTime(int64_t seconds) {
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
#if defined(_WIN32)
    // The two platform calls take their arguments in opposite order and report failure
    // differently: a nonzero code here, a null pointer in the other branch.
    if (localtime_s(&local, &time) != 0) return {};
#else
    if (!localtime_r(&time, &local)) return {};
#endif
    char buffer[96];
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified; using the returned length turns that case into an empty string.
    size_t length = std::strftime(buffer, sizeof buffer, "%x %H:%M", &local);
    if (length > 80) length = 80;
    return jx::ImmutableString(buffer, length);
}

// Network drives are left out on purpose: callers test kDriveRemote themselves because it has its
// own icon and class.
bool isDriveType(uint8_t type) {
    return type == FileStat::kDriveFixed || type == FileStat::kDriveRemovable ||
           type == FileStat::kDriveCdRom || type == FileStat::kDriveRamDisk;
}

// Tests a child before that child's own descendants, and those before the next sibling. The widget
// passed in is not tested itself.
QZIcon* firstIconBelow(QZWidget* widget) {
    if (!widget) return nullptr;
    for (int32_t i = 0, n = widget->getChildCount(); i < n; ++i) {
        QZWidget* child = widget->getChildAt(i);
        if (QZIcon* icon = typedCast<QZIcon>(child)) return icon;
        if (QZIcon* icon = firstIconBelow(child)) return icon;
    }
    return nullptr;
}

} // namespace

Value ItemSourceFileBrowser::value(const ItemIndex& index, int32_t column) const {
    const ItemNodeFileBrowser* node = recordOf(index);
    if (!node) return {};
    switch (column) {
    case 0:
        // A label takes precedence over the name, which is why the rename and move code clears it:
        // an old label would hide the new name.
        return Value(jx::ImmutableString(node->label.empty() ? node->name : node->label));
    case 1:
        if (node->isFolder()) return {};
        return Value(jx::ImmutableString::fromView(FilePath::getExtension(node->name.view())));
    case 2: {
        // The cast turns a size of -1, which applyTransferResult stores for folders, into the
        // largest unsigned value, so one test leaves both unknown and zero sizes blank.
        const auto size = uint64_t(node->stat.size);
        if (size == 0 || size == ~uint64_t(0)) return {};
        char buffer[32];
        // Rounds to the nearest KB: 1536 bytes give (1536 + 512) / 1024 = 2, while 511 bytes give
        // 1023 / 1024 = 0 and show as "0 KB".
        std::snprintf(buffer, sizeof buffer, "%ju KB", uintmax_t((size + 512) / 1024));
        return Value(jx::ImmutableString(buffer));
    }
    case 3:
        return Value(formatTime(node->stat.modifiedTime));
    case 4:
        return Value(formatTime(node->stat.createdTime));
    default:
        return {};
    }
}

bool ItemSourceFileBrowser::columnInfo(int32_t column, ColumnInfo& out) const {
    if (column < 0) return false;
    // Columns past the titles still succeed, with an empty name; a negative column alone is
    // refused.
    out.name = column < 5 ? jx::ImmutableString::fromLiteral(kColumnTitles[column]) : jx::ImmutableString();
    // Changes just the read-only bit and keeps the other flags the caller passed in. The name
    // column is the one left writable, in step with setValue().
    out.flags =
        column == kNameColumn ? out.flags & ~ColumnInfo::kReadOnly : out.flags | ColumnInfo::kReadOnly;
    return true;
}

uint32_t ItemSourceFileBrowser::itemFlags(const ItemIndex& index) const {
    constexpr uint32_t kContainer = 0x800;
    constexpr uint32_t kChildrenUnknown = 0x100;
    const ItemNodeFileBrowser* node = recordOf(index);
    if (!node) return 0;
    const uint32_t container = node->isFolder() ? kContainer : 0;
    // Once a folder is listed, or a peek found nothing to show, its children are no longer
    // unknown. A folder whose peek found an entry keeps the unknown bit until it is listed.
    if (node->isListed() || (node->flags & NodeFlags::PeekedEmpty)) return container;
    return container | kChildrenUnknown;
}

QZID ItemSourceFileBrowser::itemIconId(const ItemIndex& index, int32_t column) const {
    const ItemNodeFileBrowser* node = recordOf(index);
    if (!node || column != kNameColumn) return 0;
    // Drive types are tested before isFolder(), since a drive that also counts as a folder would
    // otherwise get the plain folder icon. setRowIconClass() keeps the same precedence.
    if (isDriveType(node->stat.driveType)) return jx::hashId("QZFileBrowser.DriveIcon");
    if (node->stat.driveType == FileStat::kDriveRemote) return jx::hashId("QZFileBrowser.NetworkDriveIcon");
    return jx::hashId(node->isFolder() ? "QZFileBrowser.FolderIcon" : "QZFileBrowser.FileIcon");
}

void ItemSourceFileBrowser::setRowIconClass(QZWidget* icon, const ItemNodeFileBrowser* node, bool expanded) {
    if (!icon) return;
    const char* text = "fb-icon";
    if (!node)
        text = "fb-icon";
    else if (node->stat.driveType == FileStat::kDriveRemote)
        text = "fb-icon drive network";
    else if (isDriveType(node->stat.driveType))
        text = "fb-icon drive";
    else if (node->isFolder())
        text = expanded ? "fb-icon folder open" : "fb-icon folder closed";
    else
        text = "fb-icon file";
    // fromLiteral fits because each branch above points text at a string literal, which lives as
    // long as the program.
    icon->setCssClass(jx::ImmutableString::fromLiteral(text));
}

void ItemSourceFileBrowser::updateRowIconClass(QZWidget* row, const ItemIndex& index, bool expanded) const {
    if (QZIcon* icon = firstIconBelow(row)) setRowIconClass(icon, recordOf(index), expanded);
}

QZWidget* ItemSourceFileBrowser::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                                  ItemSourceViewer* viewer, int32_t* span) {
    // A hidden column's cell keeps what it has: its text would be made for every row scrolling into view
    // and never shown. The browser binds its rows again when a column comes back.
    if (existing && column != kNameColumn && viewer)
        if (const QZTreeView* tree = typedCast<QZTreeView>(viewer->viewerWidget()))
            if (size_t(column) < tree->getColumns().size() &&
                (tree->getColumns()[size_t(column)].flags & ColumnFlags::Hidden))
                return existing;
    if (column == kExtColumn) {
        // A cell widget of another type is not reused. Squeezing and alignment are set once at
        // creation, so a reused label just receives new text.
        QZLabel* label = typedCast<QZLabel>(existing);
        if (!label) {
            label = new QZLabel;
            label->setSqueezable(true);
            label->setTextAlign(TextAlignValue::Right);
        }
        label->setText(itemText(index, kExtColumn));
        return label;
    }
    QZWidget* widget = ItemSource::createItemWidget(index, column, existing, viewer, span);
    if (column != kNameColumn) return widget;
    const ItemNodeFileBrowser* node = recordOf(index);
    // Stays false for files and for viewers that are not a tree, so a folder shown there gets the
    // closed icon.
    bool expanded = false;
    if (node && node->isFolder() && viewer)
        if (const QZTreeView* tree = typedCast<QZTreeView>(viewer->viewerWidget()))
            expanded = tree->isItemExpanded(index);
    // Set on each binding, because a reused widget may still carry the icon class of the row it
    // showed before.
    updateRowIconClass(widget, index, expanded);
    return widget;
}

} // namespace qz
