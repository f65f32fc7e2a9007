// The input commands: pointer, wheel, touch-pad pan, key, character, text and touch input injected into
// the target viewport through the toolkit's input entries, as the platform backend injects real input;
// and the pointer overlay painted where the synthetic pointer is.
#include "qz/driver/GUIDriver.h"

#include "jx/Utf8.h"
#include "qz/core/QZWidget.h"
#include "qz/driver/DriverText.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cstdio>

namespace qz {

namespace {

constexpr uint32_t kLastCodePoint = 0x10FFFF;
// The range D800 to DFFF is reserved for UTF-16 pairs and holds no characters.
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
// An unknown key's reply quotes at most this many bytes of its name.
constexpr size_t kQuotedKeyBytes = 100;

// Tells touch() which of the toolkit's three touch entries to call.
enum TouchKind { kTouchDown, kTouchUp, kTouchMove };

// Overlay colours (0xAABBGGRR).
constexpr uint32_t kCrosshairShadow = 0xb4000000;
constexpr uint32_t kCrosshair = 0xdc000000;
// Read as 0xAABBGGRR this is red FF with green and blue 50, a light red; the released colour below
// has green DC and blue 3C, a yellow.
constexpr uint32_t kDotPressed = 0xe65050ff;
constexpr uint32_t kDotReleased = 0xe63cdcff;

// A coordinate out of range is moved to the nearest limit and not refused, so the command still
// replies OK.
int32_t parseCoordinate(std::string_view token) {
    return std::clamp(parseNumber(token), -GUIDriver::kMaxCoordinate, GUIDriver::kMaxCoordinate);
}

bool isDigits(std::string_view token) {
    // True for an empty token as well; characterOf has dealt with that case before it asks.
    return std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The code point KEY_CHAR names: a one-byte token is that byte, a longer token of digits a decimal code
// point, any other the first UTF-8 character (the decoder's error value 0xFFFF for a bad sequence, which is
// sent like any other character).
uint32_t characterOf(std::string_view token) {
    if (token.empty()) return 0;
    // This comes before the digit test, so "7" is the character 7 (code 55) and not code point 7,
    // while "65" is the letter A.
    if (token.size() == 1) return static_cast<unsigned char>(token[0]);
    if (isDigits(token)) return uint32_t(parseNumber(token));
    const char* cursor = token.data();
    // Only the first character counts; whatever follows it in the token is ignored.
    const uint32_t codePoint = jx::decodeUtf8(cursor, token.data() + token.size());
    return codePoint;
}

// A decimal code point beyond Unicode or inside the surrogate range is no character a widget could insert.
bool isValidCharacter(uint32_t codePoint) {
    if (codePoint > kLastCodePoint) return false;
    // 55295 and 57344 pass, the numbers between them do not.
    return codePoint < kFirstSurrogate || codePoint > kLastSurrogate;
}

} // namespace

// As with widgetNamedBy, null means that the error reply is already written and the caller just
// returns. Input handlers call it before they change anything.
Viewport* GUIDriver::inputViewport() {
    Viewport* viewport = targetViewport();
    if (!viewport) writeReply("ERROR no target viewport");
    return viewport;
}

// This state is only for the overlay; the toolkit gets its position with each injected event. The
// touch commands and TOUCHPAD_PAN_MOVE do not update it.
void GUIDriver::setPointer(int32_t x, int32_t y) {
    pointerX_ = x;
    pointerY_ = y;
    pointerKnown_ = true;
}

// Called before keys or characters are queued, so that they have a widget to go to. If the toolkit
// names no target, or the target or its direct parent is dying, the focus stays where it was.
void GUIDriver::focusKeyboardTarget(Viewport* viewport) {
    QZWidget* widget = toolkitContext()->textInputTarget(viewport);
    if (!widget || widget->isDying()) return;
    if (const QZWidget* parent = widget->getParent(); parent && parent->isDying()) return;
    QZWidget::setFocus(widget, FocusReason::None, false);
}

void GUIDriver::mouseMove(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t x = parseCoordinate(nextToken(rest));
    const int32_t y = parseCoordinate(nextToken(rest));
    const uint32_t modifiers = parseModifiers(nextToken(rest));
    // The OK below says that the event was handed to the toolkit, not that a widget has reacted to
    // it.
    toolkitContext()->addMouseMove(viewport, {x, y}, modifiers);
    setPointer(x, y);
    writeReply("OK");
}

// Shared by the four button commands, which differ only in their counts. All events of one command
// use the same point, button and modifiers.
void GUIDriver::mouseButtons(std::string_view rest, int32_t presses, int32_t releases) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t x = parseCoordinate(nextToken(rest));
    const int32_t y = parseCoordinate(nextToken(rest));
    const int32_t button = parseButton(nextToken(rest));
    const uint32_t modifiers = parseModifiers(nextToken(rest));
    ToolkitContext* toolkit = toolkitContext();
    // Presses and releases alternate: 2 and 2 give down, up, down, up, as a double click needs; 1
    // and 0 give a single down that stays held until a MOUSE_UP.
    for (int32_t i = 0; i < std::max(presses, releases); ++i) {
        if (i < presses) toolkit->addMouseButton(viewport, {x, y}, button, true, modifiers);
        if (i < releases) toolkit->addMouseButton(viewport, {x, y}, button, false, modifiers);
    }
    setPointer(x, y);
    // A click leaves the flag as it was, because it ends in the state it began with. The flag does
    // not say which button is held.
    if (presses != releases) buttonDown_ = presses > releases;
    writeReply("OK");
}

void GUIDriver::mouseDown(std::string_view rest) {
    mouseButtons(rest, 1, 0);
}
void GUIDriver::mouseUp(std::string_view rest) {
    mouseButtons(rest, 0, 1);
}
void GUIDriver::mouseClick(std::string_view rest) {
    mouseButtons(rest, 1, 1);
}
void GUIDriver::mouseDoubleClick(std::string_view rest) {
    mouseButtons(rest, 2, 2);
}

void GUIDriver::mouseWheel(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t x = parseCoordinate(nextToken(rest));
    const int32_t y = parseCoordinate(nextToken(rest));
    // The wheel distances are floats, so fractions of a step can be sent, and unlike the position
    // they are not clamped here.
    const float dx = parseFloat(nextToken(rest));
    const float dy = parseFloat(nextToken(rest));
    const uint32_t modifiers = parseModifiers(nextToken(rest));
    toolkitContext()->addMouseWheel(viewport, {x, y}, {dx, dy}, modifiers);
    setPointer(x, y);
    writeReply("OK");
}

// A whole pan in one command: begin, a number of equal updates, and an end. The arguments are
// position, distance, steps and release, in that order.
void GUIDriver::touchpadPan(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t x = parseCoordinate(nextToken(rest));
    const int32_t y = parseCoordinate(nextToken(rest));
    const int32_t dx = parseCoordinate(nextToken(rest));
    const int32_t dy = parseCoordinate(nextToken(rest));
    // 0 and negative counts become 1, which also keeps the division below from dividing by zero.
    const int32_t steps = std::max(1, parseNumber(nextToken(rest)));
    const std::string_view releaseToken = nextToken(rest);
    // Leaving the argument out ends the pan; a 0 keeps it open, so that TOUCHPAD_PAN_MOVE and
    // TOUCHPAD_PAN_RELEASE can carry it on.
    const bool release = releaseToken.empty() || parseNumber(releaseToken) != 0;
    // A typo must not queue billions of records on the application thread.
    if (steps > kMaxPanSteps) {
        writeReply("ERROR too many steps");
        return;
    }
    // Nothing is sent before the step check has passed, so a refused command leaves no pan begun.
    // For a distance of 100,-50 in 8 steps each update is 12,-6 and the total 96,-48; a distance
    // smaller than the step count sends zeros.
    ToolkitContext* toolkit = toolkitContext();
    toolkit->addPanBegin(viewport, {x, y}, 0);
    // Integer division toward zero; the remainder is never sent.
    const jx::Vec2T<int32_t> step{dx / steps, dy / steps};
    for (int32_t i = 0; i < steps; ++i)
        toolkit->addPanUpdate(viewport, step, 0);
    if (release) toolkit->addPanEnd(viewport);
    setPointer(x, y);
    writeReply("OK");
}

// Leaves the pan open: the caller must send TOUCHPAD_PAN_RELEASE to end it.
void GUIDriver::touchpadPanStart(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t x = parseCoordinate(nextToken(rest));
    const int32_t y = parseCoordinate(nextToken(rest));
    toolkitContext()->addPanBegin(viewport, {x, y}, 0);
    setPointer(x, y);
    writeReply("OK");
}

// The distance is relative and goes out as one update, undivided. There is no position argument,
// so the overlay pointer stays at the start point.
void GUIDriver::touchpadPanMove(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t dx = parseCoordinate(nextToken(rest));
    const int32_t dy = parseCoordinate(nextToken(rest));
    toolkitContext()->addPanUpdate(viewport, {dx, dy}, 0);
    writeReply("OK");
}

// The driver keeps no record of an open pan, so the end is passed on whether or not one was
// started.
void GUIDriver::touchpadPanRelease(std::string_view) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    toolkitContext()->addPanEnd(viewport);
    writeReply("OK");
}

