// The batch shaders. Every entry point is written out in full: no helper functions, loops, ternaries or
// discard, so the text compiles the same under every HLSL compiler the renderer meets. Shared math lives
// in macros.

cbuffer VS_CONSTANTS : register(b0)
{
    float4 u_projection0;
    float4 u_projection1;
    float4 u_projection2;
    float4 u_projection3;
    float4 u_paint0;
    float4 u_paint1;
    float4 u_paint2;
    float4 u_paint3;
};

cbuffer PS_CONSTANTS : register(b0)
{
    float4 u_extentRadiusFeather;
    float4 u_innerColor;
    float4 u_outerColor;
    float4 u_dashParams;
    float4 u_clipRectExtent;
    float4 u_clipRectRadii;
};

Texture2D qzTex : register(t0);
SamplerState qzSamp : register(s0);

struct VertexIn
{
    float2 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
};

struct PixelIn
{
    float4 position : SV_Position;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
    float2 device : TEXCOORD1;
};

// Each macro declares its result and keeps its working values in a block of its own, so one entry point
// may use several of them; no macro expands another. GRADIENT, DASH_COVERAGE and SHADOW read the pixel
// input `i`. Distances are to rounded boxes: min(max(d.x, d.y), 0) + |max(d, 0)| − r with
// d = |q| − (extent − r); smoothsteps are x²(3 − 2x) of a saturated x.

// COVER = coverage of the rounded clip at device position P; the corner is picked by quadrant.
#define CLIP_COVERAGE(COVER, P) \
    float COVER = 1.0; \
    { \
        float2 cq = (P) - u_clipRectExtent.xy; \
        float right = (float)(cq.x >= 0.0); \
        float topRadius = lerp(u_clipRectRadii.x, u_clipRectRadii.y, right); \
        float bottomRadius = lerp(u_clipRectRadii.w, u_clipRectRadii.z, right); \
        float radius = lerp(topRadius, bottomRadius, (float)(cq.y >= 0.0)); \
        float cd = 0.0; \
        { \
            float2 bd = abs(cq) - ((u_clipRectExtent.zw) - float2((radius), (radius))); \
            cd = min(max(bd.x, bd.y), 0.0) + length(max(bd, float2(0.0, 0.0))) - (radius); \
        } \
        float cs = saturate(cd + 0.5); \
        COVER = 1.0 - cs * cs * (3.0 - 2.0 * cs); \
    }

#define GRADIENT(OUT) \
    float4 OUT = float4(0.0, 0.0, 0.0, 0.0); \
    { \
        float gd = 0.0; \
        { \
            float2 bd = abs(i.uv) - ((u_extentRadiusFeather.xy) - float2((u_extentRadiusFeather.z), (u_extentRadiusFeather.z))); \
            gd = min(max(bd.x, bd.y), 0.0) + length(max(bd, float2(0.0, 0.0))) - (u_extentRadiusFeather.z); \
        } \
        float gt = saturate((gd + u_extentRadiusFeather.w * 0.5) / u_extentRadiusFeather.w); \
        float4 gc = lerp(u_innerColor, u_outerColor, gt); \
        OUT = float4(gc.rgb, gc.a * i.color.a); \
    }

#define DASH_COVERAGE(COVER) \
    float COVER = 1.0; \
    if (u_dashParams.w > 0.0) \
    { \
        float du = (i.uv.x + u_dashParams.z) * u_dashParams.w; \
        float dt = du - floor(du); \
        float edge = 1.5 * u_dashParams.w; \
        float rise = saturate(dt / edge); \
        float fall = saturate((dt - (u_dashParams.y - edge)) / edge); \
        rise = rise * rise * (3.0 - 2.0 * rise); \
        fall = 1.0 - fall * fall * (3.0 - 2.0 * fall); \
        COVER = min(rise, fall); \
    }

