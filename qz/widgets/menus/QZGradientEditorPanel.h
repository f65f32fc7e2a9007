// qz::QZGradientEditorPanel: a gradient editor with controls for its selected stop (type, position,
// opacity and mid point as percentages, colour) and buttons to insert, copy, delete and reverse stops.
// It keeps the controls in step with the editor and forwards the editor's Changed events as its own.
#pragma once

#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/menus/QZComboBox.h"

namespace qz {

// Application thread only.
class QZGradientEditorPanel : public QZBoxLayout {
    QZOBJECT(QZGradientEditorPanel, QZBoxLayout)

public:
    enum Action : uint32_t { Insert, Copy, Delete, Reverse, ActionCount };

    QZGradientEditorPanel();
    ~QZGradientEditorPanel() override;

    // Copies the editor's type and selected stop into the controls; their Changed events stop here.
    void updateControls();

    QZGradientEditor& getEditor() noexcept { return editor; }
    QZComboBox& getTypeCombo() noexcept { return typeCombo; }
    QZNumberEditFloat& getPositionEdit() noexcept { return positionEdit; }
    QZNumberEditFloat& getOpacityEdit() noexcept { return opacityEdit; }
    QZNumberEditFloat& getMidPointEdit() noexcept { return midPointEdit; }
    QZColorButton& getColorButton() noexcept { return colorButton; }
    QZButton& getActionButton(Action a) noexcept { return actionButtons[a]; }

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onScaleFactorChanged(float oldScale) override;

private:
    bool onControlChanged(const QZWidget* sender);
    bool onAction(const QZWidget* sender);
    bool validSelection() const;
    void applySpacing();

    static constexpr uint32_t kRows = 4;
    enum Caption : uint32_t {
        TypeCaption,
        PositionCaption,
        OpacityCaption,
        MidPointCaption,
        ColorCaption,
        CaptionCount
    };

    QZGradientEditor editor;
    QZBoxLayout rows[kRows] = {QZBoxLayout{0}, QZBoxLayout{0}, QZBoxLayout{0}, QZBoxLayout{0}};
    QZLabel captions[CaptionCount];
    QZComboBox typeCombo;
    QZNumberEditFloat positionEdit;
    QZNumberEditFloat opacityEdit;
    QZNumberEditFloat midPointEdit;
    QZColorButton colorButton;
    QZButton actionButtons[ActionCount];
};

} // namespace qz
