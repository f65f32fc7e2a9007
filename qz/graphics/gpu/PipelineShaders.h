// The renderer's pipeline programs: which vertex and pixel entries of the pipeline shader text each set
// uses, and the options every shader is compiled with. Kept apart so that what a device compiles can be
// named without the renderer (the test host compiles the same programs to measure the compiler itself).
#pragma once

#include <cstdint>

namespace qz::gpu {

struct PipelineSetSource {
    uint32_t group, set;
    const char* vertexEntry;
    const char* pixelEntry;
};

// Set 4 stays empty, and of groups 1 and 3 all but set 0.
inline constexpr PipelineSetSource kPipelineSetSources[] = {
    {0, 0, "vs_texture", "ps_texture"},     {1, 0, "vs_texture", "ps_alpha"},
    {0, 1, "vs_paint", "ps_gradient"},      {0, 2, "vs_paint", "ps_pattern"},
    {0, 3, "vs_texture", "ps_mask"},        {0, 5, "vs_texture", "ps_dash"},
    {0, 6, "vs_paint", "ps_shadow"},        {2, 0, "vs_texture", "ps_texture_clip"},
    {3, 0, "vs_texture", "ps_alpha_clip"},  {2, 1, "vs_paint", "ps_gradient_clip"},
    {2, 2, "vs_paint", "ps_pattern_clip"},  {2, 5, "vs_texture", "ps_dash_clip"},
    {2, 6, "vs_paint", "ps_shadow_clip"},   {0, 7, "vs_retained", "ps_color"},
    {2, 7, "vs_retained", "ps_color_clip"},
};

// The pipeline's compile targets (a program's defaults).
inline constexpr const char* kPipelineVertexTarget = "vs_4_0";
inline constexpr const char* kPipelinePixelTarget = "ps_4_0";

// The compiler options of every shader: optimisation level 3 and column-major matrices
// (D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR).
inline constexpr uint32_t kShaderCompileFlags = (1u << 15) | (1u << 4);

} // namespace qz::gpu
