// QZFileBrowser's view: construction, columns, navigation with pending paths, the path group walk, the
// reactions to the item source and the peek scan.
#include "qz/widgets/filebrowser/QZFileBrowser.h"

#include "qz/base/FileSystem.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/QZLabel.h"

#include <algorithm>

namespace qz {

namespace {

// Flags that keep a folder from being peeked: listing, peeking, or a peek's answer already in.
constexpr uint32_t kPeekBlockers =
    NodeFlags::Listing | NodeFlags::PeekPending | NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren;

// One group sync at a time in the whole process: a widget answering setText by syncing again stops here.
bool groupSyncRunning = false;

} // namespace

QZFileBrowser::QZFileBrowser(FileSystemWatcher& watcher, async::ThreadPool* pool)
    : fileSource(watcher, pool) {
    setColumnSizing(ColumnSizing::HeaderFixed);
    setKeyCycle(false);
    setColumnDistribution(LayoutDistribution::Gravity);
    setPaintRowSpaces(false);
    setSelectMode(ItemSelectMode::Single);
    setItemSource(&fileSource);
    setStickyScroll(true);
    setRowSpacing(0);
    // The inline editor opens only through Rename and New Folder, never by clicking the current row.
    setEditing(true);
    setEditOnClick(false);
    dropMode = 1;
    // Unlisted folders keep an expander until a peek or their listing says otherwise.
    setShowExpanderWhenUnknown(true);
}

QZFileBrowser::~QZFileBrowser() {
    // The tree's rows, references and selection point into fileSource, which goes before the tree part.
    endInlineEdit(false, false);
    setItemSource(nullptr);
    peekQueue.clear();
    dropHoverItem.release();
    newFolderItem.release();
    pendingPath.clear();
}

// --- Columns and visibility.

void QZFileBrowser::setColumnVisibility(int32_t flags) {
    columnVisibility = flags;
    applyColumnVisibility();
}

void QZFileBrowser::applyColumnVisibility() {
    std::vector<ListColumn>& columns = getColumns();
    // Bit c of columnVisibility stands for column c: 5 shows columns 0 and 2 and hides column 1.
    // The source may have fewer columns than kColumnCount, hence the smaller of the two.
    const size_t count = std::min(columns.size(), size_t(kColumnCount));
    bool shown = false;
    for (size_t c = 0; c < count; ++c) {
        uint32_t& f = columns[c].flags;
        const bool wasHidden = (f & ColumnFlags::Hidden) != 0;
        f = (columnVisibility & (1 << c)) ? (f & ~ColumnFlags::Hidden) : (f | ColumnFlags::Hidden);
        if (c == 0) f |= ColumnFlags::Expand;
        shown = shown || (wasHidden && !(f & ColumnFlags::Hidden));
    }
    // Hidden cells were left as they were while their rows showed other items: fill them now.
    if (shown) rebindRows(container);
    invalidateColumns();
    invalidate(3, false);
}

// Goes down into the containers of expanded rows, so nested rows are filled as well; rows without
// a valid index show no item and are skipped.
void QZFileBrowser::rebindRows(QZTreeViewContainer& c) {
    for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        if (row->index.isValid()) updateRow(row, row->index, ItemWidgetUpdate::kContent);
        if (row->childContainer) rebindRows(*row->childContainer);
    }
}

void QZFileBrowser::onSourceChanged() {
    QZTreeView::onSourceChanged();
    applyColumnVisibility();
}

void QZFileBrowser::setVisibility(bool ItemSourceFileBrowser::FileVisibility::*flag, bool on) {
    // Setting the same value again must not cost a reload.
    if (fileSource.visibility.*flag == on) return;
    fileSource.visibility.*flag = on;
    refreshListing();
}

void QZFileBrowser::setShowFiles(bool on) {
    setVisibility(&ItemSourceFileBrowser::FileVisibility::files, on);
}
void QZFileBrowser::setShowDirs(bool on) {
    setVisibility(&ItemSourceFileBrowser::FileVisibility::folders, on);
}
void QZFileBrowser::setShowHidden(bool on) {
    setVisibility(&ItemSourceFileBrowser::FileVisibility::hidden, on);
}

void QZFileBrowser::setReadOnly(bool on) {
    readOnly = on;
    setEditing(!on);
}

