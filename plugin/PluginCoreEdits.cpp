// The core's edit gestures (application thread) and the UI tick that hands them to the host (host UI
// thread).
#include "plugin/PluginCore.h"

#include "plugin/vst3/Vst3Controller.h"

namespace qza {

namespace {

// The narrowing cast loses nothing: callers first check the index against the store, and the
// descriptor's parameter count is itself 16 bits wide.
EditMessage makeEdit(int32_t index, uint8_t kind, float value) {
    EditMessage m;
    m.paramIndex = static_cast<uint16_t>(index);
    m.kind = kind;
    m.value = value;
    return m;
}

} // namespace

void PluginCore::beginEdit(int32_t index) {
    if (!store_.spec(index)) return;
    // Begin and end messages carry the current plain value, but uiTick forwards just the
    // parameter's id for them.
    editRing_.push(makeEdit(index, EditMessage::kBegin, store_.plain(index)));
}

void PluginCore::performEdit(int32_t index, float plain) {
    if (!store_.spec(index)) return;
    const float a = store_.clampAndQuantize(index, plain);
    // Stored before queuing, so the audio thread can pick the value up without waiting for a UI
    // tick. With a range of 0 to 1, a plain 1.4 is stored and queued as 1.0.
    store_.setPlain(index, a);
    editRing_.push(makeEdit(index, EditMessage::kPerform, a));
}

void PluginCore::endEdit(int32_t index) {
    if (!store_.spec(index)) return;
    editRing_.push(makeEdit(index, EditMessage::kEnd, store_.plain(index)));
}

void PluginCore::uiTick(Steinberg::Vst::IComponentHandler* handler) {
    if (handler) {
        EditMessage m;
        while (editRing_.pop(&m)) {
            const ParamSpec* spec = store_.spec(m.paramIndex);
            if (!spec) continue; // queued before the core was re-initialised with a smaller table
            const Steinberg::Vst::ParamID id = spec->id;
            switch (m.kind) {
            case EditMessage::kBegin:
                handler->beginEdit(id);
                break;
            case EditMessage::kPerform:
                // Converts the queued value, not the store's, which a later edit may already have
                // overwritten.
                handler->performEdit(id, store_.plainToNormalized(m.paramIndex, m.value));
                break;
            case EditMessage::kEnd:
                handler->endEdit(id);
                break;
            default:
                break;
            }
        }
    }
    // Reading and clearing in one atomic step keeps a bit that requestRestart sets concurrently:
    // it is taken now or stays for the next tick.
    const uint32_t restart = restartWord_.exchange(0, std::memory_order_acq_rel);
    if (handler && (restart & kRestartLatency)) handler->restartComponent(Steinberg::Vst::kLatencyChanged);
    if (processor_) processor_->idle(*this);
}

} // namespace qza
