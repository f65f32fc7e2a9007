// The custom program registry: a library registers its programs under ids of its own, the same description
// may come again, a different one under a taken id is refused, and the reference twin joins the entry by id
// whichever comes first.
#include "qz/graphics/render/CustomPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Ids of this test's own, far from any library's.
constexpr qz::CustomProgram kFirstTestProgram = 0x7F01;
// Each test registers under ids of its own because none of them takes an entry out again, so a
// shared id would let one test's entry decide another's result.
constexpr qz::CustomProgram kSecondTestProgram = 0x7F02;
constexpr qz::CustomProgram kTwinFirstProgram = 0x7F03;

const char kProgramText[] =
    "float4 vs_main() : SV_Position { return 0; } float4 ps_main() : SV_Target { return 1; }";

// Fills in everything a registration needs, so a test can break or vary one field and know that
// field alone caused the answer. Entry names match the two functions in kProgramText.
qz::CustomShaderDesc testProgramDesc(qz::CustomProgram id) {
    qz::CustomShaderDesc desc;
    desc.source = kProgramText;
    // sizeof counts the terminating zero of the array; the length handed over is that of the text
    // alone.
    desc.sourceLength = sizeof kProgramText - 1;
    desc.vertexEntry = "vs_main";
    desc.pixelEntry = "ps_main";
    desc.textureCount = 1;
    desc.constantBytes = 16;
    desc.program = id;
    return desc;
}

