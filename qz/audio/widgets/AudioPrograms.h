// The audio widgets' custom GPU programs: their ids and their registration with the renderers' registry.
// The widgets create their programs from the registered descriptions.
#pragma once

#include "qz/graphics/render/RendererI.h"

namespace qz {

struct AudioProgram {
    enum : CustomProgram {
        SpectrogramPost = 1, // history lines decoded, ranged, tilted and coloured through a palette
        // The oscilloscope's phosphor trace: afterglow decay, beam segments (YT and XY), afterglow blur,
        // bloom (horizontal, then vertical added), the 4 x 4 maximum chain and the composite through the
        // colour ramps.
        PhosphorDecay = 2,
        PhosphorTraceYT = 3,
        PhosphorTraceXY = 4,
        PhosphorBlur = 5,
        PhosphorBloomH = 6,
        PhosphorBloomV = 7,
        PhosphorMax = 8,
        PhosphorComposite = 9,
    };
};

// Registers every audio program's description; again is harmless. False when another library holds one of
// the ids.
bool registerAudioPrograms();

// The registered description of an audio program, registering the audio programs first; one without text
// (which no renderer compiles) for an id that is not an audio program's.
CustomShaderDesc audioProgramDesc(CustomProgram program);

} // namespace qz
