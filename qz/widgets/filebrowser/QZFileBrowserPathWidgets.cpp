// The path edit and the parent-folder button of a file browser's path group.
#include "qz/widgets/filebrowser/QZFileBrowserPathWidgets.h"

#include "jx/Hash.h"
#include "qz/base/FilePath.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/filebrowser/QZFileBrowser.h"

namespace qz {

void QZFileBrowserPathEdit::setText(const jx::ImmutableString& text) {
    FilePath path(text);
    path.removeTrailingSlash();
    // The engine's change notice comes back through onChanged; inside a group sync the guard stops it.
    QZEditField::setText(text.view().empty() ? text : path.toNativeSeparators());
}

void QZFileBrowserPathEdit::onChanged() {
    QZEditField::onChanged();
    FilePath path(getText());
    path.addTrailingSlash();
    syncPathGroup(path, this);
}

QZFileBrowserButtonParentDir::QZFileBrowserButtonParentDir() {
    setCssClass(jx::ImmutableString::fromLiteral("file-browser-parent-dir"));
    icon.setIcon(jx::hashId("parent-dir-icon"));
    getContentRoot(nullptr)->insertChildRelative(&icon, ChildRelation::Before, nullptr, 0);
}

QZFileBrowserButtonParentDir::~QZFileBrowserButtonParentDir() {
    if (QZWidget* parent = icon.getParent()) parent->removeChild(&icon, 0);
}

bool QZFileBrowserButtonParentDir::onEvent(const WidgetEvent& event) {
    if (event.type != EventType::Click) return QZButton::onEvent(event);
    const FilePath current(path);
    const FilePath parent(current.getParentDirectory());
    if (current.getParentDirectory().empty() || parent == current) return true;
    path = parent.text();
    syncPathGroup(parent, this);
    return true;
}

} // namespace qz
