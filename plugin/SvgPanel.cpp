// Building a panel from a blueprint: the design size, and one widget per role-carrying group placed at
// the group's design rectangle.
#include "plugin/SvgPanel.h"

#include "plugin/Editor.h"
#include "plugin/ParamBinder.h"
#include "plugin/ParamEnumInfo.h"
#include "plugin/ParamWidgets.h"
#include "plugin/PluginCore.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemI.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZSVGWidget.h"

#include <algorithm>
#include <memory>
#include <string>

namespace qza {

namespace {

constexpr uint32_t kPanelGravity = 15;
// A blueprint beyond this is not one of ours.
constexpr int64_t kMaxBlueprintBytes = 64 << 20;

// The size is checked before the buffer grows, so a file over the limit costs no memory. A short
// read counts as failure. An empty file succeeds with an empty text, which scanSvg then refuses.
bool readWholeFile(std::string_view path, std::string& out) {
    std::unique_ptr<qz::FileSystemFileI> file = qz::fileSystem().openRead(path);
    if (!file) return false;
    const int64_t size = file->getSize();
    if (size < 0 || size > kMaxBlueprintBytes) return false;
    out.resize(static_cast<size_t>(size));
    return size == 0 || file->read(out.data(), 1, static_cast<uint64_t>(size)) == static_cast<uint64_t>(size);
}

// Matches the whole name exactly, case included; a name missing from the table falls back to Auto.
uint8_t tooltipSideNamed(std::string_view name) {
    for (const qz::EnumEntry& entry : qz::EnumTraits<qz::TooltipSide>::table())
        if (name == std::string_view(entry.name, entry.nameLength)) return static_cast<uint8_t>(entry.value);
    return static_cast<uint8_t>(qz::TooltipSide::Auto);
}

jx::RectT<double> elementRect(const SvgElement& e) {
    return {e.x, e.y, e.width, e.height};
}

} // namespace

// The blueprint itself, drawn behind every control over the whole design; it never takes input, so
// presses fall through to the panel.
void SvgPanel::addBackground(std::string_view path, const SvgPanelOptions& options) {
    auto* picture = new qz::QZSVGWidget;
    picture->setFilePath(path);
    qz::QZSVGWidget::Params params;
    params.hiddenClass = options.skipClass;
    params.useOffscreen = options.cacheBackground ? 1 : 0;
    picture->setParams(params);
    picture->changeFlags(qz::WidgetFlags::IgnoreInput, 0);
    // The controls are inserted later with this same call, so build must add the background before
    // its loop for the picture to stay first and behind them.
    insertChildRelative(picture, qz::ChildRelation::Before, nullptr, 0);
    placeChild(picture, {0.0, 0.0, getDesignWidth(), getDesignHeight()});
    background_ = picture;
}

// The panel's own choice when the callback gives no widget. Knob and toggle only store the
// parameter id and are bound later, while a selector is bound here by table index. Null for any
// other role.
qz::QZWidget* SvgPanel::makeWidget(const EditorContext& context, const SvgElement& element, int64_t paramId,
                                   int32_t paramIndex, const SvgPanelOptions& options) {
    const std::string_view role = element.role.view();
    if (role == "knob") {
        auto* knob = new ParamKnob;
        knob->param = paramId;
        if (options.proceduralKnobs) {
            knob->setProcedural(true);
            knob->setPalette(options.knobPalette);
        }
        // For a knob, data-options names the tooltip side; for a selector the same attribute holds
        // the labels.
        if (!element.options.view().empty()) knob->setTooltipSide(tooltipSideNamed(element.options.view()));
        const double k = options.knobScale > 0.0f ? double(options.knobScale) : 1.0;
        // The knob is a square centred in the element. A 40 x 60 element at (10, 20) with scale
        // 0.5 gives g = 20, placed at (20, 40).
        const double g = k * std::min(element.width, element.height);
        insertChildRelative(knob, qz::ChildRelation::Before, nullptr, 0);
        placeChild(knob,
                   {element.x + element.width / 2 - g / 2, element.y + element.height / 2 - g / 2, g, g});
        return knob;
    }
    if (role == "toggle") {
        auto* box = new ParamCheckBox;
        box->param = paramId;
        insertChildRelative(box, qz::ChildRelation::Before, nullptr, 0);
        placeChild(box, elementRect(element));
        return box;
    }
    if (role == "selector") {
        const std::vector<jx::ImmutableString> parts = splitOptions(element.options.view());
        // Text such as "" or "|" has no parts, so this returns before a widget is allocated.
        if (parts.empty()) return nullptr;
        // The labels point into these strings, so the vector must not change while they are in
        // use.
        std::vector<std::string> owned(parts.begin(), parts.end());
        std::vector<const char*> labels;
        for (const std::string& p : owned)
            labels.push_back(p.c_str());
        auto* selector = new qz::QZSelector;
        selector->setOptions(labels.data(), static_cast<int32_t>(labels.size()));
        // Three labels in a 120 x 30 element make three columns, in 30 x 120 a single one; a
        // square counts as wide.
        const bool wide = element.width >= element.height;
        selector->setHorizontalFirst(wide);
        selector->setColumns(wide ? static_cast<int32_t>(labels.size()) : 1);
        insertChildRelative(selector, qz::ChildRelation::Before, nullptr, 0);
        placeChild(selector, elementRect(element));
        if (context.binder) context.binder->bind(selector, paramIndex);
        return selector;
    }
    return nullptr;
}

SvgPanel* SvgPanel::build(const EditorContext& context, std::string_view path, const SvgPanelOptions& options,
                          SvgRoleCallback callback, void* user) {
    std::string text;
    if (!readWholeFile(path, text)) return nullptr;
    std::vector<SvgElement> elements;
    double width = 0.0, height = 0.0;
    if (!scanSvg(text, elements, width, height)) return nullptr;

    auto panel = std::make_unique<SvgPanel>();
    panel->setGravity(kPanelGravity);
    // Must precede addBackground, which sizes the picture from the design size.
    panel->setDesignSize(width, height);
    panel->addBackground(path, options);
    panel->elements_ = std::move(elements);
    // Runs parallel to elements_: both use the same index, and an element without a widget keeps
    // its null.
    panel->elementWidgets_.assign(panel->elements_.size(), nullptr);

    const ParamEnumInfo& keys = ParamEnumInfo::instance();
    for (size_t i = 0; i < panel->elements_.size(); ++i) {
        const SvgElement& element = panel->elements_[i];
        // data-param wins; without it the group's id serves as the parameter key. An unknown key
        // gives id -1 and so index -1.
        const jx::ImmutableString& key = element.param.view().empty() ? element.id : element.param;
        const int64_t id = keys.getValue(key.view(), -1);
        const int32_t index = id < 0 || !context.core ? -1 : paramIndexOfId(context.core->store(), id);

        // The callback is asked first, even at index -1, so the product can supply widgets for
        // elements that have no parameter.
        if (qz::QZWidget* w = callback ? callback(user, element, index) : nullptr) {
            if (!w->getParent()) panel->insertChildRelative(w, qz::ChildRelation::Before, nullptr, 0);
            // These widgets fill the whole element rectangle; knobScale applies only to the
            // panel's own knobs.
            panel->placeChild(w, elementRect(element));
            // Parameter widgets wait for the binding walk; anything else is bound now.
            if (index >= 0 && context.binder && !qz::isOfType<ParamKnob>(w) &&
                !qz::isOfType<ParamCheckBox>(w))
                context.binder->bind(w, index);
            panel->elementWidgets_[i] = w;
            continue;
        }
        // The panel's own widgets all need a parameter, so without a core only the callback can
        // produce controls.
        if (index < 0) continue;
        panel->elementWidgets_[i] = panel->makeWidget(context, element, id, index, options);
    }
    // Ownership passes to the caller here.
    return panel.release();
}

} // namespace qza
