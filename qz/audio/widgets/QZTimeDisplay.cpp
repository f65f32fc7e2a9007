// The time display: splitting a time into fields, the nine layouts, and rebuilding the label text only
// when a shown field changed.
#include "qz/audio/widgets/QZTimeDisplay.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Turns a time in seconds into label text. setTime rejects non-finite input, clamps the rest and
// has splitTime cut it into fields; formatTime then lays the fields out into a buffer that
// showFields hands to the label. The fields last split stay in `shown`, which serves both as the
// source of the text and as the reference for deciding whether a new time needs new text.
const char* const kTimeFormatNames[] = {"HM", "HMS", "HMSms", "M", "MS", "MSms", "S", "Sms", "ms"};

// The largest second count whose milliseconds still fit a signed 64-bit integer: the nearest double to
// (2^63 − 1) / 1000 rounds up and would overflow.
constexpr double kMaxDisplaySeconds = 9223372036854774.0;

// Appends the digits of v, zero-padded to `width`, at `at`; answers the new end (never past `end`).
char* putPadded(char* at, char* end, uint64_t v, int width) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first, so padding zeros are added last and the copy runs backwards: 7
    // at width 2 is stored as "7", "0" and written as "07". The do-while gives zero one digit, and
    // 24 places hold the 20 digits of the largest 64-bit value.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width)
        digits[n++] = '0';
    while (n > 0 && at < end)
        *at++ = digits[--n];
    return at;
}

char* putChar(char* at, char* end, char c) {
    if (at < end) *at++ = c;
    return at;
}

} // namespace

QZTimeDisplay::QZTimeDisplay() {
    // The first text must be built here: setTime(0.0) on a new object returns early because `time`
    // is already 0.
    showFields();
}

QZTimeDisplay::Fields QZTimeDisplay::splitTime(double t) {
    Fields f;
    f.negative = t < 0.0;
    const double a = std::fabs(t);
    // Each field is cut from the absolute value, so the sign lives in `negative` alone. 3725.5
    // gives 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds and 500 milliseconds.
    f.hours = int64_t(std::trunc(a / 3600.0));
    f.minutes = int32_t(int64_t(std::trunc(a / 60.0)) % 60);
    f.seconds = int32_t(int64_t(std::trunc(a)) % 60);
    // Truncation, not rounding, keeps this at 999 or less, so nothing has to carry into the
    // seconds: 59.9996 stays 59 s and 999 ms.
    f.milliseconds = int32_t(std::trunc((a - std::floor(a)) * 1000.0));
    return f;
}

size_t QZTimeDisplay::formatTime(const Fields& f, int32_t format, char (&out)[64]) {
    char* at = out;
    // The last byte is held back, so the terminator still fits when the text has been cut off at
    // `end`.
    char* const end = out + 63;
    if (format < HM || format > ms) {
        out[0] = '\0';
        return 0;
    }
    if (f.negative) at = putChar(at, end, '-');
    const auto hours = uint64_t(f.hours);
    const uint64_t totalMinutes = hours * 60 + uint64_t(f.minutes);
    const uint64_t totalSeconds = totalMinutes * 60 + uint64_t(f.seconds);
    switch (format) {
    case HM:
    case HMS:
    case HMSms:
        at = putPadded(at, end, hours, 2);
        at = putChar(at, end, ':');
        at = putPadded(at, end, uint64_t(f.minutes), 2);
        if (format != HM) {
            at = putChar(at, end, ':');
            at = putPadded(at, end, uint64_t(f.seconds), 2);
        }
        if (format == HMSms) {
            at = putChar(at, end, '.');
            at = putPadded(at, end, uint64_t(f.milliseconds), 3);
        }
        break;
    case M:
    case MS:
    case MSms:
        // The leading field takes in the larger units it replaces: 1 h 2 min 5 s starts with 62
        // here and with 3725 in the S layouts.
        at = putPadded(at, end, totalMinutes, 2);
        if (format != M) {
            at = putChar(at, end, ':');
            at = putPadded(at, end, uint64_t(f.seconds), 2);
        }
        if (format == MSms) {
            at = putChar(at, end, '.');
            at = putPadded(at, end, uint64_t(f.milliseconds), 3);
        }
        break;
    case S:
    case Sms:
        at = putPadded(at, end, totalSeconds, 2);
        if (format == Sms) {
            at = putChar(at, end, '.');
            at = putPadded(at, end, uint64_t(f.milliseconds), 3);
        }
        break;
    default: // ms
        at = putPadded(at, end, totalSeconds * 1000 + uint64_t(f.milliseconds), 3);
        break;
    }
    *at = '\0';
    return size_t(at - out);
}

int32_t QZTimeDisplay::formatFromName(std::string_view name) {
    // The index found is the Format value itself, so the name table and the enum must keep the
    // same order, with ms last.
    for (int32_t i = 0; i <= ms; ++i)
        if (name == kTimeFormatNames[i]) return i;
    return -1;
}

const char* QZTimeDisplay::formatName(int32_t format) {
    return format >= HM && format <= ms ? kTimeFormatNames[format] : nullptr;
}

void QZTimeDisplay::showFields() {
    char buffer[64];
    const size_t n = formatTime(shown, timeFormat, buffer);
    // The call names the base class because this class's own setText override discards its text.
    QZLabel::setText(texts.make(std::string_view(buffer, n)));
}

void QZTimeDisplay::setTime(double x) {
    // Infinities and NaN would reach the integer conversions of the split.
    if (!std::isfinite(x)) return;
    x = std::clamp(x, -kMaxDisplaySeconds, kMaxDisplaySeconds);
    if (x == time) return;
    const Fields f = splitTime(x);
    time = x;
    // A change of sign skips the comparison and rebuilds the text. Otherwise only displayed fields
    // count: under HMS, going from 10.2 to 10.7 changes milliseconds alone and leaves the label as
    // it is.
    if (f.negative == shown.negative) {
        bool same = f.hours == shown.hours && f.minutes == shown.minutes;
        if (timeFormat != HM && timeFormat != M) same = same && f.seconds == shown.seconds;
        if (timeFormat != HM && timeFormat != M && timeFormat != HMS && timeFormat != MS && timeFormat != S)
            same = same && f.milliseconds == shown.milliseconds;
        if (same) {
            shown = f; // the hidden fields move on so the next comparison sees the current time
            return;
        }
    }
    shown = f;
    showFields();
}

void QZTimeDisplay::setTimeFormat(int32_t format) {
    if (format == timeFormat) return;
    timeFormat = format;
    // No new split is needed, since setTime keeps even the hidden fields of `shown` current.
    showFields();
}

void QZTimeDisplay::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        const jx::ImmutableString name = node->getValueStringOrEmpty("time-format", context.logger);
        const int32_t format = formatFromName(name.view());
        if (format >= 0) setTimeFormat(format);
    }
    QZLabel::onInflate(context);
}

} // namespace qz
