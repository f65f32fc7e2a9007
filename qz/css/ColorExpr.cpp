/*
 * Turns a tree of expression nodes into one colour. A node's text is either a # colour or the name
 * of an operation, and the operands of an operation are named child nodes. ColorExpr::evaluate
 * resolves the node and reads its text, evaluateOperation fetches the operands, and
 * Evaluation::color goes back to evaluate one level deeper for each colour operand. A failure
 * returns false up the chain, except where the operand is optional.
 */
#include "qz/css/ColorExpr.h"

#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "qz/base/QZNodeRefTree.h"

#include "jx/ImmutableString.h"

#include <algorithm>
#include <string_view>

namespace qz::css {

namespace {

enum class Operation {
    Transparent,
    Lighten,
    Darken,
    AlphaBlend,
    LessProminent,
    MoreProminent,
    MoreProminentColor,
    DarkerColor,
    LighterColor,
    Unknown,
};

// Names match exactly, including case; anything else is Unknown, which evaluate reports.
Operation operationOf(std::string_view text) {
    struct Entry {
        std::string_view name;
        Operation operation;
    };
    static constexpr Entry kOperations[] = {
        {"Transparent", Operation::Transparent},
        {"Lighten", Operation::Lighten},
        {"Darken", Operation::Darken},
        {"AlphaBlend", Operation::AlphaBlend},
        {"LessProminent", Operation::LessProminent},
        {"MoreProminent", Operation::MoreProminent},
        {"MoreProminentColor", Operation::MoreProminentColor},
        {"DarkerColor", Operation::DarkerColor},
        {"LighterColor", Operation::LighterColor},
    };
    for (const Entry& e : kOperations)
        if (e.name == text) return e.operation;
    return Operation::Unknown;
}

// Tells a usable amount from other node values: AlphaBlend ignores a value that fails this, while
// LessProminent and MoreProminent fail.
bool isNumber(const Value& value) {
    return value.type() == Value::kDouble || value.type() == Value::kInt || value.type() == Value::kInt64;
}

// One evaluation: the expression node, its operation text and where messages go.
struct Evaluation {
    QZNode* node;
    // Views a string held by evaluate, so an Evaluation must not outlive that call.
    std::string_view text;
    Logger* logger;
    // Nesting level of node; operands are evaluated at depth + 1, which is what makes the limit in
    // evaluate work.
    int depth;

    void report(jx::ImmutableString message) const {
        node->logAtToken(logger, LogLevel::Error, std::move(message));
    }

    // The named operand, or null after reporting it missing (when required).
    QZNode* operand(const char* name, bool required) const {
        QZNode* child = node->getNode(name);
        if (!child && required) {
            report(jx::ImmutableString::format("ColorExpr '%.*s': Node '%s' not found", int(text.size()),
                                               text.data(), name));
        }
        return child;
    }

