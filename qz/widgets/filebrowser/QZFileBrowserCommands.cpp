// QZFileBrowser's commands: the event routing, the context menu, copy, cut and paste through the shared
// file clipboard, delete with its question, New Folder and rename through the inline editor, dragging the
// selection out and taking dropped file lists.
#include "qz/base/FileSystem.h"
#include "qz/base/ThreadState.h"
#include "qz/core/DragData.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/MessageDialog.h"
#include "qz/widgets/QZDragInfoTextWidget.h"
#include "qz/widgets/filebrowser/QZFileBrowser.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <memory>

namespace qz {

namespace {

// Routes tree-view events, shortcuts and menu clicks to file operations, which run on the
// browser's own item source. The commands start from the current selection or the drop position,
// turn it into paths or items, and leave creating, transferring and deleting to that source. Copy
// and cut fill a process-wide path list that a later paste reads, in this browser or another.
// State kept between events is held as item references, because the listing can change in between:
// the folder whose first name is being edited, and the closed folder a drag hovers over. Work that
// waits for a dialog answer also holds the browser weakly.
const QZID kMenuWindowId = jx::hashId("filebrowser_ctxmenu");
const QZID kDragStart = jx::hashId("drag_start");
constexpr uint32_t kSeparatorFlag = 0x2;
constexpr uint32_t kDisabledFlag = 0x20;

// A null id becomes 0, as the separators use it, and handleMenuCommand has no case for that value.
void addMenuItem(StringItemSource* menu, const char* text, const char* id, uint32_t flags = 0) {
    menu->appendItem(new StringItem(jx::ImmutableString::fromLiteral(text), id ? jx::hashId(id) : 0, flags));
}

} // namespace

FileBrowserClipboard& FileBrowserClipboard::instance() {
    static FileBrowserClipboard clipboard;
    return clipboard;
}

// --- Events.

bool QZFileBrowser::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::DragEnter:
    case EventType::DragOver:
    case EventType::DragLeave:
    case EventType::DragDrop:
        // Drags without a file list make handleFileDrop return false and go on to the tree view,
        // as do all drags while the browser is read-only.
        if (!readOnly && handleFileDrop(event)) return true;
        break;
    case EventType::ContextMenu:
        // Requests aimed at a child widget, such as an open inline editor, have another target and
        // fall through to the base class.
        if (event.target == this && contextMenuEnabled && !readOnly) {
            showContextMenu(event);
            return true;
        }
        break;
    case EventType::Click:
        // The popup reports its choice as a Click whose target carries the menu window's id, while
        // event.id names the chosen entry.
        if (event.target && event.getTargetID() == kMenuWindowId) {
            handleMenuCommand(event.id);
            return true;
        }
        break;
    case EventType::Shortcut:
        // Read-only mode blocks copy here too, not just the changing commands; the shortcut still
        // reaches the base class.
        if (readOnly) break;
        switch (event.id) {
        case jx::hashId("delete"):
            deleteSelection();
            return true;
        case jx::hashId("paste"):
            pasteClipboard();
            return true;
        case jx::hashId("copy"):
            copySelection();
            return true;
        case jx::hashId("cut"):
            copySelection();
            // Must follow copySelection, which resets the flag to false; in the other order the
            // cut would paste as a copy.
            FileBrowserClipboard::instance().cut = true;
            return true;
        default:
            break;
        }
        break;
    case EventType::Custom:
        // A source value of 1 sets the flag that makes beginDragOfSelection skip the platform's
        // file drag.
        if (event.id == kDragStart && event.target == this && !readOnly) {
            beginDragOfSelection(event.source == 1);
            return true;
        }
        break;
    default:
        break;
    }
    // Runs before the base class so that in flat mode Enter or a double click opens a folder
    // instead of getting the tree view's handling.
    if (enterFolderInFlatMode(event)) return true;
    return QZTreeView::onEvent(event);
}

