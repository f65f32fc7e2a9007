// The Valdora descriptor: identity, buses and editor sizes, the parameter table, the value formatters, and
// that concurrent first calls all see one fully built record.
#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// First in the file so that, run alone, these threads race for the very first call.
TEST(ValdoraDescriptor, ConcurrentFirstCallsSeeOneRecord) {
    // Both vectors get their full size before a thread starts, and each thread writes only to its
    // own index. Distinct elements may be written concurrently, so no lock is needed; growing the
    // vectors with push_back from the threads would be a data race.
    std::vector<const qza::PluginDescriptor*> seen(8, nullptr);
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes i while the threads run.
        // Capturing the rest by reference is fine, as the vectors outlive the threads joined
        // below.
        threads.emplace_back([&, i] {
            seen[i] = valdora::getDescriptor();
            // Reading the name inside the thread, right after the call returns, lets a record that
            // was handed out before it was filled show up as a wrong name.
            names[i] = seen[i]->name;
        });
    }
    // Joining makes the threads' writes visible to the checks below, and it must come before the
    // vector is destroyed: destroying a std::thread that is still joinable ends the process.
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(names[i], "Valdora");
        EXPECT_EQ(seen[i]->paramCount, 8);
    }
}

TEST(ValdoraDescriptor, DescribesTheProduct) {
    const qza::PluginDescriptor& d = *valdora::getDescriptor();
    EXPECT_STREQ(d.name, "Valdora");
    EXPECT_STREQ(d.vendor, "quintar");
    EXPECT_STREQ(d.url, "");
    EXPECT_STREQ(d.subCategories, "Fx|Dynamics");
    EXPECT_EQ(d.version, 0x10000u);
    EXPECT_EQ(d.classId[0], 0x55C0C011u);
    EXPECT_EQ(d.classId[1], 0x7A2B3C4Du);
    EXPECT_EQ(d.classId[2], 0x5E6F7081u);
    EXPECT_EQ(d.classId[3], 0x92A3B4C5u);
    EXPECT_EQ(d.componentType, 0x61756678u);    // 'a' 'u' 'f' 'x'
    EXPECT_EQ(d.componentSubtype, 0x766C6463u); // 'v' 'l' 'd' 'c'
    EXPECT_EQ(d.manufacturerCode, 0x517A7261u); // 'Q' 'z' 'r' 'a'
    EXPECT_EQ(d.mainInputChannels, 2);
    EXPECT_EQ(d.mainOutputChannels, 2);
    EXPECT_EQ(d.sidechainChannels, 2);
    EXPECT_EQ(d.extraOutputBuses, 0);
    EXPECT_EQ(d.midiOutput, 0);
    EXPECT_EQ(d.eventInput, 0);
    EXPECT_EQ(d.stateVersion, 1u);
    EXPECT_EQ(d.tapSource, 2);
    EXPECT_EQ(d.resizable, 1);
    EXPECT_EQ(d.editorWidth, 300);
    EXPECT_EQ(d.editorHeight, 712);
    EXPECT_EQ(d.editorMinWidth, 200);
    EXPECT_EQ(d.editorMinHeight, 475);
    EXPECT_EQ(d.editorMaxWidth, 600);
    EXPECT_EQ(d.editorMaxHeight, 1424);
    // The count and the table pointer use ASSERT, which leaves the test at once, where the EXPECT
    // lines above record a failure and go on.
    ASSERT_EQ(d.paramCount, 8);
    ASSERT_NE(d.params, nullptr);
}

