// The selector: selection and value, the grid shared by hit testing, keys and painting, pointer and key
// input, the fitted label size, the styled cells and the resource keys.
#include "qz/audio/widgets/QZSelector.h"

#include "qz/audio/widgets/StyleIconFit.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleTable.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr float kMinFontSize = 5.0f, kMaxFontSize = 22.0f, kTinyFontSize = 6.0f, kMeasureSize = 64.0f;
constexpr uint32_t kMeasureFlags = 17;
constexpr uint32_t kLabelFlags = TextDrawParams::kAlignCenter | TextDrawParams::kMiddle;
// Marks a missing "selected" key. −1 could not do so, because it is a valid index when no
// selection is allowed.
constexpr int32_t kAbsentSelected = -1000000;
// The values index optionStyles, so their order and the array's length of three belong together.
enum OptionRecord { kOrdinary = 0, kSelected = 1, kPrevious = 2 };

// The caller gives the font back with GlyphRunSource::release and must cope with null.
Font* selectorFont(FontDescription description, float px) {
    // Sizes go down to the quarter pixel below: 12.3 becomes 49 quarters, or 12.25 pixels. The
    // upper bound makes 65535 quarters, the largest 16-bit number.
    description.setSizeQuarterPixels(uint32_t(std::clamp(px, 0.0f, 16383.75f) * 4.0f));
    return toolkitContext()->fonts.getFont(description,
                                           FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
}

} // namespace

// --- OptionStyle.

OptionStyle::~OptionStyle() {
    dropStyle();
}

void OptionStyle::dropStyle() {
    if (!context_) return;
    // The node goes back while the context reference is still held; releasing the reference first
    // could leave no context to return it to.
    context_->releaseWidgetStyleNode(key_);
    key_.appliedGeneration = key_.nodeGeneration = 0;
    context_->release();
    context_ = nullptr;
    ownerTable_ = nullptr;
}

void OptionStyle::init(QZWidget* owner, QZID type) {
    // The old node is released through the old key, so this has to happen before the key is
    // overwritten.
    dropStyle();
    owner_ = owner;
    key_ = css::WidgetStyleKey{};
    key_.owner = owner;
    key_.type = type;
}

void OptionStyle::addClass(QZID classId) {
    for (uint32_t& slot : key_.classes) {
        if (slot == classId) return;
        // Slots fill from the front and zero marks a free one, so reaching a zero also proves that
        // the class is not present yet.
        if (slot == 0) {
            slot = classId;
            return;
        }
        // With four slots taken by other classes, a fifth class is dropped silently.
        if (&slot == &key_.classes[3]) return;
    }
}

const css::ComputedStyle* OptionStyle::entryForState(uint32_t extraState) {
    if (!owner_ || !owner_->isStyleCurrent()) return nullptr;
    css::StyleContext* context = owner_->styleKey.context;
    if (!context) return nullptr;
    // A new context or a new style node of the owner makes the held node stale. It is dropped
    // through the old context before the new one is referenced and remembered.
    if (context != context_ || owner_->styleKey.styleNode != ownerTable_) {
        dropStyle();
        context->addRef();
        context_ = context;
        ownerTable_ = owner_->styleKey.styleNode;
    }
    // The key points into the owner's own key, so the owner must outlive this object; as a member
    // of the selector it does.
    key_.parent = &owner_->styleKey;
    key_.context = context;
    context->computeStyle(key_, owner_->getCurrentStyleEntry());
    if (!key_.styleNode) return nullptr;
    const css::ComputedStyle* entry =
        QZWidget::findVariant(key_.styleNode, QZWidget::styleStateKey(extraState));
    // Without a variant for the wanted state the element falls back to its plain one, so a style
    // sheet need not define a hovered look.
    return entry ? entry : key_.styleNode->variant(0);
}

// --- Selection and value.

QZSelector::QZSelector() {
    flags |= WidgetFlags::Focusable;
}

QZSelector::~QZSelector() = default;

