// The selector box: its options and value, the popup grid as a live preview, the final Changed after a
// close, the label font fitted to the box, and its resource keys.
#include "qz/audio/widgets/QZSelectorBox.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/QZSelector.h"
#include "qz/audio/widgets/StyleIconFit.h"
#include "qz/base/QZNode.h"
#include "qz/base/ThreadState.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/QZPopupWindow.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr float kMinLabelSize = 7.0f, kMaxLabelSize = 40.0f, kShrinkFloor = 7.5f;
constexpr uint32_t kAllSides = 15;
constexpr int32_t kAbsentSelection = -1000000;

// The point must be in the widget's own coordinates: just the size of the rectangle is used, not
// its position.
bool isInside(const QZWidget* w, int32_t x, int32_t y) {
    const jx::RectT<int32_t> r = w->getRect();
    return x >= 0 && y >= 0 && x < r.w && y < r.h;
}

} // namespace

QZSelectorBox::QZSelectorBox() {
    setMultiline(true);
    setWrap(true);
    setTextSelect(false);
    flags |= WidgetFlags::Focusable;
    setTextAlign(2);
    setVerticalAlign(TextAreaVerticalAlign::Centre);
    // This sets the target alone; the signal is connected when a popup opens.
    popupDying.setCallback(this, &QZSelectorBox::onWidgetDying);
}

QZSelectorBox::~QZSelectorBox() {
    // Disconnected before the close, so that the dying window cannot call back into a box that is
    // being destroyed.
    popupDying.disconnect();
    if (QZPopupWindow* open = getPopup()) QZBaseWindow::close(open);
}

// Null once the window is gone, so the result has to be tested again after anything that may close
// the popup.
QZPopupWindow* QZSelectorBox::getPopup() const {
    return popup.get();
}

// --- Options and value.

void QZSelectorBox::setOptions(const char* const* labelTexts, int32_t count, const char* const* iconNames,
                               int32_t iconCount) {
    labels.clear();
    icons.clear();
    for (int32_t i = 0; labelTexts && i < count; ++i)
        labels.emplace_back(labelTexts[i] ? labelTexts[i] : "");
    for (int32_t i = 0; iconNames && i < iconCount; ++i)
        icons.emplace_back(iconNames[i] ? iconNames[i] : "");
    // The box keeps an index of at least 0, unlike the grid with its −1. With no options it is 0,
    // which updateLabel finds out of range and shows as empty text. No Changed is dispatched.
    selected = std::clamp(selected, 0, std::max(getOptionCount() - 1, 0));
    updateLabel();
}

void QZSelectorBox::setRange(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    rangeMin = min;
    rangeMax = max;
}

void QZSelectorBox::setShrinkToFit(bool on) {
    if (on == shrinkToFit) return;
    shrinkToFit = on;
    // Both flags are needed: labelFitPending asks for a fit, and firstFitPending makes it start
    // again from the full size.
    labelFitPending = firstFitPending = true;
    invalidate(1, true);
}

const jx::ImmutableString* QZSelectorBox::iconOf(int32_t index) const {
    // A missing entry and an empty name both mean no icon, in which case the label text is shown.
    if (index < 0 || size_t(index) >= icons.size() || icons[size_t(index)].view().empty()) return nullptr;
    return &icons[size_t(index)];
}

void QZSelectorBox::setValue(int64_t v) {
    // The argument is an index: 2 with rangeMin 5 becomes the value 7, which setValueDouble turns
    // back into 2.
    setValueDouble(double(v) + rangeMin);
}

void QZSelectorBox::setValueDouble(double x) {
    // Infinities may pass, because the clamp below takes them to the first or last option.
    if (std::isnan(x)) return;
    const double n = double(std::max(getOptionCount() - 1, 0));
    // Clamped before rounding, so that no value reaches the integer conversion out of range.
    const double index = std::round(std::clamp(x - rangeMin, -1.0, n + 1.0));
    // With four options and rangeMin 1, a value of 9 gives 8, is held to 4 and ends as index 3.
    selectIndex(int32_t(std::clamp(index, 0.0, n)));
}

void QZSelectorBox::selectIndex(int32_t index) {
    if (index == selected) return;
    selected = index;
    updateLabel();
    if (!getPopupSelector()) return;
    // The grid answers the new value with a Changed of its own. The flag makes onPopupEvent ignore
    // it, so a value set from code is not taken for a user's choice.
    forwarding = true;
    popupSelector->setValueDouble(double(index) + rangeMin);
    forwarding = false;
}

void QZSelectorBox::updateLabel() {
    const bool inRange = selected >= 0 && selected < getOptionCount();
    // With an icon the text is emptied, because onPaint draws the icon in the label's place.
    if (iconOf(selected) || !inRange)
        setText({});
    else
        setText(labels[size_t(selected)]);
    labelFitPending = firstFitPending = true;
    invalidate(1, true);
}

