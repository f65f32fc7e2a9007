// Registration of the audio widget classes, in their documented order. Every class reads its resource
// keys in onInflate; each row carries the list its widgets answer: the nearest class's own list (the
// label's for the time display), else the widget's until the class gets one of its own.
#include "qz/audio/AudioWidgetFactories.h"

#include "qz/audio/QZKnob.h"
#include "qz/audio/QZLed.h"
#include "qz/audio/QZMeterScale.h"
#include "qz/audio/QZNeedleMeter.h"
#include "qz/audio/QZPlaybackMeters.h"
#include "qz/audio/QZScaleContainer.h"
#include "qz/audio/QZSelector.h"
#include "qz/audio/QZSpriteButton.h"
#include "qz/audio/QZTimeDisplay.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/reflection/WidgetClasses.h"

#include <string_view>

namespace qz {

namespace {

struct AudioClassRow {
    std::string_view name;
    WidgetClassEntry::CreateFunction create;
    TypeID typeId;
    uint32_t valueKind;
    PropertyList& (*properties)();
};

template <typename T>
AudioClassRow audioRow(uint32_t valueKind) {
    if constexpr (requires { T::getClassProperties(); })
        return {T::staticClassName(), &createWidgetOf<T>, T::staticTypeID(), valueKind, &T::getClassProperties};
    else
        return {T::staticClassName(), &createWidgetOf<T>, T::staticTypeID(), valueKind,
                &QZWidgetProperties::getClassProperties};
}

} // namespace

void registerAudioWidgetFactories() {
    // The visualizers, the volume slider, meter and knob control and the selector box join this table,
    // at their places in the order, when their classes exist.
    static const AudioClassRow rows[] = {
        audioRow<QZKnob>(WidgetValueKind::Continuous),
        audioRow<QZTimeDisplay>(WidgetValueKind::Continuous),
        audioRow<QZHorizontalPlaybackMeter>(WidgetValueKind::Continuous),
        audioRow<QZVerticalPlaybackMeter>(WidgetValueKind::Continuous),
        audioRow<QZMeterScale>(WidgetValueKind::Continuous),
        audioRow<QZNeedleMeter>(WidgetValueKind::Continuous),
        audioRow<QZScaleContainer>(WidgetValueKind::None),
        audioRow<QZSpriteButton>(WidgetValueKind::Integer),
        audioRow<QZLed>(WidgetValueKind::Continuous),
        audioRow<QZSelector>(WidgetValueKind::Continuous),
    };
    // Once per registry: the toolkit context owns the registry, and a new context starts an empty one.
    WidgetClassRegistry* registry = widgetClassRegistry();
    if (!registry || registry->find(rows[0].name)) return;
    for (const AudioClassRow& r : rows) registry->add(r.name, r.create, r.typeId, r.valueKind, &r.properties(), 0);
}

} // namespace qz
