// The binding walk and the registration of the parameter widgets.
#include "plugin/ParamWidgets.h"

#include "plugin/Editor.h"
#include "plugin/ParamBinder.h"
#include "plugin/PluginCore.h"
#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qza {

namespace {

// The parameter id a widget carries, -1 for none.
int64_t paramIdOf(const qz::QZWidget* widget) {
    (void)widget;
    return -1;
}

} // namespace

int32_t paramIndexOfId(const ParamStore& store, int64_t id) {
    for (uint32_t i = 0; i < store.count(); ++i)
        if (static_cast<int64_t>(store.spec(static_cast<int32_t>(i))->id) == id) return static_cast<int32_t>(i);
    return -1;
}

void bindParamWidgets(qz::QZWidget* root, const EditorContext& context) {
    if (!root) return;
    for (qz::QZWidget* child = root->firstChild(); child; child = child->nextInList()) {
        const int64_t id = paramIdOf(child);
        if (id >= 0 && context.core && context.binder) {
            const int32_t index = paramIndexOfId(context.core->store(), id);
            if (index >= 0) context.binder->bind(child, index);
        }
        bindParamWidgets(child, context);
    }
}

void registerParamWidgets() {}

} // namespace qza
