// The number edit fields: the number is written as text and read back from it.
#include "qz/widgets/QZNumberEdit.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace qz {

void QZNumberEditFloat::setValueDouble(double value) {
    number = value;
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    setText(jx::ImmutableString(buffer, size_t(end - buffer)));
}

double QZNumberEditFloat::getValueDouble() const {
    const std::string text(getText().view());
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    return end && end != text.c_str() ? parsed : number;
}

void QZNumberEditInt::setValue(int64_t value) {
    number = value;
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    setText(jx::ImmutableString(buffer, size_t(end - buffer)));
}

int64_t QZNumberEditInt::getValue() const {
    const jx::ImmutableString held = getText();
    const std::string_view text = held.view();
    int64_t parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    return result.ec == std::errc() ? parsed : number;
}

} // namespace qz
