// The edit field: construction, engine settings, events, commands, focus, caret blink and IME.
#include "qz/widgets/QZEditField.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/WidgetServices.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/TextContextMenu.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace qz {

namespace {

constexpr uint32_t kBlinkMessage = jx::hashId("blink");
constexpr uint32_t kFocusSelectAllMessage = jx::hashId("focusSelectall");
constexpr double kBlinkSeconds = 0.55;
constexpr int32_t kCursorTextBeam = 10;
// Compared with the whole focus reason, while the three constants below are tested as bits of it.
constexpr int32_t kReasonKeepsSelection = 1;
constexpr int32_t kReasonPointerBit = 0x2;
constexpr int32_t kReasonKeyboardBit = 0x4;
constexpr int32_t kReasonDirectionBit = 0x10;

// Indexed by the numeric edit type, clamped to 0..6 in setEditType, so the order must follow the
// enum and the bound must follow the length.
constexpr const char* kEditTypeClasses[] = {"edit-type-text",  "edit-type-search", "edit-type-password",
                                            "edit-type-email", "edit-type-phone",  "edit-type-url",
                                            "edit-type-number"};

// Blocks are compared by address, so the same offset in two different blocks is not the same
// position.
bool samePosition(const StyleEdit::Position& a, const StyleEdit::Position& b) {
    return a.block == b.block && a.offset == b.offset;
}

void dispatchEditEvent(QZWidget* widget, const char* id) {
    WidgetEvent event(EventType::Edit);
    event.id = jx::hashId(id);
    dispatchEvent(widget, event);
}

} // namespace

QZEditFieldCustom::QZEditFieldCustom() {
    // onEvent handles the mouse only when the field itself is the target, so the inner layout must
    // not take direct input.
    innerLayout.changeFlags(WidgetFlags::IgnoreDirectInput, 0);
    vbar.setAxis(1);
    flags |= WidgetFlags::Focusable | WidgetFlags::WantLongClick;
    insertChildRelative(&hbar, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&vbar, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&innerLayout, ChildRelation::Before, nullptr, 0);
    // The bars and the inner layout are children of the field, and the scroll root sits inside the
    // inner layout; toView depends on this nesting.
    innerLayout.insertChildRelative(&scrollRoot, ChildRelation::Before, nullptr, 0);
    innerLayout.setGravity(GravityBits::Left | GravityBits::Top);
    scrollRoot.setGravity(15);
    hbar.setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Bottom);
    vbar.setGravity(GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    hbar.setVisibility(2);
    vbar.setVisibility(2);
    placeInnerLayout(true);
    // A scale factor of 1 is 96 dpi, so 1.5 gives 144.
    engine.setDpi(uint16_t(std::lround(getScaleFactor() * 96.0f)));
    engine.setListener(this);
    engine.setContentFactory(&contentFactory);
    applyScrollPosition({0, 0}, true, true);
}

// The engine is cut off from the field first, so it cannot call back into it during teardown. The
// parts are members and must leave the child lists before they are destroyed; the parent checks
// cover a part that is no longer where the constructor put it.
QZEditFieldCustom::~QZEditFieldCustom() {
    stopCaretBlink();
    engine.setListener(nullptr);
    engine.setContentFactory(nullptr);
    for (QZWidget* part :
         {static_cast<QZWidget*>(&innerLayout), static_cast<QZWidget*>(&vbar), static_cast<QZWidget*>(&hbar)})
        if (part->getParent() == this) removeChild(part, 0);
    if (scrollRoot.getParent() == &innerLayout) innerLayout.removeChild(&scrollRoot, 0);
}

// ---- Engine settings ----

void QZEditFieldCustom::setLetterSpacing(float x) {
    engine.setLetterSpacing(x * getScaleFactor());
}
void QZEditFieldCustom::setWordSpacing(float x) {
    engine.setWordSpacing(x * getScaleFactor());
}
void QZEditFieldCustom::setLineHeight(float x) {
    // Turns a line height factor into extra spacing: 1.5 becomes 0.5 and 0.8 becomes -0.2. Zero, a
    // negative factor and NaN mean no extra spacing.
    engine.setLineSpacing(x > 0.0f ? x - 1.0f : 0.0f);
}

void QZEditFieldCustom::setTextTransform(int32_t transform, uint16_t features) {
    engine.setTextTransform(uint8_t(transform));
    engine.setFontFeatures(int16_t(features));
}

