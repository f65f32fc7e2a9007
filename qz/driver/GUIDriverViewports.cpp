// CURSOR, FPS, FRAMES, LIST_VIEWPORTS, SELECT_VIEWPORT, OS_WINDOW and WINDOW_MAXIMIZE: the driver's display
// aids, the toolkit's frame statistics, the UI context's viewports and native window states, and windows
// maximised inside the toolkit.
#include "qz/driver/GUIDriver.h"

#include "jx/Hash.h"
#include "qz/core/BackendI.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/ViewportManager.h"
#include "qz/driver/DriverText.h"
#include "qz/driver/WidgetDescription.h"

#include <algorithm>
#include <cstdio>

namespace qz {

namespace {

// Rows are written to the flags array in this order. A set bit with no row here is left out of the
// reply, so a new viewport flag shows up only once it has a row.
constexpr struct {
    uint32_t bit;
    const char* name;
} kViewportFlagNames[] = {
    {ViewportFlags::NoDecoration, "NoDecoration"}, {ViewportFlags::NoActivate, "NoActivate"},
    {ViewportFlags::NoInputs, "NoInputs"},         {ViewportFlags::NoTaskBarIcon, "NoTaskBarIcon"},
    {ViewportFlags::TopMost, "TopMost"},           {ViewportFlags::PopupWindow, "PopupWindow"},
    {ViewportFlags::Transparency, "Transparency"}, {ViewportFlags::Modal, "Modal"},
    {ViewportFlags::ChildWindow, "ChildWindow"},
};
// The index is the show state number exchanged with BackendViewportI, and the word table in
// dispatchOsWindow uses the same numbers, so the order here and the numbers there must change
// together.
constexpr const char* kWindowStateNames[] = {"normal", "minimized", "maximized", "fullscreen"};

// A state outside 0 to 3 reads as "normal", which keeps the array index in range whatever number
// the backend returns.
const char* windowStateName(int32_t state) {
    return state >= 0 && state < 4 ? kWindowStateNames[state] : "normal";
}

// Formats into a fixed buffer on the stack and appends the result, so one call adds at most 191
// characters. Text of open-ended length, such as titles and names, goes through appendJsonString
// instead, which is not bound by this buffer.
void appendViewportFormat(ByteBuffer& out, const char* format, auto... values) {
    char text[192];
    const int n = std::snprintf(text, sizeof text, format, values...);
    // snprintf returns the length the full text would have had, not what it stored. With n = 250
    // only 191 characters are in the buffer, so the minimum stops the append from reading past it;
    // a negative n, meaning a format error, appends nothing.
    if (n > 0) out.append(text, std::min(n, int(sizeof text) - 1));
}

const char* jsonBool(bool value) {
    return value ? "true" : "false";
}

// A viewport shows its native window's state when it has one of its own: the main viewport's, or one
// it asked the backend for.
bool hasOwnWindow(Viewport* viewport) {
    return viewport && viewport->nativeWindow && (viewport->isMain || viewport->windowRequested);
}

// Dereferences the viewport, so callers test hasOwnWindow first. Without a context or a viewport
// backend the answer is 0, the number for "normal".
int32_t windowState(Viewport* viewport) {
    BackendViewportI* platform = viewport->context ? viewport->context->viewportInterface : nullptr;
    return platform ? platform->getShowState(viewport) : 0;
}

} // namespace

// Searches depth first and tests a widget before its children, so an outer window wins over one
// nested inside it, and an earlier sibling's subtree is exhausted before the next sibling is
// looked at. A null widget gives null, which lets callers pass a viewport's root unchecked.
QZWidget* findFirstWindow(QZWidget* widget) {
    if (!widget) return nullptr;
    if (isWindowWidget(widget)) return widget;
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList())
        if (QZWidget* found = findFirstWindow(child)) return found;
    return nullptr;
}

namespace {

// The first live viewport, in pool order, of that id hash.
Viewport* viewportWithId(ViewportManager& viewports, uint32_t idHash) {
    // Position 0 is not a viewport to report: each walk over the pool in these commands starts at
    // 1.
    for (uint16_t position = 1; position < viewports.positionCount(); ++position) {
        Viewport* viewport = viewports.viewportAtPosition(position);
        if (viewport->idHash == idHash) return viewport;
    }
    return nullptr;
}

Viewport* viewportWithHandle(ViewportManager& viewports, std::string_view text) {
    const int32_t handle = parseNumber(text);
    // The range is tested on the 32-bit number before it is narrowed. Otherwise 65537 would wrap
    // to 1 and select an unrelated viewport. The handle must also be live before getViewport is
    // asked for it.
    return handle > 0 && handle < 0xFFFF && viewports.isLive(uint16_t(handle))
               ? viewports.getViewport(uint16_t(handle))
               : nullptr;
}

} // namespace

