// What a host must see of Valdora, written down from the product's documented tables (identity, buses,
// parameters, value texts, the default state blob) and never read back from the plug-in under test.
#pragma once

#include <cstdint>

namespace testhost::valdora {

constexpr const char* kVendor = "quintar";
constexpr const char* kClassName = "Valdora";
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kSubCategories = "Fx|Dynamics";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kSdkVersion = "VST 3.7.14";
constexpr int32_t kCardinalityMany = 0x7FFFFFFF;
constexpr int32_t kFactoryFlagUnicode = 16;

// The class identifier in the byte order a Windows host compares.
constexpr uint8_t kClassId[16] = {0x11, 0xC0, 0xC0, 0x55, 0x2B, 0x7A, 0x4D, 0x3C,
                                  0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3, 0xB4, 0xC5};

constexpr uint32_t kProcessContextRequirements = 0x4DC;

struct Param {
    uint32_t id;
    const char* title;
    const char* units;
    int32_t stepCount;
    double defaultNormalized;
    float defaultPlain;
};

// Every parameter is reported as automatable only: the stepped and toggle flags stay inside.
// The editor's size in 96-DPI units, and the bounds a host may size it within.
constexpr int32_t kEditorWidth = 300;
constexpr int32_t kEditorHeight = 712;

constexpr int32_t kParamFlags = 1;
constexpr int kParamCount = 8;
constexpr Param kParams[kParamCount] = {
    {0, "Threshold", "dB", 0, 0.5, -20.0f}, {1, "Ratio", "", 2, 0.5, 1.0f},
    {2, "Attack", "", 5, 0.8, 4.0f},        {3, "Release", "", 4, 0.25, 1.0f},
    {4, "Makeup", "dB", 0, 0.0, 0.0f},      {5, "In", "", 1, 1.0, 1.0f},
    {7, "SC Filter", "Hz", 0, 0.0, 12.8f},  {8, "Mix", "%", 0, 1.0, 100.0f},
};

enum ParamId : uint32_t {
    kThreshold = 0,
    kRatio = 1,
    kAttack = 2,
    kRelease = 3,
    kMakeup = 4,
    kIn = 5,
    kUnusedId = 6,
    kScFilter = 7,
    kMix = 8,
};

// Ratio is a selector of three positions (2:1, 4:1, 10:1) over the plain range 0..2, mapped linearly:
// 4:1 is position 1, half way.
constexpr float kRatio4To1Position = 1.0f;
constexpr double kRatioMaxPosition = 2.0;
constexpr double kRatio4To1Normalized = kRatio4To1Position / kRatioMaxPosition;

// The compressor's steady state at 44.1 kHz: a 1 kHz sine at -10 dB peak on both channels, 4:1, every
// other parameter at its default (Threshold -20 dB, Attack 10 ms, Release 0.3 s, Makeup 0 dB, In on,
// SC Filter off, Mix 100 %), no sidechain. After 0.15 s the output's peak over both channels in the last
// 10 ms is -18.01 dB (levels in dB relative to full scale 1.0), held to half a decibel.
constexpr double kCompressionInputDb = -10.0;
constexpr double kCompressionFrequency = 1000.0;
constexpr double kCompressionOutputDb = -18.01;
constexpr double kCompressionToleranceDb = 0.5;

// First MIDI pseudo-parameter (controller 0); 0x40000080 is aftertouch, 0x40000081 pitch bend.
constexpr uint32_t kMidiParamBase = 0x40000000;

// The default state: header "QZAS" little-endian, format 1, state version 1, eight {id, plain} pairs,
// no processor bytes, trim 0.0, no MIDI-learn entries, carried value -1.
constexpr int kDefaultStateSize = 96;
constexpr uint8_t kDefaultState[kDefaultStateSize] = {
    0x53, 0x41, 0x5A, 0x51, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xC1, // 0: -20.0
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // 1: 1.0
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x40, // 2: 4.0
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // 3: 1.0
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 4: 0.0
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // 5: 1.0
    0x07, 0x00, 0x00, 0x00, 0xCD, 0xCC, 0x4C, 0x41, // 7: 12.8
    0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x42, // 8: 100.0
    0x00, 0x00, 0x00, 0x00,                         // no processor state
    0x00, 0x00, 0x00, 0x00,                         // trim 0.0
    0x00, 0x00, 0x00, 0x00,                         // no MIDI-learn entries
    0xFF, 0xFF, 0xFF, 0xFF,                         // carried value -1
};

// Text of a normalized value, and back.
struct ValueText {
    uint32_t id;
    double normalized;
    const char* text;
};

constexpr ValueText kValueTexts[] = {
    {kThreshold, 0.5, "-20.00 dB"},
    {kThreshold, 0.0, "-40.00 dB"},
    {kThreshold, 1.0, "0.00 dB"},
    {kRatio, 0.0, "2:1"},
    {kRatio, 0.5, "4:1"},
    {kRatio, 1.0, "10:1"},
    {kRatio, 0.3333, "2:1"},
    {kRatio, 0.3334, "4:1"},
    {kAttack, 0.0, "0.1 ms"},
    {kAttack, 0.2, "0.3 ms"},
    {kAttack, 0.5, "3 ms"},
    {kAttack, 0.8, "10 ms"},
    {kAttack, 1.0, "30 ms"},
    {kRelease, 0.0, "0.1 s"},
    {kRelease, 0.25, "0.3 s"},
    {kRelease, 0.5, "0.6 s"},
    {kRelease, 0.75, "1.2 s"},
    {kRelease, 1.0, "Auto"},
    {kMakeup, 0.0, "0.00 dB"},
    {kMakeup, 0.2, "3.00 dB"},
    {kIn, 1.0, "On"},
    {kIn, 0.5, "On"},
    {kIn, 0.49, "Off"},
    {kScFilter, 0.0, "Off"},
    {kScFilter, 0.5, "80 Hz"},
    {kScFilter, 1.0, "500 Hz"},
    {kMix, 0.5, "50.00 %"},
    {kMix, 1.0, "100.00 %"},
};

struct TextValue {
    uint32_t id;
    const char* text;
    bool parses;
    double normalized;
};

constexpr TextValue kTextValues[] = {
    {kRatio, "4:1", true, 0.5},
    {kRatio, "10:1", true, 1.0},
    {kRatio, "7", true, 1.0},
    {kRatio, "2:1", true, 0.0},
    {kAttack, "30 ms", true, 1.0},
    {kAttack, "1 ms", true, 0.4},
    {kRelease, "auto", true, 1.0},
    {kRelease, "0.6 s", true, 0.5},
    {kIn, "TRUE", true, 1.0},
    {kIn, "off", true, 0.0},
    {kThreshold, "-12.5 dB", true, 0.6875},
    {kThreshold, "dB", false, 0.0},
    {kMakeup, "3", true, 0.2},
    {kMakeup, "99", true, 1.0},
    {kScFilter, "80 Hz", true, 0.5},
    {kMix, "50", true, 0.5},
};

// Plain values of normalized ones, and normalized values of plain ones.
struct Conversion {
    uint32_t id;
    double from;
    double to;
};

constexpr Conversion kToPlain[] = {
    {kThreshold, 0.5, -20.0}, {kRatio, 0.3333, 0.0}, {kRatio, 0.3334, 1.0}, {kRatio, 1.0, 2.0},
    {kScFilter, 0.5, 80.0},   {kMix, 0.25, 25.0},    {kIn, 0.49, 0.0},      {kUnusedId, 0.5, 0.0},
};

constexpr Conversion kToNormalized[] = {
    {kAttack, 4.0, 0.8},    {kRelease, 1.0, 0.25}, {kScFilter, 5.0, 0.0},
    {kScFilter, 80.0, 0.5}, {kMix, 100.0, 1.0},    {kUnusedId, 3.0, 0.0},
};

} // namespace testhost::valdora