void QZEditFieldCustom::setText(const jx::ImmutableString& text) {
    setTextWithCaret(text, false);
}

void QZEditFieldCustom::setTextWithCaret(const jx::ImmutableString& text, bool caretAtEnd) {
    // The tags are recorded first, so the content factory knows them by the time the engine takes
    // the text.
    contentFactory.recordProgramTags(text.view());
    engine.setText(text, caretAtEnd ? 1 : 0);
}

void QZEditFieldCustom::setTextAlign(int32_t align) {
    engine.setTextAlign(TextAlign(uint32_t(align)));
}

int32_t QZEditFieldCustom::getTextAlign() const {
    // The alignment lives only in the engine's flag word; mask and shift undo its packing.
    return int32_t((engine.getFlags() & StyleEdit::Flags::AlignMask) >> StyleEdit::Flags::AlignShift);
}

// A read-only field shows no caret, so the blink stops. It starts again only when the field has
// the focus at that moment, as an unfocused one has no caret to blink.
void QZEditFieldCustom::setReadOnly(bool on) {
    if (on == engine.isReadOnly()) return;
    engine.setReadOnly(on);
    if (on)
        stopCaretBlink();
    else if (getFocusedWidget() == this)
        startCaretBlink();
    invalidatePaint();
}

bool QZEditFieldCustom::onKeyDown(int32_t key, uint32_t modifiers, int32_t character) {
    return engine.handleKey(key, modifiers, character);
}

bool QZEditFieldCustom::onChar(int32_t codePoint, uint32_t modifiers) {
    return engine.insertChar(codePoint, modifiers);
}

void QZEditFieldCustom::setMultiline(bool on) {
    if (on == engine.isMultiline()) return;
    // The new mode is passed in because the engine still reports the old one at this point.
    updateScrollbarVisibility(on);
    engine.setMultiline(on);
    invalidateScrollRoot();
}

void QZEditFieldCustom::setHideScrollbar(bool on) {
    if (on == hideScrollbar) return;
    hideScrollbar = on;
    updateScrollbarVisibility(engine.isMultiline());
}

void QZEditFieldCustom::setWrap(bool on) {
    if (on == isWrap()) return;
    engine.setWrap(on);
    // Wrapping affects the size the field asks for only while it adapts to its content.
    if (isAdaptToContent()) invalidateScrollRoot();
}

void QZEditFieldCustom::setAdaptToContent(bool on) {
    if (on == isAdaptToContent()) return;
    engine.setAdaptToContent(on);
    invalidateScrollRoot();
    updateScrollbarVisibility(engine.isMultiline());
}

void QZEditFieldCustom::setTightWrap(bool on) {
    if (on == tightWrap) return;
    tightWrap = on;
    invalidateScrollRoot();
}

void QZEditFieldCustom::setVirtualWidth(int32_t width) {
    if (width == virtualWidth) return;
    virtualWidth = width;
    if (isWrap() && isAdaptToContent()) invalidateScrollRoot();
}

void QZEditFieldCustom::setEditType(EditType type) {
    // The first call goes through even when the type equals the default, because no class has been
    // added yet.
    if (type == editType && editTypeSet) return;
    // Keeps the table index in range for an unknown type: 9 would use the last class, while
    // editType still stores 9.
    const auto index = [](EditType t) { return std::clamp(int32_t(t), 0, 6); };
    if (editTypeSet) removeClass(jx::hashId(kEditTypeClasses[index(editType)]));
    addCssClass(jx::hashId(kEditTypeClasses[index(type)]));
    editTypeSet = true;
    editType = type;
    engine.setPassword(type == EditType::Password);
    invalidatePaint();
}

void QZEditFieldCustom::setPlaceholder(const jx::ImmutableString& text) {
    placeholder.setText(text);
    scrollRoot.invalidatePaint();
}

// Applies a pending font first, so the height belongs to the current one; without a font the
// result is 0.
int32_t QZEditFieldCustom::getLineHeight() {
    applyFont();
    return engine.getFont() ? engine.getLineHeight(engine.getFont()) : 0;
}

// ---- Font and zoom ----

