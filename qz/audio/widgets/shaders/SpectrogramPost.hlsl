// The spectrogram's post program: one triangle over the target. Each pixel finds its line and frequency
// point in the history ring, rebuilds the two 16-bit levels from their bytes, ranges and tilts them and
// colours them through the palette. The history is read with Load and blended here so that rows wrap
// around the ring (the renderer's sampler clamps); columns clamp at the ends of the frequency axis. The
// history image is 2000 x 2000 points, the palette 256 texels. Every read is a Load, so the program uses no
// sampler.

cbuffer PostUniforms : register(b0)
{
    float v0;
    float winFrac;
    float vmin;
    float vrange;
    float tilt;
    float encFloor;
    float encRange;
    float stereo;
    float direction;
    float pad0;
    float pad1;
    float pad2;
};

Texture2D history : register(t0);
Texture2D palette : register(t1);

#include "FullTargetTriangle.hlsli"

float4 fs_post(PostPixel i) : SV_Target
{
    float u = i.uv.x;
    float v = i.uv.y;
    float d0 = (float)(direction < 0.5);
    float d1 = (float)(direction >= 0.5) * (float)(direction < 1.5);
    float d2 = (float)(direction >= 1.5) * (float)(direction < 2.5);
    float d3 = (float)(direction >= 2.5);
    float t = d0 * u + d1 * (1.0 - u) + d2 * (1.0 - v) + d3 * v;
    float f = (d0 + d1) * (1.0 - v) + (d2 + d3) * u;
    float rowUnwrapped = v0 + t * winFrac;
    float row = rowUnwrapped - floor(rowUnwrapped);

    float x = f * 2000.0 - 0.5;
    float y = row * 2000.0 - 0.5;
    float x0 = floor(x);
    float y0 = floor(y);
    float fx = x - x0;
    float fy = y - y0;
    int c0 = (int)clamp(x0, 0.0, 1999.0);
    int c1 = (int)clamp(x0 + 1.0, 0.0, 1999.0);
    int r0 = (int)(y0 + 2000.0 * (float)(y0 < 0.0));
    int r1 = (int)(y0 + 1.0 - 2000.0 * (float)(y0 + 1.0 >= 2000.0));
    float4 s00 = history.Load(int3(c0, r0, 0));
    float4 s10 = history.Load(int3(c1, r0, 0));
    float4 s01 = history.Load(int3(c0, r1, 0));
    float4 s11 = history.Load(int3(c1, r1, 0));
    float4 s = lerp(lerp(s00, s10, fx), lerp(s01, s11, fx), fy);

    float nL = (s.r * 65280.0 + s.g * 255.0) / 65535.0;
    float nR = (s.b * 65280.0 + s.a * 255.0) / 65535.0;
    float range = max(vrange, 0.001);
    float normL = saturate((encFloor + nL * encRange + tilt * f - vmin) / range);
    float normR = saturate((encFloor + nR * encRange + tilt * f - vmin) / range);
    // The palette read linearly and clamped at its ends, written out for the three lookups.
    float pm = clamp(max(normL, normR) * 256.0 - 0.5, 0.0, 255.0);
    float pl = clamp(normL * 256.0 - 0.5, 0.0, 255.0);
    float pr = clamp(normR * 256.0 - 0.5, 0.0, 255.0);
    float im = floor(pm);
    float il = floor(pl);
    float ir = floor(pr);
    float3 mono = lerp(palette.Load(int3((int)im, 0, 0)).rgb, palette.Load(int3((int)min(im + 1.0, 255.0), 0, 0)).rgb, pm - im);
    float3 left = lerp(palette.Load(int3((int)il, 0, 0)).rgb, palette.Load(int3((int)min(il + 1.0, 255.0), 0, 0)).rgb, pl - il);
    float3 right = lerp(palette.Load(int3((int)ir, 0, 0)).bgr, palette.Load(int3((int)min(ir + 1.0, 255.0), 0, 0)).bgr, pr - ir);
    float3 both = min(left + right, float3(1.0, 1.0, 1.0));
    float isStereo = (float)(stereo > 0.5);
    return float4(lerp(mono, both, isStereo), 1.0);
}
