// The phosphor beam: each segment between two trace samples is a quad of six vertices around it, one beam
// radius wider on every side, and its pixels add the beam's brightness to the intensity target. The
// samples follow the viewport record in the constant block, four to a register; `extra` is the index of
// the run's first sample within the frame's trace (a frame's trace may take several runs). The output's
// alpha is 0, so additive blending leaves the target's alpha as it was cleared.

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
    float4 samples[4089];
};

struct TracePixel
{
    float4 position : SV_Position;
    float4 beam : TEXCOORD0; // along the segment, across it (both in beam radii), length, decay
};

// YT: sample s at (extra + s, samples[s]).
TracePixel vs_yt(uint k : SV_VertexID)
{
    TracePixel o;
    uint s = k / 6;
    uint m = k - s * 6;
    float isEnd = (float)(m == 2) + (float)(m == 3) + (float)(m == 5);
    float isOdd = (float)(m == 1) + (float)(m == 4) + (float)(m == 5);
    uint i0 = s;
    uint i1 = s + 1;
    uint c0 = i0 & 3;
    uint c1 = i1 & 3;
    float v0 = dot(samples[i0 >> 2], float4((float)(c0 == 0), (float)(c0 == 1), (float)(c0 == 2), (float)(c0 == 3)));
    float v1 = dot(samples[i1 >> 2], float4((float)(c1 == 0), (float)(c1 == 1), (float)(c1 == 2), (float)(c1 == 3)));
    float x0 = extra + (float)s;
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

// XY: sample pair s at (samples[2s], samples[2s + 1]).
TracePixel vs_xy(uint k : SV_VertexID)
{
    TracePixel o;
    uint s = k / 6;
    uint m = k - s * 6;
    float isEnd = (float)(m == 2) + (float)(m == 3) + (float)(m == 5);
    float isOdd = (float)(m == 1) + (float)(m == 4) + (float)(m == 5);
    // A pair starts at an even float, so both its values share one register.
    uint p0 = s * 2;
    uint p1 = s * 2 + 2;
    float4 r0 = samples[p0 >> 2];
    float4 r1 = samples[p1 >> 2];
    float h0 = (float)((p0 & 3) == 2);
    float h1 = (float)((p1 & 3) == 2);
    float2 a = lerp(r0.xy, r0.zw, h0);
    float2 b = lerp(r1.xy, r1.zw, h1);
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
    float position = extra + (float)s + isLong * u / max(len, 0.01);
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