void QZEditFieldCustom::applyFont() {
    if (fontApplied) return;
    if (!(flags & WidgetFlags::FontResolved)) resolveFont();
    // Set before the engine receives the font, so a nested applyFont during setFont returns at
    // once.
    fontApplied = true;
    engine.setFont(resolvedFont);
    placeholder.setFont(resolvedFont);
}

void QZEditFieldCustom::onFontChanged() {
    fontApplied = false;
    // While the depth is above zero, scrollBy and the bars' Changed events do nothing, so the
    // reflow for the new font cannot move the view by itself.
    ++scrollUpdateDepth;
    applyFont();
    --scrollUpdateDepth;
    emitCaretEvents(true);
    invalidateScrollRoot();
    // Completes a wheel zoom: the line noted by zoomByWheel returns to the top of the view at the
    // same fraction of its new height. A line now at 400 with height 50 and fraction 0.5 gives
    // scroll position 425. The anchor is used once and then cleared.
    if (zoomAnchorLine >= 0) {
        if (StyleEdit::Block* block = engine.getBlock(zoomAnchorLine)) {
            const int64_t y = block->y + std::lround(float(block->height) * zoomAnchorFraction);
            applyScrollPosition({scroll.x, y}, true, true);
        }
        zoomAnchorLine = -1;
    }
}

FontDescription QZEditFieldCustom::getFontDescription(FontDescription parentFont,
                                                      FontDescription explicitFont) const {
    FontDescription d = QZWidget::getFontDescription(parentFont, explicitFont);
    // Zoom multiplies the size that the styles resolved to, so 16 pixels at zoom 2 become 32; the
    // clamp holds for extreme combinations.
    if (zoom != 1.0f) d.setSizePx(std::clamp(d.sizePixels() * zoom, 1.0f, 16383.75f));
    return d;
}

void QZEditFieldCustom::zoomByWheel(float deltaY) {
    applyFont();
    zoomAnchorLine = 0;
    zoomAnchorFraction = 0.0f;
    if (StyleEdit::Block* block = engine.getBlockAtY(int32_t(scroll.y))) {
        zoomAnchorLine = block->index;
        zoomAnchorFraction = block->height < 1 ? 0.0f : float(scroll.y - block->y) / float(block->height);
    }
    ++scrollUpdateDepth;
    // Exponential steps make equal wheel movements cancel out: a delta of -24 doubles the zoom and
    // 24 halves it, within 0.125 to 8.
    const float next = std::clamp(zoom * std::exp2(-deltaY / 24.0f), 0.125f, 8.0f);
    if (next != zoom) {
        const float now = resolvedFont.sizePixels();
        // Dividing by the old zoom recovers the unzoomed size: 32 pixels at zoom 2 have base 16.
        // The font is invalidated only when the resulting size really differs, with the same lower
        // limit of 1 as getFontDescription, or when there is no parent.
        const float base = now / zoom;
        zoom = next;
        if (!getParent() || std::max(base * zoom, 1.0f) != now) invalidateFont();
    }
    --scrollUpdateDepth;
}

bool QZEditFieldCustom::takeStyleSettings(const css::ComputedStyle*) {
    // Only marks the style settings as not applied; the style passed in is not read here.
    styleSettingsApplied = false;
    engine.whitespaceMarkerColor = 0;
    engine.notifyStyleChanged(this);
    return false;
}

// ---- Change events ----

void QZEditFieldCustom::emitCaretEvents(bool dispatch) {
    // Compares the engine's state with the positions reported last and yields at most one event. A
    // selection change also records the caret, so the same move is not reported again as
    // caret_changed.
    const char* id = nullptr;
    if (!samePosition(engine.getSelectionStart(), reportedSelectionStart) ||
        !samePosition(engine.getSelectionStop(), reportedSelectionStop)) {
        reportedSelectionStart = engine.getSelectionStart();
        reportedSelectionStop = engine.getSelectionStop();
        reportedCaret = engine.getCaret();
        id = "selection_changed";
    } else if (!samePosition(engine.getCaret(), reportedCaret)) {
        reportedCaret = engine.getCaret();
        id = "caret_changed";
    }
    if (!id) return;
    engine.notifyCaretMoved();
    // Without dispatch the recorded positions have still advanced, so a later call does not report
    // that move.
    if (dispatch) dispatchEditEvent(this, id);
}