// Appends one JSON object, built piece by piece, so the punctuation at the end of one piece has to
// fit the start of the next. LIST_VIEWPORTS and SELECT_VIEWPORT share it, which keeps their
// descriptions identical.
void appendViewportJson(ByteBuffer& out, Viewport* viewport) {
    if (!viewport) {
        out.appendCString("null");
        return;
    }
    GUIDriver* driver = GUIDriver::instance();
    const uint16_t dpi = viewportDpi(*viewport);
    appendViewportFormat(out,
                         "{\"handle\":%u,\"id_hash\":%u,\"id\":\"%s\",\"title\":", unsigned(viewport->handle),
                         unsigned(viewport->idHash), viewport->idHash ? "(unavailable)" : "");
    // The title is the text of the first window widget found below the root, not something asked
    // of the native window. A viewport without a window widget gets an empty title.
    QZWidget* window = findFirstWindow(viewport->root);
    appendJsonString(out, window ? std::string_view(window->getText().c_str()) : std::string_view());
    // Physical pixels per logical pixel, taken from the widths alone: 1500 over 1000 gives 1.500.
    // If either width is zero or negative the ratio falls back to 1, which also avoids dividing by
    // zero.
    const double dpr = viewport->width > 0 && viewport->logicalWidth > 0
                           ? double(viewport->width) / viewport->logicalWidth
                           : 1.0;
    appendViewportFormat(
        out,
        ",\"pos\":{\"x\":%d,\"y\":%d},\"logical_width\":%d,\"logical_height\":%d,\"width\":%d,\"height\":%d",
        viewport->x, viewport->y, viewport->logicalWidth, viewport->logicalHeight, viewport->width,
        viewport->height);
    // The factor is 1/96, so ui_scale is 1 at 96 dpi and 1.5 at 144 dpi. ui_scale_steps carries
    // the unscaled dpi number itself.
    appendViewportFormat(
        out, ",\"dpr\":%.3f,\"ui_scale\":%.5f,\"ui_scale_steps\":%d,\"os_scale\":%.5f,\"user_scale\":%.5f",
        dpr, double(float(dpi) * 0.010416667f), int(dpi), double(viewport->osScale),
        double(viewport->userScale));
    // Main is decided by comparing with the manager's own main viewport rather than by the
    // viewport's isMain field, and a viewport without a context is reported as not main.
    const bool isMain = viewport->context && viewport->context->viewports.getMainViewport() == viewport;
    // With no driver instance nothing counts as the target, so the description can be built
    // without one.
    const bool isTarget = driver && driver->targetViewport() == viewport;
    appendViewportFormat(out,
                         ",\"is_main\":%s,\"is_target\":%s,\"owns_window\":%s,\"os_mode\":", jsonBool(isMain),
                         jsonBool(isTarget), jsonBool(viewport->windowRequested));
    // The backend is asked only about a viewport with a native window of its own; the others are
    // reported as "normal".
    appendJsonString(out, hasOwnWindow(viewport) ? windowStateName(windowState(viewport)) : "normal");
    out.appendCString(",\"flags\":[");
    bool first = true;
    for (const auto& flag : kViewportFlagNames) {
        if (!(viewport->flags & flag.bit)) continue;
        // The comma goes before each name but the first one written, not the first row of the
        // table. With NoInputs and TopMost set the array is ["NoInputs","TopMost"].
        if (!first) out.append(",", 1);
        appendJsonString(out, flag.name);
        first = false;
    }
    out.appendCString("]}");
}

// Changes only the overlay flag; the pointer position in the reply is the driver's current one. An
// unknown or missing word leaves the flag as it was and answers with an error.
void GUIDriver::dispatchCursor(std::string_view rest) {
    const std::string_view word = nextToken(rest);
    if (jx::equalsIgnoreCase(word, "show"))
        overlayShown_ = true;
    else if (jx::equalsIgnoreCase(word, "hide"))
        overlayShown_ = false;
    else if (jx::equalsIgnoreCase(word, "toggle"))
        overlayShown_ = !overlayShown_;
    else
        return writeReply("ERROR CURSOR requires show|hide|toggle");
    char text[64];
    const int n = std::snprintf(text, sizeof text, "OK {\"show\":%s,\"x\":%d,\"y\":%d}",
                                jsonBool(overlayShown_), pointerX_, pointerY_);
    // The clamp turns a negative snprintf result into an empty reply and a truncated one into the
    // characters that were stored, so the view never reaches beyond the buffer.
    writeReply(std::string_view(text, size_t(std::clamp(n, 0, int(sizeof text) - 1))));
}

