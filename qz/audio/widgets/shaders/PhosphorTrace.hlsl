// The phosphor beam: each segment between two trace samples is a quad of six vertices around it, one beam
// radius wider on every side, and its pixels add the beam's brightness to the intensity target. The
// samples come in a texture of 1024-texel rows, two 16-bit values a texel (high byte first, in r g and
// b a), each value sample_low + code / 65535 * sample_span: the shader compilers the renderer meets do not
// all index a constant array by a computed index, while every one of them can Load a texel. The output's
// alpha is 0, so additive blending leaves the target's alpha as it was cleared.

#define PHOSPHOR_SAMPLE_RANGE
#include "PhosphorViewport.hlsli"

Texture2D sampleTexels : register(t0);

struct TracePixel
{
    float4 position : SV_Position;
    float4 beam : TEXCOORD0; // along the segment, across it (both in beam radii), length, decay
};

// YT: sample s at (s, value s).
TracePixel vs_yt(uint k : SV_VertexID)
{
    TracePixel o;
    uint s = k / 6;
    uint m = k - s * 6;
    float isEnd = (float)(m == 2) + (float)(m == 3) + (float)(m == 5);
    float isOdd = (float)(m == 1) + (float)(m == 4) + (float)(m == 5);
    uint t0 = s >> 1;
    uint t1 = (s + 1) >> 1;
    float4 e0 = sampleTexels.Load(int3((int)(t0 & 1023), (int)(t0 >> 10), 0));
    float4 e1 = sampleTexels.Load(int3((int)(t1 & 1023), (int)(t1 >> 10), 0));
    float h0 = (float)(s & 1);
    float h1 = 1.0 - h0;
    float v0 = sample_low + lerp(e0.r * 65280.0 + e0.g * 255.0, e0.b * 65280.0 + e0.a * 255.0, h0) / 65535.0 * sample_span;
    float v1 = sample_low + lerp(e1.r * 65280.0 + e1.g * 255.0, e1.b * 65280.0 + e1.a * 255.0, h1) / 65535.0 * sample_span;
    float x0 = (float)s;
    float2 start = float2(col0.x * x0 + col2.x, col1.y * v0 + col2.y);
    float2 end = float2(col0.x * (x0 + 1.0) + col2.x, col1.y * v1 + col2.y);
    float r = beam_radius;
    float2 d = (end - start) / r;
    float len = length(d);
    float isLong = (float)(len > 0.01);
    float2 dir = lerp(float2(1.0, 0.0), d / max(len, 0.01), isLong);
    len = len * isLong;
    float along = isEnd * 2.0 - 1.0;
    float side = isOdd * 2.0 - 1.0;
    float2 pixel = lerp(start, end, isEnd) + r * (along * dir + side * float2(-dir.y, dir.x));
    o.position = float4(pixel / float2((float)resolution.x, (float)resolution.y) * 2.0 - 1.0, 0.0, 1.0);
    float u = -1.0 + isEnd * (len + 2.0);
    float position = x0 + isLong * u / max(len, 0.01);
    o.beam = float4(u, side, len, decay_per_sample * ((float)num_samples - 1.0 - position));
    return o;
}

// XY: sample pair s in texel s.
TracePixel vs_xy(uint k : SV_VertexID)
{
    TracePixel o;
    uint s = k / 6;
    uint m = k - s * 6;
    float isEnd = (float)(m == 2) + (float)(m == 3) + (float)(m == 5);
    float isOdd = (float)(m == 1) + (float)(m == 4) + (float)(m == 5);
    float4 e0 = sampleTexels.Load(int3((int)(s & 1023), (int)(s >> 10), 0));
    float4 e1 = sampleTexels.Load(int3((int)((s + 1) & 1023), (int)((s + 1) >> 10), 0));
    float2 a = sample_low + float2(e0.r * 65280.0 + e0.g * 255.0, e0.b * 65280.0 + e0.a * 255.0) / 65535.0 * sample_span;
    float2 b = sample_low + float2(e1.r * 65280.0 + e1.g * 255.0, e1.b * 65280.0 + e1.a * 255.0) / 65535.0 * sample_span;
    float2 start = float2(col0.x * a.x + col2.x, col1.y * a.y + col2.y);
    float2 end = float2(col0.x * b.x + col2.x, col1.y * b.y + col2.y);
    float r = beam_radius;
    float2 d = (end - start) / r;
    float len = length(d);
    float isLong = (float)(len > 0.01);
    float2 dir = lerp(float2(1.0, 0.0), d / max(len, 0.01), isLong);
    len = len * isLong;
    float along = isEnd * 2.0 - 1.0;
    float side = isOdd * 2.0 - 1.0;
    float2 pixel = lerp(start, end, isEnd) + r * (along * dir + side * float2(-dir.y, dir.x));
    o.position = float4(pixel / float2((float)resolution.x, (float)resolution.y) * 2.0 - 1.0, 0.0, 1.0);
    float u = -1.0 + isEnd * (len + 2.0);
    float position = (float)s + isLong * u / max(len, 0.01);
    o.beam = float4(u, side, len, decay_per_sample * ((float)num_samples - 1.0 - position));
    return o;
}

// The beam's profile: a smooth bump G across it (0 beyond 1.6 sigma) and its integral E along it, so a
// segment adds the brightness of a spot swept along its length; a segment shorter than 0.01 sigma is a spot.
float4 fs_post(TracePixel i) : SV_Target
{
    float sigma = 0.25;
    float u = i.beam.x;
    float lateral = i.beam.y;
    float len = i.beam.z;
    float tq = saturate(length(float2(u, lateral)) / sigma / 1.6);
    float spot = 1.0 - tq * tq * (3.0 - 2.0 * tq);
    float ta = saturate((u / sigma + 2.0) / 4.0);
    float tb = saturate(((u - len) / sigma + 2.0) / 4.0);
    float ea = 2.0 * ta * ta * (3.0 - 2.0 * ta) - 1.0;
    float eb = 2.0 * tb * tb * (3.0 - 2.0 * tb) - 1.0;
    float tl = saturate(abs(lateral) / sigma / 1.6);
    float across = 1.0 - tl * tl * (3.0 - 2.0 * tl);
    float swept = 0.88622692545275801365 * sigma / max(len, 0.000001) * (ea - eb) * across;
    float value = lerp(swept, spot, (float)(len / sigma < 0.01)) * pow(2.718281828, -i.beam.w);
    return float4(value, 0.0, 0.0, 0.0);
}
