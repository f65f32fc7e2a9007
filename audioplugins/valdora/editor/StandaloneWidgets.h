// The widgets a standalone build of the product puts around its editor: an "Audio Settings" and an "Edit UI"
// button and the audio input and output device selects. The plug-in registers them so that resources may
// name them, but they are created gone and do nothing here: a plug-in has no audio devices or resource
// editor of its own.
#pragma once

#include "qz/widgets/QZButton.h"
#include "qz/widgets/menus/QZComboBox.h"

#include <cstdint>

namespace qza {

class AudioSettingsButton : public qz::QZButton {
    QZOBJECT(AudioSettingsButton, qz::QZButton)

public:
    // A click on the button itself is consumed and does nothing; everything else is the button's.
    bool onEvent(const qz::WidgetEvent& event) override;
};

class ResourceEditorButton final : public AudioSettingsButton {
    QZOBJECT(ResourceEditorButton, qz::QZButton)
};

// A combo box for an audio device, gone from its construction. The plug-in fills in no devices, and
// nothing here reads the direction. Style sheets match it as a combo box.
class AudioDeviceSelect : public qz::QZComboBox {
    QZOBJECT(AudioDeviceSelect, qz::QZComboBox)

public:
    static constexpr uint8_t kInput = 0;
    static constexpr uint8_t kOutput = 1;

    AudioDeviceSelect();
    qz::QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;

    uint8_t direction = kInput;
};

class AudioInputSelect final : public AudioDeviceSelect {
    QZOBJECT(AudioInputSelect, AudioDeviceSelect)
};

class AudioOutputSelect final : public AudioDeviceSelect {
    QZOBJECT(AudioOutputSelect, AudioDeviceSelect)

public:
    AudioOutputSelect() { direction = kOutput; }
};

// The creators the registry keeps: the button with its text, gone; the selects, gone.
qz::QZWidget* createAudioSettingsButton();
qz::QZWidget* createResourceEditorButton();
qz::QZWidget* createAudioInputSelect();
qz::QZWidget* createAudioOutputSelect();

} // namespace qza

namespace valdora {

// Registers "AudioSettingsButton", "ResourceEditorButton", "AudioInputSelect" and "AudioOutputSelect"
// unless they are registered already.
void registerStandaloneWidgets();

} // namespace valdora
