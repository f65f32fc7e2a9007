// The phosphor trace's full-target passes: each draws one triangle over its target. The afterglow decay
// multiplies the intensity target through the blend state; the blur spreads the afterglow; the bloom is a
// Gaussian of 24 taps each side whatever its radius (horizontal into its own target, vertical added to the
// screen); the maximum keeps the brightest intensity of each 4 x 4 block, in a chain down to one texel; the
// composite normalises both intensities by that texel and colours them through their ramps. Loops, user
// functions and exp are written out (pow of e; repeated taps by macro) so that every compiler of the
// renderer accepts the text.

#include "PhosphorViewport.hlsli"

Texture2D tex0 : register(t0);
Texture2D tex1 : register(t1);
Texture2D tex2 : register(t2);
Texture2D tex3 : register(t3);
SamplerState samp : register(s0);

#include "FullTargetTriangle.hlsli"

float4 fs_decay(PostPixel i) : SV_Target
{
    return float4(0.0, 0.0, 0.0, pow(2.718281828, -screen_decay));
}

float4 fs_blur(PostPixel i) : SV_Target
{
    float2 uv = i.uv;
    float r = max(persist_blur, 0.0);
    float du = r / (float)resolution.x;
    float dv = r / (float)resolution.y;
    float sum = 0.0;
    sum = sum + 0.0183156389 * tex0.Sample(samp, uv + float2(-2.0 * du, -2.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(-1.0 * du, -2.0 * dv)).r;
    sum = sum + 0.1353352832 * tex0.Sample(samp, uv + float2(0.0 * du, -2.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(1.0 * du, -2.0 * dv)).r;
    sum = sum + 0.0183156389 * tex0.Sample(samp, uv + float2(2.0 * du, -2.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(-2.0 * du, -1.0 * dv)).r;
    sum = sum + 0.3678794412 * tex0.Sample(samp, uv + float2(-1.0 * du, -1.0 * dv)).r;
    sum = sum + 0.6065306597 * tex0.Sample(samp, uv + float2(0.0 * du, -1.0 * dv)).r;
    sum = sum + 0.3678794412 * tex0.Sample(samp, uv + float2(1.0 * du, -1.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(2.0 * du, -1.0 * dv)).r;
    sum = sum + 0.1353352832 * tex0.Sample(samp, uv + float2(-2.0 * du, 0.0 * dv)).r;
    sum = sum + 0.6065306597 * tex0.Sample(samp, uv + float2(-1.0 * du, 0.0 * dv)).r;
    sum = sum + 1.0000000000 * tex0.Sample(samp, uv + float2(0.0 * du, 0.0 * dv)).r;
    sum = sum + 0.6065306597 * tex0.Sample(samp, uv + float2(1.0 * du, 0.0 * dv)).r;
    sum = sum + 0.1353352832 * tex0.Sample(samp, uv + float2(2.0 * du, 0.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(-2.0 * du, 1.0 * dv)).r;
    sum = sum + 0.3678794412 * tex0.Sample(samp, uv + float2(-1.0 * du, 1.0 * dv)).r;
    sum = sum + 0.6065306597 * tex0.Sample(samp, uv + float2(0.0 * du, 1.0 * dv)).r;
    sum = sum + 0.3678794412 * tex0.Sample(samp, uv + float2(1.0 * du, 1.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(2.0 * du, 1.0 * dv)).r;
    sum = sum + 0.0183156389 * tex0.Sample(samp, uv + float2(-2.0 * du, 2.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(-1.0 * du, 2.0 * dv)).r;
    sum = sum + 0.1353352832 * tex0.Sample(samp, uv + float2(0.0 * du, 2.0 * dv)).r;
    sum = sum + 0.0820849986 * tex0.Sample(samp, uv + float2(1.0 * du, 2.0 * dv)).r;
    sum = sum + 0.0183156389 * tex0.Sample(samp, uv + float2(2.0 * du, 2.0 * dv)).r;
    return float4(sum / 6.1689240810, 0.0, 0.0, 1.0);
}

// The bloom's Gaussian of 24 taps each side of uv, `axis_step` apart (a step along one axis): leaves the weighted
// sum in acc and the sum of the weights in norm. Written out tap by tap, as the compilers need.
#define BLOOM_TAP(n) \
    w = pow(2.718281828, -(n * spacing) * (n * spacing) * k); \
    acc = acc + w * (tex0.Sample(samp, uv + n * stp) + tex0.Sample(samp, uv - n * stp)); \
    norm = norm + 2.0 * w;
#define BLOOM_GAUSSIAN(axis_step) \
    float2 uv = i.uv; \
    float sigma = max(bloom_size * 0.3333, 0.5); \
    float spacing = max(bloom_size / 24.0, 0.5); \
    float k = 1.0 / (2.0 * sigma * sigma); \
    float2 stp = axis_step; \
    float4 acc = tex0.Sample(samp, uv); \
    float norm = 1.0; \
    float w = 0.0; \
    BLOOM_TAP(1.0) \
    BLOOM_TAP(2.0) \
    BLOOM_TAP(3.0) \
    BLOOM_TAP(4.0) \
    BLOOM_TAP(5.0) \
    BLOOM_TAP(6.0) \
    BLOOM_TAP(7.0) \
    BLOOM_TAP(8.0) \
    BLOOM_TAP(9.0) \
    BLOOM_TAP(10.0) \
    BLOOM_TAP(11.0) \
    BLOOM_TAP(12.0) \
    BLOOM_TAP(13.0) \
    BLOOM_TAP(14.0) \
    BLOOM_TAP(15.0) \
    BLOOM_TAP(16.0) \
    BLOOM_TAP(17.0) \
    BLOOM_TAP(18.0) \
    BLOOM_TAP(19.0) \
    BLOOM_TAP(20.0) \
    BLOOM_TAP(21.0) \
    BLOOM_TAP(22.0) \
    BLOOM_TAP(23.0) \
    BLOOM_TAP(24.0)

float4 fs_blur_h(PostPixel i) : SV_Target
{
    BLOOM_GAUSSIAN(float2(spacing / (float)resolution.x, 0.0))
    return acc / norm;
}

float4 fs_blur_v(PostPixel i) : SV_Target
{
    BLOOM_GAUSSIAN(float2(0.0, spacing / (float)resolution.y))
    return float4(acc.rgb / norm * bloom, 0.0);
}

// The source's size is the record's resolution; reads past its edge repeat the edge texel.
float4 fs_max(PostPixel i) : SV_Target
{
    float bx = floor(i.position.x) * 4.0;
    float by = floor(i.position.y) * 4.0;
    float lastX = (float)resolution.x - 1.0;
    float lastY = (float)resolution.y - 1.0;
    float m = 0.0;
    m = max(m, tex0.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex0.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 0.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 1.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 2.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 0.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 1.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 2.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    m = max(m, tex1.Load(int3((int)min(bx + 3.0, lastX), (int)min(by + 3.0, lastY), 0)).r);
    return float4(m, 0.0, 0.0, 1.0);
}

// tex0 and tex1 the two intensities, tex2 the two ramps (rows 0 and 1), tex3 the chain's last texel
// (unbound reads 0, leaving the floor in `extra`).
float4 fs_composite(PostPixel i) : SV_Target
{
    int3 at = int3((int)i.position.x, (int)i.position.y, 0);
    float maxv = max(max(tex3.Load(int3(0, 0, 0)).r, extra), 0.000001);
    float i0 = pow(tex0.Load(at).r * intensity / maxv, gamma);
    float i1 = pow(tex1.Load(at).r * intensity / maxv, gamma);
    float3 c0 = tex2.Sample(samp, float2(i0, 0.25)).rgb;
    float3 c1 = tex2.Sample(samp, float2(i1, 0.75)).rgb;
    return float4(c0 + c1, 1.0);
}
