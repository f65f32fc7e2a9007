// The audio programs' registration.
#include "qz/audio/widgets/AudioPrograms.h"

#include "qz/audio/widgets/PhosphorPrograms.h"
#include "qz/audio/widgets/QZSpectrogram.h"
#include "qz/graphics/render/CustomPrograms.h"

namespace qz {

// Registers the spectrogram program, then the phosphor programs with ids 2 to 9; the result is
// true only when every registration succeeded.
bool registerAudioPrograms() {
    bool registered = registerCustomProgram(QZSpectrogram::postProgramDesc());
    // The call stands left of && so that one failure does not skip the programs after it.
    for (CustomProgram program = AudioProgram::PhosphorDecay; program <= AudioProgram::PhosphorComposite;
         ++program)
        registered = registerCustomProgram(phosphorProgramDesc(program)) && registered;
    return registered;
}

CustomShaderDesc audioProgramDesc(CustomProgram program) {
    static const bool registered = registerAudioPrograms();
    (void)registered;
    return registeredCustomProgram(program);
}

} // namespace qz