// The caret move that comes with an edit is only recorded, since the Changed event sent afterwards
// already tells listeners to look again.
void QZEditFieldCustom::onStyleEditChanged() {
    if (isAdaptToContent()) invalidateScrollRoot();
    emitCaretEvents(false);
    WidgetEvent event(EventType::Changed);
    dispatchEvent(this, event);
}

// ---- Events ----

jx::Vec2T<int32_t> QZEditFieldCustom::toView(int32_t x, int32_t y) const {
    // Both offsets are relative to their parents, so they are subtracted in turn: x 30 with the
    // inner layout at 4 and the scroll root at 2 gives 24. Scrolling is not included.
    const jx::RectT<int32_t> inner = innerLayout.getRect();
    const jx::RectT<int32_t> root = scrollRoot.getRect();
    return {x - inner.x - root.x, y - inner.y - root.y};
}

bool QZEditFieldCustom::onEvent(const WidgetEvent& event) {
    const bool focused = getFocusedWidget() == this;
    // 1. Enter navigation: after Enter the next navigation key belongs to the focus manager.
    if (enterNavigation) {
        // Returned unconsumed so that the key can move the focus instead of the caret. A press, a
        // touch or another key in the focused field ends this state.
        if (event.isFocusNavigationKey()) return false;
        if (focused && (event.type == EventType::Click || event.type == EventType::MouseDown ||
                        event.type == EventType::TouchDown || event.type == EventType::TouchUp ||
                        event.type == EventType::TouchMove || event.type == EventType::TouchCancel ||
                        event.type == EventType::KeyDown))
            enterNavigation = false;
    } else if (focused && !engine.isMultiline() && event.type == EventType::KeyDown &&
               event.specialKey == KeyCode::Enter) {
        enterNavigation = true;
    }

    // 2. The scroll bars.
    if (event.type == EventType::Changed && (event.target == &hbar || event.target == &vbar)) {
        // The bars also change while the field updates them itself; that echo is consumed without
        // scrolling again.
        if (scrollUpdateDepth > 0) return true;
        const int64_t v = std::llround(event.target->getValueDouble());
        if (event.target == &hbar)
            applyScrollPosition({v, scroll.y}, true, false);
        else
            applyScrollPosition({scroll.x, v}, true, false);
        return true;
    }

    if (event.type == EventType::Wheel) {
        // The modifiers must be exactly Ctrl: Ctrl with Shift does not zoom, and handleWheel
        // declines it as well.
        if (wheelZoom && event.modifiers == KeyModifier::Ctrl) {
            zoomByWheel(event.deltaY);
            return true;
        }
        if (handleWheel(event)) return true;
    }

    if (event.target == this) {
        if (event.type == EventType::MouseDown && event.button == 1) {
            const bool touch = event.source == 1;
            const bool handled = engine.onMouseDown(toView(event.x, event.y), event.button, event.count,
                                                    event.modifiers, touch);
            // Sent whether or not the engine handled the press, since the caret may have moved in
            // both cases.
            emitCaretEvents(true);
            if (handled) return true;
        } else if (event.type == EventType::MouseMove) {
            // After select-all on focus, a slight movement of the pressed pointer must not start a
            // drag that replaces the selection. The squared distance is compared: with an unscaled
            // limit of 25, a move of 3 and 4 is still held and one of 4 and 4 is not.
            if (selectAllHold && getCapturedWidget()) {
                const UIContext* context = currentUIContext();
                const int32_t limit = getDpiRatio().scale(25);
                if (context) {
                    const int64_t dx = context->pointerRootPosition.x - context->pressRootPosition.x;
                    const int64_t dy = context->pointerRootPosition.y - context->pressRootPosition.y;
                    if (dx * dx + dy * dy <= limit) return false;
                }
                // Once the pointer has gone far enough the hold is over, so returning near the
                // press point does not bring it back.
                selectAllHold = false;
            }
            const bool handled = engine.onMouseMove(toView(event.x, event.y));
            emitCaretEvents(true);
            if (getCapturedWidget() == this && engine.dragMode != StyleEdit::DragMode::None)
                QZWidget::invalidate(1, true);
            if (handled) return true;
        } else if (event.type == EventType::MouseUp && event.button == 1) {
            engine.onMouseUp(toView(event.x, event.y), event.button, event.modifiers, event.source == 1);
            emitCaretEvents(true);
        }
    }

    if (handleKeyEvent(event)) return true;
    if (onCommand(event)) return true;
    return showContextMenu(event);
}

