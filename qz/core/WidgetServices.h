// Small per-widget services: tree predicates used throughout the toolkit, the selector-filter test of a
// widget's identifiers, and the reset that lets a list reuse a row widget for another row.
#pragma once

#include "qz/core/QZWidget.h"

#include <cstdint>
#include <span>

namespace qz {

class WidgetListener;

// `a` is `b` or one of its ancestors (parents).
bool isAncestorOf(const QZWidget* a, const QZWidget* b);
// `a` is `b` or reached from it through logical parents.
bool isLogicalAncestorOf(const QZWidget* a, const QZWidget* b);
// The widget or an ancestor is dying.
bool isDying(const QZWidget* widget);
// Neither the widget nor an ancestor has the disabled bit.
bool isEnabledInTree(const QZWidget* widget);
bool hasListener(const QZWidget* widget, const WidgetListener* listener);
// Some child is not dying.
bool hasLiveChildren(const QZWidget* widget);
// Either list holds a widget that is not dying (itself or through its parents).
bool hasLiveMember(std::span<QZWidget* const> first, std::span<QZWidget* const> second);
// The current UI context shows the keyboard focus.
bool isShowFocus();
// The current UI context runs a child-inserted notification.
bool isInChildInsertion();

// Whether the class id (mask `typeMask`), the widget id (`idMask`) or one of the classes (`classMask`) has
// its bit (the id's low 6 bits) set; 0 ids never match.
bool matchesSelectorFilter(const css::WidgetStyleKey& ids, uint64_t typeMask, uint64_t idMask,
                           uint64_t classMask);

// Returns the widget to a neutral interaction, animation and style state for reuse as another row.
void resetForReuse(QZWidget* widget);

} // namespace qz