void QZSelector::setSelectedIndex(int32_t index, bool pending) {
    const int32_t lowest = allowNoSelection ? -1 : 0;
    const auto n = int32_t(options.size());
    index = std::max(index, lowest);
    // The upper bound applies once there are options. An index set before them is kept as given,
    // and setOptions cuts it down later. With three options, 7 becomes 2.
    if (n > 0 && index >= n) index = n - 1;
    if (index == selected) return;
    // The index is stored before the event goes out, so a handler that asks for the value gets the
    // new one.
    selected = index;
    invalidatePaint();
    WidgetEvent changed(EventType::Changed);
    changed.inProgress = pending ? 1 : 0;
    dispatchEvent(this, changed);
}

void QZSelector::setValueDouble(double x) {
    if (!std::isfinite(x)) return;
    const double d = x - rangeMin;
    // The difference of two finite numbers can still overflow to infinity, hence the second test.
    if (!std::isfinite(d)) return;
    // With rangeMin 1, a value of 3.5 gives 2.5 and so index 3; −2.5 would become −3, which
    // setSelectedIndex then raises to its lowest index.
    const double rounded = d >= 0.0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5);
    // The clamp comes before the cast because converting a double outside the 32-bit range is
    // undefined. The change counts as final, not pending.
    setSelectedIndex(int32_t(std::clamp(rounded, -2147483648.0, 2147483647.0)), false);
}

void QZSelector::setOptions(const char* const* labels, int32_t count) {
    options.clear();
    icons.clear();
    for (int32_t i = 0; i < count; ++i)
        options.emplace_back(labels && labels[i] ? labels[i] : "");
    // An index past the new end moves to the last option, or to −1 when the list is empty. No
    // Changed is dispatched for this.
    if (selected >= count) selected = count - 1;
    updateFontSize();
    invalidatePaint();
}

void QZSelector::setOptionIcons(const char* const* names, int32_t count) {
    icons.clear();
    // The loop runs over the options, not the names, so icons gets one entry per option and
    // surplus names are ignored.
    for (size_t i = 0; i < options.size(); ++i) {
        const char* name = names && int32_t(i) < count ? names[i] : nullptr;
        icons.emplace_back(name && *name ? name : "");
    }
    invalidatePaint();
}

void QZSelector::setRange(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    rangeMin = min;
    rangeMax = max;
}

void QZSelector::setColumns(int32_t n) {
    columns = std::max(1, n);
    // The column count changes the cell size, so a fitted label size has to be worked out again.
    updateFontSize();
    invalidatePaint();
}

void QZSelector::setFontSize(float px) {
    if (!std::isfinite(px)) return;
    fontSize = px;
    updateFontSize();
    invalidatePaint();
}

void QZSelector::setHorizontalFirst(bool on) {
    if (on == horizontalFirst) return;
    horizontalFirst = on;
    invalidatePaint();
}

void QZSelector::setPreviousSelected(int32_t index) {
    if (index == previousSelected) return;
    previousSelected = index;
    invalidatePaint();
}

// --- Grid.

int32_t QZSelector::columnCount() const {
    // Columns beyond the number of options would stay empty, so two options with four columns give
    // two wide cells. The result is at least 1, which the divisions in rowCount and grid rely on.
    return options.empty() ? 1 : std::min(columns, int32_t(options.size()));
}

int32_t QZSelector::rowCount() const {
    if (options.empty()) return 0;
    const int32_t cols = columnCount();
    // Division rounded up: seven options in three columns need (7 + 2) / 3 = 3 rows.
    return (int32_t(options.size()) + cols - 1) / cols;
}

QZSelector::Grid QZSelector::grid() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    // The margin is a twentieth of the shorter side, held between 2 and 8: a padding box of 206 by
    // 60 gets 3.
    Grid g{p.x,           p.y,        p.w, p.h, std::clamp(std::min(p.w, p.h) / 20, 2, 8),
           columnCount(), rowCount(), 0.0, 0.0};
    // Cell sizes stay fractional, so rounding does not add up across the grid; pixel positions are
    // cut to integers per cell.
    g.cw = double(g.w - 2 * g.margin) / g.cols;
    g.ch = g.rows > 0 ? double(g.h - 2 * g.margin) / g.rows : 0.0;
    return g;
}

// Options fill rows first or columns first. With three columns and three rows, index 5 is column
// 2, row 1 when horizontalFirst is set, otherwise column 1, row 2. The grid must have rows, so
// callers deal with an empty option list beforehand.
jx::Vec2T<int32_t> QZSelector::cellOf(int32_t i, const Grid& g) const {
    return horizontalFirst ? jx::Vec2T<int32_t>{i % g.cols, i / g.cols}
                           : jx::Vec2T<int32_t>{i / g.rows, i % g.rows};
}