void GUIDriver::key(std::string_view rest, bool press, bool release) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const std::string_view name = nextToken(rest);
    // parseKeyName gives 0 for a name it does not know. The check stands before
    // focusKeyboardTarget so that a misspelt key does not move the focus.
    const int32_t code = parseKeyName(name);
    if (code == 0) {
        ByteBuffer reply;
        reply.appendCString("ERROR unknown key: ");
        reply.appendCString(cutAtUtf8Boundary(name, kQuotedKeyBytes));
        writeReply(reply.view());
        return;
    }
    const uint32_t modifiers = parseModifiers(nextToken(rest));
    focusKeyboardTarget(viewport);
    ToolkitContext* toolkit = toolkitContext();
    // The name gives the key's place; the toolkit sends it with the character that place types on the
    // current layout, as a real key press would bring.
    if (press) toolkit->addKeyForPhysicalKey(viewport, code, false, modifiers, true);
    // The release must follow the press, because KEY_PRESS asks for both. The last argument tells
    // them apart: true is down, false is up.
    if (release) toolkit->addKeyForPhysicalKey(viewport, code, false, modifiers, false);
    writeReply("OK");
}

void GUIDriver::keyDown(std::string_view rest) {
    key(rest, true, false);
}
void GUIDriver::keyUp(std::string_view rest) {
    key(rest, false, true);
}
void GUIDriver::keyPress(std::string_view rest) {
    key(rest, true, true);
}

