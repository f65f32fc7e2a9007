// The plug-in layer's parameter widgets: the walk that binds them to their parameters after an editor
// is built, and their registration by name.
#pragma once

#include <cstdint>

namespace qz {
class QZWidget;
}

namespace qza {

struct EditorContext;
class ParamStore;

// Table index of the first parameter with this id, -1 when none has it.
int32_t paramIndexOfId(const ParamStore& store, int64_t id);

// Binds every parameter widget below `root` (not the root itself) whose parameter id is in the core's
// table, through the context's binder (nothing without one).
void bindParamWidgets(qz::QZWidget* root, const EditorContext& context);

// Registers "ParamKnob" and "ParamCheckBox" once; later calls change nothing.
void registerParamWidgets();

} // namespace qza
