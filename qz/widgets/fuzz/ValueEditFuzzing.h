// The work one fuzzing input drives through the value editors' text readers: the bytes as an arithmetic
// expression (compiled and evaluated, and interpreted in one call), committed as the typed text of an
// integer and a floating-point number field with a clamp, and committed into the hexadecimal colour
// field in both its text forms. A committed number must stay finite and inside its clamp, and a committed
// colour field must show its own form of the colour; a broken promise traps. Shared by the libFuzzer
// target and the test that replays the seeds; both run under a started toolkit with a UI context.
#pragma once

#include "qz/core/Expression.h"
#include "qz/widgets/QZHexColorEditField.h"
#include "qz/widgets/QZNumberEdit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace qz::fuzzing {

inline constexpr double kFuzzClamp = 1000.0;

inline void evaluateExpressionText(std::string_view text) {
    int32_t interpretedError = 0;
    const double interpreted = interpretExpression(text, interpretedError);
    int32_t compiledError = 0;
    const CompiledExpression* program = compileExpression(text, compiledError);
    if (compiledError != interpretedError || (program == nullptr) != (compiledError != 0)) __builtin_trap();
    if (!program) {
        if (!std::isnan(interpreted) || compiledError < 1 || size_t(compiledError) > text.size() + 1)
            __builtin_trap();
        return;
    }
    const double evaluated = evaluateExpression(program);
    freeExpression(program);
    if (!(evaluated == interpreted || (std::isnan(evaluated) && std::isnan(interpreted)))) __builtin_trap();
}

template <typename Field>
void commitNumberText(const jx::ImmutableString& text) {
    auto field = std::make_unique<Field>();
    typename Field::Clamp clamp;
    clamp.min = -kFuzzClamp;
    clamp.max = kFuzzClamp;
    field->setClamp(clamp);
    field->setText(text);
    field->commitText(true);
    const double value = field->getValueDouble();
    if (!std::isfinite(value) || value < -kFuzzClamp || value > kFuzzClamp) __builtin_trap();
}

inline bool isHexDigit(char c, bool uppercase) {
    return (c >= '0' && c <= '9') || (uppercase ? c >= 'A' && c <= 'F' : c >= 'a' && c <= 'f');
}

// "#" and six or eight hex digits of the field's case.
inline bool isFieldColourText(std::string_view text, bool alpha, bool uppercase) {
    if (text.size() != (alpha ? 9u : 7u) || text[0] != '#') return false;
    for (char c : text.substr(1))
        if (!isHexDigit(c, uppercase)) return false;
    return true;
}

inline void commitHexText(const jx::ImmutableString& text) {
    auto field = std::make_unique<QZHexColorEditField>();
    field->setText(text);
    field->commit(true);
    if (!isFieldColourText(field->getText().view(), true, true)) __builtin_trap();
    field->setShowAlpha(false);
    field->setUppercase(false);
    field->setText(text);
    field->commit(true);
    if (!isFieldColourText(field->getText().view(), false, false) || field->getColor().a != 0xff)
        __builtin_trap();
}

inline void runValueEditText(const uint8_t* data, size_t size) {
    const std::string_view view(reinterpret_cast<const char*>(data), size);
    evaluateExpressionText(view);
    // Fields hold one line of text.
    const jx::ImmutableString text =
        jx::ImmutableString::fromView(view.substr(0, view.find_first_of("\r\n")));
    commitNumberText<QZNumberEditInt>(text);
    commitNumberText<QZNumberEditFloat>(text);
    commitHexText(text);
}

} // namespace qz::fuzzing
