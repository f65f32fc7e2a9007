// QZImageWidget's property list and resource keys.
#include "qz/widgets/QZImageWidget.h"

#include "qz/base/FilePath.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace image_widget_properties {

// Connects four image settings to the property system and to resource nodes. Each setting has a
// free setter and getter that take a plain QZWidget and cast it down without a check, so they must
// be called only with a QZImageWidget. The descriptors pair these functions with a key and are
// built once, together with the list that presents them. Inflation reads the same four keys by
// itself, so a key renamed in one place has to be renamed in the other.
QZImageWidget* asImage(QZWidget* widget) {
    return static_cast<QZImageWidget*>(widget);
}

void setImageFilePathOf(QZWidget* w, const jx::ImmutableString& path) {
    asImage(w)->setFilePath(FilePath(path.view()));
}
jx::ImmutableString imageFilePathOf(QZWidget* w) {
    return asImage(w)->getFilePath();
}
void setFitOf(QZWidget* w, ImageFit fit) {
    asImage(w)->setFit(fit);
}
ImageFit fitOf(QZWidget* w) {
    return asImage(w)->getFit();
}
void setAcceptDropOf(QZWidget* w, bool on) {
    asImage(w)->setAcceptDrop(on);
}
bool acceptDropOf(QZWidget* w) {
    return asImage(w)->getAcceptDrop();
}
void setBlendModeOf(QZWidget* w, BlendMode mode) {
    asImage(w)->setBlendMode(mode);
}
BlendMode blendModeOf(QZWidget* w) {
    return asImage(w)->getBlendMode();
}

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;

// The rows are given the addresses of these members, so the object must not move or go away while
// the list is in use.
struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)>
        filePath{"filepath", &setImageFilePathOf, &imageFilePathOf};
    Regular<ImageFit> fit{"fit", &setFitOf, &fitOf};
    Regular<bool> acceptDrop{"accept-drop", &setAcceptDropOf, &acceptDropOf};
    Regular<BlendMode> blendMode{"blend-mode", &setBlendModeOf, &blendModeOf};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        filePath.setHintBits(0x4, true);
        // While the widget has no blend mode of its own the property reads as unset.
        blendMode.setDefault(BlendMode::None);
        addPropertyRows(list, "QZImageWidget",
                        {
                            {&filePath, "File Path", "Image file path."},
                            {&fit, "Fit", "Image fitting mode within the widget."},
                            {&acceptDrop, "Accept Drop", "Accept file drops."},
                            {&blendMode, "Blend Mode", ""},
                        });
    }
};

} // namespace image_widget_properties

// Built on the first call and kept for the rest of the run, which keeps the descriptor addresses
// valid.
PropertyList& QZImageWidget::getClassProperties() {
    static image_widget_properties::Descriptors descriptors;
    return descriptors.list;
}

// The widget's current values are passed as fallbacks for the last three keys. An empty path is
// skipped, so a node without "filepath" keeps the image that is already set.
void QZImageWidget::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        const jx::ImmutableString path = node->getValueStringOrEmpty("filepath", logger);
        if (!path.view().empty()) setFilePath(FilePath(path.view()));
    }
    setFit(readEnumValue(node, "fit", fit, logger));
    // Goes straight to the field, not through setAcceptDrop as the property does.
    acceptDrop = readBoolKey(node, "accept-drop", acceptDrop, logger);
    setBlendMode(readEnumValue(node, "blend-mode", blendMode, logger));
    QZWidget::onInflate(context);
}

} // namespace qz