bool QZEditFieldCustom::showContextMenu(const WidgetEvent& event) {
    // A menu request aimed at a child is left alone.
    if (event.type != EventType::ContextMenu || event.target != this || noMenu) return false;
    TextMenuState state;
    state.readOnly = engine.isReadOnly();
    state.password = engine.isPassword();
    state.hasText = !engine.isEmpty();
    // Select-all on an empty text leaves an empty selection behind, which offers nothing to cut or copy.
    state.hasSelection = engine.hasSelection() && state.hasText;
    return showTextContextMenu(*this, TextMenuKind::EditField, state, event.x, event.y);
}

bool QZEditFieldCustom::handleWheel(const WidgetEvent& event) {
    if (event.modifiers != 0 && event.modifiers != KeyModifier::Shift) return false;
    double dx = event.deltaX, dy = event.deltaY;
    // Shift turns a vertical wheel into horizontal scrolling.
    if (event.modifiers == KeyModifier::Shift) std::swap(dx, dy);
    // A negative delta moves towards the maximum and a positive one towards 0. When neither axis
    // can move further, the event stays unconsumed and an outer scroller may use it.
    const bool canX = (dx < 0 && scroll.x < scroll.maxX) || (dx > 0 && scroll.x > 0);
    const bool canY = (dy < 0 && scroll.y < scroll.maxY) || (dy > 0 && scroll.y > 0);
    if (!canX && !canY) return false;
    const jx::Vec2T<int32_t> limit{scrollRoot.getRect().w, scrollRoot.getRect().h};
    const jx::Vec2T<int32_t> px = scaleByAncestorExtent({-dx, -dy}, this, limit);
    // The qualifier is needed because the member scrollBy hides the free function.
    return qz::scrollBy(this, {px.x, px.y}, {0.0, 0.0});
}

bool QZEditFieldCustom::handleKeyEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::KeyDown: {
        const bool ctrl = event.modifiers & KeyModifier::Ctrl, alt = event.modifiers & KeyModifier::Alt;
        // Ctrl+Tab is left to whoever handles keys outside the field.
        if (event.specialKey == KeyCode::Tab && ctrl && !alt) return false;
        // In a single-line field Enter only adjusts the caret or selects the whole text, then
        // stays unconsumed so that it can still act outside the field.
        if (event.specialKey == KeyCode::Enter && !engine.isMultiline()) {
            if (!(engine.getFlags() & StyleEdit::Flags::FocusSelectAll)) {
                engine.moveCaretToBoundary(1);
                engine.scrollCaretIntoView(true, true, false);
            } else if (!engine.isAllSelected()) {
                engine.selectAll();
            }
            emitCaretEvents(true);
            return false;
        }
        // Key events carry the extra code first, then the character the key types.
        const bool handled = onKeyDown(int32_t(event.specialKey), event.modifiers, event.keyValues[1]);
        emitCaretEvents(true);
        return handled;
    }
    case EventType::KeyChar: {
        const bool handled = onChar(event.keyValues[0], event.modifiers);
        emitCaretEvents(true);
        return handled;
    }
    case EventType::KeyUp:
    // Consumed without effect, because the work was done on KeyDown and KeyChar.
    case EventType::KeyPressed:
        return true;
    default:
        return false;
    }
}

// Shortcuts and choices from the context menu share this path, as both carry the command in
// event.id. Commands that would change the text return false in a read-only field, while copy and
// selectall still work.
bool QZEditFieldCustom::onCommand(const WidgetEvent& event) {
    const bool menuChoice =
        event.type == EventType::Click && event.target && event.getTargetID() == jx::hashId("popupmenu");
    if (event.type != EventType::Shortcut && !menuChoice) return false;
    const bool readOnly = engine.isReadOnly();
    switch (event.id) {
    case jx::hashId("cut"):
        if (readOnly) return false;
        engine.cut();
        areaClear();
        break;
    case jx::hashId("copy"):
        // A surrounding select area gets the first chance to copy; the engine's own selection is
        // used only when it declines. Copying moves no caret, so the event step below is skipped.
        if (!areaCopy()) engine.copy();
        return true;
    case jx::hashId("paste"):
        if (readOnly) return false;
        engine.paste();
        break;
    case jx::hashId("delete"):
        if (readOnly) return false;
        engine.deleteSelection();
        break;
    case jx::hashId("selectall"):
        if (!areaSelectAll()) engine.selectAll();
        break;
    case jx::hashId("undo"):
        if (readOnly) return false;
        engine.undo();
        break;
    case jx::hashId("redo"):
        if (readOnly) return false;
        engine.redo();
        break;
    default:
        return false;
    }
    emitCaretEvents(true);
    return true;
}