TEST(ValdoraDescriptor, HasTheParameterTable) {
    // One expected row. The formatter field records only whether a function is set; what the
    // functions print is checked in the next test.
    struct Case {
        int32_t id;
        const char* name;
        const char* units;
        float min, max, def;
        uint8_t curve;
        uint32_t flags;
        uint16_t steps;
        float smoothingMs;
        bool formatter;
    };
    // Where steps is not 0 it equals max minus min, so Attack, 0 to 5 with 5 steps, has six
    // positions. Ids are not indices: there is no id 6, so index 6 holds id 7.
    const Case cases[] = {
        {0, "Threshold", "dB", -40, 0, -20, 0, 0x1, 0, 20, false},
        {1, "Ratio", "", 0, 2, 1, 0, 0x3, 2, 20, true},
        {2, "Attack", "", 0, 5, 4, 0, 0x3, 5, 20, true},
        {3, "Release", "", 0, 4, 1, 0, 0x3, 4, 20, true},
        {4, "Makeup", "dB", 0, 15, 0, 0, 0x1, 0, 20, false},
        {5, "In", "", 0, 1, 1, 0, 0x5, 1, 0, false},
        {7, "SC Filter", "Hz", 12.8f, 500, 12.8f, 3, 0x1, 0, 20, true},
        {8, "Mix", "%", 0, 100, 100, 0, 0x1, 0, 20, false},
    };
    const qza::ParamSpec* params = valdora::getDescriptor()->params;
    // Rows are matched by position, so reordering the descriptor's table fails here even if every
    // id keeps its values.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const qza::ParamSpec& p = params[i];
        EXPECT_EQ(p.id, c.id);
        EXPECT_STREQ(p.name, c.name);
        EXPECT_STREQ(p.units, c.units);
        // The float comparisons are exact, so 12.8f needs its suffix in the descriptor's value too
        // if that is ever computed in double. The streamed name identifies the failing row, which
        // the bare numbers would not.
        EXPECT_EQ(p.minValue, c.min) << c.name;
        EXPECT_EQ(p.maxValue, c.max) << c.name;
        EXPECT_EQ(p.defaultValue, c.def) << c.name;
        EXPECT_EQ(p.curve, c.curve) << c.name;
        EXPECT_EQ(p.flags, c.flags) << c.name;
        EXPECT_EQ(p.stepCount, c.steps) << c.name;
        EXPECT_EQ(p.smoothingMs, c.smoothingMs) << c.name;
        EXPECT_EQ(p.formatValue != nullptr, c.formatter) << c.name;
        // No row may have a parser or a non-zero exponent, not even SC Filter, the one row whose
        // curve is not 0.
        EXPECT_EQ(p.parseValue, nullptr) << c.name;
        EXPECT_EQ(p.exponent, 0.0f) << c.name;
    }
}

using Formatter = int (*)(float, char*, size_t);

TEST(ValdoraDescriptor, FormatsStepsAndFilterFrequencies) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Formatter format;
        float value;
        const char* text;
    };
    // Step values round to the nearest index and stop at the ends: ratio 1.49 reads as step 1,
    // "4:1", while 1.5 reads as step 2, "10:1". NaN must give the first text, and 1e30 lies far
    // outside the range of an int. For the filter, 13.49 is still "Off" and 13.5 is the first
    // value shown as a frequency, rounded to 14.
    const Case cases[] = {
        {valdora::formatAttack, 0.0f, "0.1 ms"},     {valdora::formatAttack, 1.0f, "0.3 ms"},
        {valdora::formatAttack, 2.0f, "1 ms"},       {valdora::formatAttack, 3.0f, "3 ms"},
        {valdora::formatAttack, 4.0f, "10 ms"},      {valdora::formatAttack, 4.6f, "30 ms"},
        {valdora::formatAttack, 9.0f, "30 ms"},      {valdora::formatAttack, -7.0f, "0.1 ms"},
        {valdora::formatAttack, nan, "0.1 ms"},      {valdora::formatRatio, 0.0f, "2:1"},
        {valdora::formatRatio, 1.49f, "4:1"},        {valdora::formatRatio, 1.5f, "10:1"},
        {valdora::formatRatio, 1e30f, "10:1"},       {valdora::formatRelease, 4.0f, "Auto"},
        {valdora::formatRelease, 3.4f, "1.2 s"},     {valdora::formatRelease, -3.0f, "0.1 s"},
        {valdora::formatRelease, 0.6f, "0.3 s"},     {valdora::formatRelease, 2.0f, "0.6 s"},
        {valdora::formatRelease, 99.0f, "Auto"},     {valdora::formatScFilter, 13.49f, "Off"},
        {valdora::formatScFilter, 13.5f, "14 Hz"},   {valdora::formatScFilter, 12.8f, "Off"},
        {valdora::formatScFilter, 500.0f, "500 Hz"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        const int n = c.format(c.value, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.text) << c.value;
        // The return value is the text length without the terminator.
        EXPECT_EQ(size_t(n), std::strlen(c.text)) << c.value;
    }
}

TEST(ValdoraDescriptor, FormattersStayInsideTheBuffer) {
    const Formatter formatters[] = {valdora::formatAttack, valdora::formatRatio, valdora::formatRelease,
                                    valdora::formatScFilter};
    for (Formatter format : formatters) {
        // The formatter is told about 3 of these 4 bytes; the last 'x' is a guard that reveals a
        // write one past the stated size.
        char buffer[4] = {'x', 'x', 'x', 'x'};
        // For the stepped formatters 400 lies past the last index, so the full text would be "30
        // ms", "10:1" or "Auto". None fits in two characters plus the terminator, which forces
        // truncation.
        const int n = format(400.0f, buffer, 3);
        // The result must be the length actually written, not the length the full text would have
        // had as with snprintf. Otherwise the index in the next check could leave the buffer.
        EXPECT_LE(n, 2);
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(buffer[3], 'x');
        // A null buffer or a zero size means there is no room even for a terminator, so the result
        // must be 0.
        EXPECT_EQ(format(1.0f, nullptr, 10), 0);
        EXPECT_EQ(format(1.0f, buffer, 0), 0);
    }
}

} // namespace