// Sends a character alone, with no key down or up around it. As in key(), the argument is checked
// before the focus is touched.
void GUIDriver::keyChar(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    // A space separates arguments and so cannot be given as itself; 32 sends it.
    const std::string_view token = nextToken(rest);
    const uint32_t codePoint = characterOf(token);
    if (!isValidCharacter(codePoint)) {
        writeReply("ERROR invalid character");
        return;
    }
    const uint32_t modifiers = parseModifiers(nextToken(rest));
    focusKeyboardTarget(viewport);
    toolkitContext()->addChar(viewport, int32_t(codePoint), false, modifiers);
    writeReply("OK");
}

// Takes the rest of the line as it stands and not token by token: blanks before the text are
// dropped, those inside and after it are typed. Like KEY_CHAR it sends characters without key
// events, and it carries no modifiers.
void GUIDriver::type(std::string_view rest) {
    size_t start = 0;
    while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t'))
        ++start;
    const std::string_view text = rest.substr(start);
    // Empty text succeeds at once, before a viewport is looked for, and leaves the focus alone.
    if (text.empty()) {
        writeReply("OK");
        return;
    }
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    focusKeyboardTarget(viewport);
    ToolkitContext* toolkit = toolkitContext();
    // decodeUtf8At moves at forward past what it read, which is why the loop has no step of its
    // own.
    for (int32_t at = 0; at < int32_t(text.size());) {
        const uint32_t codePoint = jx::decodeUtf8At(text.data(), at, int32_t(text.size()));
        // Bytes that do not decode, and NUL, are skipped while the rest is still typed; the reply
        // stays OK.
        if (codePoint != 0 && codePoint != jx::kUtf8Error)
            toolkit->addChar(viewport, int32_t(codePoint), false, 0);
    }
    writeReply("OK");
}

