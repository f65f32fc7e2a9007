// qz::QZTimeDisplay: a label showing a time in seconds in one of nine fixed layouts (03:07.250, 01:02:03).
// Only the time and the format decide the text; texts given from outside are ignored.
#pragma once

#include "qz/audio/analysis/RecycledText.h"
#include "qz/widgets/QZLabel.h"

#include <cstdint>
#include <string_view>

namespace qz {

// Application thread only.
class QZTimeDisplay : public QZLabel {
    QZOBJECT(QZTimeDisplay, QZLabel)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    enum Format : int32_t { HM, HMS, HMSms, M, MS, MSms, S, Sms, ms };

    // A time split for display: hours are not reduced modulo 24.
    struct Fields {
        bool negative = false;
        int64_t hours = 0;
        int32_t minutes = 0;
        int32_t seconds = 0;
        int32_t milliseconds = 0;
    };

    QZTimeDisplay();

    void onInflate(InflateContext& context) override;
    void setValue(int64_t v) override { setTime(double(v)); }
    int64_t getValue() const override { return int64_t(time); }
    void setValueDouble(double x) override { setTime(x); }
    double getValueDouble() const override { return time; }
    // A time display ignores texts given from outside.
    void setText(const jx::ImmutableString&) override {}
    int32_t getValueKind() const override { return 2; }

    // A non-finite time changes nothing; a finite one is clamped into the 64-bit millisecond range. The
    // text is rebuilt only when a field the format shows (or the sign) changed.
    void setTime(double seconds);
    double getTime() const noexcept { return time; }
    void setTimeFormat(int32_t format);
    int32_t getTimeFormat() const noexcept { return timeFormat; }

    static Fields splitTime(double seconds);
    // Writes the text (at most 63 bytes, terminated) into out; answers its length. A format outside the
    // nine gives the empty text.
    static size_t formatTime(const Fields& fields, int32_t format, char (&out)[64]);
    // The format's resource name, or -1 / null when unknown (exact, case-sensitive).
    static int32_t formatFromName(std::string_view name);
    static const char* formatName(int32_t format);

private:
    void showFields();

    double time = 0.0;
    int32_t timeFormat = MSms;
    Fields shown;
    // The shown text is rebuilt in one of two kept blocks, so a running display does not allocate.
    RecycledText texts;
};

} // namespace qz