// Without a word this is a query. The setting lives in the current UIDefaults, not in the driver,
// and the reply reads it back after any change.
void GUIDriver::dispatchFps(std::string_view rest) {
    const std::string_view word = nextToken(rest);
    UIDefaults& defaults = currentDefaults();
    // The branch is empty on purpose of control flow: a query must skip the error at the end of
    // the chain and still reach the reply.
    if (word.empty() || jx::equalsIgnoreCase(word, "query")) {
    } else if (jx::equalsIgnoreCase(word, "show") || jx::equalsIgnoreCase(word, "on")) {
        defaults.frameCounterOverlay = 1;
    } else if (jx::equalsIgnoreCase(word, "hide") || jx::equalsIgnoreCase(word, "off")) {
        defaults.frameCounterOverlay = 0;
    } else if (jx::equalsIgnoreCase(word, "toggle")) {
        defaults.frameCounterOverlay = defaults.frameCounterOverlay ? 0 : 1;
    } else {
        return writeReply("ERROR FPS requires show|hide|toggle|query");
    }
    // The counter is drawn into the viewports' lists: without frame after frame they show the change only
    // once painted again.
    ViewportManager& viewports = currentViewportManager();
    for (uint16_t position = 1; position < viewports.positionCount(); ++position)
        viewports.markDirty(viewports.viewportAtPosition(position));
    writeReply(defaults.frameCounterOverlay ? "OK {\"show\":true}" : "OK {\"show\":false}");
}

// A reset does not return early, so its reply shows the counters as they stand after
// resetFrameStats. With no word the statistics are reported unchanged.
void GUIDriver::dispatchFrames(std::string_view rest) {
    const std::string_view word = nextToken(rest);
    ToolkitContext* toolkit = toolkitContext();
    if (jx::equalsIgnoreCase(word, "reset"))
        toolkit->resetFrameStats();
    else if (!word.empty() && !jx::equalsIgnoreCase(word, "query"))
        return writeReply("ERROR FRAMES requires reset|query");
    const FrameStats& f = toolkit->frameStats;
    // Times are kept in nanoseconds, and this factor turns them into milliseconds: 2500000 prints
    // as 2.500.
    const double ms = 1e-6;
    // Before the first counted frame the mean is 0 rather than a division by zero. It stays in
    // nanoseconds here and is scaled when printed.
    const double mean = f.frames > 0 ? double(f.cpuTotal) / double(f.frames) : 0.0;
    char text[768];
    // The casts give each integer the exact type its conversion asks for, since printf arguments
    // are not converted to match the format. A field added to the text needs its argument at the
    // same place in the list.
    const int n = std::snprintf(
        text, sizeof text,
        "OK "
        "{\"frames\":%lld,\"cpu_ms_total\":%.3f,\"cpu_ms_mean\":%.3f,\"cpu_ms_max\":%.3f,\"over_2ms\":%lld,"
        "\"over_8ms\":%lld,\"over_16ms\":%lld,\"driver_ms\":%.3f,\"lists_total\":%llu,\"lists_max\":%llu,"
        "\"rebuilds_total\":%llu,\"rebuilds_max\":%llu,\"triangles_total\":%llu,\"triangles_max\":%llu,"
        "\"upload_total\":%llu,\"upload_max\":%llu,\"resident_bytes\":%llu,\"cached_mesh_bytes\":%llu}",
        static_cast<long long>(f.frames), double(f.cpuTotal) * ms, mean * ms, double(f.cpuMax) * ms,
        static_cast<long long>(f.over2ms), static_cast<long long>(f.over8ms),
        static_cast<long long>(f.over16ms), double(f.excludedTotal) * ms,
        static_cast<unsigned long long>(f.listsTotal), static_cast<unsigned long long>(f.listsMax),
        static_cast<unsigned long long>(f.rebuildsTotal), static_cast<unsigned long long>(f.rebuildsMax),
        static_cast<unsigned long long>(f.trianglesTotal), static_cast<unsigned long long>(f.trianglesMax),
        static_cast<unsigned long long>(f.uploadTotal), static_cast<unsigned long long>(f.uploadMax),
        static_cast<unsigned long long>(f.residentBytes), static_cast<unsigned long long>(f.cachedMeshBytes));
    writeReply(std::string_view(text, size_t(std::clamp(n, 0, int(sizeof text) - 1))));
}