// The inverse of cellOf. In a grid that is not full the result can lie past the last option, so
// callers compare it with the option count.
int32_t QZSelector::indexOfCell(int32_t col, int32_t row, const Grid& g) const {
    return horizontalFirst ? g.cols * row + col : row + g.rows * col;
}

jx::Vec2T<int32_t> QZSelector::cellOrigin(int32_t i) const {
    const Grid g = grid();
    const jx::Vec2T<int32_t> cell = cellOf(i, g);
    // Must be cut the same way as in onPaint, or the reported origin would differ from the painted
    // cell.
    return {int32_t(std::trunc(cell.x * g.cw + g.x0 + g.margin)),
            int32_t(std::trunc(cell.y * g.ch + g.y0 + g.margin))};
}

int32_t QZSelector::indexAt(jx::Vec2T<int32_t> p) const {
    if (options.empty()) return -1;
    const Grid g = grid();
    const int32_t iw = g.w - 2 * g.margin, ih = g.h - 2 * g.margin;
    if (iw <= 0 || ih <= 0) return -1;
    // The product is taken in 64 bits so that a large offset cannot overflow it. With width 206,
    // margin 3, x0 0 and four columns, x 120 gives 4 * 117 / 200 = 2. The clamp sends points in
    // the margin or outside to the edge cell.
    const int32_t col = std::clamp(int32_t(int64_t(g.cols) * (p.x - g.margin - g.x0) / iw), 0, g.cols - 1);
    const int32_t row = std::clamp(int32_t(int64_t(g.rows) * (p.y - g.margin - g.y0) / ih), 0, g.rows - 1);
    const int32_t index = indexOfCell(col, row, g);
    // The unused cells at the end of a grid that is not full hold no option.
    return index < int32_t(options.size()) ? index : -1;
}

void QZSelector::moveSelection(int32_t dx, int32_t dy) {
    if (options.empty()) return;
    const Grid g = grid();
    // Without a selection the move starts from the previous option, or from the first, so the
    // first key press lands next to it.
    const int32_t start = selected >= 0 ? selected : std::max(previousSelected, 0);
    jx::Vec2T<int32_t> at = cellOf(start, g);
    // The remainder of a negative number is negative in C++, so n is added: −1 with n 3 gives (−1
    // + 3) % 3 = 2.
    const auto wrap = [](int32_t v, int32_t n) { return (v % n + n) % n; };
    // Empty cells are stepped over until an option turns up; the bound of one step per cell ends
    // the search in any case.
    for (int32_t step = 0; step < g.cols * g.rows; ++step) {
        if (dy != 0) {
            at.y += dy;
            // Leaving the bottom continues at the top of the next column and leaving the top at
            // the bottom of the previous one, so unit steps pass through the whole grid. The
            // horizontal case does the same with rows.
            if (at.y >= g.rows)
                at = {wrap(at.x + 1, g.cols), 0};
            else if (at.y < 0)
                at = {wrap(at.x - 1, g.cols), g.rows - 1};
        } else {
            at.x += dx;
            if (at.x >= g.cols)
                at = {0, wrap(at.y + 1, g.rows)};
            else if (at.x < 0)
                at = {g.cols - 1, wrap(at.y - 1, g.rows)};
        }
        const int32_t index = indexOfCell(at.x, at.y, g);
        if (index >= 0 && index < int32_t(options.size())) {
            // setValueDouble subtracts rangeMin again, so the index arrives unchanged and the move
            // is reported as a final change.
            setValueDouble(double(index) + rangeMin);
            return;
        }
    }
}

// --- Input.

