// The widget side of shared values: a widget that has a connection record passes its new value to the
// other widgets connected to the same value when it reports a change.
#pragma once

namespace qz {

class QZWidget;

// For a Changed event of a widget with a connection record: the record's value takes the widget's value
// and hands it to every other connected widget. Nothing for a widget without a record.
void pushFromWidgetConnection(QZWidget* widget);

} // namespace qz
