// Evaluation of the calc programs a style store keeps.
#pragma once

#include "qz/css/CSSUnits.h"
#include "qz/css/CSSValue.h"

#include <cstdint>

namespace qz::css {

class StyleStore;

// Runs calc program `index` of the store. Answers {float, unit 0, px (aux 1) or %}; the word 0 on any
// failure (unit mismatch, division by zero, missing reference, malformed program), meaning "no value".
CSSValue evaluateCalc(const ValueEnvironment& environment, const StyleStore& store, uint16_t index);

} // namespace qz::css
