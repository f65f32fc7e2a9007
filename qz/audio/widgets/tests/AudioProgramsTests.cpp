// The audio widgets' programs in the renderers' registry: every one registered with its description and its
// CPU twin, and the reference renderer takes each description the widgets create their programs from.
#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/audio/widgets/reference/AudioProgramTwins.h"
#include "qz/graphics/render/CustomPrograms.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AudioPrograms, EveryProgramIsRegisteredWithItsTwin) {
    ASSERT_TRUE(qz::registerAudioPrograms());
    ASSERT_TRUE(qz::reference::registerAudioProgramTwins());
    EXPECT_TRUE(qz::registerAudioPrograms()) << "registering again is harmless";
    const std::vector<qz::CustomProgram> expected = {
        qz::AudioProgram::SpectrogramPost,  qz::AudioProgram::PhosphorDecay,
        qz::AudioProgram::PhosphorTraceYT,  qz::AudioProgram::PhosphorTraceXY,
        qz::AudioProgram::PhosphorBlur,     qz::AudioProgram::PhosphorBloomH,
        qz::AudioProgram::PhosphorBloomV,   qz::AudioProgram::PhosphorMax,
        qz::AudioProgram::PhosphorComposite};
    EXPECT_EQ(qz::registeredCustomPrograms(), expected);
    qz::reference::ReferenceRenderer renderer;
    for (qz::CustomProgram program : expected) {
        SCOPED_TRACE(program);
        const qz::CustomShaderDesc desc = qz::audioProgramDesc(program);
        EXPECT_EQ(desc.program, program);
        EXPECT_NE(desc.source, nullptr);
        EXPECT_GT(desc.sourceLength, 0u);
        EXPECT_TRUE(qz::reference::hasProgramTwin(program));
        const uint16_t handle = renderer.createCustomShader(&desc);
        EXPECT_NE(handle, 0xFFFF) << "the reference renderer runs the program's twin";
        EXPECT_TRUE(renderer.destroyCustomShader(handle));
    }
    // An id no audio program holds has no description, which no renderer takes.
    const qz::CustomShaderDesc unknown = qz::audioProgramDesc(0x7E00);
    EXPECT_EQ(unknown.source, nullptr);
    EXPECT_EQ(renderer.createCustomShader(&unknown), 0xFFFF);
}

} // namespace