bool QZFileBrowser::enterFolderInFlatMode(const WidgetEvent& event) {
    if (tree || !getSource()) return false;
    ItemIndex item;
    // Enter uses the current item, a click the item under it. The even count accepts the second
    // click of a pair: counts 2 and 4 open, 1 and 3 do not.
    if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter)
        item = selection.currentItem();
    else if (event.type == EventType::Click && event.count > 0 && event.count % 2 == 0 &&
             event.item.isValid() && isSelfOrAncestor(this, event.target))
        item = event.item;
    else
        return false;
    const ItemNodeFileBrowser* node =
        item.isValid() && item.source == &fileSource ? fileSource.nodeOf(item) : nullptr;
    // A file, or an item of another source, opens nothing, yet the event is still consumed below.
    if (node && node->isFolder()) setRootPath(node->path, false);
    return true;
}

// --- Context menu.

void QZFileBrowser::showContextMenu(const WidgetEvent& event) {
    const ItemIndex item = event.item;
    // The commands work on the selection, so a right-click on an unselected entry selects it
    // first. One on an already selected entry keeps a multiple selection whole, and one on a root
    // or empty space changes nothing.
    if (isNonRootItem(item) && !selection.isSelected(item)) selectItemIfAllowed(item, SelectReasonUnknown);
    // The source is a member and is refilled for each popup, so it is still there while the menu
    // is open after this method returns.
    menuSource.clear();
    buildContextMenu(&menuSource, item);
    // buildContextMenu is virtual, and an override that adds nothing suppresses the popup.
    if (menuSource.childCount(menuSource.rootIndex()) == 0) return;
    QZMenuWindow::popupContextMenu(this, kMenuWindowId, &menuSource, {event.x, event.y});
}

void QZFileBrowser::buildContextMenu(StringItemSource* menu, const ItemIndex& item) {
    // Roots (the listing's root, "/" and the drive roots) can be copied but never renamed, cut or deleted.
    const bool entry = isNonRootItem(item);
    if (entry) {
        addMenuItem(menu, "Rename", "fb_rename");
        addMenuItem(menu, "-", nullptr, kSeparatorFlag);
        addMenuItem(menu, "Cut", "fb_cut");
    }
    const ItemNodeFileBrowser* node =
        item.isValid() && item.source == &fileSource ? fileSource.nodeOf(item) : nullptr;
    // The second condition adds Copy for drive roots, which are not entries but do have a node;
    // the listing's own root is left out.
    if (entry || (node && !isRootIndex(item))) addMenuItem(menu, "Copy", "fb_copy");
    // Paste stays visible but disabled while the shared path list is empty, judged at the moment
    // the menu is built.
    addMenuItem(menu, "Paste", "fb_paste",
                FileBrowserClipboard::instance().paths.empty() ? kDisabledFlag : 0);
    if (entry) addMenuItem(menu, "Delete", "fb_delete");
    addMenuItem(menu, "-", nullptr, kSeparatorFlag);
    addMenuItem(menu, "New Folder", "fb_newfolder");
}

void QZFileBrowser::handleMenuCommand(QZID id) {
    // Checked again although a read-only browser opens no menu: the mode can change while a menu
    // is already open, and this method is public.
    if (readOnly) return;
    switch (id) {
    case jx::hashId("fb_newfolder"):
        beginNewFolder();
        break;
    case jx::hashId("fb_paste"):
        pasteClipboard();
        break;
    case jx::hashId("fb_delete"):
        deleteSelection();
        break;
    case jx::hashId("fb_rename"):
        beginRename();
        break;
    case jx::hashId("fb_cut"):
        copySelection();
        FileBrowserClipboard::instance().cut = true;
        break;
    case jx::hashId("fb_copy"):
        copySelection();
        break;
    default:
        break;
    }
}

// --- New Folder and rename.

void QZFileBrowser::beginNewFolder() {
    ItemIndex folder = fileSource.folderIndexFor(selection.currentItem());
    if (!folder.isValid()) folder = rootItemIndex();
    // Opened before the folder is created, so that the new row can appear under it and take the
    // editor.
    if (isNonRootItem(folder)) setItemExpanded(folder, true);
    const ItemIndex created = fileSource.createFolder(folder);
    if (!created.isValid()) return;
    selectItemIfAllowed(created, SelectReasonUnknown);
    scrollItemIntoView(created);
    // The rows are brought up to date now, because the inline editor opens on the new item's row a
    // moment later.
    updateRowsNow();
    // Marks this edit as the first naming of a new folder; onEditEnded uses it to tell a cancelled
    // New Folder from a cancelled rename. It has to be set before the editor opens.
    newFolderItem.assign(created);
    beginInlineEdit(newFolderItem.index(), 0);
}

