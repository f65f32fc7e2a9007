// qz::LogSinkDebugOut: one plain line per record to the platform debug output, colour codes removed.
#include "qz/base/LogSinkDebugOut.h"

#include "jx/StringBuilder.h"

#include <atomic>
#include <cstring>

namespace qz {

namespace log_sink_debug_out_detail {

constexpr char kEscape = 0x1B;

std::atomic<DebugOutputHandler> debugOutputHandler{nullptr};

// The calling thread's working line, reused from record to record.
thread_local jx::StringBuilder lineBuffer;

} // namespace log_sink_debug_out_detail

void platformDebugOutput(const char* text) {
    DebugOutputHandler handler =
        log_sink_debug_out_detail::debugOutputHandler.load(std::memory_order_acquire);
    if (handler && text) handler(text);
}

void setPlatformDebugOutputHandler(DebugOutputHandler handler) {
    log_sink_debug_out_detail::debugOutputHandler.store(handler, std::memory_order_release);
}

void LogSinkDebugOut::write(const LogRecord& record) {
    using log_sink_debug_out_detail::kEscape;
    const char* text = record.message.data();
    const size_t length = record.message.length();
    const bool hasEscape = length > 0 && std::memchr(text, kEscape, length) != nullptr;

    // A clean line goes out as it is. Every string form keeps a readable byte at its end; a slice of a
    // longer text has no NUL there and is copied like any other message.
    if (!hasEscape && length > 0 && text[length - 1] == '\n' && text[length] == '\0') {
        platformDebugOutput(text);
        return;
    }

    jx::StringBuilder& line = log_sink_debug_out_detail::lineBuffer;
    line.clear();
    line.reserve(length + 1);
    if (!hasEscape) {
        line.append(text, length);
    } else {
        size_t i = 0;
        while (i < length) {
            if (text[i] == kEscape && i + 1 < length && text[i + 1] == '[') {
                const void* end = std::memchr(text + i + 2, 'm', length - i - 2);
                if (!end) break; // an unterminated sequence runs to the end of the text
                i = static_cast<size_t>(static_cast<const char*>(end) - text) + 1;
                continue;
            }
            line.appendChar(text[i]);
            ++i;
        }
    }
    if (line.empty() || line.data()[line.length() - 1] != '\n') line.appendChar('\n');
    platformDebugOutput(line.c_str());
}

} // namespace qz