void QZEditFieldCustom::onCaptureChanged(bool captured) {
    QZWidget::onCaptureChanged(captured);
    // Without capture the release may never arrive, so the drag ends here and later moves do not
    // extend the selection.
    if (!captured) engine.dragMode = StyleEdit::DragMode::None;
}

MouseCursor QZEditFieldCustom::getMouseCursor() const {
    return MouseCursor{kCursorTextBeam, 0, 0};
}

QZWidget* QZEditFieldCustom::getContentRoot(QZWidget*) {
    return &innerLayout;
}

// ---- Focus ----

void QZEditFieldCustom::onFocusChanged(bool focused, int32_t reason) {
    QZWidget::onFocusChanged(focused, reason);
    engine.setFocused(focused);
    if (focused) {
        // Focus that arrives by a directional key starts in navigation mode, so the next such key
        // moves on to another widget. Other reasons end the mode, and reason 0 leaves it as it is.
        if ((reason & kReasonKeyboardBit) && (reason & kReasonDirectionBit))
            enterNavigation = true;
        else if (reason != 0)
            enterNavigation = false;
        if ((reason & kReasonKeyboardBit) && !engine.isReadOnly() && !engine.isMultiline()) {
            engine.moveCaretToBoundary(1);
            engine.scrollCaretIntoView(true, true, false);
        }
        if ((engine.getFlags() & StyleEdit::Flags::FocusSelectAll) &&
            (reason & (kReasonPointerBit | kReasonKeyboardBit))) {
            selectAllHold = true;
            // Select-all is posted and not done at once, because the press that brought the focus
            // may still place the caret and undo it. The lookup prevents a second message while
            // one is waiting.
            if (!getMessageByID(kFocusSelectAllMessage)) postMessage(kFocusSelectAllMessage);
        }
    } else {
        enterNavigation = false;
        const QZWidget* now = getFocusedWidget();
        // Focus that moves to a logical descendant does not count as leaving, so the selection
        // survives there. Otherwise a single-line or select-all field drops its selection, unless
        // the reason is exactly kReasonKeepsSelection.
        const bool inside = now && isLogicalAncestorOf(this, now);
        if ((!engine.isMultiline() || (engine.getFlags() & StyleEdit::Flags::FocusSelectAll)) && !inside &&
            reason != kReasonKeepsSelection)
            engine.selectNone();
    }
    emitCaretEvents(true);
}

// ---- Caret blink ----

void QZEditFieldCustom::startCaretBlink() {
    // At most one blink message may wait; with two, the caret would toggle twice per period.
    if (!getMessageByID(kBlinkMessage)) postMessageDelayed(kBlinkMessage, nullptr, kBlinkSeconds);
}

void QZEditFieldCustom::stopCaretBlink() {
    deleteMessage(kBlinkMessage);
}

void QZEditFieldCustom::onMessageReceived(Message& message) {
    if (message.id == kBlinkMessage) {
        engine.caretVisible = !engine.caretVisible;
        engine.invalidateCaret();
        // The blink keeps itself going by posting the next message, and ends when the caret is out
        // of view.
        if (isCaretInView()) postMessageDelayed(kBlinkMessage, nullptr, kBlinkSeconds);
    } else if (message.id == kFocusSelectAllMessage) {
        // Checked again because the focus or the flag may have changed between posting and
        // delivery.
        if (getFocusedWidget() != this || !(engine.getFlags() & StyleEdit::Flags::FocusSelectAll)) return;
        engine.selectAll();
        engine.moveCaretToBoundary(1);
        selectAllHold = true;
        emitCaretEvents(true);
    }
}

// ---- IME ----

