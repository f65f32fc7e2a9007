// The command table, its dispatch, the widget queries, WAIT, CLOSE and QUIT.
#include "qz/driver/GUIDriver.h"

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/driver/DriverText.h"
#include "qz/driver/WidgetDescription.h"

#include <cstdio>

namespace qz {

namespace {

// A reply that names a keyword quotes at most this many bytes of it.
constexpr size_t kQuotedKeywordBytes = 200;
// QUERY_TEXT shows at most this many bytes of the escaped text.
constexpr size_t kTextReplyBytes = 512;

} // namespace

// Searched in this order; a keyword matches a row of the same length ignoring ASCII case.
const GUIDriver::Command GUIDriver::kCommands[] = {
    {"MOUSE_MOVE", &GUIDriver::mouseMove},
    {"MOUSE_DOWN", &GUIDriver::mouseDown},
    {"MOUSE_UP", &GUIDriver::mouseUp},
    {"MOUSE_CLICK", &GUIDriver::mouseClick},
    {"MOUSE_DOUBLE_CLICK", &GUIDriver::mouseDoubleClick},
    {"MOUSE_WHEEL", &GUIDriver::mouseWheel},
    {"TOUCHPAD_PAN", &GUIDriver::touchpadPan},
    {"TOUCHPAD_PAN_START", &GUIDriver::touchpadPanStart},
    {"TOUCHPAD_PAN_MOVE", &GUIDriver::touchpadPanMove},
    {"TOUCHPAD_PAN_RELEASE", &GUIDriver::touchpadPanRelease},
    {"KEY_DOWN", &GUIDriver::keyDown},
    {"KEY_UP", &GUIDriver::keyUp},
    {"KEY_PRESS", &GUIDriver::keyPress},
    {"KEY_CHAR", &GUIDriver::keyChar},
    {"TYPE", &GUIDriver::type},
    {"TOUCH_DOWN", &GUIDriver::touchDown},
    {"TOUCH_UP", &GUIDriver::touchUp},
    {"TOUCH_MOVE", &GUIDriver::touchMove},
    {"TOUCH_CANCEL", &GUIDriver::touchCancel},
    {"QUERY_WIDGET", &GUIDriver::queryWidget},
    {"QUERY_WIDGET_AT", &GUIDriver::queryWidgetAt},
    {"QUERY_TREE", &GUIDriver::queryTree},
    {"QUERY_FOCUSED", &GUIDriver::queryFocused},
    {"QUERY_TEXT", &GUIDriver::queryText},
    {"QUERY_VALUE", &GUIDriver::queryValue},
    {"QUERY_RECT", &GUIDriver::queryRect},
    {"EVENTS", &GUIDriver::dispatchEvents},
    {"INSPECT", &GUIDriver::dispatchInspect},
    {"PICK", &GUIDriver::dispatchPick},
    {"STYLES", &GUIDriver::dispatchStyles},
    {"CURSOR", &GUIDriver::dispatchCursor},
    {"FPS", &GUIDriver::dispatchFps},
    {"FRAMES", &GUIDriver::dispatchFrames},
    {"LIST_VIEWPORTS", &GUIDriver::dispatchListViewports},
    {"SELECT_VIEWPORT", &GUIDriver::dispatchSelectViewport},
    {"OS_WINDOW", &GUIDriver::dispatchOsWindow},
    {"WINDOW_MAXIMIZE", &GUIDriver::dispatchWindowMaximize},
    {"SCREENSHOT", &GUIDriver::screenshot},
    {"SCREENSHOT_B64", &GUIDriver::screenshotBase64},
    {"WAIT", &GUIDriver::wait},
    {"CLOSE", &GUIDriver::close},
    {"QUIT", &GUIDriver::quit},
};

// nextToken cuts the keyword off the front of rest, so the handler finds only its arguments there:
// for "WAIT 5" wait has just the 5 left to read. A blank line gets no reply. Handlers return
// nothing, so each writes its own reply, errors included.
void GUIDriver::dispatchCommand(std::string_view line) {
    std::string_view rest = line;
    const std::string_view keyword = nextToken(rest);
    if (keyword.empty()) return;
    for (const Command& command : kCommands) {
        if (!jx::equalsIgnoreCase(keyword, command.keyword)) continue;
        (this->*command.handler)(rest);
        return;
    }
    ByteBuffer reply;
    reply.appendCString("ERROR unknown command: ");
    // The cut respects UTF-8 boundaries so that a long keyword cannot leave half a character in
    // the reply.
    reply.appendCString(cutAtUtf8Boundary(keyword, kQuotedKeywordBytes));
    writeReply(reply.view());
}

// Looked up afresh for each command, because the chosen viewport may have gone since
// SELECT_VIEWPORT. The result is null when there is no UI context, so callers must check it.
Viewport* GUIDriver::targetViewport() const {
    UIContext* context = currentUIContext();
    if (!context) return nullptr;
    // 0 means that nothing was selected. A selection that is no longer live falls through to the
    // main viewport without an error, and selectedViewport_ keeps its value.
    if (selectedViewport_ != 0 && context->viewports.isLive(selectedViewport_))
        return context->viewports.getViewport(selectedViewport_);
    return context->viewports.getMainViewport();
}

// Null means that the error reply has already been written: callers must then return without a
// second one. The widget is looked up by the hash of the id, not by its text.
QZWidget* GUIDriver::widgetNamedBy(std::string_view rest) {
    const std::string_view id = nextToken(rest);
    if (id.empty()) {
        writeReply("ERROR missing widget id");
        return nullptr;
    }
    // A viewport or root that does not exist ends in the same "widget not found" reply as an
    // unknown id.
    Viewport* viewport = targetViewport();
    QZWidget* root = viewport ? viewport->root : nullptr;
    QZWidget* widget = root ? root->findByID(jx::hashId(id), nullptr) : nullptr;
    if (!widget) writeReply("ERROR widget not found");
    return widget;
}

void GUIDriver::queryWidget(std::string_view rest) {
    QZWidget* widget = widgetNamedBy(rest);
    if (!widget) return;
    ByteBuffer reply;
    reply.appendCString("OK ");
    appendWidgetLine(reply, widget);
    writeReply(reply.view());
}

// A point with no widget under it is not an error: under stays null, and the reply is still OK
// with whatever appendWidgetLine writes for null.
void GUIDriver::queryWidgetAt(std::string_view rest) {
    const int32_t x = parseNumber(nextToken(rest));
    const int32_t y = parseNumber(nextToken(rest));
    Viewport* viewport = targetViewport();
    QZWidget* root = viewport ? viewport->root : nullptr;
    QZWidget* under = nullptr;
    if (root) {
        // The arguments are viewport coordinates, while the search wants them relative to the
        // root: x=150 with the root at 20 gives 130. The subtraction is done in 64 bits because
        // parseNumber is not clamped here, and x=-2147483648 minus 20 would overflow an int32_t.
        // The clamp then brings the result back into range before it is narrowed.
        const jx::Vec2T<int64_t> p{int64_t(x) - root->getRect().x, int64_t(y) - root->getRect().y};
        const auto clamp = [](int64_t v) {
            return int32_t(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
        };
        under = root->findWidgetUnderPoint({clamp(p.x), clamp(p.y)}, nullptr);
    }
    ByteBuffer reply;
    reply.appendCString("OK ");
    appendWidgetLine(reply, under);
    writeReply(reply.view());
}

void GUIDriver::queryTree(std::string_view rest) {
    Viewport* viewport = targetViewport();
    QZWidget* root = viewport ? viewport->root : nullptr;
    if (!root) {
        writeReply("ERROR no root widget");
        return;
    }
    QZWidget* from = root;
    // The test for an argument reads from a copy, since nextToken consumes what it reads and
    // widgetNamedBy must still find the id in rest. Without an argument the dump starts at the
    // root.
    std::string_view probe = rest;
    if (!nextToken(probe).empty()) {
        from = widgetNamedBy(rest);
        if (!from) return;
    }
    ByteBuffer reply;
    reply.appendCString("OK\n");
    appendWidgetTree(reply, from, 0);
    writeReplyBytes(reply.view(), requestId_);
}

// Focus is asked of QZWidget as a whole, not of the target viewport, so SELECT_VIEWPORT does not
// change the answer. With nothing focused, null goes to appendWidgetLine.
void GUIDriver::queryFocused(std::string_view) {
    ByteBuffer reply;
    reply.appendCString("OK ");
    appendWidgetLine(reply, QZWidget::getFocusedWidget());
    writeReply(reply.view());
}

void GUIDriver::queryText(std::string_view rest) {
    QZWidget* widget = widgetNamedBy(rest);
    if (!widget) return;
    const jx::ImmutableString text = widget->getText();
    ByteBuffer escaped;
    // Escaping comes before the cut, so the limit counts escaped bytes: 300 quote characters
    // become 600 bytes, of which 512 are shown.
    appendJsonEscaped(escaped, std::string_view(text.data(), text.size()));
    ByteBuffer reply;
    reply.appendCString("OK text=\"");
    reply.appendCString(cutAtUtf8Boundary(escaped.view(), kTextReplyBytes));
    reply.appendCString("\"");
    writeReply(reply.view());
}

void GUIDriver::queryValue(std::string_view rest) {
    QZWidget* widget = widgetNamedBy(rest);
    if (!widget) return;
    // Large enough for any 64-bit value: 9 bytes of prefix, up to 20 of number and the terminator.
    char reply[64];
    std::snprintf(reply, sizeof reply, "OK value=%lld", static_cast<long long>(widget->getValue()));
    writeReply(reply);
}

void GUIDriver::queryRect(std::string_view rest) {
    QZWidget* widget = widgetNamedBy(rest);
    if (!widget) return;
    const jx::RectT<int32_t> r = widgetViewportRect(widget);
    // Four int32_t values take at most 11 characters each, so the longest line is 8 + 44 + 3 = 55
    // bytes and its terminator.
    char reply[96];
    std::snprintf(reply, sizeof reply, "OK rect=%d,%d,%d,%d", r.x, r.y, r.w, r.h);
    writeReply(reply);
}

// The OK answers the command itself and does not come after the frames have passed. WAIT with 0 or
// a negative number counts as one frame.
void GUIDriver::wait(std::string_view rest) {
    waitFrames_ = std::max(1, parseNumber(nextToken(rest)));
    writeReply("OK");
    stopReading_ = true;
}

// Closing is only noted in closeAfterPoll_, so the OK is written first and the handler returns
// normally to dispatchCommand.
void GUIDriver::close(std::string_view) {
    writeReply("OK");
    stopReading_ = true;
    closeAfterPoll_ = true;
}

void GUIDriver::quit(std::string_view) {
    writeReply("OK");
    stopReading_ = true;
    requestRepaint();
}

} // namespace qz
