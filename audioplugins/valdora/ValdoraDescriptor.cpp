// The Valdora descriptor, its parameter table and its value formatters.
#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace valdora {

namespace valdora_descriptor {

// Attack and release times by position; the DSP uses the same single-precision values.
constexpr float kAttackMs[6] = {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f};
// Printed labels only: the DSP takes the circuit values for the same three positions from its own
// kRatioRows, so both tables must keep the same order.
constexpr int kRatios[3] = {2, 4, 10};
// Positions 0 to 3; position 4 is Auto and has no entry here.
constexpr float kReleaseSeconds[4] = {0.1f, 0.3f, 0.6f, 1.2f};

// The position a stepped value stands for: the value plus one half, truncated toward zero, kept inside
// lo..hi (NaN counts as lo) before it becomes an integer.
int positionOf(float value, int lo, int hi) {
    // 1.4 becomes 1.9 and gives 1, while 1.5 becomes 2.0 and gives 2.
    const float t = std::trunc(value + 0.5f);
    // Both bounds are tested while the value is still a float, because converting NaN or an
    // out-of-range float to int is undefined. The negated test is what catches NaN, which fails
    // every ordered comparison.
    if (!(t >= float(lo))) return lo;
    if (t > float(hi)) return hi;
    return int(t);
}

// snprintf answers the length it wanted; callers want what landed in the buffer.
int landed(int wanted, size_t size) {
    // A negative answer is an snprintf error. Size 0 has to leave here too, since size - 1 below
    // would wrap around.
    if (wanted < 0 || size == 0) return 0;
    // With a size of 4, "0.1 ms" wants 6 characters but 3 land, the last byte being the NUL.
    return int(std::min<size_t>(size_t(wanted), size - 1));
}

// Rows follow ParamIndex, because the DSP finds parameters by row. The leading id is separate: it
// skips 6, so SC Filter is row 6 with id 7 and Mix is row 7 with id 8. The defaults appear again
// in the DSP's kDefaults and must change together.
constexpr qza::ParamSpec kParams[kParamCount] = {
    {0, "Threshold", "dB", -40.0f, 0.0f, -20.0f, qza::kCurveLinear, 0x1, 0, 20.0f, nullptr, nullptr, 0.0f},
    {1, "Ratio", "", 0.0f, 2.0f, 1.0f, qza::kCurveLinear, 0x3, 2, 20.0f, formatRatio, nullptr, 0.0f},
    {2, "Attack", "", 0.0f, 5.0f, 4.0f, qza::kCurveLinear, 0x3, 5, 20.0f, formatAttack, nullptr, 0.0f},
    {3, "Release", "", 0.0f, 4.0f, 1.0f, qza::kCurveLinear, 0x3, 4, 20.0f, formatRelease, nullptr, 0.0f},
    {4, "Makeup", "dB", 0.0f, 15.0f, 0.0f, qza::kCurveLinear, 0x1, 0, 20.0f, nullptr, nullptr, 0.0f},
    {5, "In", "", 0.0f, 1.0f, 1.0f, qza::kCurveLinear, 0x5, 1, 0.0f, nullptr, nullptr, 0.0f},
    {7, "SC Filter", "Hz", 12.8f, 500.0f, 12.8f, qza::kCurveLog, 0x1, 0, 20.0f, formatScFilter, nullptr,
     0.0f},
    {8, "Mix", "%", 0.0f, 100.0f, 100.0f, qza::kCurveLinear, 0x1, 0, 20.0f, nullptr, nullptr, 0.0f},
};

qza::PluginDescriptor makeDescriptor() {
    qza::PluginDescriptor d;
    d.name = "Valdora";
    d.vendor = "quintar";
    d.url = "";
    d.version = 0x10000;
    d.classId[0] = 0x55C0C011;
    d.classId[1] = 0x7A2B3C4D;
    d.classId[2] = 0x5E6F7081;
    d.classId[3] = 0x92A3B4C5;
    d.componentType = qza::fourCC("aufx");
    d.componentSubtype = qza::fourCC("vldc");
    d.manufacturerCode = qza::fourCC("Qzra");
    d.subCategories = "Fx|Dynamics";
    d.mainInputChannels = 2;
    d.mainOutputChannels = 2;
    d.paramCount = kParamCount;
    d.params = kParams;
    d.stateVersion = 1;
    d.editorWidth = 300;
    d.editorHeight = 712;
    d.resizable = 1;
    d.extraOutputBuses = 0;
    d.midiOutput = 0;
    d.editorMinWidth = 200;
    d.editorMinHeight = 475;
    d.editorMaxWidth = 600;
    d.editorMaxHeight = 1424;
    d.tapSource = qza::kTapOutput;
    d.eventInput = 0;
    d.sidechainChannels = 2;
    return d;
}

} // namespace valdora_descriptor

const qza::PluginDescriptor* getDescriptor() {
    // Initialisation of a local static is thread-safe, and the pointer handed out stays valid
    // because the object is never rebuilt.
    static const qza::PluginDescriptor descriptor = valdora_descriptor::makeDescriptor();
    return &descriptor;
}

int formatAttack(float value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const int index = valdora_descriptor::positionOf(value, 0, 5);
    // %g keeps six significant digits, which hides the float's rounding error: 0.1f prints as
    // "0.1".
    return valdora_descriptor::landed(
        std::snprintf(buffer, size, "%g ms", double(valdora_descriptor::kAttackMs[index])), size);
}

int formatRatio(float value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const int index = valdora_descriptor::positionOf(value, 0, 2);
    return valdora_descriptor::landed(std::snprintf(buffer, size, "%d:1", valdora_descriptor::kRatios[index]),
                                      size);
}

int formatRelease(float value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const int index = valdora_descriptor::positionOf(value, 0, 4);
    // Auto must be answered before the table lookup, since index 4 lies past its last entry.
    if (index >= 4) return valdora_descriptor::landed(std::snprintf(buffer, size, "%s", "Auto"), size);
    return valdora_descriptor::landed(
        std::snprintf(buffer, size, "%.1f s", double(valdora_descriptor::kReleaseSeconds[index])), size);
}

int formatScFilter(float value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // The limit matches the DSP's scFilterCapacitor, which uses one fixed capacitor below 13.5 Hz,
    // so the default of 12.8 reads "Off". The negated test sends NaN here as well.
    if (!(value >= 13.5f)) return valdora_descriptor::landed(std::snprintf(buffer, size, "%s", "Off"), size);
    return valdora_descriptor::landed(std::snprintf(buffer, size, "%.0f Hz", double(value)), size);
}

} // namespace valdora
