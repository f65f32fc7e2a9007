// The standalone-application buttons and device selects, and their registration.
#include "audioplugins/valdora/editor/StandaloneWidgets.h"

#include "jx/Hash.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/WidgetEvent.h"
#include "qz/reflection/WidgetClasses.h"

namespace qza {

namespace standalone_widgets {

constexpr uint32_t kVisibilityGone = 2;

// Shared by both button creators: makes a T, gives it its text and takes it out of view. A failed
// creation is passed on as null before the widget is touched.
template <typename T>
qz::QZWidget* createGoneButton(const char* text) {
    qz::QZWidget* widget = qz::createWidgetOf<T>();
    if (widget == nullptr) return nullptr;
    widget->setText(jx::ImmutableString::fromLiteral(text));
    widget->setVisibility(kVisibilityGone);
    return widget;
}

} // namespace standalone_widgets

bool AudioSettingsButton::onEvent(const qz::WidgetEvent& event) {
    // Returning true here keeps the click from reaching QZButton's own handler. The target test
    // matters: a click aimed at another widget, such as a child, still takes the base class's
    // path.
    if (event.type == qz::EventType::Click && event.target == this) return true;
    return QZButton::onEvent(event);
}

qz::QZWidget* createAudioSettingsButton() {
    return standalone_widgets::createGoneButton<AudioSettingsButton>("Audio Settings");
}

qz::QZWidget* createResourceEditorButton() {
    return standalone_widgets::createGoneButton<ResourceEditorButton>("Edit UI");
}

// Hidden in the constructor, not in the creators as the buttons are, so a select is gone however
// it is made.
AudioDeviceSelect::AudioDeviceSelect() {
    setVisibility(standalone_widgets::kVisibilityGone);
}

// Answers with the combo box's name so that style rules written for it apply here too.
// getClassNameString() must name the same class, or the id and the name would disagree.
qz::QZID AudioDeviceSelect::getClassID() const {
    return jx::hashId(qz::QZComboBox::staticClassName());
}

jx::ImmutableString AudioDeviceSelect::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(qz::QZComboBox::staticClassName());
}

qz::QZWidget* createAudioInputSelect() {
    return qz::createWidgetOf<AudioInputSelect>();
}

qz::QZWidget* createAudioOutputSelect() {
    return qz::createWidgetOf<AudioOutputSelect>();
}

} // namespace qza

namespace valdora {

void registerStandaloneWidgets() {
    qz::WidgetClassRegistry* registry = qz::widgetClassRegistry();
    // One name stands for all four, since they are added together below. The test is needed
    // because createUI() calls this for every editor window.
    if (registry->find("AudioSettingsButton") != nullptr) return;
    // The buttons take a QZButton's properties, the selects a QZComboBox's.
    qz::PropertyList* buttonProperties = &qz::QZButton::getClassProperties();
    qz::PropertyList* selectProperties = &qz::QZComboBox::getClassProperties();
    // The type id is the class's own while the property list is the base's, so the classes stay
    // distinct but offer resources no extra properties.
    registry->add("AudioSettingsButton", &qza::createAudioSettingsButton,
                  qza::AudioSettingsButton::staticTypeID(), qz::WidgetValueKind::Toggle, buttonProperties, 0);
    registry->add("ResourceEditorButton", &qza::createResourceEditorButton,
                  qza::ResourceEditorButton::staticTypeID(), qz::WidgetValueKind::Toggle, buttonProperties,
                  0);
    registry->add("AudioInputSelect", &qza::createAudioInputSelect, qza::AudioInputSelect::staticTypeID(),
                  qz::WidgetValueKind::Integer, selectProperties, 0);
    registry->add("AudioOutputSelect", &qza::createAudioOutputSelect, qza::AudioOutputSelect::staticTypeID(),
                  qz::WidgetValueKind::Integer, selectProperties, 0);
}

} // namespace valdora