void QZFileBrowser::refreshListing() {
    const ItemNodeFileBrowser* current = fileSource.nodeOf(selection.currentItem());
    // The path is copied before the reload, so it does not depend on the node surviving it.
    const FilePath saved = current ? current->path : FilePath();
    fileSource.reload();
    if (saved.isEmpty() || saved == getRootPath()) return;
    // Set only after the reload, because a selection change on the way would drop a pending path.
    // The inserts of the new listing then find the item again through continuePendingPath.
    pendingPath = saved;
    pendingPathValid = revealPending = animateReveal = true;
}

// --- Path.

FilePath QZFileBrowser::getRootPath() const {
    return const_cast<ItemSourceFileBrowser&>(fileSource).getRoot().path;
}

void QZFileBrowser::setRootPath(const FilePath& path, bool force) {
    // An unchanged path neither lists the folder again nor reaches the group, unless forced.
    if (!force && path == getRootPath()) return;
    fileSource.setRootPath(path);
    if (!tree) syncPathGroup(path, this);
}

// As a plain list the browser's path is its root. As a tree it is the current item, or the path
// still being waited for, so callers see the target before its folders are listed.
FilePath QZFileBrowser::getPath() const {
    if (!tree) return getRootPath();
    if (pendingPathValid) return pendingPath;
    const ItemNodeFileBrowser* node = fileSource.nodeOf(selection.currentItem());
    return node ? node->path : FilePath();
}

void QZFileBrowser::setTree(bool on) {
    if (on == tree) return;
    QZTreeView::setTree(on);
    // The root is the same, but it has to be set up again for the new mode, hence the force.
    setRootPath(getRootPath(), true);
}

bool QZFileBrowser::isInteracting() const {
    QZWidget* focused = getFocusedWidget();
    if (focused && isSelfOrAncestor(this, focused)) return true;
    QZWidget* captured = getCapturedWidget();
    return captured && isSelfOrAncestor(this, captured);
}

void QZFileBrowser::setPath(std::string_view text, bool statFirst) {
    // A new request replaces the one still waiting, even if the stat below then rejects the path.
    pendingPathValid = false;
    pendingPath.clear();
    FilePath path(text);
    path.makeAbsolute();
    bool isFolder;
    if (statFirst) {
        const FileStat stat = fileSystem().stat(path.view());
        if (stat.kind != FileStat::kFile && stat.kind != FileStat::kDirectory) return;
        isFolder = stat.kind == FileStat::kDirectory;
        if (isFolder) path.addTrailingSlash();
    } else {
        // Without a stat the trailing slash alone tells a folder from a file: "/a/b/" is a folder,
        // "/a/b" a file.
        isFolder = path.hasTrailingSlash();
    }
    const bool interacting = isInteracting();
    const AnimationManager* animations = currentAnimationManagerOrNull();
    // No animation manager counts as animations being allowed.
    const bool animate = !animations || !animations->isSuspended();

    ItemIndex found;
    if (tree) {
        // A tree keeps its root and looks the path up below it. With files hidden, a file has no
        // node to find, so its folder is looked up instead.
        found = fileSource.findClosestIndex(
            isFolder || fileSource.visibility.files ? path : FilePath(path.getDirectory()));
    } else {
        // A plain list shows one folder, so the root has to move there before the lookup can find
        // the item.
        setRootPath(isFolder ? path : FilePath(path.getDirectory()), false);
        found = fileSource.findClosestIndex(path);
    }
    const ItemNodeFileBrowser* node = found.isValid() ? fileSource.nodeOf(found) : nullptr;
    const bool exact = node && node->path == path;
    if (!exact) {
        // The selection is cleared before the pending path is set: onSelectionChanged drops a
        // pending path for any reason but SelectReasonItemsLoaded.
        selection.setCurrentItem(ItemIndex(), SelectOpReplace, SelectReasonUnknown, false);
        pendingPathValid = true;
        pendingPath = path;
        revealPending = !interacting;
        animateReveal = animate;
        syncPathGroup(getPath(), this);
    } else {
        selectItemIfAllowed(found, SelectReasonUnknown);
    }
    // While the user has focus or mouse capture in here, the path is taken over but nothing is
    // expanded or scrolled under their hands.
    if (interacting) return;
    const bool shown = found.isValid() && !isRootIndex(found);
    if (tree) {
        // Expanding the closest folder gets its children listed, and their insert resumes the
        // search when the match was not exact.
        if (shown) setItemExpanded(found, true);
        if (exact)
            revealCurrent(animate);
        else if (shown)
            scrollItemIntoView(found);
    } else if (shown) {
        scrollItemIntoView(found);
    }
}

