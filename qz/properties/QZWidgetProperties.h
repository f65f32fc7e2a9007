// The property table of QZWidget, the root of every widget class's table: the widget's flag words,
// members and setters bound as descriptors, the accessors that do more than read or store one member
// ("font", "padding", "lp", "inherit-font", "value-bool"), the node hooks of "rect" and "padding", and the
// fields of the records "font" (qz::FontStyleHelper), "lp" (qz::LayoutParams), "render-transform"
// (qz::RenderTransform) and "padding" (jx::EdgeInset). The table lives here rather than in the widget
// class because the core library that holds QZWidget does not link the property system.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"
#include "qz/properties/FontStyleHelper.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyOptional.h"
#include "qz/properties/PropertyTable.h"

namespace qz {

class Value;

class QZWidgetProperties {
public:
    // The table, built on first use (thread-safe) and read-only afterwards.
    static PropertyList& getClassProperties();

    // "rect": the widget's placement by its gravity (getMarginsByGravity) as an owned array of four ints
    // in pixels; always true.
    static bool writeRectToValue(const PropertyAccess& access, Value& out);
    // "rect": an array of exactly four numbers, each scaled by the widget's DPI ratio, handed to
    // setMarginsByGravity; false (nothing changed) for any other value.
    static bool readRectFromValue(const PropertyAccess& access, const Value& in);
    // "padding": readInsetFromValue with the widget's DPI ratio, then setPadding; false when the value
    // has none of the inset forms.
    static bool readPaddingFromValue(const PropertyAccess& access, const Value& in);

    // "font": the explicit font description and the decoration field as a record; the setter clamps the
    // size to 0..16383.75 px, maps bold to weight 8 (else 5) and italic to style 3 (else 1), and replaces
    // the whole decoration field.
    static FontStyleHelper getFont(QZWidget* widget);
    static void setFont(QZWidget* widget, const FontStyleHelper& font);
    // The same record from the font the widget paints with.
    static FontStyleHelper getResolvedFont(const QZWidget* widget);

    // "padding": the insets only once set explicitly; the effective insets whether or not they were.
    static Optional<jx::EdgeInset> getPadding(QZWidget* widget);
    static void setPadding(QZWidget* widget, const jx::EdgeInset& insets);
    static jx::EdgeInset getEffectivePadding(const QZWidget* widget);

    // "lp": the widget's own record, completed field by field (where still unset) from the constraints it
    // measures at the unrestricted size, brought back to 96 DPI. A record whose three widths and three
    // heights are each set and equal is answered as it is.
    static LayoutParams getEffectiveLayoutParams(const QZWidget* widget);

    // "inherit-font": whether the widget takes its ancestors' explicit font (the flag word stores the
    // opposite). A change re-propagates inheritance to the subtree and drops a resolved font; setting the
    // current value does nothing.
    static bool getInheritFont(QZWidget* widget);
    static void setInheritFont(QZWidget* widget, bool inherit);

    // "value-bool": the int value as a bool; true stores 1, false 0.
    static bool getValueBool(QZWidget* widget);
    static void setValueBool(QZWidget* widget, bool on);

    // LayoutParams "width" and "height": all three fields of the axis at once; the preferred value when
    // the three agree, else kUnsetSize.
    static int32_t getWidth(LayoutParams* params);
    static void setWidth(LayoutParams* params, int32_t value);
    static int32_t getHeight(LayoutParams* params);
    static void setHeight(LayoutParams* params, int32_t value);

    // FontStyleHelper "name": the family's name in the toolkit's font registry; setting looks the name up
    // there (-1 for the empty name, -2 for one the registry does not know).
    static jx::ImmutableString getFamilyName(FontStyleHelper* font);
    static void setFamilyName(FontStyleHelper* font, const jx::ImmutableString& name);
};

} // namespace qz
