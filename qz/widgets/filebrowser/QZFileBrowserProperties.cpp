// QZFileBrowser's property list and resource keys.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/filebrowser/QZFileBrowser.h"

namespace qz {

namespace file_browser_properties {

// Publishes five browser settings to the property system and applies the same settings, with a few
// more, from a resource node. A descriptor pairs a setter and a getter that take the base widget
// pointer and cast it unchecked to QZFileBrowser, so the widget must really be one. The
// descriptors share one static object with the list built from their addresses. onInflate does not
// go through them: it reads the node's keys itself, calls the same setters, then hands over to the
// tree view.
QZFileBrowser* asBrowser(QZWidget* w) {
    return static_cast<QZFileBrowser*>(w);
}

// Both accessors are plain function pointers, so the lambdas given to them must capture nothing
// and reach the browser through their argument.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;

struct Descriptors {
    Regular<bool> showFiles{"show-files", [](QZWidget* w, bool v) { asBrowser(w)->setShowFiles(v); },
                            [](QZWidget* w) { return asBrowser(w)->fileSource.visibility.files; }};
    Regular<bool> showDirs{"show-dirs", [](QZWidget* w, bool v) { asBrowser(w)->setShowDirs(v); },
                           [](QZWidget* w) { return asBrowser(w)->fileSource.visibility.folders; }};
    Regular<bool> showHidden{"show-hidden", [](QZWidget* w, bool v) { asBrowser(w)->setShowHidden(v); },
                             [](QZWidget* w) { return asBrowser(w)->fileSource.visibility.hidden; }};
    Regular<FileBrowserColumnVisibility> columns{
        "columns-vis",
        [](QZWidget* w, FileBrowserColumnVisibility v) { asBrowser(w)->setColumnVisibility(int32_t(v)); },
        [](QZWidget* w) { return FileBrowserColumnVisibility(asBrowser(w)->getColumnVisibility()); }};
    Regular<bool> readOnly{"read-only", [](QZWidget* w, bool v) { asBrowser(w)->setReadOnly(v); },
                           [](QZWidget* w) { return asBrowser(w)->getReadOnly(); }};

    // Built from the tree view's list, before the constructor body adds the browser's own rows.
    PropertyList list{QZTreeView::getClassProperties()};

    Descriptors() {
        // The property is named "columns-vis" but its node key is "columns", the same key
        // onInflate reads.
        columns.setNodeKey(jx::ImmutableString::fromLiteral("columns"));
        addPropertyRows(list, "QZFileBrowser",
                        {
                            {&showFiles, "Show Files", ""},
                            {&showDirs, "Show Directories", ""},
                            {&showHidden, "Show Hidden", ""},
                            {&columns, "Columns", ""},
                            {&readOnly, "Read Only", ""},
                        });
    }
};

// The "columns" key's words, found anywhere in the text whatever separates them.
int32_t columnsFromText(std::string_view text) {
    static constexpr std::pair<std::string_view, int32_t> kWords[] = {
        {"name", 1}, {"ext", 2}, {"size", 4}, {"modified", 8}, {"created", 16}};
    // "name, size" gives 1 | 4 = 5. The search is case-sensitive, and text with none of the words
    // gives 0.
    int32_t flags = 0;
    for (const auto& [word, bit] : kWords)
        if (text.find(word) != std::string_view::npos) flags |= bit;
    return flags;
}

} // namespace file_browser_properties

PropertyList& QZFileBrowser::getClassProperties() {
    // Built on the first call and kept at one address, which the row pointers into it rely on.
    static file_browser_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZFileBrowser::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The current value goes in as the fallback, so the setter runs whether or not the key is
    // there.
    setShowFiles(readBoolKey(node, "show-files", fileSource.visibility.files, logger));
    setShowDirs(readBoolKey(node, "show-dirs", fileSource.visibility.folders, logger));
    setShowHidden(readBoolKey(node, "show-hidden", fileSource.visibility.hidden, logger));
    setReadOnly(readBoolKey(node, "read-only", readOnly, logger));
    // Without the key the mode is left alone; running this anyway would turn a mode that is
    // neither Multi nor Single into Single.
    if (node && node->getNode("multiselect"))
        setSelectMode(readBoolKey(node, "multiselect", getSelectMode() == ItemSelectMode::Multi, logger)
                          ? ItemSelectMode::Multi
                          : ItemSelectMode::Single);
    if (node && node->getNode("click-expand"))
        setSingleClickExpand(readBoolKey(node, "click-expand", getSingleClickExpand(), logger));
    if (node) {
        const jx::ImmutableString columns = node->getValueStringOrEmpty("columns", logger);
        // Empty text keeps the current columns, while text without a known word sets the flags to
        // 0.
        if (!columns.view().empty())
            setColumnVisibility(file_browser_properties::columnsFromText(columns.view()));
    }
    QZTreeView::onInflate(context);
}

} // namespace qz
