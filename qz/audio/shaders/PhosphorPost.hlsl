// The phosphor trace's full-target passes: each draws one triangle over its target. The afterglow decay
// multiplies the intensity target through the blend state; the blur spreads the afterglow; the bloom is a
// Gaussian of 24 taps each side whatever its radius (horizontal into its own target, vertical added to the
// screen); the maximum keeps the brightest intensity of each 4 x 4 block, in a chain down to one texel; the
// composite normalises both intensities by that texel and colours them through their ramps. Loops, user
// functions and exp are written out (pow of e) so that every compiler of the renderer accepts the text.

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
};

Texture2D tex0 : register(t0);
Texture2D tex1 : register(t1);
Texture2D tex2 : register(t2);
Texture2D tex3 : register(t3);
SamplerState samp : register(s0);

struct PostPixel
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

PostPixel vs_post(uint k : SV_VertexID)
{
    PostPixel o;
    float2 uv = float2((float)((k << 1) & 2), (float)(k & 2));
    o.uv = uv;
    o.position = float4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
    return o;
}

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

float4 fs_blur_h(PostPixel i) : SV_Target
{
    float2 uv = i.uv;
    float sigma = max(bloom_size * 0.3333, 0.5);
    float spacing = max(bloom_size / 24.0, 0.5);
    float k = 1.0 / (2.0 * sigma * sigma);
    float2 stp = float2(spacing / (float)resolution.x, 0.0);
    float4 acc = tex0.Sample(samp, uv);
    float norm = 1.0;
    float w = 0.0;
    w = pow(2.718281828, -(1.0 * spacing) * (1.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 1.0 * stp) + tex0.Sample(samp, uv - 1.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(2.0 * spacing) * (2.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 2.0 * stp) + tex0.Sample(samp, uv - 2.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(3.0 * spacing) * (3.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 3.0 * stp) + tex0.Sample(samp, uv - 3.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(4.0 * spacing) * (4.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 4.0 * stp) + tex0.Sample(samp, uv - 4.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(5.0 * spacing) * (5.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 5.0 * stp) + tex0.Sample(samp, uv - 5.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(6.0 * spacing) * (6.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 6.0 * stp) + tex0.Sample(samp, uv - 6.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(7.0 * spacing) * (7.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 7.0 * stp) + tex0.Sample(samp, uv - 7.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(8.0 * spacing) * (8.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 8.0 * stp) + tex0.Sample(samp, uv - 8.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(9.0 * spacing) * (9.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 9.0 * stp) + tex0.Sample(samp, uv - 9.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(10.0 * spacing) * (10.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 10.0 * stp) + tex0.Sample(samp, uv - 10.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(11.0 * spacing) * (11.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 11.0 * stp) + tex0.Sample(samp, uv - 11.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(12.0 * spacing) * (12.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 12.0 * stp) + tex0.Sample(samp, uv - 12.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(13.0 * spacing) * (13.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 13.0 * stp) + tex0.Sample(samp, uv - 13.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(14.0 * spacing) * (14.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 14.0 * stp) + tex0.Sample(samp, uv - 14.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(15.0 * spacing) * (15.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 15.0 * stp) + tex0.Sample(samp, uv - 15.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(16.0 * spacing) * (16.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 16.0 * stp) + tex0.Sample(samp, uv - 16.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(17.0 * spacing) * (17.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 17.0 * stp) + tex0.Sample(samp, uv - 17.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(18.0 * spacing) * (18.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 18.0 * stp) + tex0.Sample(samp, uv - 18.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(19.0 * spacing) * (19.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 19.0 * stp) + tex0.Sample(samp, uv - 19.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(20.0 * spacing) * (20.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 20.0 * stp) + tex0.Sample(samp, uv - 20.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(21.0 * spacing) * (21.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 21.0 * stp) + tex0.Sample(samp, uv - 21.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(22.0 * spacing) * (22.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 22.0 * stp) + tex0.Sample(samp, uv - 22.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(23.0 * spacing) * (23.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 23.0 * stp) + tex0.Sample(samp, uv - 23.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(24.0 * spacing) * (24.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 24.0 * stp) + tex0.Sample(samp, uv - 24.0 * stp));
    norm = norm + 2.0 * w;
    return acc / norm;
}

float4 fs_blur_v(PostPixel i) : SV_Target
{
    float2 uv = i.uv;
    float sigma = max(bloom_size * 0.3333, 0.5);
    float spacing = max(bloom_size / 24.0, 0.5);
    float k = 1.0 / (2.0 * sigma * sigma);
    float2 stp = float2(0.0, spacing / (float)resolution.y);
    float4 acc = tex0.Sample(samp, uv);
    float norm = 1.0;
    float w = 0.0;
    w = pow(2.718281828, -(1.0 * spacing) * (1.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 1.0 * stp) + tex0.Sample(samp, uv - 1.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(2.0 * spacing) * (2.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 2.0 * stp) + tex0.Sample(samp, uv - 2.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(3.0 * spacing) * (3.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 3.0 * stp) + tex0.Sample(samp, uv - 3.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(4.0 * spacing) * (4.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 4.0 * stp) + tex0.Sample(samp, uv - 4.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(5.0 * spacing) * (5.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 5.0 * stp) + tex0.Sample(samp, uv - 5.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(6.0 * spacing) * (6.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 6.0 * stp) + tex0.Sample(samp, uv - 6.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(7.0 * spacing) * (7.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 7.0 * stp) + tex0.Sample(samp, uv - 7.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(8.0 * spacing) * (8.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 8.0 * stp) + tex0.Sample(samp, uv - 8.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(9.0 * spacing) * (9.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 9.0 * stp) + tex0.Sample(samp, uv - 9.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(10.0 * spacing) * (10.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 10.0 * stp) + tex0.Sample(samp, uv - 10.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(11.0 * spacing) * (11.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 11.0 * stp) + tex0.Sample(samp, uv - 11.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(12.0 * spacing) * (12.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 12.0 * stp) + tex0.Sample(samp, uv - 12.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(13.0 * spacing) * (13.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 13.0 * stp) + tex0.Sample(samp, uv - 13.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(14.0 * spacing) * (14.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 14.0 * stp) + tex0.Sample(samp, uv - 14.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(15.0 * spacing) * (15.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 15.0 * stp) + tex0.Sample(samp, uv - 15.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(16.0 * spacing) * (16.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 16.0 * stp) + tex0.Sample(samp, uv - 16.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(17.0 * spacing) * (17.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 17.0 * stp) + tex0.Sample(samp, uv - 17.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(18.0 * spacing) * (18.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 18.0 * stp) + tex0.Sample(samp, uv - 18.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(19.0 * spacing) * (19.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 19.0 * stp) + tex0.Sample(samp, uv - 19.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(20.0 * spacing) * (20.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 20.0 * stp) + tex0.Sample(samp, uv - 20.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(21.0 * spacing) * (21.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 21.0 * stp) + tex0.Sample(samp, uv - 21.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(22.0 * spacing) * (22.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 22.0 * stp) + tex0.Sample(samp, uv - 22.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(23.0 * spacing) * (23.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 23.0 * stp) + tex0.Sample(samp, uv - 23.0 * stp));
    norm = norm + 2.0 * w;
    w = pow(2.718281828, -(24.0 * spacing) * (24.0 * spacing) * k);
    acc = acc + w * (tex0.Sample(samp, uv + 24.0 * stp) + tex0.Sample(samp, uv - 24.0 * stp));
    norm = norm + 2.0 * w;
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
