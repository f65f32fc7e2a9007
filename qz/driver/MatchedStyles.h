// What the style inspector (STYLES) lists of one widget: the rules that matched it and the inherited
// declarations of its ancestors' rules, each declaration marked when it lost the cascade, and a fixed
// selection of its computed values for its current state. Reads the style engine, changes nothing.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/css/CSSValue.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class QZWidget;
namespace css {
class StyleStore;
struct StyleRule;
} // namespace css

struct DeclarationRecord {
    std::string_view property;
    jx::ImmutableString value;
    bool important = false;
    bool overridden = false;
    bool colour = false;
    uint32_t colourValue = 0;
};

struct MatchedRuleRecord {
    jx::ImmutableString selector;
    std::string_view origin;
    uint32_t specificity = 0;
    jx::ImmutableString sourceElement; // empty for the widget's own rules
    std::vector<DeclarationRecord> declarations;
};

struct ComputedValueRecord {
    std::string_view property;
    jx::ImmutableString value;
    bool colour = false;
    uint32_t colourValue = 0;
};

class ComputedValueList : public std::vector<ComputedValueRecord> {
public:
    void addLength(uint8_t id, float value);
    void addLengthOrKeyword(uint8_t id, float value, std::string_view whenNegative);
    void addLengthOrPercent(uint8_t id, float value, bool percent, std::string_view whenNegative);
    void addNumber(uint8_t id, float value);
    void addKeyword(uint8_t id, uint32_t code);
    void addColor(uint8_t id, uint32_t colour);
    void addText(uint8_t id, std::string_view text);
};

// Flag bits kept per property id while the cascade is replayed.
namespace OverrideFlags {
inline constexpr uint8_t Nearer = 0x1;   // declared on a nearer element
inline constexpr uint8_t Stronger = 0x2; // declared by a stronger rule of this element
inline constexpr uint8_t StrongerImportant = 0x4;
inline constexpr uint8_t AnyImportant = 0x8; // declared !important by some rule of this element
} // namespace OverrideFlags

// The rule's declarations in order (only the inherited properties when asked), updating the flags.
void listDeclarations(const css::StyleStore& sheet, const css::StyleRule& rule, bool inheritedOnly,
                      uint8_t* flags, std::vector<DeclarationRecord>& out);
// The widget's own rules strongest first, then each ancestor's rules that declare inherited properties.
void collectMatchedRules(QZWidget* widget, std::vector<MatchedRuleRecord>& out);
// Empty when the widget has no style, or its style is older than its context's generation.
void collectComputedValues(QZWidget* widget, ComputedValueList& out);

// "fallback", "theme", "app", "widget", "user" by origin number; "?" for any other.
std::string_view originName(uint16_t origin);
// The properties an element's children inherit: color, the font and text properties, the icon,
// placeholder and caret colours.
bool isInheritedProperty(uint8_t id);

} // namespace qz
