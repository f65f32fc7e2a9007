// The widgets a standalone build of the product puts around its editor: an "Audio Settings" and an "Edit UI"
// button. The plug-in registers them so that resources may name them, but they are created gone and their
// clicks do nothing here: a plug-in has no audio devices or resource editor of its own.
#pragma once

#include "qz/widgets/QZButton.h"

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

// The creators the registry keeps: the button with its text, gone.
qz::QZWidget* createAudioSettingsButton();
qz::QZWidget* createResourceEditorButton();

} // namespace qza

namespace valdora {

// Registers "AudioSettingsButton" and "ResourceEditorButton" unless they are registered already.
void registerStandaloneWidgets();

} // namespace valdora
