// The parameter binder: binding, the widget listener that turns gestures into edits, and the per-frame
// write-back of values changed elsewhere.
#include "plugin/ParamBinder.h"

#include "plugin/Editor.h"
#include "plugin/PluginCore.h"
#include "qz/audio/widgets/QZKnob.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"

#include <cmath>

namespace qza {

namespace {

// Marks the binder's own widget writes and editor notifications, so that the events they cause are not
// taken for user edits; restores the previous mark (the scopes nest).
class UpdatingScope {
public:
    explicit UpdatingScope(uint8_t& flag) noexcept : flag_(flag), saved_(flag) { flag_ = 1; }
    ~UpdatingScope() { flag_ = saved_; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    uint8_t& flag_;
    uint8_t saved_;
};

// NaN on either side counts as a change.
bool sameValue(float a, float b) noexcept {
    return a == b;
}

// The knob's readout through the parameter's own text.
void formatForKnob(void* user, double value, char* out, int32_t size) {
    const auto* slot = static_cast<const ParamBinder::Slot*>(user);
    if (size <= 0) return;
    out[0] = '\0';
    if (!slot->binder || !slot->binder->core()) return;
    slot->binder->core()->store().formatValue(static_cast<int32_t>(slot->paramIndex),
                                              static_cast<float>(value), out, static_cast<size_t>(size));
}

// Display curves the knob knows; every other parameter curve is shown linearly.
int32_t knobCurveOf(uint8_t curve) noexcept {
    return curve >= 1 && curve <= 3 ? curve : 0;
}

bool isReleaseEvent(uint32_t type) noexcept {
    return type == qz::EventType::MouseUp || type == qz::EventType::TouchUp ||
           type == qz::EventType::TouchCancel;
}

} // namespace

ParamBinder::~ParamBinder() {
    unbindAll();
}

void ParamBinder::init(PluginCore* core) {
    // Slots of an earlier editor would point into the old table.
    unbindAll();
    core_ = core;
    if (!core) return;
    const ParamStore& store = core->store();
    cacheCount_ = store.count();
    valueCache_ = std::make_unique<float[]>(cacheCount_ ? cacheCount_ : 1);
    for (uint32_t i = 0; i < cacheCount_; ++i)
        valueCache_[i] = store.plain(static_cast<int32_t>(i));
}

void ParamBinder::setWidgetValue(qz::QZWidget* widget, float plain) {
    UpdatingScope scope(updating_);
    widget->setValueDouble(static_cast<double>(plain));
}

void ParamBinder::bind(qz::QZWidget* widget, int32_t index) {
    if (!core_ || !widget || index < 0 || static_cast<uint32_t>(index) >= cacheCount_) return;
    const float plain = core_->store().plain(index);
    auto slot = std::make_unique<Slot>(this, widget, static_cast<uint32_t>(index), plain);
    {
        UpdatingScope scope(updating_);
        if (auto* knob = qz::typedCast<qz::QZKnob>(widget)) {
            // No step count: a stepped parameter snaps the knob through the value written back.
            const ParamSpec& spec = *core_->store().spec(index);
            knob->setRange(spec.minValue, spec.maxValue);
            knob->setCurve(knobCurveOf(spec.curve));
            knob->setValueTextCallback(formatForKnob, slot.get());
            knob->defaultValue = spec.defaultValue;
            knob->resetEnabled = true;
        }
        widget->setValueDouble(static_cast<double>(plain));
    }
    if (!widget->addListener(slot.get())) return; // the widget is dead already
    slots_.push_back(std::move(slot));
}

void ParamBinder::update() {
    if (!core_) return;
    core_->editRing().flushOverflow();
    const ParamStore& store = core_->store();
    for (uint32_t i = 0; i < cacheCount_; ++i) {
        const float v = store.plain(static_cast<int32_t>(i));
        if (sameValue(v, valueCache_[i])) continue;
        valueCache_[i] = v;
        if (!editor_) continue;
        UpdatingScope scope(updating_);
        editor_->onParamChanged(i, v);
    }
    for (const auto& slot : slots_) {
        if (!slot->widget) continue;
        const float v = store.plain(static_cast<int32_t>(slot->paramIndex));
        if (sameValue(v, slot->lastValue)) continue;
        slot->lastValue = v;
        setWidgetValue(slot->widget, v);
    }
}

void ParamBinder::frameUpdate(Editor* editor) {
    update();
    if (editor) editor->onFrame();
}

void ParamBinder::unbindAll() {
    for (const auto& slot : slots_) {
        if (slot->gestureOpen && core_) core_->endEdit(static_cast<int32_t>(slot->paramIndex));
        slot->gestureOpen = 0;
        if (slot->widget) {
            slot->widget->removeListener(slot.get());
            // The readout callback points at the slot, which goes now.
            if (auto* knob = qz::typedCast<qz::QZKnob>(slot->widget))
                knob->setValueTextCallback(nullptr, nullptr);
        }
        slot->widget = nullptr;
    }
    slots_.clear();
    valueCache_.reset();
    cacheCount_ = 0;
    core_ = nullptr;
    editor_ = nullptr;
}

void ParamBinder::Slot::onWidgetDelete(qz::QZWidget* w) {
    if (w != widget) return;
    if (gestureOpen && binder && binder->core_) binder->core_->endEdit(static_cast<int32_t>(paramIndex));
    gestureOpen = 0;
    widget = nullptr;
}

bool ParamBinder::Slot::onWidgetEvent(qz::QZWidget* w, const qz::WidgetEvent& event) {
    (void)w;
    if (!binder || !widget || binder->updating_ || !binder->core_) return false;
    if (event.type < qz::EventType::MouseDown || event.type > qz::EventType::Changed) return false;
    // A release outside the control still ends the gesture it started.
    if (event.target && event.target != widget && !(isReleaseEvent(event.type) && gestureOpen)) return false;

    PluginCore& core = *binder->core_;
    const auto index = static_cast<int32_t>(paramIndex);
    switch (event.type) {
    case qz::EventType::MouseDown:
    case qz::EventType::TouchDown:
        if (!gestureOpen) {
            core.beginEdit(index);
            gestureOpen = 1;
        }
        break;
    case qz::EventType::MouseUp:
    case qz::EventType::TouchUp:
    case qz::EventType::TouchCancel:
        if (gestureOpen) {
            core.endEdit(index);
            gestureOpen = 0;
        }
        break;
    case qz::EventType::Changed: {
        if (event.inProgress) break; // the pointer is still choosing
        const auto v = static_cast<float>(widget->getValueDouble());
        const float c = core.store().clampAndQuantize(index, v);
        binder->valueCache_[paramIndex] = c;
        lastValue = c;
        if (gestureOpen) {
            core.performEdit(index, v);
        } else {
            // A wheel step or a key press is a gesture of its own.
            core.beginEdit(index);
            core.performEdit(index, v);
            core.endEdit(index);
        }
        if (!sameValue(c, v)) binder->setWidgetValue(widget, c);
        break;
    }
    default: // moves and wheel turns: the Changed events they cause carry the edit
        break;
    }
    return false;
}

} // namespace qza