// --- Popup.

void QZSelectorBox::togglePopup() {
    if (QZPopupWindow* open = getPopup()) {
        QZBaseWindow::close(open);
        return;
    }
    openPopup();
}

void QZSelectorBox::openPopup() {
    // An earlier opening may still await its final Changed from the layout pass. It is settled
    // here, before savedSelected and the flags are overwritten.
    finishPopup();
    const int32_t count = getOptionCount();
    if (count == 0) return;
    const float scale = getScaleFactor();
    const float s = std::max(explicitFont.sizePixels(), minimumPopupFontSize());
    const int32_t cols = std::max(columns, 1);
    // Division rounded up: five options in two columns take (5 + 1) / 2 = 3 rows.
    const int32_t rows = (count + cols - 1) / cols;
    // The index to return to when the popup closes without a commit, or while the grid has nothing
    // selected.
    savedSelected = selected;
    pointerEntered = commit = false;

    // The popup passes pointer and key events on, so that those of its grid reach the box.
    auto* window = new QZPopupWindow(this, PopupWindowOptions::PassInputThrough);
    if (!window->isDying()) popup.set(window);
    window->addCssClass(jx::hashId("selector-popup"));

    // These arrays borrow the characters of labels and icons, so neither list may change before
    // the grid has been given its options.
    std::vector<const char*> labelTexts, iconNames;
    for (const jx::ImmutableString& l : labels)
        labelTexts.push_back(l.c_str());
    for (const jx::ImmutableString& i : icons)
        iconNames.push_back(i.c_str());
    auto* grid = new QZSelector;
    // The options come before the icons, because setOptions clears the icons and setOptionIcons
    // makes one entry per option.
    grid->setOptions(labelTexts.data(), count);
    if (!icons.empty()) grid->setOptionIcons(iconNames.data(), int32_t(iconNames.size()));
    grid->setColumns(cols);
    grid->setHorizontalFirst(horizontalFirst);
    grid->setRange(rangeMin, rangeMax);
    grid->setFont(explicitFont);
    grid->setFontSize(s);
    // Lets a drag that leaves the grid clear its selection, which onPopupEvent reads as a return
    // to savedSelected.
    grid->setAllowNoSelection(true);
    grid->setChangeOnHover(changeOnHover);
    // Choices by pointer are sent as in progress, since they are a preview until the popup closes.
    grid->setPointerPending(true);
    // The grid itself starts with nothing selected. This marks the current option with the
    // "previous" style and gives the arrow keys their starting point.
    grid->setPreviousSelected(selected);
    grid->setGravity(kAllSides);

    // The grid's size from its widest label at the popup's font size.
    FontDescription measured = resolvedFont;
    measured.setSizePx(s);
    // Starting at 1 gives the grid a usable width even without a font or with empty labels.
    float widest = 1.0f;
    if (Font* f = toolkitContext()->fonts.getFont(measured,
                                                  FontRegistry::kFallBackToDefault | FontRegistry::kCreate)) {
        const TextDrawParams params(f, 0xff000000u, 17);
        for (const jx::ImmutableString& l : labels)
            widest = std::max(widest, measureText(params, l.view()));
        GlyphRunSource::release(f);
    }
    // Sizes are divided by the UI scale, with a floor of 0.01 against division by zero.
    const double k = 1.0 / std::max(double(scale), 0.01);
    // A widest label of 40 in three columns at scale 1 gives (40 + 28) * 3 + 20 = 224; at scale 2
    // it gives 112.
    const auto width = int32_t(std::trunc(std::trunc((double(widest) + 28.0) * cols + 20.0) * k));
    // Two rows at font size 12 give 2 * 25.2 + 16 = 66.4, cut to 66 at scale 1.
    const auto height = int32_t(std::trunc(std::trunc(rows * (double(s) * 2.1) + 16.0) * k));
    grid->setLayoutParams({width, width, width, height, height, height});

    window->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
    popupSelector = grid;
    // Connected before the window is shown, so that a popup that dies while being shown is noticed
    // too.
    if (UIContext* context = currentUIContext()) popupDying.connect(&context->signals.widgetDying);
    PopupShowRequest below;
    below.side = 3;
    window->show(below);
    // With the focus on the grid, arrow keys move its selection, and Enter comes back to the box
    // through onPopupEvent.
    setFocus(grid, FocusReason::Programmatic, false);
}

void QZSelectorBox::onWidgetDying(QZWidget* widget, bool&) {
    // The signal comes from the UI context and is not tied to one window, so other widgets are
    // filtered out.
    if (!widget || widget != popup.get()) return;
    popupDying.disconnect();
    // The next layout pass finishes the opening; the weak reference clears itself.
    invalidate(1, true);
}

