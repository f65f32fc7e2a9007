// One triangle over the whole target, drawn from the vertex index alone (no vertex buffer), with the
// target's uv (0 at the top left).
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