void QZFileBrowser::revealCurrent(bool animate) {
    const ItemIndex current = selection.currentItem();
    if (!current.isValid()) return;
    const ItemIndex top = rootItemIndex();
    std::vector<ItemIndex> ancestors;
    for (ItemIndex p = fileSource.parent(current); p.isValid() && !isRootIndex(p) && !(p == top);
         p = fileSource.parent(p))
        ancestors.push_back(p);
    // The ancestors were collected from the inside out; expanding them in reverse opens each
    // parent before its child.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        setItemExpanded(*it, true);
    if (animate)
        animateScrollItemIntoView(current);
    else
        scrollItemIntoView(current);
}

// Runs after each insert and gets one step closer. For "/a/b/c" with only "/a" known, "/a" is
// expanded; its children bring "/a/b", which is expanded next, until "/a/b/c" itself turns up.
void QZFileBrowser::continuePendingPath() {
    const ItemIndex found = fileSource.findClosestIndex(pendingPath);
    const ItemNodeFileBrowser* node = found.isValid() ? fileSource.nodeOf(found) : nullptr;
    if (!node) return;
    if (!(node->path == pendingPath)) {
        // Expanding lists the closest folder's children, which brings the next insert.
        if (tree && !isRootIndex(found)) setItemExpanded(found, true);
        return;
    }
    pendingPathValid = false;
    pendingPath.clear();
    // The reason tells onSelectionChanged that loading selected this item, not the user, so the
    // group is not synced again.
    if (!(selection.currentItem() == found)) selectItemIfAllowed(found, SelectReasonItemsLoaded);
    if (!revealPending) return;
    if (tree)
        revealCurrent(animateReveal);
    else
        scrollItemIntoView(found);
}

void QZFileBrowser::onSelectionChanged(const SelectionRangeList& deselected,
                                       const SelectionRangeList& selected, SelectReason reason) {
    QZTreeView::onSelectionChanged(deselected, selected, reason);
    if (reason == SelectReasonItemsLoaded) return;
    if (tree) syncPathGroup(getPath(), this);
    if (pendingPathValid) {
        pendingPathValid = false;
        pendingPath.clear();
    }
}

// --- Source reactions.

void QZFileBrowser::onResetEnd() {
    // The queued paths belong to the rows before the reset.
    peekQueue.clear();
    QZTreeView::onResetEnd();
}

void QZFileBrowser::onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) {
    QZTreeView::onInsertEnd(parent, ranges);
    if (pendingPathValid) continuePendingPath();
    if (!peekEnabled || !tree) return;
    bool queued = false;
    // The pairs are {at, count} before the insertion: each earlier pair moves the later rows down.
    int32_t shift = 0;
    for (const IndexRange& range : ranges) {
        // For {2, 1} and {5, 2} the new rows are 2, then 6 and 7: the row inserted first moves the
        // second range down by one.
        const int32_t first = range.first + shift;
        shift += range.second;
        for (int32_t row = first; row < first + range.second; ++row) {
            const ItemIndex child = fileSource.child(row, parent);
            const ItemNodeFileBrowser* node = child.isValid() ? fileSource.nodeOf(child) : nullptr;
            if (!node || !node->isFolder()) break; // folders come first
            if (node->stat.driveType != FileStat::kDriveUnknown) continue;
            if (!(node->flags & NodeFlags::Unlisted) || (node->flags & kPeekBlockers)) continue;
            // A full queue drops further folders. They can still be peeked once their rows are
            // created and on screen.
            if (peekQueue.size() >= kPeekQueueCap) continue;
            peekQueue.push_back(node->path);
            queued = true;
        }
    }
    if (queued) schedulePeekScan();
}

void QZFileBrowser::onRowCreated(QZVirtualTreeRow* row) {
    QZTreeView::onRowCreated(row);
    if (peekEnabled && tree && qualifiesForPeek(row->index)) schedulePeekScan();
}

void QZFileBrowser::onRowExpandedChanged(QZVirtualTreeRow* row) {
    QZTreeView::onRowExpandedChanged(row);
    fileSource.updateRowIconClass(row, row->index, isItemExpanded(row->index));
}

