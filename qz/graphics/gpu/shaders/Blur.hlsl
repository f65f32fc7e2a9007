// The layer blur: one triangle covering the pass rectangle; the pixel program either averages four
// samples (resampling to the next level) or takes a five-tap separable Gaussian along uvStep. Reads are
// clamped into the pass's source rectangle.

cbuffer BlurCB : register(b0)
{
    float2 uvStep;
    float2 uvScale;
    float2 uvOffset;
    float2 uvMin;
    float2 uvMax;
    float mode;
    float pad0;
    float4 pad1;
};

Texture2D qzTex : register(t0);
SamplerState qzSamp : register(s0);

struct BlurPixel
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

BlurPixel vs_blur(uint id : SV_VertexID)
{
    BlurPixel o;
    float x = -1.0 + 4.0 * (float)(id == 2);
    float y = 1.0 - 4.0 * (float)(id == 0);
    o.position = float4(x, y, 0.0, 1.0);
    o.uv = float2((x + 1.0) * 0.5, 1.0 - (y + 1.0) * 0.5);
    return o;
}

float4 fs_blur(BlurPixel i) : SV_Target
{
    float2 base = uvOffset + i.uv * uvScale;
    float4 c = float4(0.0, 0.0, 0.0, 0.0);
    if (mode > 0.5)
    {
        c = c + 0.25 * qzTex.Sample(qzSamp, clamp(base + float2(-uvStep.x, -uvStep.y), uvMin, uvMax));
        c = c + 0.25 * qzTex.Sample(qzSamp, clamp(base + float2(uvStep.x, -uvStep.y), uvMin, uvMax));
        c = c + 0.25 * qzTex.Sample(qzSamp, clamp(base + float2(-uvStep.x, uvStep.y), uvMin, uvMax));
        c = c + 0.25 * qzTex.Sample(qzSamp, clamp(base + float2(uvStep.x, uvStep.y), uvMin, uvMax));
    }
    else
    {
        c = 0.2270270270 * qzTex.Sample(qzSamp, clamp(base, uvMin, uvMax));
        c = c + 0.3162162162 * qzTex.Sample(qzSamp, clamp(base + 1.3846153846 * uvStep, uvMin, uvMax));
        c = c + 0.3162162162 * qzTex.Sample(qzSamp, clamp(base - 1.3846153846 * uvStep, uvMin, uvMax));
        c = c + 0.0702702703 * qzTex.Sample(qzSamp, clamp(base + 3.2307692308 * uvStep, uvMin, uvMax));
        c = c + 0.0702702703 * qzTex.Sample(qzSamp, clamp(base - 3.2307692308 * uvStep, uvMin, uvMax));
    }
    return c;
}
