// The phosphor programs' descriptions.
#include "qz/audio/widgets/PhosphorPrograms.h"

#include "qz/audio/widgets/AudioPrograms.h"

#include "AudioShaderText.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Packs trace samples into two-byte codes for a texture and describes the GPU program of a
// phosphor pass. The encoder stretches the values over their own minimum to maximum, and the range
// it returns is what turns codes back into values, so texels and range belong together. The
// program lookup scans a table; the two trace programs get another source, their own vertex
// entries and a constant block enlarged by that same range record.
PhosphorSampleRange encodePhosphorSamples(const float* values, size_t count, uint8_t* texels) {
    count = std::min(count, kPhosphorSampleCapacity);
    PhosphorSampleRange range;
    if (count == 0) return range;
    const auto [low, high] = std::minmax_element(values, values + count);
    range.low = *low;
    range.span = *high - *low;
    // Constant input has no span: the codes become 0 and low alone restores the value.
    const float scale = range.span > 0.0f ? 65535.0f / range.span : 0.0f;
    for (size_t i = 0; i < count; ++i) {
        // For -1, 0 and 1 the scale is 32767.5 and the codes are 0, 32768 and 65535.
        const uint32_t code =
            uint32_t(std::lround(std::clamp((values[i] - range.low) * scale, 0.0f, 65535.0f)));
        texels[i * 2] = uint8_t(code >> 8);
        texels[i * 2 + 1] = uint8_t(code & 0xFF);
    }
    return range;
}

CustomShaderDesc phosphorProgramDesc(CustomProgram program) {
    struct Row {
        CustomProgram program;
        const char* pixelEntry;
        uint8_t textures;
        uint8_t blend;
        int32_t kind;
    };
    static constexpr Row kRows[] = {
        {AudioProgram::PhosphorDecay, "fs_decay", 0, kCustomBlendMultiply, kFloatTargetKind},
        {AudioProgram::PhosphorTraceYT, "fs_post", 1, kCustomBlendAdd, kFloatTargetKind},
        {AudioProgram::PhosphorTraceXY, "fs_post", 1, kCustomBlendAdd, kFloatTargetKind},
        {AudioProgram::PhosphorBlur, "fs_blur", 1, kCustomBlendReplace, kFloatTargetKind},
        {AudioProgram::PhosphorBloomH, "fs_blur_h", 1, kCustomBlendReplace, 1},
        {AudioProgram::PhosphorBloomV, "fs_blur_v", 1, kCustomBlendAdd, 1},
        {AudioProgram::PhosphorMax, "fs_max", 2, kCustomBlendReplace, kFloatTargetKind},
        {AudioProgram::PhosphorComposite, "fs_composite", 4, kCustomBlendReplace, 1},
    };
    CustomShaderDesc desc;
    for (const Row& row : kRows) {
        if (row.program != program) continue;
        const bool trace =
            program == AudioProgram::PhosphorTraceYT || program == AudioProgram::PhosphorTraceXY;
        desc.source = trace ? gpu::kPhosphorTraceHlsl : gpu::kPhosphorPostHlsl;
        // sizeof counts the text's closing zero, hence the minus one; it needs real arrays, not
        // pointers.
        desc.sourceLength = (trace ? sizeof(gpu::kPhosphorTraceHlsl) : sizeof(gpu::kPhosphorPostHlsl)) - 1;
        desc.vertexEntry = trace ? (program == AudioProgram::PhosphorTraceXY ? "vs_xy" : "vs_yt") : "vs_post";
        desc.pixelEntry = row.pixelEntry;
        desc.textureCount = row.textures;
        // The range record is four floats, so a trace run has 96 + 16 = 112 bytes.
        desc.constantBytes = uint16_t(trace ? 96 + sizeof(PhosphorSampleRange) : 96);
        desc.blendMode = row.blend;
        desc.targetKind = row.kind;
        desc.bufferVertex = trace ? 1 : 0;
        desc.program = program;
    }
    return desc;
}

} // namespace qz