void QZFileBrowser::beginRename() {
    const ItemIndex current = selection.currentItem();
    if (!isNonRootItem(current)) return;
    // Updating first makes the rowForItem answer below current; an item without a row is scrolled
    // into view before its editor opens.
    updateRowsNow();
    if (!rowForItem(current)) scrollItemIntoView(current);
    beginInlineEdit(current, 0);
}

void QZFileBrowser::onEditEnded(const ItemIndex& item, int32_t column, bool committed) {
    QZTreeView::onEditEnded(item, column, committed);
    // Taken out whatever the outcome, so a later cancelled rename cannot be mistaken for a
    // cancelled New Folder and remove its item.
    const ItemReference created = newFolderItem.move();
    if (committed || created.isEmpty() || !created.isValid() || !(created.index() == item)) return;
    cancelNewFolder(item);
}

void QZFileBrowser::cancelNewFolder(const ItemIndex& item) {
    // Only an empty folder goes: whatever was saved into it while its name was edited stays, and so does
    // the folder under its first name.
    const ItemNodeFileBrowser* node = fileSource.nodeOf(item);
    if (!node) return;
    FilePath path = node->path;
    path.removeTrailingSlash();
    // The disk goes first: if the directory cannot be removed, for instance because it is not
    // empty, its item stays in the listing too.
    if (!fileSystem().removeDirectory(path.view())) return;
    fileSource.removeItem(item, false);
}

// --- Clipboard.

void QZFileBrowser::copySelection() {
    std::vector<ItemIndex> items;
    selection.collectSelectedItems(items);
    FileBrowserClipboard& clipboard = FileBrowserClipboard::instance();
    // Cleared before the selection is examined, so a copy that finds nothing usable leaves the
    // shared list empty, while the system clipboard keeps its text.
    clipboard.paths.clear();
    clipboard.cut = false;
    std::string text;
    for (const ItemIndex& item : items) {
        if (!item.isValid() || item.source != &fileSource || isRootIndex(item)) continue;
        const ItemNodeFileBrowser* node = fileSource.nodeOf(item);
        if (!node) continue;
        FilePath path = node->path;
        path.removeTrailingSlash();
        // The system clipboard gets one path per line, each ended by a newline: folder "/a/b/"
        // adds "/a/b" and a line break. This must precede the push_back, which moves the path
        // away.
        text.append(path.view()).push_back('\n');
        clipboard.paths.push_back(std::move(path));
    }
    if (!clipboard.paths.empty()) setClipboardText(jx::ImmutableString::fromView(text));
}

void QZFileBrowser::pasteClipboard() {
    FileBrowserClipboard& clipboard = FileBrowserClipboard::instance();
    // Paste works from the shared path list and does not read the system clipboard's text.
    if (clipboard.paths.empty()) return;
    ItemIndex target = fileSource.folderIndexFor(selection.currentItem());
    if (!target.isValid()) target = rootItemIndex();
    std::vector<jx::ImmutableString> paths;
    paths.reserve(clipboard.paths.size());
    for (const FilePath& p : clipboard.paths)
        paths.push_back(p.text());
    // Cut paths are used up by one paste, since they are expected to leave their old place; copied
    // paths stay and can be pasted again.
    const bool move = clipboard.cut;
    fileSource.transferItems(target, paths, move, false);
    if (!move) return;
    clipboard.paths.clear();
    clipboard.cut = false;
}

// --- Delete.