jx::RectT<int32_t> QZFileBrowser::inlineEditorRect(QZVirtualTreeRow* row, int32_t column, QZWidget* cell) {
    jx::RectT<int32_t> r = QZTreeView::inlineEditorRect(row, column, cell);
    if (!row || !cell) return r;
    // The editor covers the name only, not the icon before it.
    for (QZWidget* w = cell; w; w = nextInTreeOrder(w, cell, 0)) {
        if (!typedCast<QZLabel>(w)) continue;
        // The left edge moves to the label and the right edge stays: x 10 and width 200 with the
        // label at 34 give x 34 and width 176.
        const int32_t left = w->convertToAncestor({0, 0}, container.getParent()).x;
        r.w = r.x + r.w - left;
        r.x = left;
        break;
    }
    return r;
}

// --- Peek scan.

bool QZFileBrowser::isNonRootItem(const ItemIndex& item) const {
    if (!item.isValid() || item.source != &fileSource || isRootIndex(item)) return false;
    const ItemNodeFileBrowser* node = fileSource.nodeOf(item);
    // A drive root listed under "/" is a root too, whatever its path's spelling.
    return node && !node->path.isRoot() && node->stat.driveType == FileStat::kDriveUnknown;
}

bool QZFileBrowser::qualifiesForPeek(const ItemIndex& item) const {
    if (!isNonRootItem(item)) return false;
    const ItemNodeFileBrowser* node = fileSource.nodeOf(item);
    // True only if Unlisted is set and all blockers are clear, so a folder already listed, being
    // peeked or answered is not asked about twice.
    return node->isFolder() && (node->flags & (NodeFlags::Unlisted | kPeekBlockers)) == NodeFlags::Unlisted;
}

void QZFileBrowser::schedulePeekScan() {
    // One delayed message serves all requests until the scan runs, so a burst of inserts or new
    // rows leads to a single scan.
    if (peekScanScheduled) return;
    peekScanScheduled = true;
    postMessageDelayed(kPeekScanMessage, nullptr, kPeekDelaySeconds);
}

void QZFileBrowser::onMessageReceived(Message& message) {
    if (message.id == kPeekScanMessage) runPeekScan();
}

void QZFileBrowser::runPeekScan() {
    // Cleared first, so that the call at the end can schedule the next scan.
    peekScanScheduled = false;
    if (!peekEnabled || !tree) {
        peekQueue.clear();
        return;
    }
    int32_t budget = kPeekBudget;
    // Rows on screen first, top to bottom.
    for (QZWidget* w = nextInTreeOrder(&container, &container, 0); w && budget > 0;
         w = nextInTreeOrder(w, &container, 0)) {
        auto* row = typedCast<QZVirtualTreeRow>(w);
        if (!row || isRowOutsideViewport(row) || !qualifiesForPeek(row->index)) continue;
        fileSource.requestPeek(row->index);
        --budget;
    }
    // Then the newest queued paths, looked up again: stale ones cost a lookup only.
    for (size_t taken = 0; taken < kPeekTake && budget > 0 && !peekQueue.empty(); ++taken) {
        const ItemIndex found = fileSource.findClosestIndex(peekQueue.back());
        peekQueue.pop_back();
        // The closest folder may stand in for a path that is gone, and rows on screen may have
        // been peeked just above, so each find is tested again.
        if (!qualifiesForPeek(found)) continue;
        fileSource.requestPeek(found);
        --budget;
    }
    // What the limits left over waits for another scan after the same delay.
    if (!peekQueue.empty()) schedulePeekScan();
}

// --- Path group.

void syncPathGroup(const FilePath& path, QZWidget* sender) {
    // Group 0 means no group. A browser reached below calls this function again from its own
    // setPath, and the running flag ends that call at once, so two browsers cannot keep setting
    // each other.
    if (!sender || sender->groupId == 0 || groupSyncRunning) return;
    groupSyncRunning = true;
    QZWidget* scope = sender;
    // The group reaches up to the nearest ancestor marked as group root, or to the topmost widget
    // if there is none; equal ids outside that scope are not touched.
    while (scope->getParent() && !(scope->getFlags() & WidgetFlags::IsGroupRoot))
        scope = scope->getParent();
    const jx::ImmutableString text = path.text();
    for (QZWidget* w = QZWidget::nextInTreeOrder(scope, scope, 0); w;
         w = QZWidget::nextInTreeOrder(w, scope, 0)) {
        if (w == sender || w->groupId != sender->groupId) continue;
        if (auto* browser = typedCast<QZFileBrowser>(w))
            browser->setPath(path.view(), false);
        else
            w->setText(text);
    }
    groupSyncRunning = false;
}

} // namespace qz
