// qza::PluginDescriptor and qza::ParamSpec: the read-only record that describes a plug-in product (identity,
// buses, editor sizes, state version) and the records of its parameters. A product provides one static
// descriptor; everything host-facing reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qza {

// Writes the text of a plain value; answers the characters written (without the NUL).
using ParamFormatFn = int (*)(float plain, char* buffer, size_t size);
// Reads a plain value from text; false when the text does not name one.
using ParamParseFn = bool (*)(const char* text, float* out);

// Mapping between a parameter's plain and normalized values.
enum ParamCurve : uint8_t {
    kCurveLinear = 0,
    kCurveSquareRoot = 1,
    kCurveSquare = 2,
    kCurveLog = 3,      // needs min > 0 and max > 0, else linear
    kCurvePower = 4,    // with ParamSpec::exponent
    kCurveSplitLog = 5, // log below 1, linear above; needs 0 < min < 1 < max, else linear
};

enum ParamFlags : uint32_t {
    kParamAutomatable = 0x1,
    kParamStepped = 0x2, // stepCount + 1 positions
    kParamToggle = 0x4,
    kParamBypass = 0x8,
    kParamHidden = 0x10,
    kParamNotSaved = 0x20, // left out of the state
};

struct ParamSpec {
    int32_t id = 0; // what the host sees; ids need not be contiguous
    const char* name = "";
    const char* units = "";
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    uint8_t curve = kCurveLinear;
    uint32_t flags = 0;
    uint16_t stepCount = 0;   // 0: continuous
    float smoothingMs = 0.0f; // time to sweep the whole range; 0: no smoothing
    ParamFormatFn formatValue = nullptr;
    ParamParseFn parseValue = nullptr;
    float exponent = 0.0f; // of kCurvePower; values <= 0 count as 1
};

// Packs a four-character code with its first character in the most significant byte.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

struct PluginDescriptor {
    const char* name = "";
    const char* vendor = "";
    const char* url = ""; // may be null
    uint32_t version = 0; // major in bits 16-23, minor 8-15, patch 0-7
    uint32_t classId[4] = {0, 0, 0, 0};
    uint32_t componentType = 0;
    uint32_t componentSubtype = 0;
    uint32_t manufacturerCode = 0;
    const char* subCategories = nullptr; // null reads as "Fx"
    uint16_t mainInputChannels = 0;      // 0: no audio input (an instrument)
    uint16_t mainOutputChannels = 0;
    uint16_t paramCount = 0;
    const ParamSpec* params = nullptr;
    uint16_t reserved0 = 0;
    uint64_t reserved1 = 0;
    uint32_t stateVersion = 0;
    uint16_t editorWidth = 0; // unscaled units
    uint16_t editorHeight = 0;
    uint8_t resizable = 0;
    uint16_t extraOutputBuses = 0; // additional stereo outputs
    uint8_t midiOutput = 0;
    uint16_t editorMinWidth = 0; // 0: no limit
    uint16_t editorMinHeight = 0;
    uint16_t editorMaxWidth = 0;
    uint16_t editorMaxHeight = 0;
    uint8_t tapSource = 0; // audio tap: 0 none, 1 main input, any other value the processed output
    uint8_t eventInput = 0;
    uint16_t sidechainChannels = 0; // 0: no sidechain input
    float reserved2 = 0.0f;
};

// Which audio the core hands to the audio tap.
enum TapSource : uint8_t { kTapNone = 0, kTapMainInput = 1, kTapOutput = 2 };

} // namespace qza
