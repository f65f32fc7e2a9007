// The resource side of QZWidget: its property list through the class registry, and onInflate, which
// reads the keys every widget understands from its node and attaches the widget to its parent.
#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/InflateContext.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace qz {

namespace {

struct NamedValue {
    std::string_view name;
    uint32_t value;
};

constexpr NamedValue kTextAlignNames[] = {{"undefined", 0}, {"left", 1}, {"center", 2}, {"right", 3}};
constexpr NamedValue kAxisNames[] = {{"x", 0}, {"y", 1}};
// The numbers are the states setVisibility accepts; it ignores anything above 2.
constexpr NamedValue kVisibilityNames[] = {{"visible", 0}, {"invisible", 1}, {"gone", 2}};
// Each side is one bit: left 1, right 2, top 4, bottom 8. The combined names are their sums:
// left-right 1 + 2 = 3, top-bottom 4 + 8 = 12, all 15, and default is left plus top, 5.
constexpr NamedValue kGravityNames[] = {{"none", 0},        {"left", 1},   {"right", 2},
                                        {"top", 4},         {"bottom", 8}, {"left-right", 3},
                                        {"top-bottom", 12}, {"all", 15},   {"default", 5}};

// The four insets a resource gives, in the order top, right, bottom, left.
constexpr int32_t kTop = 0, kRight = 1, kBottom = 2, kLeft = 3;
constexpr float kMaxFontSize = 16383.75f;
constexpr int32_t kUnsetLength = kUnsetSize;

// The hashes of a node's child names: a widget may carry some 35 keys and most nodes carry a few, so
// each key is looked up in the node only when a child of its name may be there. A hash collision only
// costs the real lookup.
class NodeKeys {
public:
    explicit NodeKeys(const QZNode* node) {
        for (const QZNode* child = node->firstChild(); child; child = child->nextSibling()) {
            // A 49th child does not fit: from then on has() answers true for any key, so nothing
            // is missed and only the shortcut is lost.
            if (count_ == kMaxKeys) {
                everyKey_ = true;
                return;
            }
            hashes_[count_++] = jx::hashId(child->name());
        }
    }
    bool has(std::string_view key) const {
        if (everyKey_) return true;
        const uint32_t hash = jx::hashId(key);
        for (int32_t i = 0; i < count_; ++i)
            if (hashes_[i] == hash) return true;
        return false;
    }

private:
    static constexpr int32_t kMaxKeys = 48;
    // The array is left uninitialised; only the first count_ entries are ever read.
    uint32_t hashes_[kMaxKeys];
    int32_t count_ = 0;
    bool everyKey_ = false;
};

// The value of the first entry whose name equals the key's text exactly; the default otherwise.
uint32_t readName(QZNode* node, const NodeKeys& keys, std::string_view key, std::span<const NamedValue> names,
                  uint32_t defaultValue, Logger* logger) {
    if (!keys.has(key)) return defaultValue;
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    // Empty and unknown texts both end in the default. The callers pass the current value as the
    // default, so a misspelt name leaves the widget as it is.
    if (text.view().empty()) return defaultValue;
    for (const NamedValue& entry : names)
        if (entry.name == text.view()) return entry.value;
    return defaultValue;
}

// The OR of the values of the blank-separated words that name an entry; the default when none does.
uint32_t readNameFlags(QZNode* node, const NodeKeys& keys, std::string_view key,
                       std::span<const NamedValue> names, uint32_t defaultValue, Logger* logger) {
    if (!keys.has(key)) return defaultValue;
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    uint32_t result = 0;
    // A separate flag is needed because a matched word may have the value 0: "none" must give 0
    // and not the default.
    bool matched = false;
    // Unknown words are skipped: "left top" gives 1 | 4 = 5 and "left foo" gives 1. The return
    // inside ends only the current word.
    forEachFlagWord(text.view(), [&](std::string_view word) {
        for (const NamedValue& entry : names) {
            if (entry.name != word) continue;
            result |= entry.value;
            matched = true;
            return;
        }
    });
    return matched ? result : defaultValue;
}

void readFlag(QZNode* node, const NodeKeys& keys, std::string_view key, uint32_t& word, uint32_t bit,
              Logger* logger) {
    if (!keys.has(key)) return;
    // The present bit is offered as the default for the lookup. The word is changed in place, with
    // no setter and no invalidation.
    const bool on = node->getValueBool(key, (word & bit) != 0, logger);
    word = on ? (word | bit) : (word & ~bit);
}

// A length at the ratio: numbers and texts (a "px" suffix meaning device pixels); the default otherwise.
int32_t lengthOf(const Value& value, DpiRatio ratio, int32_t defaultValue) {
    return valueToPixels(ratio, &value, defaultValue);
}

void readValueKey(QZWidget* widget, QZNode* node, uint32_t valueKind, Logger* logger) {
    QZNode* valueNode = node->getNodeFollowRefs("value", logger);
    if (!valueNode) return;
    // The kind comes from the inflate context and decides whether the node is read as a double or
    // as an integer.
    if (valueKind == WidgetValueKind::Continuous)
        widget->setValueDouble(valueNode->value().getDouble());
    else
        widget->setValue(valueNode->value().getInt());
}

void readState(QZWidget* widget, QZNode* node, Logger* logger) {
    const jx::ImmutableString text = node->getValueStringOrEmpty("state", logger);
    // The word is searched for anywhere in the text, so it may stand among others. This only
    // disables; no text enables a widget again.
    if (text.view().find("disabled") == std::string_view::npos) return;
    widget->changeState(StateBits::Disabled, true);
}

void readLayoutParams(QZWidget* widget, QZNode* node, Logger* logger) {
    QZNode* lp = node->getNodeFollowRefs("lp", logger);
    if (!lp) return;
    LayoutParams params;
    // Starting from the widget's own parameters lets keys that are absent from the node keep their
    // values.
    if (const LayoutParams* own = widget->getLayoutParams()) params = *own;
    // Design units: the widget scales them when it measures.
    constexpr DpiRatio kDesignUnits{};
    const auto read = [&](std::string_view key, std::initializer_list<int32_t*> fields) {
        QZNode* item = lp->getNodeFollowRefs(key, logger);
        // An absent key leaves the fields alone, while one that is present but holds no usable
        // length sets them to kUnsetLength.
        if (!item) return;
        const int32_t length = lengthOf(item->value(), kDesignUnits, kUnsetLength);
        for (int32_t* field : fields)
            *field = length;
    };
    // The order matters: width and height fill all three fields, then the narrower keys replace
    // single ones. Width 100 with max-width 200 gives minimum 100, preferred 100 and maximum 200.
    read("width", {&params.minWidth, &params.prefWidth, &params.maxWidth});
    read("height", {&params.minHeight, &params.prefHeight, &params.maxHeight});
    read("min-width", {&params.minWidth});
    read("max-width", {&params.maxWidth});
    read("pref-width", {&params.prefWidth});
    read("min-height", {&params.minHeight});
    read("max-height", {&params.maxHeight});
    read("pref-height", {&params.prefHeight});
    widget->setLayoutParams(params);
}

void readPadding(QZWidget* widget, QZNode* node, Logger* logger) {
    QZNode* padding = node->getNodeFollowRefs("padding", logger);
    if (!padding) return;
    const DpiRatio ratio = widget->getDpiRatio();
    int32_t sides[4] = {};
    const Value& value = padding->value();
    const ValueArray* array = value.getArray();
    const int32_t count = array ? array->count() : 0;
    const bool number =
        value.type() == Value::kDouble || value.type() == Value::kInt || value.type() == Value::kInt64;
    // Four entries are taken in the order of kTop to kLeft, so the loop index is also the side.
    if (padding->childCount() == 0 && count == 4) {
        for (int32_t i = 0; i < 4; ++i)
            sides[i] = lengthOf(*array->get(i), ratio, 0);
    } else if (padding->childCount() == 0 && count == 2) {
        // Two entries mean vertical first, then horizontal: [4, 8] gives 4 at top and bottom and 8
        // at left and right.
        sides[kTop] = sides[kBottom] = lengthOf(*array->get(0), ratio, 0);
        sides[kLeft] = sides[kRight] = lengthOf(*array->get(1), ratio, 0);
    } else if (padding->childCount() == 0 && number) {
        std::fill(std::begin(sides), std::end(sides), lengthOf(value, ratio, 0));
    } else {
        // Everything that is no four or two entry array and no plain number is read by side name;
        // a side without a node gets 0.
        const auto side = [&](std::string_view key) {
            QZNode* item = padding->getNodeFollowRefs(key, logger);
            return item ? lengthOf(item->value(), ratio, 0) : 0;
        };
        sides[kTop] = side("top");
        sides[kRight] = side("right");
        sides[kBottom] = side("bottom");
        sides[kLeft] = side("left");
    }
    // setPadding takes left, top, right, bottom, unlike the order of the array, so the sides are
    // passed by name.
    widget->setPadding(sides[kLeft], sides[kTop], sides[kRight], sides[kBottom]);
}

bool isNumber(const Value& value) {
    const uint8_t type = value.type();
    return type == Value::kDouble || type == Value::kInt || type == Value::kInt64;
}

void readRenderTransform(QZWidget* widget, QZNode* node, Logger* logger) {
    QZNode* transformNode = node->getNodeFollowRefs("render-transform", logger);
    if (!transformNode) return;
    RenderTransform transform;
    // A new transform turns and scales around the middle of the widget; one the widget already has
    // replaces this, its centre included.
    transform.relativeCenter = {0.5f, 0.5f};
    if (const RenderTransform* own = widget->getRenderTransform()) transform = *own;
    if (QZNode* translate = transformNode->getNodeFollowRefs("translate", logger)) {
        const ValueArray* array = translate->value().getArray();
        const DpiRatio ratio = widget->getDpiRatio();
        // A translate node always replaces the old translation: if it is not an array of two, the
        // result is no translation at all.
        transform.translate = {0.0f, 0.0f};
        if (array && array->count() == 2) {
            transform.translate.x = static_cast<float>(lengthOf(*array->get(0), ratio, 0));
            transform.translate.y = static_cast<float>(lengthOf(*array->get(1), ratio, 0));
        }
    }
    // Rotation and scale are taken only from numbers; a text leaves the earlier value in place.
    if (QZNode* rotate = transformNode->getNodeFollowRefs("rotate", logger);
        rotate && isNumber(rotate->value()))
        transform.rotation = rotate->value().getFloat();
    if (QZNode* scale = transformNode->getNodeFollowRefs("scale", logger); scale && isNumber(scale->value()))
        transform.scale = scale->value().getFloat();
    widget->setRenderTransform(transform);
}

void attach(QZWidget* widget, InflateContext& context, bool hasZ) {
    QZWidget* parent = context.parent;
    // A widget that already has a parent keeps it and its place, and without a parent in the
    // context it stays unattached.
    if (!parent || widget->getParent()) return;
    const jx::ImmutableString z =
        hasZ ? context.node->getValueStringOrEmpty("z", context.logger) : jx::ImmutableString();
    // The parent's flag gives the default end; only the exact texts "back" and "front" override
    // it.
    bool back = (parent->getFlags() & WidgetFlags::NewChildrenFirst) != 0;
    if (z.view() == "back") back = true;
    if (z.view() == "front") back = false;
    // Relation 1 without a reference puts the child first (at the back), relation 0 last (at the front).
    const int32_t relation = back ? 1 : 0;
    // Both calls get the same place; the context decides which of the two ways into the parent is
    // used.
    if (context.addThroughParent)
        parent->addChildRelative(widget, relation, nullptr, 0);
    else
        parent->insertChildRelative(widget, relation, nullptr, 0);
}

void readConnection(QZWidget* widget, InflateContext& context, bool hasValue) {
    QZNode* connection = context.node->getNodeFollowRefs("connection", context.logger);
    if (!connection) return;
    jx::ImmutableString name = connection->getValueStringOrEmpty("name", context.logger);
    // A connection without a usable "name" child gets a second lookup, made on the connection node
    // itself.
    if (name.view().empty()) name = connection->getValueStringOrEmpty("", context.logger);
    const bool global = connection->getValueBool("global", false, context.logger);
    widget->setConnection(jx::hashId(name.view()), global);
    // hasValue rests on a name hash, so the node is looked up for real before an event is sent.
    // Without a value the connection is set silently.
    if (!hasValue || !context.node->getNodeFollowRefs("value", context.logger)) return;
    // The shared value takes the resource's value; the parent's inflating flag keeps the event from
    // travelling into the containers being built.
    readValueKey(widget, context.node, context.valueKind, context.logger);
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(widget, changed);
}

void readFont(QZWidget* widget, QZNode* node, Logger* logger) {
    QZNode* fontNode = node->getNodeFollowRefs("font", logger);
    if (!fontNode) return;
    // The description starts out fresh and not from the widget's present font, so keys absent from
    // the node fall back to its defaults.
    FontDescription font;
    if (QZNode* size = fontNode->getNodeFollowRefs("size", logger)) {
        // The default ratio leaves the size in design units; no scaling by the widget's ratio
        // happens here.
        const float px = static_cast<float>(lengthOf(size->value(), DpiRatio{}, 0));
        font.setSizePx(std::clamp(px, 0.0f, kMaxFontSize));
    }
    const jx::ImmutableString families = fontNode->getValueStringOrEmpty("name", logger);
    if (!families.view().empty()) font.setFamilies(families.view());
    // An absent key leaves the weight bits of the fresh description alone; a present one writes 8
    // for true and 5 for false into the masked field.
    if (QZNode* bold = fontNode->getNodeFollowRefs("bold", logger))
        font.word = (font.word & ~FontSpec::kWeightMask) | (bold->value().getBool() ? 8u : 5u);
    // The style field starts at bit 5, hence the shift: 3 is stored as 96 and 1 as 32.
    if (QZNode* italic = fontNode->getNodeFollowRefs("italic", logger))
        font.word = (font.word & ~FontSpec::kStyleMask) | ((italic->value().getBool() ? 3u : 1u) << 5);
    widget->setFont(font);

    const NodeKeys fontKeys(fontNode);
    // The decoration is kept in the widget's styleWord and not in the font. Its field is shifted
    // down so that readFlag can work on plain bits, and keys that are absent keep their old bits.
    uint32_t decoration =
        (widget->styleWord & StyleWordBits::DecorationMask) >> StyleWordBits::DecorationShift;
    readFlag(fontNode, fontKeys, "underline", decoration, StyleWordBits::Underline, logger);
    readFlag(fontNode, fontKeys, "overline", decoration, StyleWordBits::Overline, logger);
    readFlag(fontNode, fontKeys, "strikethrough", decoration, StyleWordBits::Strikethrough, logger);
    // The field is cleared before the new bits go in, and the second mask keeps them from spilling
    // into the rest of the word.
    widget->styleWord = (widget->styleWord & ~StyleWordBits::DecorationMask) |
                        ((decoration << StyleWordBits::DecorationShift) & StyleWordBits::DecorationMask);
}

void readRect(QZWidget* widget, QZNode* node, Logger* logger) {
    QZNode* rectNode = node->getNodeFollowRefs("rect", logger);
    if (!rectNode) return;
    const ValueArray* array = rectNode->value().getArray();
    // Anything but an array of exactly four entries leaves the margins untouched.
    if (!array || array->count() != 4) return;
    const DpiRatio ratio = widget->getDpiRatio();
    int32_t margins[4] = {};
    for (int32_t i = 0; i < 4; ++i)
        margins[i] = lengthOf(*array->get(i), ratio, 0);
    widget->setMarginsByGravity(margins);
}

} // namespace

