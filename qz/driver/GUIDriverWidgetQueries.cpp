// INSPECT, PICK and STYLES: a widget found by id or by a predicate (class, text, CSS class, id, being a
// window), described as JSON, or with how the style engine styles it.
#include "qz/driver/GUIDriver.h"

#include "jx/Hash.h"
#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/driver/DriverText.h"
#include "qz/driver/StyleJson.h"
#include "qz/driver/WidgetDescription.h"

namespace qz {

namespace {

// Folds only the letters A to Z. Bytes outside that range, such as those of accented letters in
// UTF-8, have to be identical.
bool asciiEqual(char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// An empty part matches nothing, although mathematically each text contains it; otherwise an empty
// value would pick the first widget tested. Searching "Save as" for "AS" succeeds at offset 5.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < part.size() && asciiEqual(text[at + i], part[i]))
            ++i;
        if (i == part.size()) return true;
    }
    return false;
}

// The root the inspection commands search: the target viewport's, else the current context's main one.
QZWidget* inspectionRoot(const GUIDriver& driver) {
    if (Viewport* viewport = driver.targetViewport()) return viewport->root;
    return currentUIContext() ? currentViewportRoot() : nullptr;
}

// A missing argument and one with an empty value both come back as an empty view, so callers can
// test only for emptiness.
std::string_view namedArgument(std::string_view rest, std::string_view name) {
    std::string_view value;
    return findNamedArgument(rest, name, value) ? value : std::string_view();
}

} // namespace

bool WidgetPredicate::matches(const QZWidget* widget) const {
    switch (kind) {
    case 0: {
        const char* names[kMaxClassChain];
        // The chain has one more entry than the type depth, at indices 0 to depth. A depth equal
        // to kMaxClassChain would overrun the array, so such a widget is treated as no match
        // before the names are fetched.
        if (widget->getTypeDepth() >= kMaxClassChain) return false;
        widget->getClassNameChain(names);
        // Any class in the chain counts, so naming a base class also finds widgets of the classes
        // derived from it.
        for (int i = 0; i <= widget->getTypeDepth(); ++i)
            if (jx::equalsIgnoreCase(names[i], text)) return true;
        return false;
    }
    case 1: {
        const jx::ImmutableString own = widget->getText();
        return containsIgnoringCase(std::string_view(own.data(), own.size()), text);
    }
    case 2: {
        bool found = false;
        // The callback cannot stop the walk, so a hit is kept in the flag while the remaining
        // classes are visited.
        forEachClassHash(widget, [&](uint32_t h) { found = found || h == hash; });
        return found;
    }
    case 3:
        return widget->id == hash;
    case 4:
        return isWindowWidget(widget);
    default:
        return false;
    }
}

// Counts matches in preorder, parents before children. The counter is shared by reference through
// the whole recursion: starting at 2, the first match lowers it to 1, the second to 0, and the
// third is returned, wherever in the tree they sit. The widget must not be null.
QZWidget* findNthMatchingWidget(QZWidget* widget, const WidgetPredicate& predicate, int32_t& remaining) {
    if (predicate.matches(widget)) {
        if (remaining == 0) return widget;
        --remaining;
    }
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList())
        if (QZWidget* found = findNthMatchingWidget(child, predicate, remaining)) return found;
    return nullptr;
}

QZWidget* findWidgetByPredicate(QZWidget* root, std::string_view by, std::string_view val, int32_t nth) {
    // The position of a word here is the kind that WidgetPredicate::matches switches on, so both
    // lists must keep the same order.
    static constexpr const char* kKinds[] = {"type", "text", "class", "id", "window"};
    WidgetPredicate predicate;
    for (int32_t kind = 0; kind < 5; ++kind)
        if (jx::equalsIgnoreCase(by, kKinds[kind])) predicate.kind = kind;
    if (predicate.kind < 0 || !root) return nullptr;
    predicate.text = val;
    if ((predicate.kind == 2 || predicate.kind == 3) && !val.empty()) predicate.hash = jx::hashId(val);
    // The index starts at 0, and a negative one is taken as 0, the first match.
    int32_t remaining = nth < 0 ? 0 : nth;
    return findNthMatchingWidget(root, predicate, remaining);
}

void GUIDriver::dispatchInspect(std::string_view rest) {
    std::string_view id = namedArgument(rest, "id");
    if (id.empty()) {
        // The bare form takes the first word as the id. nextToken advances the view it is given,
        // so it works on a copy.
        std::string_view tokens = rest;
        id = nextToken(tokens);
    }
    if (id.empty()) return writeReply("ERROR INSPECT requires id=...");
    QZWidget* root = inspectionRoot(*this);
    QZWidget* widget = root ? root->findByID(jx::hashId(id), nullptr) : nullptr;
    ByteBuffer reply;
    reply.appendCString("OK ");
    // A widget that was not found is passed on as null, and the reply still starts with OK.
    appendWidgetJson(reply, widget);
    reply.append("\n", 1);
    writeReplyBytes(reply.view(), requestId_);
}

void GUIDriver::dispatchPick(std::string_view rest) {
    const std::string_view by = namedArgument(rest, "by");
    const std::string_view val = namedArgument(rest, "val");
    if (by.empty()) return writeReply("ERROR PICK requires by=... [val=...]");
    // Only the window predicate looks at no value; the other kinds would have nothing to compare
    // with.
    if (val.empty() && !jx::equalsIgnoreCase(by, "window"))
        return writeReply("ERROR PICK requires val=... for this predicate");
    QZWidget* root = inspectionRoot(*this);
    if (!root) return writeReply("ERROR no root widget");
    const int32_t nth = parseNumber(namedArgument(rest, "nth"));
    ByteBuffer reply;
    reply.appendCString("OK ");
    appendWidgetJson(reply, findWidgetByPredicate(root, by, val, nth));
    reply.append("\n", 1);
    writeReplyBytes(reply.view(), requestId_);
}

void GUIDriver::dispatchStyles(std::string_view rest) {
    std::string_view id = namedArgument(rest, "id");
    const std::string_view by = namedArgument(rest, "by");
    if (id.empty() && by.empty()) {
        std::string_view tokens = rest;
        id = nextToken(tokens);
    }
    if (id.empty() && by.empty()) return writeReply("ERROR STYLES requires id=... or by=...[ val=...]");
    QZWidget* widget = nullptr;
    if (QZWidget* root = inspectionRoot(*this)) {
        // If both id= and by= are given, the id decides and the predicate is ignored. Without a
        // root the widget stays null and goes to appendStyleJson that way, where PICK would answer
        // with an error.
        widget = !id.empty() ? root->findByID(jx::hashId(id), nullptr)
                             : findWidgetByPredicate(root, by, namedArgument(rest, "val"),
                                                     parseNumber(namedArgument(rest, "nth")));
    }
    ByteBuffer reply;
    reply.appendCString("OK ");
    appendStyleJson(reply, widget);
    reply.append("\n", 1);
    writeReplyBytes(reply.view(), requestId_);
}

} // namespace qz
