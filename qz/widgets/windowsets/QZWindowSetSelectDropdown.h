// qz::QZWindowSetSelectDropdown: a combo box listing the window manager's saved window sets by name above
// a separator and two actions ("Save Window Layout..." and "Edit Layouts..."); picking a set applies it.
#pragma once

#include "jx/Hash.h"
#include "jx/Signal.h"
#include "qz/widgets/menus/QZComboBox.h"

namespace qz {

class WindowManager;

// Application thread only. The manager is not owned; its `released` makes the chooser forget it.
class QZWindowSetSelectDropdown : public QZComboBox {
    QZOBJECT(QZWindowSetSelectDropdown, QZComboBox)

public:
    static constexpr QZID kSaveLayoutItem = jx::hashId("save_layout");
    static constexpr QZID kEditLayoutItem = jx::hashId("edit_layout");

    QZWindowSetSelectDropdown();
    ~QZWindowSetSelectDropdown() override;

    // Stores the manager, follows its sets, last layout and release, and rebuilds the set rows; null
    // only lets the old one go.
    void setManager(WindowManager* newManager);
    WindowManager* getManager() const noexcept { return manager; }

    // The set rows again, in the manager's order, with the last applied set selected.
    void rebuildSetList();
    // Selects the row of the manager's last applied set (none when no row has it).
    void selectLastLayout();
    void forgetManager();

    bool onEvent(const WidgetEvent& event) override;

private:
    void disconnectManager();

    jx::Slot<> onSetsChanged;
    jx::Slot<> onLastLayoutChanged;
    jx::Slot<> onManagerReleased;
    WindowManager* manager = nullptr;
};

} // namespace qz
