// Building the product editor into its window and registering the plug-in's widget classes.
#include "plugin/EditorBuild.h"

#include "plugin/AttachAudioSource.h"
#include "plugin/AudioTap.h"
#include "plugin/Editor.h"
#include "plugin/ParamBinder.h"
#include "plugin/ParamEnumInfo.h"
#include "plugin/ParamWidgets.h"
#include "plugin/PluginCore.h"
#include "qz/audio/widgets/AudioWidgetFactories.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/QZTooltip.h"

namespace qza {

namespace {
constexpr uint32_t kGravityAllSides = 15;
}

qz::QZWidget* buildEditor(PluginCore* core, ParamBinder* binder, Editor* editor, qz::QZWidget* parent) {
    if (!binder) return nullptr;
    // The editor's resources and panels name parameters by key: the keys are those of this plug-in.
    if (core) ParamEnumInfo::useDescriptor(core->descriptor());
    binder->init(core);
    if (!editor || !parent) return nullptr;
    binder->setEditor(editor);
    const EditorContext context{core, binder};
    qz::QZWidget* root = editor->build(context);
    if (!root) return nullptr;
    root->setOuterRect(parent->getPaddingRect());
    root->setGravity(kGravityAllSides);
    parent->addChildRelative(root, qz::ChildRelation::Before, nullptr, 0);
    bindParamWidgets(root, context);
    attachAudioSource(root, core ? core->audioTap() : nullptr);
    root->changeFlags(qz::WidgetFlags::Focusable, 0);
    qz::QZWidget::setFocus(root, qz::FocusReason::Programmatic, false);
    return root;
}

void registerPluginWidgets() {
    // Widgets with a tooltip text open it in the toolkit's tooltip window.
    qz::QZTooltip::install();
    qz::registerAudioWidgetFactories();
    registerParamWidgets();
}

} // namespace qza
