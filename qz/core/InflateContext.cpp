// The inflating flag's scope and the identifier reader shared by every widget's onInflate.
#include "qz/core/InflateContext.h"

#include "jx/Hash.h"
#include "qz/base/Logger.h"
#include "qz/base/QZNode.h"
#include "qz/core/QZWidget.h"

#include <string>

namespace qz {

// The destructor uses the widget again when the bit was clear on entry, so the widget must outlive
// the scope.
InflatingFlagScope::InflatingFlagScope(QZWidget* widget)
    : widget_(widget), wasSet_((widget->getFlags() & WidgetFlags::EventsSuspended) != 0) {
    widget_->changeFlags(WidgetFlags::EventsSuspended, 0);
}

InflatingFlagScope::~InflatingFlagScope() {
    if (!wasSet_) widget_->changeFlags(0, WidgetFlags::EventsSuspended);
}

namespace {
// Set once by the reader library, before any inflation, and only read afterwards.
InflateChildrenFunction gInflateChildren = nullptr;
InflateTextFunction gInflateText = nullptr;
} // namespace

void setInflateChildrenFunction(InflateChildrenFunction function) {
    gInflateChildren = function;
}

QZWidget* inflateChildNodes(const InflateContext& context, QZWidget* widget, QZNode* node,
                            WidgetsReaderListener** listener) {
    if (!gInflateChildren || !context.reader) return nullptr;
    return gInflateChildren(context.reader, widget, node, listener);
}

void setInflateTextFunction(InflateTextFunction function) {
    gInflateText = function;
}

bool inflateResourceText(QZWidget* widget, std::string_view text) {
    // The chain stops at the first null, so a null widget gives false without a call.
    return gInflateText && widget && gInflateText(widget, text);
}

QZID readIdValue(QZID defaultValue, QZNode* node, Logger* logger) {
    if (!node) return defaultValue;
    Value& value = node->value();
    // The default is returned here only when there is a logger. Without one, a null value goes on
    // to the type test and the integer conversion below.
    if (value.isNull() && logger) {
        // The level is tested before the message is built, which saves the string work when
        // warnings are off. The default is returned either way.
        if (logger->isEnabled(LogLevel::Warning)) {
            const std::string_view key = node->name();
            std::string message;
            message.append("`").append(key);
            message.append("` in a resource carries no value. A bare word after a colon is a child, not a "
                           "value: write `");
            message.append(key).append(" name` or `").append(key).append(": \"name\"`.");
            node->logAtToken(logger, LogLevel::Warning, jx::ImmutableString::fromView(message));
        }
        return defaultValue;
    }
    // Text is hashed with jx::hashId, so an id written as text equals a QZID made elsewhere by
    // hashing the same characters.
    if (value.type() == Value::kString) return jx::hashId(value.getString().view());
    return static_cast<QZID>(value.getInt());
}

} // namespace qz
