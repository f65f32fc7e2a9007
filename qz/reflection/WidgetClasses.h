// The registrations of the toolkit's widget classes and the creators stored with them.
#pragma once

#include "qz/base/Logger.h"
#include "qz/core/QZWidget.h"

#include <new>

namespace qz {

// Registers the built-in classes in their documented order; returns at once when "QZWidget" is
// registered already. The toolkit start calls it through ToolkitContext::registerWidgetClasses.
void registerBuiltinWidgetClasses();
// Registers the toolkit's extended classes, which the application registers when it builds its user
// interface; returns at once when they are registered already.
void registerExtendedWidgetClasses();

// The creator of a class: a widget constructed from the constant arguments (none for most classes), or
// null (logged) when the allocation or the constructor fails. No exception leaves it.
template <typename T, auto... Args>
QZWidget* createWidgetOf() {
    try {
        if (QZWidget* widget = new (std::nothrow) T(Args...)) return widget;
    } catch (...) {
    }
    currentLogger()->logFormat(LogLevel::Error, {}, "A %s widget could not be built", T::staticClassName());
    return nullptr;
}

} // namespace qz