// Shadow value: 0.5 − 0.5·erf(D / (σ√2)) with the five-term erf; inset shadows keep the hole's coverage.
#define SHADOW(OUT) \
    float4 OUT = float4(0.0, 0.0, 0.0, 0.0); \
    { \
        float sd = 0.0; \
        { \
            float2 bd = abs(i.uv) - ((u_extentRadiusFeather.xy) - float2((u_extentRadiusFeather.z), (u_extentRadiusFeather.z))); \
            sd = min(max(bd.x, bd.y), 0.0) + length(max(bd, float2(0.0, 0.0))) - (u_extentRadiusFeather.z); \
        } \
        float sx = sd / (u_extentRadiusFeather.w * 1.41421356); \
        float ax = abs(sx); \
        float k = 1.0 / (1.0 + 0.327591 * ax); \
        float poly = k * (0.25483 + k * (-0.284497 + k * (1.42141 + k * (-1.45315 + k * 1.06141)))); \
        float erfValue = (1.0 - poly * pow(2.718281828, -ax * ax)) * (1.0 - 2.0 * (float)(sx < 0.0)); \
        float shadow = 0.5 - 0.5 * erfValue; \
        float value = shadow; \
        if (u_outerColor.x > 0.5) \
        { \
            float2 hq = i.uv; \
            float2 he = u_extentRadiusFeather.xy; \
            float hr = u_extentRadiusFeather.z; \
            if (u_outerColor.y > 0.0) \
            { \
                if (u_outerColor.z > 0.0) \
                { \
                    hq = i.uv - u_dashParams.xy; \
                    he = u_outerColor.yz; \
                    hr = u_outerColor.w; \
                } \
            } \
            float hd = 0.0; \
            { \
                float2 bd = abs(hq) - ((he) - float2((hr), (hr))); \
                hd = min(max(bd.x, bd.y), 0.0) + length(max(bd, float2(0.0, 0.0))) - (hr); \
            } \
            float hs = saturate(hd + 0.5); \
            value = (1.0 - hs * hs * (3.0 - 2.0 * hs)) * (1.0 - shadow); \
        } \
        OUT = float4(u_innerColor.rgb, value * u_innerColor.a * i.color.a); \
    }

// ---- Vertex programs ----

PixelIn vs_texture(VertexIn v)
{
    PixelIn o;
    o.position = v.position.x * u_projection0 + v.position.y * u_projection1 + u_projection3;
    o.color = v.color;
    o.uv = v.uv;
    o.device = v.position;
    return o;
}

PixelIn vs_paint(VertexIn v)
{
    PixelIn o;
    o.position = v.position.x * u_projection0 + v.position.y * u_projection1 + u_projection3;
    o.color = v.color;
    float2 p = v.position + float2(0.5, 0.5);
    o.uv = p.x * u_paint0.xy + p.y * u_paint1.xy + u_paint2.xy;
    o.device = v.position;
    return o;
}

// Retained geometry is in list space: u_paint0..2 hold the batch's matrix (x axis, y axis, translation)
// and u_paint3.x its alpha.
PixelIn vs_retained(VertexIn v)
{
    PixelIn o;
    float2 p = v.position.x * u_paint0.xy + v.position.y * u_paint1.xy + u_paint2.xy;
    o.position = p.x * u_projection0 + p.y * u_projection1 + u_projection3;
    o.color = float4(v.color.rgb, v.color.a * u_paint3.x);
    o.uv = v.uv;
    o.device = p;
    return o;
}

// ---- Pixel programs ----

float4 ps_texture(PixelIn i) : SV_Target
{
    return qzTex.Sample(qzSamp, i.uv) * i.color;
}

float4 ps_alpha(PixelIn i) : SV_Target
{
    float a = qzTex.Sample(qzSamp, i.uv).a;
    return float4(i.color.rgb, a * i.color.a);
}

float4 ps_gradient(PixelIn i) : SV_Target
{
    GRADIENT(c)
    return c;
}

float4 ps_pattern(PixelIn i) : SV_Target
{
    return qzTex.Sample(qzSamp, i.uv) * i.color;
}

float4 ps_color(PixelIn i) : SV_Target
{
    return i.color;
}

float4 ps_mask(PixelIn i) : SV_Target
{
    return float4(0.0, 0.0, 0.0, 1.0);
}

float4 ps_dash(PixelIn i) : SV_Target
{
    DASH_COVERAGE(cover)
    float a = cover * i.color.a;
    a = a * (float)(cover >= 0.001);
    return float4(i.color.rgb, a);
}

float4 ps_shadow(PixelIn i) : SV_Target
{
    SHADOW(c)
    return c;
}

// ---- The same under a rounded clip ----

float4 ps_texture_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    float4 c = qzTex.Sample(qzSamp, i.uv) * i.color;
    return float4(c.rgb, c.a * clip);
}

float4 ps_alpha_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    float a = qzTex.Sample(qzSamp, i.uv).a;
    return float4(i.color.rgb, a * i.color.a * clip);
}

float4 ps_gradient_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    GRADIENT(c)
    return float4(c.rgb, c.a * clip);
}

float4 ps_pattern_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    float4 c = qzTex.Sample(qzSamp, i.uv) * i.color;
    return float4(c.rgb, c.a * clip);
}

float4 ps_dash_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    DASH_COVERAGE(cover)
    float a = cover * i.color.a * clip;
    a = a * (float)(cover * clip >= 0.001);
    return float4(i.color.rgb, a);
}

float4 ps_color_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    return float4(i.color.rgb, i.color.a * clip);
}

float4 ps_shadow_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    SHADOW(c)
    return float4(c.rgb, c.a * clip);
}