void GUIDriver::touch(std::string_view rest, int32_t kind) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    const int32_t x = parseCoordinate(nextToken(rest));
    const int32_t y = parseCoordinate(nextToken(rest));
    // The id tells fingers apart: touches with different ids can be down at once, and a move or an
    // up must repeat the id of its down.
    const int32_t id = parseNumber(nextToken(rest));
    const uint32_t modifiers = parseModifiers(nextToken(rest));
    ToolkitContext* toolkit = toolkitContext();
    if (kind == kTouchDown) toolkit->addTouchDown(viewport, {x, y}, id, modifiers);
    if (kind == kTouchUp) toolkit->addTouchUp(viewport, {x, y}, id, modifiers);
    if (kind == kTouchMove) toolkit->addTouchMove(viewport, {x, y}, id, modifiers);
    writeReply("OK");
}

void GUIDriver::touchDown(std::string_view rest) {
    touch(rest, kTouchDown);
}
void GUIDriver::touchUp(std::string_view rest) {
    touch(rest, kTouchUp);
}
void GUIDriver::touchMove(std::string_view rest) {
    touch(rest, kTouchMove);
}

void GUIDriver::touchCancel(std::string_view rest) {
    Viewport* viewport = inputViewport();
    if (!viewport) return;
    // Kept as text, because an id of 0 names a touch while no id at all means something else.
    const std::string_view id = nextToken(rest);
    // Without a touch id, the pointer capture a widget of the viewport holds is released instead.
    if (id.empty())
        toolkitContext()->addCancelCapture(viewport);
    else
        toolkitContext()->addTouchCancel(viewport, parseNumber(id));
    writeReply("OK");
}

// Painted in the target viewport only, so it follows SELECT_VIEWPORT, and not before a command has
// set a position.
void GUIDriver::onPaintOverlay(DrawList* list, Viewport* viewport) {
    if (!enabled_ || !overlayShown_ || !pointerKnown_ || !list || viewport != targetViewport()) return;
    const float x = float(pointerX_);
    const float y = float(pointerY_);
    // The shadow is painted first and is slightly larger: it reaches 15 to each side where the
    // cross reaches 14, and is 3 thick against 2, so an edge of it stays visible.
    list->fillRect(x - 15, y - 1, 30, 3, kCrosshairShadow);
    list->fillRect(x - 1, y - 15, 3, 30, kCrosshairShadow);
    list->fillRect(x - 14, y - 1, 28, 2, kCrosshair);
    list->fillRect(x - 1, y - 14, 2, 28, kCrosshair);
    list->beginPath();
    list->circle(x, y, 9.0f);
    list->stroke(kCrosshair, 1.5f, pmw::kStrokeAntiAlias);
    // A new path is begun so that the fill covers just the small dot and not the ring stroked
    // before it.
    list->beginPath();
    list->circle(x, y, 3.5f);
    list->fill(buttonDown_ ? kDotPressed : kDotReleased, pmw::kFillAntiAlias);
}

} // namespace qz
