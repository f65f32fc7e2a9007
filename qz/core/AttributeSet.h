// qz::AttributeSet: the attribute table of a widget's style element, read by CSS attribute selectors.
// Tables live in a process-wide pool addressed by the element's 16-bit attribute handle (0xFFFF none);
// an entry keeps the attribute's name hash, its text and the text's hash.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/css/WidgetStyleKey.h"

#include <cstdint>

namespace qz {

struct AttributeEntry {
    uint32_t key = 0;       // hash of the attribute's name
    uint32_t valueHash = 0; // hash of the text, 0 for an empty text
    jx::ImmutableString text;
};

// Every call takes the element whose table it reads or changes; the pool is shared by all threads, a
// table belongs to its widget's thread.
class AttributeSet {
public:
    // Sets the attribute `key` to `text`, replacing an earlier text; the table is created on first use.
    // False when the pool is full (nothing stored).
    static bool set(css::WidgetStyleKey& element, uint32_t key, const jx::ImmutableString& text);
    // A summary of the whole table for style-cache keys: 0 without attributes, never 0 with some.
    static uint32_t hash(const css::WidgetStyleKey& element);
    // The attribute's text; empty when absent.
    static jx::ImmutableString text(const css::WidgetStyleKey& element, uint32_t key);
    // The hash of the attribute's text; 0 when absent or empty.
    static uint32_t valueHash(const css::WidgetStyleKey& element, uint32_t key);
    static bool contains(const css::WidgetStyleKey& element, uint32_t key);
    // Frees the element's table and resets its handle; nothing without one.
    static void release(css::WidgetStyleKey& element);
    // Tables in use, process-wide.
    static uint32_t liveCount();
};

} // namespace qz
