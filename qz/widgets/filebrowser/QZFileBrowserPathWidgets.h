// The file browser's path companions: qz::QZFileBrowserPathEdit, an edit field that shows the group's path
// and navigates the group as its text changes, and qz::QZFileBrowserButtonParentDir, a button that moves
// the group to the parent folder. Both join a path group through their group id. Application thread only.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZIcon.h"

namespace qz {

class QZFileBrowserPathEdit : public QZEditField {
    QZOBJECT(QZFileBrowserPathEdit, QZEditField)

public:
    // Shows the path without its trailing '/', in native form (drive paths with '\'), caret at the start.
    void setText(const jx::ImmutableString& text) override;
    // Every change of the text moves the group to it.
    void onChanged() override;
};

class QZFileBrowserButtonParentDir : public QZButton {
    QZOBJECT(QZFileBrowserButtonParentDir, QZButton)

public:
    QZFileBrowserButtonParentDir();
    ~QZFileBrowserButtonParentDir() override;

    // A Click moves the path to its parent folder and tells the group; every Click is consumed.
    bool onEvent(const WidgetEvent& event) override;
    void setText(const jx::ImmutableString& text) override { path = text; }
    jx::ImmutableString getText() const override { return path; }
    // Created by name as an integer-valued widget, unlike the toggle-valued button.
    int32_t getValueKind() const override { return 4; }

    QZIcon icon;
    jx::ImmutableString path;
};

} // namespace qz