void GUIDriver::dispatchListViewports(std::string_view) {
    ViewportManager& viewports = currentViewportManager();
    ByteBuffer reply;
    const uint16_t count = viewports.positionCount();
    // The count leaves out position 0, so it agrees with the number of entries that follow: a
    // position count of 3 gives "count":2 and the viewports at positions 1 and 2.
    appendViewportFormat(reply, "OK {\"count\":%u,\"viewports\":[", unsigned(count > 0 ? count - 1 : 0));
    for (uint16_t position = 1; position < count; ++position) {
        if (position > 1) reply.append(",", 1);
        appendViewportJson(reply, viewports.viewportAtPosition(position));
    }
    reply.appendCString("]}\n");
    // Replies sent through writeReplyBytes are built with their own closing newline and are passed
    // on with the request id.
    writeReplyBytes(reply.view(), requestId_);
}

// Tries handle=, id_hash= and id= in that order, and the first one present decides, even when it
// finds nothing. Only without them is the first bare word read, as a handle or as a request for
// the main viewport.
void GUIDriver::dispatchSelectViewport(std::string_view rest) {
    ViewportManager& viewports = currentViewportManager();
    std::string_view value;
    Viewport* found = nullptr;
    if (findNamedArgument(rest, "handle", value)) {
        found = viewportWithHandle(viewports, value);
    } else if (findNamedArgument(rest, "id_hash", value)) {
        found = viewportWithId(viewports, parseIdHash(value));
    } else if (findNamedArgument(rest, "id", value)) {
        found = viewportWithId(viewports, jx::hashId(value));
    } else {
        const std::string_view token = nextToken(rest);
        if (token.empty() || jx::equalsIgnoreCase(token, "main") || token == "0") {
            // Selection 0 means no explicit choice. targetViewport is called after the field is
            // cleared, so the reply describes the viewport that later commands will act on.
            selectedViewport_ = 0;
            ByteBuffer reply;
            reply.appendCString("OK ");
            appendViewportJson(reply, targetViewport());
            reply.append("\n", 1);
            return writeReplyBytes(reply.view(), requestId_);
        }
        found = viewportWithHandle(viewports, token);
    }
    if (!found) return writeReply("ERROR viewport not found");
    // Only the handle is stored, not the pointer. A failed lookup has already returned by now, so
    // the earlier selection survives an error.
    selectedViewport_ = found->handle;
    ByteBuffer reply;
    reply.appendCString("OK ");
    appendViewportJson(reply, found);
    reply.append("\n", 1);
    writeReplyBytes(reply.view(), requestId_);
}

void GUIDriver::writeWindowModeReply(const char* mode, const char* was) {
    ByteBuffer reply;
    reply.appendCString("OK {\"mode\":");
    appendJsonString(reply, mode);
    reply.appendCString(",\"was\":");
    appendJsonString(reply, was);
    reply.appendCString("}\n");
    writeReplyBytes(reply.view(), requestId_);
}

