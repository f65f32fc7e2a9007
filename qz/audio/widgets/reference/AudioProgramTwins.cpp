// The audio programs' twins registered under their ids.
#include "qz/audio/widgets/reference/AudioProgramTwins.h"

#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/graphics/render/CustomPrograms.h"

namespace qz::reference {
namespace {

// Half a pixel is added so the twin is evaluated at the pixel's centre: x = 0 in a target 4 wide
// gives u = 0.125.
Rgba spectrogramPostAt(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return spectrogramPostPixel(in, (float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
}

// Gives no pixel function unless both textures are present and have a width.
PixelTwin spectrogramPostStage(const ProgramInputs& in) {
    const bool readable = in.textures[0] && in.textures[1] && in.textures[0]->width && in.textures[1]->width;
    return readable ? &spectrogramPostAt : nullptr;
}

// A stage function receives only the inputs, so the program id is baked in as a template argument,
// giving each table row its own function.
template <CustomProgram program>
PixelTwin phosphorStage(const ProgramInputs& in) {
    return phosphorPixelTwin(program, in);
}

void phosphorTraceYT(const ProgramInputs& in, FloatImage& target) {
    phosphorTraceTwin(false, in, target);
}
void phosphorTraceXY(const ProgramInputs& in, FloatImage& target) {
    phosphorTraceTwin(true, in, target);
}

struct TwinRow {
    CustomProgram program;
    CustomProgramTwin twin;
};

// A row fills one of the two slots: per-pixel programs the first, trace programs the second.
const TwinRow kTwinRows[] = {
    {AudioProgram::SpectrogramPost, {&spectrogramPostStage, nullptr}},
    {AudioProgram::PhosphorDecay, {&phosphorStage<AudioProgram::PhosphorDecay>, nullptr}},
    {AudioProgram::PhosphorTraceYT, {nullptr, &phosphorTraceYT}},
    {AudioProgram::PhosphorTraceXY, {nullptr, &phosphorTraceXY}},
    {AudioProgram::PhosphorBlur, {&phosphorStage<AudioProgram::PhosphorBlur>, nullptr}},
    {AudioProgram::PhosphorBloomH, {&phosphorStage<AudioProgram::PhosphorBloomH>, nullptr}},
    {AudioProgram::PhosphorBloomV, {&phosphorStage<AudioProgram::PhosphorBloomV>, nullptr}},
    {AudioProgram::PhosphorMax, {&phosphorStage<AudioProgram::PhosphorMax>, nullptr}},
    {AudioProgram::PhosphorComposite, {&phosphorStage<AudioProgram::PhosphorComposite>, nullptr}},
};

} // namespace

// Registration passes the address of each row's twin, so the table has static storage and the loop
// takes rows by reference. The call stands before "&& registered", so one refused row does not
// keep the later ones from being tried.
bool registerAudioProgramTwins() {
    bool registered = true;
    for (const TwinRow& row : kTwinRows)
        registered = registerCustomProgramTwin(row.program, &row.twin) && registered;
    return registered;
}

} // namespace qz::reference