void QZSelectorBox::finishPopup() {
    // Runs in each layout pass but acts once, after the popup has gone and if a preview had
    // changed the selection. A popup closed without a preview sends nothing.
    if (!changedWhileOpen || getPopup()) return;
    // Without a commit the preview is undone: opened at 1, previewed 3 and cancelled, the box
    // shows 1 again.
    if (!commit && selected != savedSelected) {
        selected = savedSelected;
        updateLabel();
    }
    // Cleared before the dispatch, so a handler that causes another layout or opens the popup
    // again does not set off a second final Changed.
    changedWhileOpen = commit = false;
    // Sent after a cancel as well, because listeners have already seen the previews and need the
    // value that holds in the end.
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(this, changed);
}

// --- Events.

bool QZSelectorBox::onEvent(const WidgetEvent& event) {
    const uint32_t type = event.type;
    if (event.target == this) {
        const bool press = (type == EventType::MouseDown && (event.button == 1 || event.ctrlShift)) ||
                           type == EventType::TouchDown;
        if (press) {
            setFocus(this, FocusReason::Pointer, false);
            togglePopup();
            return true;
        }
        QZSelector* grid = getPopupSelector();
        if (grid && (type == EventType::MouseMove || type == EventType::TouchMove) &&
            isPointerCapturedBy(this, event)) {
            // The drag of the press that opened the popup: the grid takes over once the pointer is on it.
            const jx::Vec2T<int32_t> p = convertToWidget(this, {event.x, event.y}, grid);
            // Until the pointer reaches the grid, the drag is consumed without effect and the box
            // keeps the capture.
            if (isInside(grid, p.x, p.y)) {
                pointerEntered = true;
                // Capture passes to the grid, so it can treat further moves as its own drag. The
                // move made below repeats the present position in grid coordinates, which selects
                // the option under the pointer at once.
                setCapturedWidget(grid, 1, event.ctrlShift != 0);
                WidgetEvent move(EventType::MouseMove);
                move.x = p.x;
                move.y = p.y;
                // The grid ignores drags without the primary button, so the move has to name it.
                move.button = 1;
                move.ctrlShift = event.ctrlShift;
                move.modifiers = event.modifiers;
                dispatchEvent(grid, move);
            }
            return true;
        }
        if (!getPopup() && type == EventType::KeyDown && getOptionCount() > 0) {
            if (event.specialKey == KeyCode::Up || event.specialKey == KeyCode::Down) {
                // Stops at the first and last option, unlike the popup grid, which wraps around.
                // At an end the key is consumed without a Changed.
                const int32_t next = std::clamp(selected + (event.specialKey == KeyCode::Up ? -1 : 1), 0,
                                                getOptionCount() - 1);
                if (next != selected) {
                    selected = next;
                    updateLabel();
                    WidgetEvent changed(EventType::Changed);
                    dispatchEvent(this, changed);
                }
                return true;
            }
            if (event.specialKey == KeyCode::Enter) {
                togglePopup();
                if (QZSelector* opened = getPopupSelector()) {
                    forwarding = true;
                    // Opening by Enter also selects the current option in the grid, so a second
                    // Enter commits it at once. The flag keeps this from counting as a preview.
                    opened->setValueDouble(double(selected) + rangeMin);
                    forwarding = false;
                }
                return true;
            }
        }
    }
    // Events the grid's handler leaves alone go on to the text area like the box's own.
    if (getPopupSelector() && event.target == popupSelector && onPopupEvent(event)) return true;
    return QZTextArea::onEvent(event);
}

// Events of the open popup's grid, bubbled up through the popup.
bool QZSelectorBox::onPopupEvent(const WidgetEvent& event) {
    QZSelector* grid = popupSelector;
    switch (event.type) {
    case EventType::Changed: {
        if (forwarding) return false;
        // An empty grid selection previews the option the popup was opened with.
        const int32_t index = grid->getSelectedIndex() >= 0 ? grid->getSelectedIndex() : savedSelected;
        if (index != selected) {
            selected = index;
            updateLabel();
            WidgetEvent changed(EventType::Changed);
            changed.inProgress = event.inProgress;
            dispatchEvent(this, changed);
            // Stays set even if the preview later returns to savedSelected, so a final Changed
            // still follows the pending ones.
            changedWhileOpen = true;
        }
        return true;
    }
    case EventType::KeyDown:
        if (event.specialKey != KeyCode::Enter) return false;
        // Enter with nothing selected in the grid closes the popup as a cancel.
        commit = grid->getSelectedIndex() >= 0;
        QZBaseWindow::close(getPopup());
        return true;
    case EventType::MouseUp:
        // A release on the grid commits. One outside cancels if the opening drag had reached the
        // grid; otherwise the popup stays open, so a plain click on the box leaves it up for a
        // second click.
        if (isInside(grid, event.x, event.y))
            commit = true;
        else if (!pointerEntered)
            return true; // the release of the press that opened the popup
        else
            commit = false;
        QZBaseWindow::close(getPopup());
        return true;
    default:
        return false;
    }
}