bool QZSelector::onEvent(const WidgetEvent& event) {
    if (event.target != this) return false;
    const jx::RectT<int32_t> r = getRect();
    const auto inside = [&] { return event.x >= 0 && event.x < r.w && event.y >= 0 && event.y < r.h; };
    if (event.type == EventType::MouseMove) {
        const int32_t over = inside() ? indexAt({event.x, event.y}) : -1;
        if (over != hovered) {
            hovered = over;
            invalidatePaint();
        }
        // This is selection by mere hovering. While the selector has the pointer captured, the
        // drag code further down decides instead.
        if (changeOnHover && getCapturedWidget() != this) {
            if (over >= 0)
                setSelectedIndex(over, pointerPending);
            else if (allowNoSelection)
                setSelectedIndex(-1, pointerPending);
        }
    }
    if (event.type == EventType::KeyDown) {
        switch (event.specialKey) {
        case KeyCode::Up:
            moveSelection(0, -1);
            return true;
        case KeyCode::Down:
            moveSelection(0, 1);
            return true;
        case KeyCode::Left:
            moveSelection(-1, 0);
            return true;
        case KeyCode::Right:
            moveSelection(1, 0);
            return true;
        default:
            break;
        }
    }
    if (event.type == EventType::Shortcut && event.id == jx::hashId("close") && allowNoSelection) {
        // Closing puts the previous option back, or clears the selection when previousSelected is
        // −1. Returning false leaves the shortcut to other handlers as well.
        setValueDouble(double(previousSelected) + rangeMin);
        return false;
    }
    // Input made with ctrl and shift held counts as the primary button's.
    if (event.button != 1 && !event.ctrlShift) return false;
    const bool press = event.type == EventType::MouseDown || event.type == EventType::TouchDown;
    const bool drag = (event.type == EventType::MouseMove || event.type == EventType::TouchMove) &&
                      isPointerCapturedBy(this, event);
    if (!press && !drag) return false;
    // Dragging out clears the selection where that is allowed. Otherwise the drag goes on to
    // indexAt, whose clamping keeps the nearest edge cell selected.
    if (drag && allowNoSelection && !inside()) {
        setSelectedIndex(-1, pointerPending);
        return true;
    }
    const int32_t index = indexAt({event.x, event.y});
    // A press on an empty cell leaves the selection alone but still counts as handled.
    if (index >= 0) setSelectedIndex(index, pointerPending);
    return true;
}

void QZSelector::onHoverChanged(bool hoveredNow, int32_t reason) {
    QZWidget::onHoverChanged(hoveredNow, reason);
    // Clears the highlight when the pointer leaves, since no further move inside would do it.
    if (hoveredNow || hovered < 0) return;
    hovered = -1;
    invalidatePaint();
}

void QZSelector::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    updateFontSize();
}

// --- Label size.

void QZSelector::updateFontSize() {
    if (fontSize > 0.0f) {
        effectiveFontSize = fontSize;
        return;
    }
    if (options.empty()) return;
    const Grid g = grid();
    // Without usable room the last size stays in force until a resize brings a real one.
    if (g.w - 2 * g.margin <= 1 || g.h - 2 * g.margin <= 1) return;
    const double tw = g.cw - 6.0, th = g.ch - 4.0;
    if (tw < 1.0 || th < 1.0) {
        effectiveFontSize = kTinyFontSize;
        return;
    }
    // Labels are measured once at 64 pixels and scaled in proportion instead of trying sizes. A
    // widest label of 160 in 50 pixels of room gives 50 * 64 / 160 = 20; a text height of 20
    // allows 15.6, so 15.6 is used.
    Font* font = selectorFont(resolvedFont, kMeasureSize);
    // Starting at 1 keeps the division below valid when the labels are empty or no font was found.
    float widest = 1.0f;
    if (font) {
        TextDrawParams params(font, 0xff000000u, kMeasureFlags);
        for (const jx::ImmutableString& label : options)
            widest = std::max(widest, measureText(params, label.view()));
        GlyphRunSource::release(font);
    }
    const double fitted = std::min(tw * kMeasureSize / widest, th * 0.78);
    effectiveFontSize = std::clamp(float(fitted), kMinFontSize, kMaxFontSize);
}

// --- Painting.

bool QZSelector::ensureStyles() {
    if (stylesReady) return true;
    // Returning false leaves stylesReady unset, so a later paint tries again; until then cells are
    // drawn without boxes.
    if (!isStyleCurrent()) return false;
    static const QZID type = jx::hashId("QZSelectorOption");
    for (OptionStyle& s : optionStyles)
        s.init(this, type);
    optionStyles[kSelected].addClass(jx::hashId("selected"));
    optionStyles[kPrevious].addClass(jx::hashId("previous"));
    stylesReady = true;
    return true;
}

