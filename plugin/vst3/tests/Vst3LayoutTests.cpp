// Checks that our VST3 declarations match the binary interface hosts use:
// identifier bytes in COM order and the field offsets of the shared records.
#include "plugin/vst3/Vst3Controller.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Holds the declarations to literal numbers in two tables, so a changed record or identifier shows
// up as a failing test and not as a host reading the wrong field. One table pairs interface
// identifiers with their sixteen bytes, the other pairs offsetof results with the expected
// offsets. The tests loop over the tables with EXPECT checks, which carry on after a failure, so
// one run reports each mismatch by name.
struct IidCase {
    const char* name;
    // A reference, so building the table copies no identifier; the bytes are read when the test
    // runs.
    const FUID& iid;
    unsigned char bytes[16];
};

// Bytes as a Windows host lays out the GUID {E831FF31-F2D5-4301-928E-BBEE25697802}
// and friends: Data1 and the halves of Data2/Data3 little-endian, Data4 as is.
const IidCase iidCases[] = {
    {"FUnknown", FUnknown::iid, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
    {"IComponent",
     IComponent::iid,
     {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
    {"IPluginFactory2",
     IPluginFactory2::iid,
     {0x50, 0xB6, 0x07, 0x00, 0x4B, 0xF2, 0x0B, 0x4C, 0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB}},
    {"IEditController",
     IEditController::iid,
     {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
};

// For the GUID spelled out above, Data1 E831FF31 is stored as 31 FF 31 E8, Data2 F2D5 as D5 F2 and
// Data3 4301 as 01 43, while 92 8E and the rest keep their written order.
TEST(Vst3Layout, InterfaceIdentifiersUseComByteOrder) {
    for (const IidCase& c : iidCases) {
        for (int i = 0; i < 16; ++i) {
            // Without the cast a byte such as 0xFF could be read as a signed char, -1, and would
            // not equal 255.
            EXPECT_EQ(static_cast<unsigned char>(c.iid.data[i]), c.bytes[i]) << c.name << " byte " << i;
        }
        EXPECT_TRUE(c.iid.equals(reinterpret_cast<const char*>(c.bytes))) << c.name;
    }
}

// The null case requires equals to answer false without reading through the pointer.
TEST(Vst3Layout, IdentifierComparisonRejectsNullAndOtherIds) {
    EXPECT_FALSE(IComponent::iid.equals(nullptr));
    EXPECT_FALSE(IComponent::iid.equals(IAudioProcessor::iid.data));
}

struct OffsetCase {
    const char* field;
    size_t actual;
    size_t expected;
};

// ProcessData::processContext lies 48 bytes past inputs, which is six 8-byte pointers, so these
// numbers hold for 64-bit builds.
const OffsetCase offsetCases[] = {
    {"PFactoryInfo::flags", offsetof(PFactoryInfo, flags), 448},
    {"PClassInfo2::subCategories", offsetof(PClassInfo2, subCategories), 120},
    {"PClassInfo2::sdkVersion", offsetof(PClassInfo2, sdkVersion), 376},
    {"BusInfo::busType", offsetof(BusInfo, busType), 268},
    {"ProcessSetup::sampleRate", offsetof(ProcessSetup, sampleRate), 16},
    {"AudioBusBuffers::silenceFlags", offsetof(AudioBusBuffers, silenceFlags), 8},
    {"AudioBusBuffers::channelBuffers32", offsetof(AudioBusBuffers, channelBuffers32), 16},
    {"ProcessData::inputs", offsetof(ProcessData, inputs), 24},
    {"ProcessData::processContext", offsetof(ProcessData, processContext), 72},
    {"ProcessContext::sampleRate", offsetof(ProcessContext, sampleRate), 8},
    {"ProcessContext::tempo", offsetof(ProcessContext, tempo), 72},
    {"ProcessContext::chord", offsetof(ProcessContext, chord), 88},
    {"ProcessContext::frameRate", offsetof(ProcessContext, frameRate), 96},
    {"ProcessContext::samplesToNextClock", offsetof(ProcessContext, samplesToNextClock), 104},
    {"ParameterInfo::stepCount", offsetof(ParameterInfo, stepCount), 772},
    {"ParameterInfo::defaultNormalizedValue", offsetof(ParameterInfo, defaultNormalizedValue), 776},
    {"ParameterInfo::flags", offsetof(ParameterInfo, flags), 788},
    {"Event::flags", offsetof(Event, flags), 16},
    {"Event::type", offsetof(Event, type), 18},
    {"Event::noteOn", offsetof(Event, noteOn), 24},
};

TEST(Vst3Layout, RecordFieldsSitWhereHostsExpectThem) {
    for (const OffsetCase& c : offsetCases) {
        EXPECT_EQ(c.actual, c.expected) << c.field;
    }
}

} // namespace