// Asks the listing of ids rather than looking the description up, so it also covers the case where
// an id has a twin but no description.
bool isRegistered(qz::CustomProgram id) {
    const std::vector<qz::CustomProgram> ids = qz::registeredCustomPrograms();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(CustomPrograms, RegisteredDescriptionIsFoundByItsId) {
    // An unknown id gives back a description with a null source, which is how a caller tells a
    // miss from a hit.
    EXPECT_EQ(qz::registeredCustomProgram(kFirstTestProgram).source, nullptr) << "nothing before registering";
    ASSERT_TRUE(qz::registerCustomProgram(testProgramDesc(kFirstTestProgram)));
    const qz::CustomShaderDesc found = qz::registeredCustomProgram(kFirstTestProgram);
    // Comparing two char pointers with EXPECT_EQ compares addresses: the entry points at the very
    // text passed in, so that text must live as long as the entry is used. The entry names below
    // are compared by content instead.
    EXPECT_EQ(found.source, kProgramText);
    EXPECT_EQ(found.sourceLength, sizeof kProgramText - 1);
    EXPECT_STREQ(found.vertexEntry, "vs_main");
    EXPECT_STREQ(found.pixelEntry, "ps_main");
    EXPECT_EQ(found.textureCount, 1);
    EXPECT_EQ(found.constantBytes, 16);
    EXPECT_EQ(found.program, kFirstTestProgram);
    EXPECT_TRUE(isRegistered(kFirstTestProgram));
    // The listing comes in ascending order of id, whatever the order of registration.
    const std::vector<qz::CustomProgram> ids = qz::registeredCustomPrograms();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST(CustomPrograms, TakenIdRefusesAnotherDescriptionButTakesTheSameAgain) {
    ASSERT_TRUE(qz::registerCustomProgram(testProgramDesc(kSecondTestProgram)));
    // The same description from a second registration (text copied elsewhere) is the same program.
    static char copiedText[sizeof kProgramText];
    // The buffer is static so that its address stays valid after the test, should the registry
    // hold on to it.
    std::memcpy(copiedText, kProgramText, sizeof kProgramText);
    qz::CustomShaderDesc same = testProgramDesc(kSecondTestProgram);
    same.source = copiedText;
    // Only the address of the text differs here, so the check for sameness has to compare the
    // characters, not the pointers.
    EXPECT_TRUE(qz::registerCustomProgram(same));

    struct Change {
        const char* name;
        void (*apply)(qz::CustomShaderDesc&);
    };
    // Each row departs from the registered description in a single field. The last keeps the same
    // text pointer and shortens the length by one, so the length has to count in the comparison
    // too.
    const Change changes[] = {
        {"pixel entry", [](qz::CustomShaderDesc& d) { d.pixelEntry = "ps_other"; }},
        {"texture count", [](qz::CustomShaderDesc& d) { d.textureCount = 2; }},
        {"blend", [](qz::CustomShaderDesc& d) { d.blendMode = qz::kCustomBlendAdd; }},
        {"target kind", [](qz::CustomShaderDesc& d) { d.targetKind = qz::kFloatTargetKind; }},
        {"text", [](qz::CustomShaderDesc& d) { d.sourceLength -= 1; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Built anew for each row, otherwise the changes would pile up and a later row would be
        // refused because of an earlier one.
        qz::CustomShaderDesc other = testProgramDesc(kSecondTestProgram);
        change.apply(other);
        EXPECT_FALSE(qz::registerCustomProgram(other));
        EXPECT_STREQ(qz::registeredCustomProgram(kSecondTestProgram).pixelEntry, "ps_main")
            << "the first stays";
        EXPECT_EQ(qz::registeredCustomProgram(kSecondTestProgram).textureCount, 1);
    }
}

TEST(CustomPrograms, DescriptionsWithoutIdTextOrEntriesAreRefused) {
    struct Case {
        const char* name;
        void (*apply)(qz::CustomShaderDesc&);
    };
    // Each row takes away one thing a program cannot do without. Text can be missing in two ways:
    // a null pointer, or a valid pointer with length 0.
    const Case cases[] = {
        {"id 0", [](qz::CustomShaderDesc& d) { d.program = qz::kNoCustomProgram; }},
        {"no text", [](qz::CustomShaderDesc& d) { d.source = nullptr; }},
        {"empty text", [](qz::CustomShaderDesc& d) { d.sourceLength = 0; }},
        {"no vertex entry", [](qz::CustomShaderDesc& d) { d.vertexEntry = nullptr; }},
        {"no pixel entry", [](qz::CustomShaderDesc& d) { d.pixelEntry = nullptr; }},
    };
    // One id serves all rows because a refused description must leave it free.
    constexpr qz::CustomProgram kRefusedProgram = 0x7F04;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz::CustomShaderDesc desc = testProgramDesc(kRefusedProgram);
        c.apply(desc);
        EXPECT_FALSE(qz::registerCustomProgram(desc));
        EXPECT_FALSE(isRegistered(kRefusedProgram));
    }
}

TEST(CustomPrograms, TwinJoinsItsProgramByIdInEitherOrder) {
    // The twin's body belongs to the reference renderer; the registry keeps only its address.
    static const int twinStorage[2] = {};
    // The test only compares these pointers and never reads through them, so two elements of an
    // int array are enough to give two distinct addresses.
    const auto* twin = reinterpret_cast<const qz::CustomProgramTwin*>(&twinStorage[0]);
    const auto* otherTwin = reinterpret_cast<const qz::CustomProgramTwin*>(&twinStorage[1]);

    EXPECT_EQ(qz::customProgramTwin(kTwinFirstProgram), nullptr);
    ASSERT_TRUE(qz::registerCustomProgramTwin(kTwinFirstProgram, twin));
    EXPECT_EQ(qz::customProgramTwin(kTwinFirstProgram), twin);
    EXPECT_FALSE(isRegistered(kTwinFirstProgram)) << "a twin alone registers no program to compile";
    EXPECT_TRUE(qz::registerCustomProgramTwin(kTwinFirstProgram, twin)) << "the same twin again";
    // A second, different twin is refused and does not replace the first, the same rule as for
    // descriptions.
    EXPECT_FALSE(qz::registerCustomProgramTwin(kTwinFirstProgram, otherTwin));
    EXPECT_EQ(qz::customProgramTwin(kTwinFirstProgram), twin);
    ASSERT_TRUE(qz::registerCustomProgram(testProgramDesc(kTwinFirstProgram)));
    EXPECT_TRUE(isRegistered(kTwinFirstProgram));
    EXPECT_EQ(qz::customProgramTwin(kTwinFirstProgram), twin) << "the description keeps the twin";

    // The last two refusals each have one cause: a valid twin under the id that means no program,
    // then a null twin under an id no other test uses.
    EXPECT_FALSE(qz::registerCustomProgramTwin(qz::kNoCustomProgram, twin));
    EXPECT_FALSE(qz::registerCustomProgramTwin(0x7F05, nullptr));
}

} // namespace