void QZFileBrowser::deleteSelection() {
    std::vector<ItemIndex> items;
    selection.collectSelectedItems(items);
    if (items.empty()) return;
    // Without a question the whole selection goes straight to the source, roots included, and the
    // source sorts those out.
    if (!askBeforeDelete) {
        fileSource.deleteItems(items);
        return;
    }
    std::vector<ItemReference> held;
    jx::ImmutableString name;
    for (const ItemIndex& item : items) {
        if (!isNonRootItem(item)) continue;
        held.push_back(ItemReference::fromIndex(item));
        const ItemNodeFileBrowser* node = fileSource.nodeOf(item);
        // Keeps the first name found; the message uses it just when a single item is held, and
        // otherwise gives the count.
        if (name.empty() && node) name = node->name;
    }
    // Roots are never offered: the model refuses to delete them, so the question would be a lie.
    if (held.empty()) return;
    FileBrowserQuestion question;
    question.title = jx::ImmutableString::fromLiteral("Delete");
    question.message =
        held.size() == 1 ? jx::ImmutableString::format("Permanently delete '%.*s'? This cannot be undone.",
                                                       int(name.size()), name.data())
                         : jx::ImmutableString::format("Permanently delete %d items? This cannot be undone.",
                                                       int(held.size()));
    // The answer may come after the browser closed: it is held weakly, the items by reference.
    auto self = std::make_shared<WidgetSafePtrT<QZFileBrowser>>(this);
    // std::function needs a copyable callable, and copies of this one share the same weak pointer.
    askQuestion(question, [self, held = std::move(held)](QZID answer) {
        QZFileBrowser* browser = self->get();
        if (!browser || answer != MessageDialog::kYes) return;
        std::vector<ItemIndex> indices;
        // Items that vanished while the dialog was open are dropped: with three held and one gone,
        // the other two are still deleted.
        for (const ItemReference& r : held)
            if (r.isValid()) indices.push_back(r.index());
        if (!indices.empty()) browser->fileSource.deleteItems(indices);
    });
}

// --- Questions.

void QZFileBrowser::askQuestion(const FileBrowserQuestion& question, std::function<void(QZID)> onAnswer) {
    MessageDialog request(MessageDialog::YesNo, 0);
    request.title = question.title;
    request.message = question.message;
    // The callback owns the answer handler, because the local request object ends with this method
    // and the answer may come later.
    request.callback = [onAnswer = std::move(onAnswer)](QZID answer, QZMessageDialog*) { onAnswer(answer); };
    request.show(this);
}

// --- Dragging out.

void QZFileBrowser::beginDragOfSelection(bool flag) {
    std::vector<ItemIndex> items;
    selection.collectSelectedItems(items);
    std::vector<jx::ImmutableString> paths;
    for (const ItemIndex& item : items) {
        const ItemNodeFileBrowser* node = item.isValid() ? fileSource.nodeOf(item) : nullptr;
        // Paths go out as the nodes store them, a folder's with its trailing '/', which is why
        // handleFileDrop strips it before comparing.
        if (node) paths.push_back(node->path.text());
    }
    if (paths.empty()) return;
    // The platform's drag is tried first, so that files can be dropped on other programs. If there
    // is no context or it declines, the drag runs inside the toolkit.
    if (!flag) {
        UIContext* context = currentUIContext();
        if (context && context->startFileDrag(paths, this)) return;
    }
    auto list = std::make_unique<DragFileList>();
    list->paths = std::move(paths);
    const int32_t offset = getDpiRatio().scale(15);
    QZDragHandlerWidget::beginDrag(this, std::move(list), new QZDragInfoTextWidget(), {offset, offset});
}

// --- Dropping in.

