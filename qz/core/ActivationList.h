// qz::ActivationList: the activating widgets of a UI context in activation order, most recent last. Each
// activating widget holds its entry; a dead widget leaves an entry whose pointer is null until a fall-back
// walk drops it.
#pragma once

#include "jx/LinkList.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

class QZWidget;

struct ActivationEntry : jx::LinkOf<ActivationEntry> {
    WidgetSafePtrT<QZWidget> widget;
};

using ActivationList = jx::LinkListOf<ActivationEntry>;

} // namespace qz