    bool color(QZNode* operandNode, jx::Color& out) const {
        return ColorExpr::evaluate(out, operandNode, logger, depth + 1);
    }
};

// The "value" operand with its references resolved.
const Value& numberOperand(QZNode* valueNode, Logger* logger) {
    // Callers check valueNode for null before they get here.
    return QZNodeRefTree::ResolveNode(valueNode, logger)->value();
}

bool evaluateOperation(const Evaluation& e, Operation operation, jx::Color& out) {
    switch (operation) {
    case Operation::Transparent:
    case Operation::Lighten:
    case Operation::Darken: {
        // Operands are fetched before any is tested, so one run reports all that are missing.
        QZNode* colorNode = e.operand("color", true);
        QZNode* valueNode = e.operand("value", true);
        jx::Color color;
        if (!colorNode || !valueNode || !e.color(colorNode, color)) return false;
        float value = numberOperand(valueNode, e.logger).getFloat();
        if (operation == Operation::Transparent) {
            // The value scales the present alpha instead of replacing it: alpha 255 with 0.5 gives
            // 0.5, and a second Transparent with 0.5 gives about 0.25.
            out = jx::ColorF::toColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f,
                                      color.a / 255.0f * value);
        } else {
            out =
                operation == Operation::Lighten ? color.adjustLightness(value) : color.reduceLightness(value);
        }
        return true;
    }
    case Operation::AlphaBlend: {
        QZNode* colorNode = e.operand("color", true);
        QZNode* backgroundNode = e.operand("background", true);
        QZNode* valueNode = e.operand("value", false);
        jx::Color color, background;
        if (!colorNode || !backgroundNode || !e.color(colorNode, color) ||
            !e.color(backgroundNode, background))
            return false;
        // Without a numeric value the colour is blended at opacity 1; numbers outside 0 to 1 are
        // clamped, so 1.5 also counts as 1.
        float opacity = 1.0f;
        if (valueNode) {
            const Value& value = numberOperand(valueNode, e.logger);
            if (isNumber(value)) opacity = std::clamp(value.getFloat(), 0.0f, 1.0f);
        }
        out = jx::Color::blendOver(color, background, opacity);
        return true;
    }
    case Operation::LessProminent:
    case Operation::MoreProminent: {
        QZNode* colorNode = e.operand("color", true);
        QZNode* backgroundNode = e.operand("background", true);
        QZNode* valueNode = e.operand("value", true);
        jx::Color color, background;
        if (!colorNode || !backgroundNode || !valueNode || !e.color(colorNode, color) ||
            !e.color(backgroundNode, background))
            return false;
        const Value& value = numberOperand(valueNode, e.logger);
        if (!isNumber(value)) return false;
        float amount = std::clamp(value.getFloat(), 0.0f, 1.0f);
        jx::Color darker = color.reduceLightness(amount);
        jx::Color lighter = color.adjustLightness(amount);
        float backgroundLuminance = background.relativeLuminance();
        // Both shifted candidates are measured against the background. With luminances of 0.9 for
        // the background, 0.2 for darker and 0.6 for lighter, the distances are 0.7 and 0.3, so
        // LessProminent picks lighter and MoreProminent darker. On a tie the flag is false, which
        // gives darker and lighter respectively.
        bool darkerIsFarther = std::abs(darker.relativeLuminance() - backgroundLuminance) >
                               std::abs(lighter.relativeLuminance() - backgroundLuminance);
        if (operation == Operation::LessProminent)
            out = darkerIsFarther ? lighter : darker;
        else
            out = darkerIsFarther ? darker : lighter;
        return true;
    }
    case Operation::MoreProminentColor: {
        QZNode* first = e.operand("color1", true);
        QZNode* second = e.operand("color2", true);
        QZNode* backgroundNode = e.operand("background", true);
        QZNode* third = e.operand("color3", false);
        jx::Color c1, c2, c3, background;
        if (!first || !second || !backgroundNode || !e.color(first, c1) || !e.color(second, c2) ||
            !e.color(backgroundNode, background))
            return false;
        out = background.moreContrasting(c1, c2);
        // The winner of the first pair meets the third colour. A color3 that is absent or cannot
        // be evaluated leaves that winner in place.
        if (third && e.color(third, c3)) out = background.moreContrasting(out, c3);
        return true;
    }
    case Operation::DarkerColor:
    case Operation::LighterColor: {
        QZNode* first = e.operand("color1", true);
        QZNode* second = e.operand("color2", true);
        jx::Color c1, c2;
        if (!first || !second || !e.color(first, c1) || !e.color(second, c2)) return false;
        out = operation == Operation::DarkerColor ? c1.darkerOf(c2) : c1.lighterOf(c2);
        return true;
    }
    case Operation::Unknown:
        break;
    }
    // Reached only for Unknown, which evaluate has already turned away.
    return false;
}

} // namespace

bool ColorExpr::evaluate(jx::Color& out, QZNode* node, Logger* logger, int depth) {
    if (!node) return false;
    // Stops deeply nested expressions, so the recursion through operands stays bounded.
    if (depth >= kMaxDepth) {
        node->logAtToken(logger, LogLevel::Error,
                         jx::ImmutableString::fromLiteral("ColorExpr: Depth limit exceeded"));
        return false;
    }
    // From here on node is the resolved one, so messages and operand lookups refer to it and not
    // to the node passed in.
    node = QZNodeRefTree::ResolveNode(node, logger);
    // Keeps the string alive for view and for the Evaluation built from it.
    jx::ImmutableString text = node->value().toString();
    std::string_view view = text.view();
    // Empty text fails without a message.
    if (view.empty()) return false;
    if (view[0] == '#') {
        jx::Color color;
        if (jx::tryParseHexColor(view, color)) {
            out = color;
            return true;
        }
        node->logAtToken(logger, LogLevel::Error,
                         jx::ImmutableString::format("ColorExpr: Unknown color format '%.*s'",
                                                     int(view.size()), view.data()));
        return false;
    }
    Operation operation = operationOf(view);
    if (operation == Operation::Unknown) {
        node->logAtToken(logger, LogLevel::Error,
                         jx::ImmutableString::format("ColorExpr: Unknown node type '%.*s'", int(view.size()),
                                                     view.data()));
        return false;
    }
    // A local result keeps out unchanged when the operation fails.
    jx::Color result;
    if (!evaluateOperation(Evaluation{node, view, logger, depth}, operation, result)) return false;
    out = result;
    return true;
}

} // namespace qz::css
