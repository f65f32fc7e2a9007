// Registration of the audio widget classes, in their documented order, each with its property list.
#include "qz/audio/widgets/AudioWidgetFactories.h"

#include "qz/audio/widgets/AudioPrograms.h"

#include "qz/audio/widgets/QZEnvGraph.h"
#include "qz/audio/widgets/QZFilterResponse.h"
#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZKnobControl.h"
#include "qz/audio/widgets/QZLed.h"
#include "qz/audio/widgets/QZLfoGraph.h"
#include "qz/audio/widgets/QZMeterScale.h"
#include "qz/audio/widgets/QZNeedleMeter.h"
#include "qz/audio/widgets/QZNoteGrid.h"
#include "qz/audio/widgets/QZOscilloscope.h"
#include "qz/audio/widgets/QZPlayableKeyboard.h"
#include "qz/audio/widgets/QZPlaybackMeters.h"
#include "qz/audio/widgets/QZScaleContainer.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/audio/widgets/QZSelectorBox.h"
#include "qz/audio/widgets/QZSpectrogram.h"
#include "qz/audio/widgets/QZSpectrumAnalyzer.h"
#include "qz/audio/widgets/QZSpriteButton.h"
#include "qz/audio/widgets/QZStepGrid.h"
#include "qz/audio/widgets/QZTimeDisplay.h"
#include "qz/audio/widgets/QZVolumeMeter.h"
#include "qz/audio/widgets/QZVolumeSlider.h"
#include "qz/audio/widgets/QZWaveformPlot.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/audio/widgets/QZWavetableView.h"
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
    PropertyList* properties;
};

// A class's own list, or the widget's for a class without properties of its own.
template <typename T>
PropertyList* classProperties() {
    if constexpr (requires { T::getClassProperties(); })
        return &T::getClassProperties();
    else
        return &QZWidgetProperties::getClassProperties();
}

template <typename T>
AudioClassRow audioRow(uint32_t valueKind) {
    return {T::staticClassName(), &createWidgetOf<T>, T::staticTypeID(), valueKind, classProperties<T>()};
}

} // namespace

void registerAudioWidgetFactories() {
    // The graphs and grids join this table, at their places in the order, when their classes exist.
    static const AudioClassRow rows[] = {
        audioRow<QZKnob>(WidgetValueKind::Continuous),
        audioRow<QZOscilloscope>(WidgetValueKind::None),
        audioRow<QZSpectrumAnalyzer>(WidgetValueKind::None),
        audioRow<QZSpectrogram>(WidgetValueKind::None),
        audioRow<QZTimeDisplay>(WidgetValueKind::Continuous),
        audioRow<QZWaveformPlot>(WidgetValueKind::None),
        audioRow<QZWaveformPlotRoot>(WidgetValueKind::None),
        audioRow<QZVolumeSlider>(WidgetValueKind::Continuous),
        audioRow<QZVolumeMeter>(WidgetValueKind::Continuous),
        audioRow<QZKnobControl>(WidgetValueKind::Continuous),
        audioRow<QZHorizontalPlaybackMeter>(WidgetValueKind::Continuous),
        audioRow<QZVerticalPlaybackMeter>(WidgetValueKind::Continuous),
        audioRow<QZMeterScale>(WidgetValueKind::Continuous),
        audioRow<QZNeedleMeter>(WidgetValueKind::Continuous),
        audioRow<QZScaleContainer>(WidgetValueKind::None),
        audioRow<QZSpriteButton>(WidgetValueKind::Integer),
        audioRow<QZLed>(WidgetValueKind::Continuous),
        audioRow<QZSelector>(WidgetValueKind::Continuous),
        audioRow<QZSelectorBox>(WidgetValueKind::Continuous),
        audioRow<QZWavetableView>(WidgetValueKind::None),
        audioRow<QZFilterResponse>(WidgetValueKind::None),
        audioRow<QZEnvGraph>(WidgetValueKind::None),
        audioRow<QZLfoGraph>(WidgetValueKind::None),
        audioRow<QZStepGrid>(WidgetValueKind::None),
        audioRow<QZNoteGrid>(WidgetValueKind::None),
        audioRow<QZPlayableKeyboard>(WidgetValueKind::None),
    };
    // The visualizers' programs are known to the renderers with the classes that bring them.
    registerAudioPrograms();
    // Once per registry: the toolkit context owns the registry, and a new context starts an empty one.
    WidgetClassRegistry* registry = widgetClassRegistry();
    if (!registry || registry->find(rows[0].name)) return;
    for (const AudioClassRow& r : rows)
        registry->add(r.name, r.create, r.typeId, r.valueKind, r.properties, 0);
}

} // namespace qz