void QZEditFieldCustom::onImeText(int32_t replaceBytes, const char* text, int32_t length) {
    if (engine.isReadOnly()) return;
    // The count replaces the tail of the composition this field applied last. It is removed only when
    // exactly those bytes stand before the caret: a count larger than the caret offset, or a caret moved
    // during composition, must not cut other text or half a character; then the text is only inserted.
    const std::string_view inserted(text ? text : "", text && length > 0 ? size_t(length) : 0);
    bool removed = false;
    if (replaceBytes > 0) {
        const size_t count = size_t(replaceBytes);
        const int32_t caret = engine.getCaretOffset();
        // With both conditions met the substr calls below stay in range, and since count is at
        // least 1, replaced.front() exists.
        if (count <= imeComposition.size() && replaceBytes <= caret) {
            const std::string_view replaced =
                std::string_view(imeComposition).substr(imeComposition.size() - count);
            // A count that starts inside a character would leave half of it behind.
            const bool whole = (uint8_t(replaced.front()) & 0xC0u) != 0x80u;
            // The bytes before the caret come from its own line when they lie there: the whole text is
            // joined only for a composition that spans a line break.
            const StyleEdit::Position at = engine.getCaret();
            // Offsets count bytes: with the caret at offset 7 of its line and count 2, bytes 5 and
            // 6 are compared.
            const bool inLine = at.block && count <= size_t(at.offset);
            const jx::ImmutableString all = inLine ? jx::ImmutableString() : engine.getText();
            const std::string_view before = inLine ? at.block->view().substr(size_t(at.offset) - count, count)
                                                   : all.view().substr(size_t(caret) - count, count);
            if (whole && before == replaced) {
                engine.selectRange(caret - replaceBytes, caret);
                engine.removeSelectedText();
                removed = true;
            }
        }
        // The record is shortened even when nothing was removed, so it keeps in step with the
        // count the input method works from. With "abc" and count 2, "a" remains before the new
        // text is appended.
        imeComposition.resize(imeComposition.size() - std::min(count, imeComposition.size()));
    }
    imeComposition.append(inserted);
    if (!inserted.empty()) engine.insertText(inserted);
    // The engine's insertText reports nothing; a change through the input method is reported all the same.
    if (removed || !inserted.empty()) engine.notifyChanged();
}

// Takes the caret from content to field coordinates by adding the offsets and padding and
// subtracting the scroll position: 50 with inner offset 4, padding 3 and scroll 20 gives 37. An
// empty caret rectangle becomes 2 by 16, so there is always an area to report.
jx::RectT<int32_t> QZEditFieldCustom::getTextInputRect() const {
    const jx::RectT<int> caret = engine.getCaretRect();
    const jx::RectT<int32_t> root = scrollRoot.getRect(), inner = innerLayout.getRect();
    jx::RectT<int32_t> r{int32_t(caret.x + root.x + inner.x + engine.paddingLeft - scroll.x),
                         int32_t(caret.y + root.y + inner.y + engine.paddingTop - scroll.y),
                         caret.w > 0 ? caret.w : 2, caret.h > 0 ? caret.h : 16};
    return convertRectToRoot(r);
}

// ---- Listener drawing ----

void QZEditFieldCustom::invalidate(const jx::RectT<int>&) {
    // The whole scroll root is repainted; the engine's rectangle is not used.
    scrollRoot.invalidatePaint();
}

void QZEditFieldCustom::drawText(DrawList* list, jx::Vec2T<float> position, Font* font, uint32_t color,
                                 std::string_view text) {
    TextDrawParams params(font, color, TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop);
    engine.fillTextDrawParams(params);
    // Qualified, since the member drawText would hide the free function.
    qz::drawText(*list, params, position.x, position.y, text);
}

void QZEditFieldCustom::drawCaretText(DrawList* list, jx::Vec2T<float> position, Font* font,
                                      std::string_view text) {
    // The character is repeated in the background colour only over a block that was drawn; alone it would
    // blank the character out.
    if (!isCaretShown()) return;
    drawText(list, position, font, getCSSVarColor("--text-editor-bg", 0xffffffffu), text);
}

void QZEditFieldCustom::strokeRect(DrawList* list, const jx::RectT<int>& rect, uint32_t color, float width) {
    list->strokeRectI(rect, color, width);
}

void QZEditFieldCustom::fillRect(DrawList* list, const jx::RectT<int>& rect, uint32_t color) {
    list->fillRectI(rect, color);
}

