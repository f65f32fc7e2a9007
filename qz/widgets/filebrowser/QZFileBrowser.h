// qz::QZFileBrowser: a tree view over its own file item source, showing a folder as a tree or as a flat list,
// with navigation that waits for background listings (pending paths), path groups shared with the path
// widgets, the peek scan that decides which unlisted folders keep an expander, and the file commands: context
// menu, copy, cut, paste, delete, New Folder, rename, the Delete and Move questions and drag and drop.
// Application thread only.
#pragma once

#include "jx/Hash.h"
#include "jx/ImmutableString.h"
#include "qz/base/FilePath.h"
#include "qz/core/MessageHandler.h"
#include "qz/models/ItemReference.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qz {

// The paths copied or cut last, shared by every file browser of the process.
struct FileBrowserClipboard {
    static FileBrowserClipboard& instance();

    std::vector<FilePath> paths; // without trailing '/'
    bool cut = false;            // the next paste moves the paths
};

// A yes/no question of the browser (Delete, Move): shown as a message dialog parented to the browser; only
// the Yes button's answer (MessageDialog::kYes) goes ahead.
struct FileBrowserQuestion {
    jx::ImmutableString title;
    jx::ImmutableString message;
};

class QZFileBrowser : public QZTreeView, public MessageHandler {
    QZOBJECT(QZFileBrowser, QZTreeView)

public:
    // Column bits of columnVisibility, in the source's column order.
    static constexpr int32_t kColumnCount = 5;
    // Peeks one scan may start, the queued paths it examines, and the queue's cap.
    static constexpr int32_t kPeekBudget = 16;
    static constexpr size_t kPeekTake = 128;
    static constexpr size_t kPeekQueueCap = 100000;
    static constexpr double kPeekDelaySeconds = 0.25;
    // A drag hovering over a closed folder this long opens it.
    static constexpr double kHoverExpandSeconds = 0.5;
    static constexpr uint32_t kPeekScanMessage = jx::hashId("fb_peek_scan");

    // Lists on `pool` (the toolkit's worker pool when null) and follows the disk through `watcher`.
    explicit QZFileBrowser(FileSystemWatcher& watcher = FileSystemWatcher::instance(),
                           async::ThreadPool* pool = nullptr);
    ~QZFileBrowser() override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    bool onEvent(const WidgetEvent& event) override;
    void onInflate(InflateContext& context) override;
    void setText(const jx::ImmutableString& text) override { setPath(text.view(), true); }
    jx::ImmutableString getText() const override { return getPath().text(); }
    int32_t getValueKind() const override { return 1; }
    void setTree(bool on) override;
    void onEditEnded(const ItemIndex& item, int32_t column, bool committed) override;
    // Bound rows are the peek scan's trigger.
    void onRowCreated(QZVirtualTreeRow* row) override;
    void onRowExpandedChanged(QZVirtualTreeRow* row) override;
    jx::RectT<int32_t> inlineEditorRect(QZVirtualTreeRow* row, int32_t column, QZWidget* cell) override;

    // --- Path.
    FilePath getRootPath() const;
    // Replaces the listing when `path` differs from the root (or with `force`); flat mode tells the group.
    virtual void setRootPath(const FilePath& path, bool force);
    // In tree mode the pending path, else the current item's path (empty without one); the root in flat mode.
    virtual FilePath getPath() const;
    // Navigates to `path`; with `statFirst` a path that names nothing on disk changes nothing. A path not
    // listed yet stays pending until its listing arrives.
    virtual void setPath(std::string_view path, bool statFirst);
    // Rebuilds the menu for a right-click on `item` (invalid: empty space).
    virtual void buildContextMenu(StringItemSource* menu, const ItemIndex& item);

    // --- Settings.
    void setColumnVisibility(int32_t flags);
    int32_t getColumnVisibility() const noexcept { return columnVisibility; }
    void setReadOnly(bool on);
    bool getReadOnly() const noexcept { return readOnly; }
    // Visibility switches; a change lists again and keeps the current item.
    void setShowFiles(bool on);
    void setShowDirs(bool on);
    void setShowHidden(bool on);
    // Cancels the listing and lists again, finding the current item again as the listing comes back.
    void refreshListing();
    // Expands the current item's ancestors and scrolls to it.
    void revealCurrent(bool animate);

    // --- Commands.
    void handleMenuCommand(QZID id);
    void copySelection();
    void pasteClipboard();
    void deleteSelection();
    void beginDragOfSelection(bool flag);
    bool handleFileDrop(const WidgetEvent& event);

    // --- Peek scan.
    void schedulePeekScan();
    void runPeekScan();

    // ItemSourceViewer and ItemSelectionViewer.
    void onSourceChanged() override;
    void onResetEnd() override;
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                            SelectReason reason) override;
    void onMessageReceived(Message& message) override;

    ItemSourceFileBrowser fileSource;
    StringItemSource menuSource;
    int32_t columnVisibility = 1;
    FilePath pendingPath;
    ItemReference dropHoverItem;
    ItemReference newFolderItem;
    double dropHoverStart = 0.0;
    bool pendingPathValid = false;
    bool revealPending = false;
    bool animateReveal = false;
    bool contextMenuEnabled = true;
    bool readOnly = false;
    bool askBeforeDelete = true;
    bool askBeforeMove = false;
    bool peekEnabled = true;
    bool peekScanScheduled = false;
    std::vector<FilePath> peekQueue;

protected:
    // Shows the question as a message dialog parented to the browser; `onAnswer` runs with the chosen
    // button's id when the user answers, which may be after the browser is gone.
    virtual void askQuestion(const FileBrowserQuestion& question, std::function<void(QZID)> onAnswer);

private:
    // Whether the item's node is a non-root folder on no drive root that was never listed or peeked.
    bool qualifiesForPeek(const ItemIndex& item) const;
    bool isNonRootItem(const ItemIndex& item) const;
    void applyColumnVisibility();
    void rebindRows(QZTreeViewContainer& c);
    void setVisibility(bool ItemSourceFileBrowser::FileVisibility::*flag, bool on);
    void showContextMenu(const WidgetEvent& event);
    bool enterFolderInFlatMode(const WidgetEvent& event);
    void beginNewFolder();
    void beginRename();
    void cancelNewFolder(const ItemIndex& item);
    // Reacts to the pending path's node arriving in a listing.
    void continuePendingPath();
    bool isInteracting() const;
};

// Gives `path` to the other widgets of the sender's path group: browsers navigate (no stat), others take the
// text. Nothing without a group id or while a sync runs.
void syncPathGroup(const FilePath& path, QZWidget* sender);

} // namespace qz
