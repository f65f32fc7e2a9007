// What the style pass tells a widget about its computed style beyond the fields it reads itself.
#pragma once

namespace qz {
class QZWidget;
}

namespace qz::css {

struct ComputedStyle;

// A style that sets a font (a font word or a family) drops the widget's resolved font.
void noteStyleFont(QZWidget& widget, const ComputedStyle& style);

} // namespace qz::css