// --- Layout, label size and painting.

float QZSelectorBox::labelFontSize() const {
    // The font holds its size without the UI scale, while fitting works in scaled pixels.
    // setLabelFontSize divides by the same factor.
    return explicitFont.sizePixels() * getScaleFactor();
}

void QZSelectorBox::setLabelFontSize(float px) {
    // Differences under half a pixel are skipped, so repeated layout passes do not keep setting
    // the font. The shrinking step of a whole pixel lies above this limit.
    if (std::fabs(labelFontSize() - px) < 0.5f) return;
    const float scale = getScaleFactor();
    FontDescription size;
    size.setSizePx(scale > 0.0f ? px / scale : px);
    setFont(size);
}

void QZSelectorBox::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZTextArea::onLayout(area, force, transformed);
    // Called from layout, after the window's dying signal is over, so handlers of the final
    // Changed do not run inside it.
    finishPopup();
    if (!labelFitPending) return;
    const jx::RectT<int32_t> r = getPaddingRect();
    // The fit stays pending while there is no height to fit to, and a later layout pass takes it
    // up.
    if (r.h <= 1) {
        invalidatePaint();
        return;
    }
    // With the default factor a height of 60 gives 15.6, while 200 would give 52 and is held to
    // 40.
    const float fitted = std::clamp(float(r.h) * getCSSVarFloat("--qz-selectorbox-label-scale", 0.26f),
                                    kMinLabelSize, kMaxLabelSize);
    if (!shrinkToFit || getText().view().empty()) {
        setLabelFontSize(fitted);
        labelFitPending = firstFitPending = false;
        return;
    }
    // The first pass sets the full size and asks for another layout, because the row count at hand
    // was made with the old font.
    if (firstFitPending) {
        firstFitPending = false;
        setLabelFontSize(fitted);
        invalidate(1, true);
        return;
    }
    // One pixel per pass until the wrapped rows fit or the floor is reached.
    if (float(getRowCount()) * lineHeight() > float(r.h) && labelFontSize() > kShrinkFloor) {
        // The floor is tested before the step, so a label of 8 pixels may still go to 7 and then
        // stops.
        setLabelFontSize(labelFontSize() - 1.0f);
        invalidate(1, true);
        return;
    }
    labelFitPending = false;
}

void QZSelectorBox::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZTextArea::onResized(oldWidth, oldHeight);
    // The label size follows the height, so the fit starts again from the full size, which also
    // lets a shrunken label grow.
    labelFitPending = firstFitPending = true;
}

void QZSelectorBox::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZTextArea::onPaint(list, props, clip);
    const jx::ImmutableString* icon = iconOf(selected);
    if (!icon) return;
    const jx::RectT<int32_t> r = getPaddingRect();
    // A tenth is left free on each side: 50 by 30 leaves 40 by 24.
    const jx::RectT<int32_t> inner{r.x + r.w / 10, r.y + r.h / 10, r.w - 2 * (r.w / 10),
                                   r.h - 2 * (r.h / 10)};
    const uint32_t tint = (props.textColor >> 24) != 0 ? props.textColor : 0xffffffffu;
    drawStyleIconFit(*this, *list, icon->view(), inner, tint,
                     uint32_t(std::lround(getScaleFactor() * 96.0f)));
}

// --- Resources.

void QZSelectorBox::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        Logger* logger = context.logger;
        // Current values serve as defaults, so missing keys change nothing.
        setColumns(node->getValueInt("columns", columns, logger));
        setHorizontalFirst(node->getValueBool("horizontal-first", horizontalFirst, logger));
        setChangeOnHover(node->getValueBool("change-on-hover", changeOnHover, logger));
        setShrinkToFit(node->getValueBool("shrink-to-fit", shrinkToFit, logger));
        if (QZNode* range = node->getNodeFollowRefs("range", logger))
            setRange(range->getValueDouble("min", rangeMin, logger),
                     range->getValueDouble("max", rangeMax, logger));
        const int32_t given = node->getValueInt("selected", kAbsentSelection, logger);
        // The key holds an index; rangeMin is added because setValueDouble takes it off again.
        // Options must be set before this, or the index is held to 0.
        if (given != kAbsentSelection) setValueDouble(double(given) + rangeMin);
    }
    QZTextArea::onInflate(context);
}

} // namespace qz