bool QZFileBrowser::handleFileDrop(const WidgetEvent& event) {
    DragData* drag = event.getDragData();
    const DragFileList* list = drag ? drag->getFileList() : nullptr;
    if (!list || list->paths.empty()) return false;
    if (event.type == EventType::DragLeave) {
        clearDropTarget();
        dropHoverItem.release();
        return true;
    }
    ItemIndex hit;
    int32_t position = 0;
    // A position that hits no item means the listing's root; a hit is turned into the folder that
    // would receive the files.
    ItemIndex target = dropTargetAt(event, hit, position) ? fileSource.folderIndexFor(hit) : rootItemIndex();
    // A drag from a file browser of this process moves unless Ctrl is held; files from elsewhere
    // are copied.
    const bool move = typedCast<QZFileBrowser>(drag->source.get()) && !(event.modifiers & KeyModifier::Ctrl);
    const int32_t effect = move ? DropEffect::Move : DropEffect::Copy;

    bool acceptable = false;
    const ItemNodeFileBrowser* folder = target.isValid() ? fileSource.nodeOf(target) : nullptr;
    if (folder && folder->isFolder()) {
        FilePath folderPath = folder->path;
        folderPath.removeTrailingSlash();
        for (const jx::ImmutableString& text : list->paths) {
            FilePath path(text);
            path.removeTrailingSlash();
            if (path.isEmpty()) continue;
            // A folder onto itself or into its own subtree: refused, whatever else is dragged.
            if (path.contains(folderPath)) {
                acceptable = false;
                break;
            }
            // Moving an entry into the folder it is already in does not count by itself. Moving
            // "/a/x" and "/b/y" onto "/a/" is accepted because of y; x alone is not. Copies count
            // in either case.
            if (!move || !(FilePath(path.getParentDirectory()) == folder->path)) acceptable = true;
        }
    }

    if (event.type == EventType::DragEnter || event.type == EventType::DragOver) {
        if (!acceptable) {
            clearDropTarget();
            drag->setDropEffect(DropEffect::None);
            dropHoverItem.release();
            return true;
        }
        // The target may have no row, as with the root or a folder scrolled out of view; then
        // nothing is highlighted but the drop is still allowed.
        if (QZVirtualTreeRow* row = rowForItem(target))
            setDropTarget(row, 0);
        else
            clearDropTarget();
        drag->setDropEffect(effect);
        // A folder not listed yet has no known children, so the flags saying it may have some are
        // enough to let it open.
        const bool mayOpen = isNonRootItem(target) &&
                             (fileSource.hasChildren(target) ||
                              (fileSource.itemFlags(target) & (kChildrenNotLoaded | kMayHaveChildren)));
        if (!mayOpen || isItemExpanded(target)) {
            dropHoverItem.release();
        } else if (dropHoverItem.isValid() && dropHoverItem.index() == target) {
            // Time is checked as drag events arrive, with no timer: entered at 10.0 s, the folder
            // stays closed at 10.3 and opens at the first event from 10.5 on.
            if (currentTimeSeconds() - dropHoverStart >= kHoverExpandSeconds) {
                setItemExpanded(target, true);
                dropHoverItem.release();
            }
        } else {
            // Another target restarts the wait, so sweeping across several folders opens none of
            // them.
            dropHoverItem.assign(target);
            dropHoverStart = currentTimeSeconds();
        }
        return true;
    }
    if (event.type != EventType::DragDrop) return true;
    clearDropTarget();
    dropHoverItem.release();
    // Acceptance was worked out afresh for the drop itself, not carried over from the last hover.
    // A refused drop is still consumed.
    if (!acceptable) return true;
    // Copied because the list belongs to the drag data, while the question's answer may come after
    // the drag is over.
    std::vector<jx::ImmutableString> paths = list->paths;
    if (move && askBeforeMove) {
        FileBrowserQuestion question;
        question.title = jx::ImmutableString::fromLiteral("Move");
        if (paths.size() == 1) {
            FilePath bare(paths.front());
            // Without this a folder path ending in '/' would give no last name part to show in the
            // question.
            bare.removeTrailingSlash();
            const std::string_view name = bare.getFileName();
            question.message =
                jx::ImmutableString::format("Move '%.*s' here?", int(name.size()), name.data());
        } else {
            question.message = jx::ImmutableString::fromLiteral("Move the selected items here?");
        }
        auto self = std::make_shared<WidgetSafePtrT<QZFileBrowser>>(this);
        askQuestion(question,
                    [self, held = ItemReference::fromIndex(target), paths = std::move(paths)](QZID answer) {
                        QZFileBrowser* browser = self->get();
                        if (!browser || answer != MessageDialog::kYes || !held.isValid()) return;
                        browser->fileSource.transferItems(held.index(), paths, true, false);
                    });
        // Nothing has moved yet at this point; the transfer happens in the callback, and just if
        // the target folder still exists in the listing.
        return true;
    }
    fileSource.transferItems(target, paths, move, false);
    return true;
}

} // namespace qz
