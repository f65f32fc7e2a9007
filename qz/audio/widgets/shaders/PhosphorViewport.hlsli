// The record every phosphor program receives (96 bytes); the trace programs define PHOSPHOR_SAMPLE_RANGE
// first, for the range of their samples' 16-bit codes that follows it.
cbuffer Viewport : register(b0)
{
    float4 col0;
    float4 col1;
    float4 col2;
    uint2 resolution;
    float beam_radius;
    float intensity;
    float gamma;
    float decay_per_sample;
    uint num_samples;
    float screen_decay;
    float bloom;
    float bloom_size;
    float persist_blur;
    float extra;
#ifdef PHOSPHOR_SAMPLE_RANGE
    float sample_low;
    float sample_span;
    float pad0;
    float pad1;
#endif
};
