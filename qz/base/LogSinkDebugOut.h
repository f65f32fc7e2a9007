// qz::LogSinkDebugOut, the sink that writes each message as one plain line to the platform's debug output,
// and qz::platformDebugOutput, the hand-over to the backend's debug-text operation.
#pragma once

#include "qz/base/Logger.h"

namespace qz {

// Writes the message only: no logger name, no level. Colour codes (ESC '[' ... 'm') are dropped and a
// line feed is appended where missing; a clean message that ends with a line feed is passed unchanged.
// Stateless: the working text lives in a builder of the calling thread.
class LogSinkDebugOut : public LogSink {
public:
    explicit LogSinkDebugOut(int32_t level = LogLevel::Trace) noexcept : LogSink(level) {}
    void write(const LogRecord& record) override;
};

// Receives NUL-terminated UTF-8 text; called from any thread.
using DebugOutputHandler = void (*)(const char* text);

// Hands the text to the registered debug-output handler; nothing while none is registered.
void platformDebugOutput(const char* text);
// Registers the backend's debug-text operation (null unregisters). The backend sets it when it registers
// with the toolkit and clears it before it goes away.
void setPlatformDebugOutputHandler(DebugOutputHandler handler);

} // namespace qz