PropertyList* QZWidget::getProperties() const {
    const WidgetClassEntry* entry = widgetClassRegistry()->find("QZWidget");
    // The result is null when the class is not registered, so callers have to check it.
    return entry ? entry->properties : nullptr;
}

void QZWidget::setInheritFont(bool inherit) {
    if (getInheritFont() == inherit) return;
    // The bit stores the opposite of the property. Toggling it is right only because the line
    // above has made sure that the value differs.
    flags2 ^= WidgetFlags2::InheritFontOff;
    propagateFontInheritance();
    // A font that was not resolved yet needs no invalidation; it has no result that depends on the
    // old setting.
    if (flags & WidgetFlags::FontResolved) invalidateFont();
}

void QZWidget::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // Without a node nothing happens at all: the widget is not attached to the parent either.
    if (!node) return;
    const NodeKeys keys(node);

    if (keys.has("id")) setId(readIdValue(id, node->getNodeFollowRefs("id", logger), logger));
    if (keys.has("group-id"))
        groupId = readIdValue(groupId, node->getNodeFollowRefs("group-id", logger), logger);
    // This read comes before any connection exists; readConnection reads the value a second time
    // once the connection is set.
    if (keys.has("value")) readValueKey(this, node, context.valueKind, logger);
    if (keys.has("data"))
        if (QZNode* dataNode = node->getNodeFollowRefs("data", logger)) data.copyFrom(dataNode->value());
    if (keys.has("is-group-root"))
        setIsGroupRoot(node->getValueBool("is-group-root", (flags & WidgetFlags::IsGroupRoot) != 0, logger));

    // These flags are written straight into their words, whereas is-group-root and inherit-font go
    // through setters, the latter because it has to pass the change on and drop the resolved font.
    readFlag(node, keys, "focusable", flags, WidgetFlags::Focusable, logger);
    readFlag(node, keys, "key-click", flags, WidgetFlags::KeyClick, logger);
    readFlag(node, keys, "want-long-click", flags, WidgetFlags::WantLongClick, logger);
    readFlag(node, keys, "ignore-input", flags, WidgetFlags::IgnoreInput, logger);
    readFlag(node, keys, "ignore-direct-input", flags, WidgetFlags::IgnoreDirectInput, logger);
    readFlag(node, keys, "no-child-input", flags, WidgetFlags::NoChildInput, logger);
    readFlag(node, keys, "no-background", flags, WidgetFlags::NoBackground, logger);
    readFlag(node, keys, "no-default-focus", flags2, WidgetFlags2::NoDefaultFocus, logger);
    readFlag(node, keys, "no-key-focus-children", flags2, WidgetFlags2::NoKeyFocusChildren, logger);
    readFlag(node, keys, "no-key-focus", flags2, WidgetFlags2::NoKeyFocus, logger);
    readFlag(node, keys, "parent-background", flags2, WidgetFlags2::ParentBackground, logger);
    readFlag(node, keys, "inherit-mouse-cursor", flags2, WidgetFlags2::InheritMouseCursor, logger);
    if (keys.has("inherit-font"))
        setInheritFont(node->getValueBool("inherit-font", getInheritFont(), logger));

    if (keys.has("css-class")) {
        const jx::ImmutableString cssClass = node->getValueStringOrEmpty("css-class", logger);
        // An empty text does not clear the classes the widget already has; text and tooltip below
        // treat empty the same way.
        if (!cssClass.view().empty()) setCssClass(cssClass);
    }
    if (keys.has("opacity")) setOpacity(node->getValueFloat("opacity", opacity, logger));
    if (keys.has("text-align"))
        setTextAlign(static_cast<int32_t>(readName(node, keys, "text-align", kTextAlignNames,
                                                   static_cast<uint32_t>(getTextAlign()), logger)));
    if (keys.has("axis"))
        setAxis(static_cast<int32_t>(
            readName(node, keys, "axis", kAxisNames, static_cast<uint32_t>(getAxis()), logger)));
    // Gravity and visibility are set without asking for the key first: the readers return the
    // current value when it is absent, and setVisibility ignores an unchanged one.
    setGravity(readNameFlags(node, keys, "gravity", kGravityNames, getGravity(), logger));
    setVisibility(readName(node, keys, "visibility", kVisibilityNames, getVisibility(), logger));
    if (keys.has("text")) {
        const jx::ImmutableString text = node->getValueStringOrEmpty("text", logger);
        if (!text.view().empty()) setText(text);
    }
    if (keys.has("state")) readState(this, node, logger);
    if (keys.has("lp")) readLayoutParams(this, node, logger);
    if (keys.has("padding")) readPadding(this, node, logger);
    if (keys.has("render-transform")) readRenderTransform(this, node, logger);
    if (keys.has("tooltip")) {
        const jx::ImmutableString tooltip = node->getValueStringOrEmpty("tooltip", logger);
        if (!tooltip.view().empty()) setTooltip(tooltip);
    }
    // Attaching comes after the widget's own properties, so it enters the tree with them set, and
    // before the connection, whose Changed event counts on the parent being there.
    attach(this, context, keys.has("z"));
    if (keys.has("connection")) readConnection(this, context, keys.has("value"));
    if (keys.has("font")) readFont(this, node, logger);
    // The parent is told after connection and font are in place but before the margins from "rect"
    // are applied.
    if (context.parent) context.parent->onChildInflated(this, context);
    // The margins come last, when the widget already has its parent, if the context named one, and
    // its gravity.
    if (keys.has("rect")) readRect(this, node, logger);
}

} // namespace qz