void QZEditFieldCustom::fillSelection(DrawList* list, const jx::RectT<int>& rect, uint32_t color) {
    // A colour with alpha 0 means none was given and falls back to the engine's selection colour;
    // if that is transparent too, nothing is drawn.
    const uint32_t c = color >> 24 ? color : engine.selectionColor;
    if (c >> 24) list->fillRectI(rect, c);
}

void QZEditFieldCustom::fillHighlight(DrawList* list, const jx::RectT<int>& rect, uint32_t color) {
    fillSelection(list, rect, color);
}

bool QZEditFieldCustom::isCaretShown() const {
    // Shared by paintCaret and drawCaretText, so a block caret and the character repeated on it
    // appear or stay away together. The blink phase is not part of this test.
    return getFocusedWidget() == this && !engine.isReadOnly() && (engine.caretColor >> 24);
}

void QZEditFieldCustom::paintCaret(DrawList* list, const jx::RectT<int>& rect) {
    if (!isCaretShown()) return;
    if (engine.caretStyle == CaretStyle::BlockOutline)
        list->strokeRectI(rect, engine.caretColor, 1.0f);
    else
        list->fillRectI(rect, engine.caretColor);
}

void QZEditFieldCustom::scrollBy(jx::Vec2T<int32_t> delta, bool smooth) {
    if (scrollUpdateDepth > 0) return;
    // The delta moves the content, so it is subtracted: scroll 100 with delta -30 gives 130. A
    // single-line field keeps its vertical position.
    const jx::Vec2T<int64_t> target{scroll.x - delta.x, engine.isMultiline() ? scroll.y - delta.y : scroll.y};
    if (smooth)
        scrollToPosition(this, target);
    else
        applyScrollPosition(target, true, false);
}

void QZEditFieldCustom::onLayoutChanged() {
    // The current position is applied again because the extents it depends on may have changed.
    applyScrollPosition({scroll.x, scroll.y}, true, false);
}

// Offers the new selection to the select area, as a range if one exists and as the caret position
// if not. If the area takes it, the engine's drag ends, so that only one of them extends the
// selection.
void QZEditFieldCustom::onMouseSelectionStart(bool extend) {
    if (!getSelectArea()) return;
    bool taken;
    if (engine.hasSelection())
        taken = beginAreaSelection(engine.toOffset(engine.getSelectionStart()),
                                   engine.toOffset(engine.getSelectionStop()), extend);
    else
        taken = beginAreaSelectionAt(engine.getCaretOffset(), extend);
    if (taken) engine.dragMode = StyleEdit::DragMode::None;
}

// ---- TextSelectSource ----

void QZEditFieldCustom::setUseSelectArea(bool on) {
    if (on == useSelectArea) return;
    useSelectArea = on;
    // Leaves the area at once, so it does not keep working with a field that has opted out.
    if (!on) detachFromArea();
}

int32_t QZEditFieldCustom::hitTest(jx::Vec2T<int32_t> point) {
    // Offsets depend on character widths, so a pending font is applied before the point is looked
    // up.
    applyFont();
    return engine.getOffsetAtPoint(engine.toContentPoint(toView(point.x, point.y)));
}

void QZEditFieldCustom::selectFrom(int32_t offset) {
    StyleEdit::Block* last = engine.lastBlock();
    if (!last) return;
    // The caret goes to the end of the last block first, and its offset then serves as the end of
    // the range.
    engine.placeCaret(last, last->length(), true, true);
    engine.selectRange(offset, engine.getCaretOffset());
    engine.rememberCaretX();
}

void QZEditFieldCustom::selectRange(int32_t from, int32_t to) {
    // The two ends may come in either order: 9 and 4 put the caret at 9 and select 4 to 9. The
    // caret offset is read back, so the range ends where the engine actually placed it.
    engine.placeCaretAtOffset(std::max(from, to), true, true);
    const int32_t caret = engine.getCaretOffset();
    engine.selectRange(std::min(from, to), caret);
    engine.rememberCaretX();
}

bool QZEditFieldCustom::getSelection(int32_t& from, int32_t& to) {
    if (!engine.hasSelection()) {
        // Both ends are -1 when nothing is selected, which no real offset can equal.
        from = to = -1;
        return false;
    }
    from = engine.toOffset(engine.getSelectionStart());
    to = engine.toOffset(engine.getSelectionStop());
    return true;
}

} // namespace qz