void GUIDriver::dispatchOsWindow(std::string_view rest) {
    Viewport* viewport = targetViewport();
    // A target drawn inside another viewport has no native window to change, so the command moves
    // on to the main viewport. The error follows only if that has none either.
    if (!hasOwnWindow(viewport)) viewport = currentViewportManager().getMainViewport();
    if (!hasOwnWindow(viewport)) return writeReply("ERROR no platform window");
    std::string_view state;
    // OS_WINDOW without a state argument maximises.
    if (!findNamedArgument(rest, "state", state)) state = "maximized";
    // The state is read before any change, because "toggle" depends on it and the reply reports it
    // as "was".
    const int32_t current = windowState(viewport);
    if (jx::equalsIgnoreCase(state, "query") || jx::equalsIgnoreCase(state, "get"))
        return writeWindowModeReply(windowStateName(current), windowStateName(current));
    struct Word {
        const char* word;
        int32_t state;
    };
    static constexpr Word kWords[] = {
        {"normal", 0},   {"restore", 0},   {"restored", 0}, {"minimized", 1},
        {"minimize", 1}, {"maximized", 2}, {"maximize", 2}, {"fullscreen", 3},
    };
    int32_t wanted = -1;
    // Toggling moves between maximised and normal. From minimised (1) or fullscreen (3) it goes to
    // maximised, as only state 2 leads back to 0.
    if (jx::equalsIgnoreCase(state, "toggle")) wanted = current == 2 ? 0 : 2;
    // The test for a negative value keeps a toggle's result from being replaced and stops the
    // comparisons after the first match. If it is still -1 after the loop, the word is unknown.
    for (const Word& w : kWords)
        if (wanted < 0 && jx::equalsIgnoreCase(state, w.word)) wanted = w.state;
    if (wanted < 0) {
        char text[128];
        // The view need not end in a null character, so its length is passed along. At most 100
        // characters are echoed, which with the 21 of the prefix fit the buffer.
        const int n = std::snprintf(text, sizeof text, "ERROR unknown state: %.*s",
                                    int(std::min<size_t>(state.size(), 100)), state.data());
        return writeReply(std::string_view(text, size_t(std::clamp(n, 0, int(sizeof text) - 1))));
    }
    if (BackendViewportI* platform = viewport->context ? viewport->context->viewportInterface : nullptr)
        platform->setShowState(viewport, wanted);
    // "mode" repeats the state asked for; it is not read back from the backend after the call.
    writeWindowModeReply(windowStateName(wanted), windowStateName(current));
}

void GUIDriver::dispatchWindowMaximize(std::string_view rest) {
    Viewport* viewport = targetViewport();
    // With no target viewport the current context's root is searched, and that root is asked for
    // only when a context exists.
    QZWidget* root = viewport ? viewport->root : (currentUIContext() ? currentViewportRoot() : nullptr);
    if (!root) return writeReply("ERROR no root widget");
    std::string_view value;
    QZWidget* widget = nullptr;
    if (findNamedArgument(rest, "id_hash", value)) {
        const uint32_t hash = parseIdHash(value);
        // A zero hash is refused before the search instead of being looked up as if it were an id.
        if (hash == 0) return writeReply("ERROR widget not found");
        widget = root->findByID(hash, nullptr);
    } else if (findNamedArgument(rest, "id", value)) {
        widget = root->findByID(jx::hashId(value), nullptr);
    } else if (std::string_view by; findNamedArgument(rest, "by", by)) {
        std::string_view val, nth;
        findNamedArgument(rest, "val", val);
        findNamedArgument(rest, "nth", nth);
        // The arguments val= and nth= may be missing: by=window needs no value, and a negative nth
        // counts as 0.
        widget = findWidgetByPredicate(root, by, val, parseNumber(nth));
    } else {
        return writeReply("ERROR WINDOW_MAXIMIZE requires id=, id_hash=, or by=/nth=");
    }
    if (!widget) return writeReply("ERROR widget not found");
    // Both tests must pass, the window check and the cast to the class that has the maximise
    // calls. A widget failing either gets the same error.
    auto* window = isWindowWidget(widget) ? typedCast<QZBaseActivatingWidget>(widget) : nullptr;
    if (!window) return writeReply("ERROR widget is not a QZWindow");
    const bool was = window->isMaximized();
    // Without state= the window is maximised, and a repeated command therefore changes nothing.
    bool wanted = true;
    std::string_view state;
    if (findNamedArgument(rest, "state", state)) {
        if (jx::equalsIgnoreCase(state, "true") || state == "1" || jx::equalsIgnoreCase(state, "maximized")) {
            wanted = true;
        } else if (jx::equalsIgnoreCase(state, "false") || state == "0" ||
                   jx::equalsIgnoreCase(state, "restored") || jx::equalsIgnoreCase(state, "normal")) {
            wanted = false;
        } else if (jx::equalsIgnoreCase(state, "toggle")) {
            wanted = !was;
        } else {
            return writeReply("ERROR state must be true|false|toggle");
        }
    }
    // setMaximized is called only for a real change, so asking for the state the window already
    // has triggers no work. The rectangle is read afterwards and belongs to the window after the
    // call.
    if (wanted != was) window->setMaximized(wanted);
    const jx::RectT<int32_t> r = widgetViewportRect(window);
    char text[192];
    const int n = std::snprintf(
        text, sizeof text, "OK {\"maximized\":%s,\"was\":%s,\"rect\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}}",
        jsonBool(wanted), jsonBool(was), r.x, r.y, r.w, r.h);
    writeReply(std::string_view(text, size_t(std::clamp(n, 0, int(sizeof text) - 1))));
}

} // namespace qz
