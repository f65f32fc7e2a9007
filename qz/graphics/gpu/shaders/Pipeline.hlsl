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

// Signed distance DIST of point Q to the rounded box of half extent E and corner radius R.
#define BOX_DISTANCE(DIST, Q, E, R) \
    float2 DIST##_d = abs(Q) - ((E) - float2((R), (R))); \
    float DIST = min(max(DIST##_d.x, DIST##_d.y), 0.0) + length(max(DIST##_d, float2(0.0, 0.0))) - (R);

// x²(3 − 2x) of a saturated x.
#define SMOOTH_UNIT(X) ((X) * (X) * (3.0 - 2.0 * (X)))
#define SMOOTHSTEP(E0, E1, X) SMOOTH_UNIT(saturate(((X) - (E0)) / ((E1) - (E0))))

// COVER = coverage of the rounded clip at device position P; the corner is picked by quadrant.
#define CLIP_COVERAGE(COVER, P) \
    float2 COVER##_q = (P) - u_clipRectExtent.xy; \
    float COVER##_right = (float)(COVER##_q.x >= 0.0); \
    float COVER##_top = lerp(u_clipRectRadii.x, u_clipRectRadii.y, COVER##_right); \
    float COVER##_bottom = lerp(u_clipRectRadii.w, u_clipRectRadii.z, COVER##_right); \
    float COVER##_radius = lerp(COVER##_top, COVER##_bottom, (float)(COVER##_q.y >= 0.0)); \
    BOX_DISTANCE(COVER##_dist, COVER##_q, u_clipRectExtent.zw, COVER##_radius) \
    float COVER##_s = saturate(COVER##_dist + 0.5); \
    float COVER = 1.0 - SMOOTH_UNIT(COVER##_s);

#define GRADIENT(OUT, I) \
    BOX_DISTANCE(OUT##_dist, (I).uv, u_extentRadiusFeather.xy, u_extentRadiusFeather.z) \
    float OUT##_t = saturate((OUT##_dist + u_extentRadiusFeather.w * 0.5) / u_extentRadiusFeather.w); \
    float4 OUT##_c = lerp(u_innerColor, u_outerColor, OUT##_t); \
    float4 OUT = float4(OUT##_c.rgb, OUT##_c.a * (I).color.a);

#define DASH_COVERAGE(COVER, I) \
    float COVER = 1.0; \
    if (u_dashParams.w > 0.0) \
    { \
        float COVER##_u = ((I).uv.x + u_dashParams.z) * u_dashParams.w; \
        float COVER##_t = COVER##_u - floor(COVER##_u); \
        float COVER##_edge = 1.5 * u_dashParams.w; \
        float COVER##_a = SMOOTHSTEP(0.0, COVER##_edge, COVER##_t); \
        float COVER##_b = 1.0 - SMOOTHSTEP(u_dashParams.y - COVER##_edge, u_dashParams.y, COVER##_t); \
        COVER = min(COVER##_a, COVER##_b); \
    }

// Shadow value: 0.5 − 0.5·erf(D / (σ√2)) with the five-term erf; inset shadows keep the hole's coverage.
#define SHADOW(OUT, I) \
    BOX_DISTANCE(OUT##_dist, (I).uv, u_extentRadiusFeather.xy, u_extentRadiusFeather.z) \
    float OUT##_x = OUT##_dist / (u_extentRadiusFeather.w * 1.41421356); \
    float OUT##_ax = abs(OUT##_x); \
    float OUT##_k = 1.0 / (1.0 + 0.327591 * OUT##_ax); \
    float OUT##_poly = OUT##_k * (0.25483 + OUT##_k * (-0.284497 + OUT##_k * (1.42141 + OUT##_k * (-1.45315 + OUT##_k * 1.06141)))); \
    float OUT##_erf = (1.0 - OUT##_poly * pow(2.718281828, -OUT##_ax * OUT##_ax)) * (1.0 - 2.0 * (float)(OUT##_x < 0.0)); \
    float OUT##_shadow = 0.5 - 0.5 * OUT##_erf; \
    float OUT##_value = OUT##_shadow; \
    if (u_outerColor.x > 0.5) \
    { \
        float2 OUT##_hq = (I).uv; \
        float2 OUT##_he = u_extentRadiusFeather.xy; \
        float OUT##_hr = u_extentRadiusFeather.z; \
        if (u_outerColor.y > 0.0) \
        { \
            if (u_outerColor.z > 0.0) \
            { \
                OUT##_hq = (I).uv - u_dashParams.xy; \
                OUT##_he = u_outerColor.yz; \
                OUT##_hr = u_outerColor.w; \
            } \
        } \
        BOX_DISTANCE(OUT##_hole, OUT##_hq, OUT##_he, OUT##_hr) \
        float OUT##_hs = saturate(OUT##_hole + 0.5); \
        OUT##_value = (1.0 - SMOOTH_UNIT(OUT##_hs)) * (1.0 - OUT##_shadow); \
    } \
    float4 OUT = float4(u_innerColor.rgb, OUT##_value * u_innerColor.a * (I).color.a);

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
    GRADIENT(c, i)
    return c;
}

float4 ps_pattern(PixelIn i) : SV_Target
{
    return qzTex.Sample(qzSamp, i.uv) * i.color;
}

float4 ps_mask(PixelIn i) : SV_Target
{
    return float4(0.0, 0.0, 0.0, 1.0);
}

float4 ps_dash(PixelIn i) : SV_Target
{
    DASH_COVERAGE(cover, i)
    float a = cover * i.color.a;
    a = a * (float)(cover >= 0.001);
    return float4(i.color.rgb, a);
}

float4 ps_shadow(PixelIn i) : SV_Target
{
    SHADOW(c, i)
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
    GRADIENT(c, i)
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
    DASH_COVERAGE(cover, i)
    float a = cover * i.color.a * clip;
    a = a * (float)(cover * clip >= 0.001);
    return float4(i.color.rgb, a);
}

float4 ps_shadow_clip(PixelIn i) : SV_Target
{
    CLIP_COVERAGE(clip, i.device)
    SHADOW(c, i)
    return float4(c.rgb, c.a * clip);
}
