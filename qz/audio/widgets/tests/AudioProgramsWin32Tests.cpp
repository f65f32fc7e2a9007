// Every registered custom program compiles with Direct3D 11 (hardware and WARP), as the widgets create them.
#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/graphics/gpu/tests/D3D11StageWin32.h"
#include "qz/graphics/render/CustomPrograms.h"

namespace qz::testing {
namespace {

// The stage supplies the renderer; this empty subclass gives the suite its own name for the
// parameters below.
class RegisteredProgramsOnD3D11 : public D3D11Stage {};

TEST_P(RegisteredProgramsOnD3D11, EveryRegisteredProgramCompiles) {
    ASSERT_TRUE(registerAudioPrograms());
    const std::vector<CustomProgram> programs = registeredCustomPrograms();
    // A lower bound, since the registry lists whatever has been registered, and an empty list
    // would let the loop pass without compiling anything.
    EXPECT_GE(programs.size(), 9u) << "the spectrogram's and the phosphor trace's programs";
    for (CustomProgram program : programs) {
        SCOPED_TRACE(program);
        // Taken from the registry and not from audioProgramDesc, so it is the registered
        // description that gets compiled.
        const CustomShaderDesc desc = registeredCustomProgram(program);
        const uint16_t handle = renderer->createCustomShader(&desc);
        EXPECT_NE(handle, 0xFFFF) << "the program's text did not compile";
        EXPECT_TRUE(renderer->destroyCustomShader(handle));
    }
}

// The stage's bool parameter runs the test twice, once per kind of device.
INSTANTIATE_TEST_SUITE_P(HardwareAndWarp, RegisteredProgramsOnD3D11, ::testing::Values(false, true));

} // namespace
} // namespace qz::testing
