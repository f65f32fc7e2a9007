// The Valdora product's descriptor (identity, buses, editor sizes, state version) with its table of eight
// parameters, and the value formatters of its stepped and filter parameters.
#pragma once

#include "plugin/PluginDescriptor.h"

#include <cstddef>

namespace valdora {

// Table indices of the parameters (the DSP addresses parameters by index, the host by id).
enum ParamIndex : int {
    kThreshold = 0,
    kRatio = 1,
    kAttack = 2,
    kRelease = 3,
    kMakeup = 4,
    kIn = 5,
    kScFilter = 6,
    kMix = 7,
    kParamCount = 8,
};

// The one process-wide descriptor, built on first use; any thread may ask first.
const qza::PluginDescriptor* getDescriptor();

// Each writes the text of a plain value into `buffer` (always NUL-terminated when size > 0) and answers
// the characters written.
int formatAttack(float value, char* buffer, size_t size);   // "0.1 ms" .. "30 ms" by position
int formatRatio(float value, char* buffer, size_t size);    // "2:1", "4:1", "10:1"
int formatRelease(float value, char* buffer, size_t size);  // "0.1 s" .. "1.2 s", "Auto"
int formatScFilter(float value, char* buffer, size_t size); // "Off" below 13.5, else "<n> Hz"

} // namespace valdora