void QZSelector::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    if (options.empty()) return;
    const bool styled = ensureStyles();
    // A colour with zero alpha counts as not set and is replaced by opaque white.
    const uint32_t defaultColor = (props.textColor >> 24) != 0 ? props.textColor : 0xffffffffu;
    Font* font = selectorFont(resolvedFont, effectiveFontSize);
    css::StyleContext* context = styleKey.context;
    const Grid g = grid();
    const int32_t boxW = int32_t(std::trunc(g.cw)), boxH = int32_t(std::trunc(g.ch));
    for (int32_t i = 0; i < int32_t(options.size()); ++i) {
        // The selected state wins when one option is both selected and previous.
        const OptionRecord which = i == selected ? kSelected : i == previousSelected ? kPrevious : kOrdinary;
        const jx::Vec2T<int32_t> cell = cellOf(i, g);
        const int32_t cx = int32_t(std::trunc(cell.x * g.cw + g.x0 + g.margin));
        const int32_t cy = int32_t(std::trunc(cell.y * g.ch + g.y0 + g.margin));
        const css::ComputedStyle* entry =
            styled ? optionStyles[which].entryForState(i == hovered ? StateBits::Hovered : 0) : nullptr;
        uint32_t color = defaultColor;
        if (entry) {
            // The box is inset by 2 pixels on each side, which leaves a gap of about 4 between
            // neighbouring cells.
            css::paintBox(*list, {cx + 2, cy + 2, boxW - 4, boxH - 4}, entry,
                          context ? &context->imageTable() : nullptr, getScaleFactor());
            if ((entry->textColor >> 24) != 0) color = entry->textColor;
        }
        const jx::ImmutableString* icon =
            size_t(i) < icons.size() && !icons[size_t(i)].view().empty() ? &icons[size_t(i)] : nullptr;
        if (icon) {
            const float scale = getScaleFactor();
            // Resolution follows the UI scale, 96 per unit: scale 1.5 asks for 144. A scale at or
            // below zero counts as 1.
            const auto dpi = uint32_t(scale > 0.0f ? std::lround(scale * 96.0f) : 96);
            // An icon that was drawn replaces the label; if drawing fails, the label is painted
            // after all.
            if (drawStyleIconFit(*this, *list, icon->view(), {cx + 4, cy + 3, boxW - 8, boxH - 6}, color,
                                 dpi))
                continue;
        }
        if (!font) continue;
        TextDrawParams params(font, color, kLabelFlags);
        // The centre comes from the fractional cell size, not from the cut origin: column 1 at
        // width 50, x0 0 and margin 3 gives 1.5 * 50 + 3 = 78.
        drawText(*list, params, float((cell.x + 0.5) * g.cw + g.x0 + g.margin),
                 float((cell.y + 0.5) * g.ch + g.y0 + g.margin), options[size_t(i)].view());
    }
    if (font) GlyphRunSource::release(font);
}

// --- Resources.

void QZSelector::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        // The current value is the default for each key, so a missing key leaves its setting as it
        // was.
        setColumns(node->getValueInt("columns", columns, logger));
        setFontSize(node->getValueFloat("font-size", fontSize, logger));
        setHorizontalFirst(node->getValueBool("horizontal-first", horizontalFirst, logger));
        allowNoSelection = node->getValueBool("allow-no-selection", allowNoSelection, logger);
        changeOnHover = node->getValueBool("change-on-hover", changeOnHover, logger);
        pointerPending = node->getValueBool("pointer-pending", pointerPending, logger);
        setPreviousSelected(node->getValueInt("previous-selected", previousSelected, logger));
        if (QZNode* range = node->getNodeFollowRefs("range", logger))
            setRange(range->getValueDouble("min", rangeMin, logger),
                     range->getValueDouble("max", rangeMax, logger));
        const int32_t index = node->getValueInt("selected", kAbsentSelected, logger);
        // Adding rangeMin cancels the subtraction in setValueDouble, so the key holds an index and
        // not a value of the range.
        if (index != kAbsentSelected) setValueDouble(double(index) + rangeMin);
    }
    QZWidget::onInflate(context);
}

} // namespace qz
