// The Direct3D 11 device: objects with their recipes, binding and drawing, state save and restore,
// read-back, window swap chains and recreation after a lost device.
#include "qz/graphics/gpu/win32/D3D11Device.h"

#include "qz/graphics/gpu/PipelineShaders.h"
#include "qz/graphics/gpu/RendererDX11.h"

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dcomp.h>
#include <dxgi.h>
#include <dxgi1_2.h>
#include <windows.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz {

// The pointer is null when no device could be made, even on the software driver.
std::unique_ptr<gpu::GpuDeviceI> createD3D11Device(bool forceWarp) {
    return gpu::D3D11Device::create(forceWarp);
}

namespace gpu {
namespace {

// Nulls the pointer after releasing it, so a second call does nothing and a null member means "not
// built". Teardown and failed builds rely on this and may run over half-filled objects.
template <typename T>
void releaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The line is flushed at once, so it gets out even if the process dies right after the failed
// call.
void reportFailure(HRESULT hr, const char* call) {
    std::printf("Error %08lX after %s\n", (unsigned long)hr, call);
    std::fflush(stdout);
}

// Alpha8 and R8 both hold one byte per texel but read differently in a shader: A8 arrives in the
// alpha channel, R8 in red. A format without a case of its own becomes four-byte RGBA.
DXGI_FORMAT dxgiFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Alpha8:
        return DXGI_FORMAT_A8_UNORM;
    case PixelFormat::R8:
        return DXGI_FORMAT_R8_UNORM;
    case PixelFormat::RG8:
        return DXGI_FORMAT_R8G8_UNORM;
    case PixelFormat::RGBA16F:
        return DXGI_FORMAT_R16G16B16A16_FLOAT;
    default:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    }
}

// Maps a factor number to Direct3D, where the alpha equation may not use the _COLOR factors.
// Numbers 2 to 5 therefore turn into their _ALPHA forms when alpha is set: factor 2 gives
// SRC_COLOR for colour and SRC_ALPHA for alpha. Factor 1, and a number above 10, ends up as ONE.
D3D11_BLEND blendFactor(uint8_t factor, bool alpha) {
    switch (factor) {
    case 0:
        return D3D11_BLEND_ZERO;
    case 2:
        return alpha ? D3D11_BLEND_SRC_ALPHA : D3D11_BLEND_SRC_COLOR;
    case 3:
        return alpha ? D3D11_BLEND_INV_SRC_ALPHA : D3D11_BLEND_INV_SRC_COLOR;
    case 4:
        return alpha ? D3D11_BLEND_DEST_ALPHA : D3D11_BLEND_DEST_COLOR;
    case 5:
        return alpha ? D3D11_BLEND_INV_DEST_ALPHA : D3D11_BLEND_INV_DEST_COLOR;
    case 6:
        return D3D11_BLEND_SRC_ALPHA;
    case 7:
        return D3D11_BLEND_INV_SRC_ALPHA;
    case 8:
        return D3D11_BLEND_DEST_ALPHA;
    case 9:
        return D3D11_BLEND_INV_DEST_ALPHA;
    case 10:
        return D3D11_BLEND_SRC_ALPHA_SAT;
    default:
        return D3D11_BLEND_ONE;
    }
}

// ---- Shader compilation, once per process ----

static_assert(gpu::kShaderCompileFlags ==
              (D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR));

// Compiled bytecode shared by the devices of the process. It belongs to no device, so a program
// created again after its handle was released costs a lookup instead of a compile. The lock guards
// the fields below it.
struct CompileCache {
    std::mutex lock;
    std::map<std::string, std::vector<uint8_t>> blobs; // key: target, entry, source
    pD3DCompile compile = nullptr;
    // Set on the first attempt to load the compiler, whether or not it worked, so a missing
    // library is looked for only once.
    bool loaded = false;
    // Time spent inside the compiler, failed compiles included; a cache hit adds nothing.
    double milliseconds = 0;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
CompileCache& compileCache() {
    static CompileCache cache;
    return cache;
}

// Fills out with bytecode from the cache or from a fresh compile. The lock is held throughout, so
// two threads asking for the same shader compile it once and the second finds the result. Failures
// are not stored: the same bad source is compiled again on the next request.
bool compileShader(const char* source, uint64_t length, const char* entry, const char* target,
                   std::vector<uint8_t>& out) {
    CompileCache& cache = compileCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // The line breaks keep the parts of the key apart, so target "ab" with entry "c" cannot meet
    // target "a" with entry "bc". The source goes in by its length and needs no terminator.
    std::string key = std::string(target) + '\n' + entry + '\n';
    key.append(source, size_t(length));
    auto found = cache.blobs.find(key);
    if (found != cache.blobs.end()) {
        out = found->second;
        return true;
    }
    if (!cache.loaded) {
        cache.loaded = true;
        // The module is never freed, because the function pointer kept in the cache has to stay
        // valid for later compiles.
        if (HMODULE module = LoadLibraryW(L"d3dcompiler_47.dll"))
            cache.compile =
                reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(GetProcAddress(module, "D3DCompile")));
    }
    if (!cache.compile) return false;
    const auto start = std::chrono::steady_clock::now();
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT hr = cache.compile(source, size_t(length), nullptr, nullptr, nullptr, entry, target,
                                     gpu::kShaderCompileFlags, 0, &code, &errors);
    cache.milliseconds +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The compiler may hand back messages even when it succeeds, so this blob is released on both
    // paths; its text is not passed on.
    releaseCom(errors);
    if (FAILED(hr) || !code) {
        releaseCom(code);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    out.assign(bytes, bytes + code->GetBufferSize());
    code->Release();
    // The key is moved but the bytecode copied, since the caller still needs out.
    cache.blobs.emplace(std::move(key), out);
    return true;
}

} // namespace

// The device's records (named, since the device's state holds them).
namespace d3d11 {

// Tells which fields of an Object count and which branch of build() makes it. find() checks it
// too, so a handle of the wrong kind is treated like an unknown one.
enum class Kind : uint8_t { Texture, Buffer, Program, Blend, Sampler, SwapChain, DepthStencil };

// One object: what it was made from, and the Direct3D objects made from that.
struct Object {
    // The fields from here to the size are the recipe. They survive releaseDeviceObjects(), which
    // is what lets recreate() build the object again under the same handle.
    Kind kind = Kind::Texture;
    TextureDesc texture;
    BufferKind bufferKind = BufferKind::Vertex;
    uint32_t bytes = 0;
    // Kept after the shaders are made: creating the input layout needs the vertex bytecode, and so
    // does a rebuild on a new device.
    std::vector<uint8_t> vertexCode, pixelCode;
    bool vertexInput = false;
    BlendDesc blend;
    SamplerDesc sampler;
    HWND window = nullptr;
    bool composition = false; // swap chains: composition was asked for
    int32_t width = 0, height = 0;

    // Each non-null pointer here owns one reference, but Object has no destructor and copies or
    // moves them as plain pointers. Moving a local Object into the map thus hands the references
    // over, and whoever drops an Object must call releaseDeviceObjects() first. A destructor that
    // released them would break that hand-over.
    ID3D11Texture2D* tex = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    ID3D11RenderTargetView* target = nullptr;
    ID3D11DepthStencilView* depthView = nullptr;
    ID3D11Buffer* buffer = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11BlendState* blendState = nullptr;
    ID3D11SamplerState* samplerState = nullptr;
    IDXGISwapChain* chain = nullptr;
    IDCompositionTarget* compositionTarget = nullptr;
    IDCompositionVisual* visual = nullptr;

    // Tells whether composition is really in use, while the composition field only records that it
    // was asked for. The answer turns false once the device objects are released, so read it
    // before that.
    bool composed() const { return compositionTarget != nullptr; }
    void releaseDeviceObjects() {
        releaseCom(view);
        releaseCom(target);
        releaseCom(depthView);
        releaseCom(tex);
        releaseCom(buffer);
        releaseCom(vertexShader);
        releaseCom(pixelShader);
        releaseCom(layout);
        releaseCom(blendState);
        releaseCom(samplerState);
        // The visual holds the chain and the target holds the visual, so both links are cut before
        // the references go; otherwise they could keep the chain alive.
        if (visual) visual->SetContent(nullptr);
        if (compositionTarget) compositionTarget->SetRoot(nullptr);
        releaseCom(visual);
        releaseCom(compositionTarget);
        if (chain && !composed()) chain->SetFullscreenState(FALSE, nullptr);
        releaseCom(chain);
    }
};

// One snapshot of the pipeline. The Get calls of the context add a reference to each object they
// return, so a snapshot owns what it names until releaseSaved() runs. Like Object, it has no
// destructor and copies its pointers without counting.
struct SavedState {
    ID3D11RenderTargetView* target = nullptr;
    ID3D11DepthStencilView* depth = nullptr;
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    // Goes into RSGetViewports as the capacity of the array and comes back as the number of
    // viewports bound. It has to start at the full size; the scissor count works the same way.
    UINT viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    D3D11_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    UINT scissorCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    ID3D11RasterizerState* rasterizer = nullptr;
    ID3D11BlendState* blend = nullptr;
    FLOAT blendFactor[4] = {};
    UINT sampleMask = 0;
    ID3D11DepthStencilState* depthState = nullptr;
    UINT stencilRef = 0;
    ID3D11ShaderResourceView* resource = nullptr;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11Buffer* vertexConstants = nullptr;
    ID3D11Buffer* pixelConstants = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11Buffer* indexBuffer = nullptr;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    UINT indexOffset = 0;
    ID3D11Buffer* vertexBuffers[3] = {};
    UINT strides[3] = {}, offsets[3] = {};
    ID3D11InputLayout* layout = nullptr;
};

} // namespace d3d11

namespace {

using d3d11::Kind;
using d3d11::Object;
using d3d11::SavedState;

// Gives back the references taken by saveState(). It nulls them as well, so it must run on the
// copy that owns them and not on a second copy of the same snapshot.
void releaseSaved(SavedState& s) {
    releaseCom(s.target);
    releaseCom(s.depth);
    releaseCom(s.rasterizer);
    releaseCom(s.blend);
    releaseCom(s.depthState);
    releaseCom(s.resource);
    releaseCom(s.sampler);
    releaseCom(s.pixelShader);
    releaseCom(s.vertexShader);
    releaseCom(s.vertexConstants);
    releaseCom(s.pixelConstants);
    releaseCom(s.indexBuffer);
    for (ID3D11Buffer*& b : s.vertexBuffers)
        releaseCom(b);
    releaseCom(s.layout);
}

} // namespace

struct D3D11Device::State {
    // Kept beyond creation so that recreate() makes the same choice of driver.
    bool forceWarp = false;
    // What the last makeDevice() ended up with; it can be true without forceWarp when the hardware
    // driver failed.
    bool warp = false;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGIFactory* factory = nullptr;
    ID3D11RasterizerState* rasterizer = nullptr;
    ID3D11DepthStencilState* stencilStates[4] = {}; // by StencilMode
    IDCompositionDevice* composition = nullptr;     // made on first use
    // Separates "not tried yet" from "tried and not available", as composition is null in both
    // cases.
    bool compositionTried = false;
    // The objects live in the map by value. Inserting does not move the elements of an
    // unordered_map, so a pointer from find() holds until that handle is erased.
    std::unordered_map<Handle, Object> objects;
    Handle next = 1;
    // A stack: saveState() pushes and restoreState() pops, so the pairs may nest.
    std::vector<SavedState> saved;
    // Result that the next present() reports in place of presenting; S_OK means none is waiting.
    HRESULT injectedPresent = S_OK;

    bool makeDevice();
    void releaseDevice();
    void finishQueuedWork();
    bool build(Object& o, const void* pixels, uint32_t rowPitch);
    bool buildChainView(Object& o);
    bool buildComposition(Object& o);
    IDCompositionDevice* compositionDevice();
    Object* find(Handle h, Kind kind) {
        auto found = objects.find(h);
        return found != objects.end() && found->second.kind == kind ? &found->second : nullptr;
    }
    // Handles count up and numbers freed by release() are not picked up again, so a stale handle
    // finds nothing rather than a newer object.
    Handle add(Object&& o) {
        const Handle h = next++;
        objects.emplace(h, std::move(o));
        return h;
    }
};

// Builds the device and the state objects that do not depend on a handle. It expects the members
// to be null, as they are at the start and after releaseDevice(). False leaves them null again.
bool D3D11Device::State::makeDevice() {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    const D3D_DRIVER_TYPE drivers[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP};
    // Hardware comes first and WARP, the software rasterizer, is the fallback. With forceWarp the
    // first round is skipped.
    for (D3D_DRIVER_TYPE driver : drivers) {
        if (forceWarp && driver == D3D_DRIVER_TYPE_HARDWARE) continue;
        D3D_FEATURE_LEVEL level;
        const HRESULT hr = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                             levels, 2, D3D11_SDK_VERSION, &device, &level, &context);
        if (SUCCEEDED(hr) && device) {
            warp = driver == D3D_DRIVER_TYPE_WARP;
            break;
        }
        releaseCom(context);
        releaseCom(device);
    }
    if (!device) return false;
    // The factory is fetched through the device's own adapter because a swap chain has to come
    // from the factory that the device belongs to; one created separately would not do.
    IDXGIDevice* dxgiDevice = nullptr;
    IDXGIAdapter* adapter = nullptr;
    if (SUCCEEDED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) &&
        SUCCEEDED(dxgiDevice->GetAdapter(&adapter)))
        adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
    releaseCom(adapter);
    releaseCom(dxgiDevice);
    if (!factory) {
        releaseDevice();
        return false;
    }
    D3D11_RASTERIZER_DESC raster = {};
    raster.FillMode = D3D11_FILL_SOLID;
    // Nothing is culled, so the winding of a triangle does not matter to the caller.
    raster.CullMode = D3D11_CULL_NONE;
    raster.DepthClipEnable = TRUE;
    // With the scissor test on, an empty rectangle clips everything. The context starts with empty
    // rectangles and returns to them on ClearState, so setScissor() must come before drawing with
    // this state.
    raster.ScissorEnable = TRUE;
    HRESULT hr = device->CreateRasterizerState(&raster, &rasterizer);
    if (FAILED(hr)) reportFailure(hr, "CreateRasterizerState");
    // Depth is never tested; the stencil is off, written with the reference, or tested against it.
    for (int mode = 0; mode < 4; ++mode) {
        D3D11_DEPTH_STENCIL_DESC desc = {};
        desc.DepthEnable = FALSE;
        desc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = D3D11_COMPARISON_ALWAYS;
        desc.StencilEnable = mode != int(StencilMode::Off);
        const bool write = mode == int(StencilMode::Write);
        // Write mode ignores the old stencil value and replaces all eight bits. The test modes
        // read all eight and may change none. With reference 1, Write stores 1 where a shape is
        // drawn, then Equal draws only on those pixels and NotEqual only outside them.
        desc.StencilReadMask = write ? 0x00 : 0xFF;
        desc.StencilWriteMask = write ? 0xFF : 0x00;
        D3D11_DEPTH_STENCILOP_DESC face = {};
        face.StencilFailOp = face.StencilDepthFailOp = face.StencilPassOp =
            write ? D3D11_STENCIL_OP_REPLACE : D3D11_STENCIL_OP_KEEP;
        face.StencilFunc = write                                ? D3D11_COMPARISON_ALWAYS
                           : mode == int(StencilMode::Equal)    ? D3D11_COMPARISON_EQUAL
                           : mode == int(StencilMode::NotEqual) ? D3D11_COMPARISON_NOT_EQUAL
                                                                : D3D11_COMPARISON_ALWAYS;
        // Culling is off, so triangles of both windings get through and need the same stencil
        // behaviour.
        desc.FrontFace = desc.BackFace = face;
        hr = device->CreateDepthStencilState(&desc, &stencilStates[mode]);
        if (FAILED(hr)) reportFailure(hr, "CreateDepthStencilState");
    }
    return true;
}

// Takes the device apart but leaves the object table alone: the handles' own Direct3D objects must
// be released by the caller beforehand. It copes with a half-made device, which makeDevice() uses
// when it finds no factory.
void D3D11Device::State::releaseDevice() {
    // The context holds references to whatever is bound. Clearing it first lets those objects go
    // instead of keeping them until the context dies.
    if (context) context->ClearState();
    releaseCom(composition);
    // A composition device is tied to the device it was made from, so the next device has to try
    // afresh.
    compositionTried = false;
    releaseCom(rasterizer);
    for (ID3D11DepthStencilState*& state : stencilStates)
        releaseCom(state);
    releaseCom(factory);
    releaseCom(context);
    releaseCom(device);
}

// Submits what is queued and waits, for at most a second, until the device has run it: the caller may
// destroy a window right after, and a driver that still had work for it would find the window gone.
void D3D11Device::State::finishQueuedWork() {
    constexpr auto kLimit = std::chrono::seconds(1);
    D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (!device || !context || FAILED(device->CreateQuery(&desc, &query)) || !query) {
        if (context) context->Flush();
        return;
    }
    // An event query is only ended, never begun. It signals once the commands issued before this
    // point have run.
    context->End(query);
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    BOOL done = FALSE;
    // S_FALSE means "not yet"; any other answer ends the wait, including an error from a lost
    // device. Passing 0 as flags lets GetData submit the queued commands itself, without which the
    // event might never be reached.
    while (context->GetData(query, &done, sizeof(done), 0) == S_FALSE &&
           std::chrono::steady_clock::now() < deadline)
        SwitchToThread();
    releaseCom(query);
}

// Makes the composition device on the first call and returns the same answer afterwards, null
// included. The library is loaded by name at run time, so the program still starts on a system
// without it.
IDCompositionDevice* D3D11Device::State::compositionDevice() {
    if (compositionTried) return composition;
    compositionTried = true;
    HMODULE module = LoadLibraryW(L"dcomp.dll");
    if (!module) return nullptr;
    using CreateFn = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);
    const auto create = reinterpret_cast<CreateFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DCompositionCreateDevice")));
    IDXGIDevice* dxgiDevice = nullptr;
    if (create &&
        SUCCEEDED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice)))) {
        if (FAILED(create(dxgiDevice, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(&composition))))
            composition = nullptr;
    }
    releaseCom(dxgiDevice);
    return composition;
}

// A flip chain shown through a composition visual on the window; false (nothing kept) where the
// platform has no composition (wine answers E_NOTIMPL).
bool D3D11Device::State::buildComposition(Object& o) {
    if (!compositionDevice()) return false;
    IDXGIFactory2* factory2 = nullptr;
    if (FAILED(factory->QueryInterface(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory2))))
        return false;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    // A chain for composition has no window to take its size from, so zero is not allowed here and
    // becomes 1. A request for 0 by 300 gives a chain of 1 by 300.
    desc.Width = UINT(o.width > 0 ? o.width : 1);
    desc.Height = UINT(o.height > 0 ? o.height : 1);
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // The flip model needs at least two buffers, and a composition chain accepts no other model.
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    IDXGISwapChain1* chain = nullptr;
    HRESULT hr = factory2->CreateSwapChainForComposition(device, &desc, nullptr, &chain);
    factory2->Release();
    if (FAILED(hr) || !chain) return false;
    o.chain = chain;
    // TRUE puts the visual above the window's child windows.
    hr = composition->CreateTargetForHwnd(o.window, TRUE, &o.compositionTarget);
    if (SUCCEEDED(hr)) hr = composition->CreateVisual(&o.visual);
    if (SUCCEEDED(hr)) hr = o.visual->SetContent(o.chain);
    if (SUCCEEDED(hr)) hr = o.compositionTarget->SetRoot(o.visual);
    // Changes to the visual tree stay pending until the commit, so the chain would not show
    // without it.
    if (SUCCEEDED(hr)) hr = composition->Commit();
    if (SUCCEEDED(hr)) return true;
    // Clears the partial result as well, so that build() can go on to create an ordinary window
    // chain in the same Object.
    o.releaseDeviceObjects();
    return false;
}

// Makes the render target view of the back buffer. The view holds its own reference to the buffer,
// so the one from GetBuffer is released at once; a leftover reference would make ResizeBuffers
// fail later.
bool D3D11Device::State::buildChainView(Object& o) {
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(o.chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))) ||
        !buffer)
        return false;
    const HRESULT hr = device->CreateRenderTargetView(buffer, nullptr, &o.target);
    buffer->Release();
    if (FAILED(hr)) reportFailure(hr, "CreateRenderTargetView");
    return SUCCEEDED(hr);
}

// Makes the Direct3D objects from the recipe in o, both for a new handle and for recreate(). On
// failure it may leave some of them made, so a caller that gives up on o has to release them. The
// pixels matter to textures only.
bool D3D11Device::State::build(Object& o, const void* pixels, uint32_t rowPitch) {
    HRESULT hr = S_OK;
    switch (o.kind) {
    case Kind::Texture: {
        D3D11_TEXTURE2D_DESC desc = {};
        // Direct3D refuses a texture with a side of zero, so an empty one gets a single texel on
        // that side.
        desc.Width = o.texture.width ? o.texture.width : 1;
        desc.Height = o.texture.height ? o.texture.height : 1;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = dxgiFormat(o.texture.format);
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (o.texture.renderTarget ? D3D11_BIND_RENDER_TARGET : 0);
        D3D11_SUBRESOURCE_DATA data = {pixels, rowPitch, 0};
        // Without pixels the texture is created with undefined contents.
        hr = device->CreateTexture2D(&desc, pixels ? &data : nullptr, &o.tex);
        if (FAILED(hr)) {
            reportFailure(hr, "CreateTexture2D");
            return false;
        }
        hr = device->CreateShaderResourceView(o.tex, nullptr, &o.view);
        if (FAILED(hr)) {
            reportFailure(hr, "CreateShaderResourceView");
            return false;
        }
        if (o.texture.renderTarget) {
            hr = device->CreateRenderTargetView(o.tex, nullptr, &o.target);
            if (FAILED(hr)) {
                reportFailure(hr, "CreateRenderTargetView");
                return false;
            }
        }
        return true;
    }
    case Kind::Buffer: {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = o.bytes;
        // Written through UpdateSubresource (see writeBuffer), so the device keeps them.
        desc.Usage = D3D11_USAGE_DEFAULT;
        // A constant buffer's size must be a multiple of 16 bytes or the creation fails; the size
        // is used as given.
        desc.BindFlags = o.bufferKind == BufferKind::Vertex  ? D3D11_BIND_VERTEX_BUFFER
                         : o.bufferKind == BufferKind::Index ? D3D11_BIND_INDEX_BUFFER
                                                             : D3D11_BIND_CONSTANT_BUFFER;
        hr = device->CreateBuffer(&desc, nullptr, &o.buffer);
        if (FAILED(hr)) reportFailure(hr, "CreateBuffer");
        return SUCCEEDED(hr);
    }
    case Kind::Program: {
        hr = device->CreateVertexShader(o.vertexCode.data(), o.vertexCode.size(), nullptr, &o.vertexShader);
        if (FAILED(hr)) {
            reportFailure(hr, "CreateVertexShader");
            return false;
        }
        hr = device->CreatePixelShader(o.pixelCode.data(), o.pixelCode.size(), nullptr, &o.pixelShader);
        if (FAILED(hr)) {
            reportFailure(hr, "CreatePixelShader");
            return false;
        }
        // A program without vertex input keeps a null layout; its vertex shader has to make the
        // vertices itself, for example from the vertex index.
        if (!o.vertexInput) return true;
        // Each attribute has a buffer slot of its own, in the order and with the element sizes
        // used by setVertexStreams(): 8, 4 and 8 bytes. The two places must change together. The
        // names must match the inputs of the vertex shader, which CreateInputLayout checks against
        // the bytecode.
        const D3D11_INPUT_ELEMENT_DESC streams[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 2, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        hr = device->CreateInputLayout(streams, 3, o.vertexCode.data(), o.vertexCode.size(), &o.layout);
        if (FAILED(hr)) reportFailure(hr, "CreateInputLayout");
        return SUCCEEDED(hr);
    }
    case Kind::Blend: {
        D3D11_BLEND_DESC desc = {};
        // Independent blending stays off, so the first entry applies to all render targets.
        D3D11_RENDER_TARGET_BLEND_DESC& rt = desc.RenderTarget[0];
        rt.BlendEnable = o.blend.enabled;
        rt.SrcBlend = blendFactor(o.blend.factors[0], false);
        rt.DestBlend = blendFactor(o.blend.factors[1], false);
        rt.BlendOp = D3D11_BLEND_OP_ADD;
        rt.SrcBlendAlpha = blendFactor(o.blend.factors[2], true);
        rt.DestBlendAlpha = blendFactor(o.blend.factors[3], true);
        rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        // With a mask of 0 the draw leaves the colours alone but can still write the stencil, as
        // needed for drawing a mask shape.
        rt.RenderTargetWriteMask = o.blend.writesColor ? D3D11_COLOR_WRITE_ENABLE_ALL : 0;
        hr = device->CreateBlendState(&desc, &o.blendState);
        if (FAILED(hr)) reportFailure(hr, "CreateBlendState");
        return SUCCEEDED(hr);
    }
    case Kind::Sampler: {
        const uint8_t key = o.sampler.key;
        D3D11_SAMPLER_DESC desc = {};
        // Bit 1 asks for point filtering and wins over bit 2, which means linear within a level
        // and nearest between levels; with neither, all three are linear. Bits 4 and 8 clamp U and
        // V. Key 6 is 2 + 4: linear with the nearest level, U clamped, V wrapped.
        desc.Filter = (key & 1)   ? D3D11_FILTER_MIN_MAG_MIP_POINT
                      : (key & 2) ? D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT
                                  : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        desc.AddressU = (key & 4) ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
        desc.AddressV = (key & 8) ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
        desc.AddressW = o.sampler.clampW ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
        desc.MaxAnisotropy = 1;
        desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
        desc.MinLOD = 0;
        desc.MaxLOD = FLT_MAX;
        hr = device->CreateSamplerState(&desc, &o.samplerState);
        if (FAILED(hr)) reportFailure(hr, "CreateSamplerState");
        return SUCCEEDED(hr);
    }
    case Kind::DepthStencil: {
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = UINT(o.width > 0 ? o.width : 1);
        desc.Height = UINT(o.height > 0 ? o.height : 1);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        // Only the stencil is tested, but Direct3D offers it only together with depth, here 24
        // bits beside 8.
        desc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
        hr = device->CreateTexture2D(&desc, nullptr, &o.tex);
        if (FAILED(hr)) {
            reportFailure(hr, "CreateTexture2D");
            return false;
        }
        hr = device->CreateDepthStencilView(o.tex, nullptr, &o.depthView);
        if (FAILED(hr)) reportFailure(hr, "CreateDepthStencilView");
        return SUCCEEDED(hr);
    }
    case Kind::SwapChain: {
        // Falls through to the window chain when composition was not asked for or could not be set
        // up. Once composition works, a failed view ends the build without trying the other chain.
        if (o.composition && buildComposition(o)) return buildChainView(o);
        // Width and height stay 0, so the chain takes the size of the window's client area.
        DXGI_SWAP_CHAIN_DESC desc = {};
        desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 1;
        desc.OutputWindow = o.window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        hr = factory->CreateSwapChain(device, &desc, &o.chain);
        if (FAILED(hr) || !o.chain) {
            char line[96];
            std::snprintf(line, sizeof(line), "QZR DX11: CreateSwapChain FAILED hr=%08lX\n",
                          (unsigned long)hr);
            OutputDebugStringA(line);
            return false;
        }
        // Stops DXGI from watching the window and from going full screen on Alt+Enter. It has to
        // be called on the factory that made the chain, and after the chain exists.
        factory->MakeWindowAssociation(o.window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        return buildChainView(o);
    }
    }
    return false;
}

// ---- Life ----

D3D11Device::D3D11Device() : state_(std::make_unique<State>()) {}

// The objects go first and the device that made them last.
D3D11Device::~D3D11Device() {
    for (auto& entry : state_->objects)
        entry.second.releaseDeviceObjects();
    state_->releaseDevice();
}

// On failure the half-made device is destroyed on return; its teardown accepts null members.
std::unique_ptr<D3D11Device> D3D11Device::create(bool forceWarp) {
    std::unique_ptr<D3D11Device> device(new D3D11Device());
    device->state_->forceWarp = forceWarp;
    if (!device->state_->makeDevice()) return nullptr;
    return device;
}

bool D3D11Device::isWarp() const {
    return state_->warp;
}

// Reads back what the chain really is rather than what was asked for. The outputs are written only
// when it returns true.
bool D3D11Device::describeSwapChain(Handle chain, uint32_t& buffers, bool& discard, bool& composed) const {
    auto found = state_->objects.find(chain);
    if (found == state_->objects.end() || found->second.kind != Kind::SwapChain || !found->second.chain)
        return false;
    DXGI_SWAP_CHAIN_DESC desc = {};
    if (FAILED(found->second.chain->GetDesc(&desc))) return false;
    buffers = desc.BufferCount;
    discard = desc.SwapEffect == DXGI_SWAP_EFFECT_DISCARD;
    composed = found->second.composed();
    return true;
}

// Lets a caller rehearse a failed present or a lost device. The value is an HRESULT; 0 cancels a
// waiting one.
void D3D11Device::failNextPresent(uint32_t result) {
    state_->injectedPresent = HRESULT(result);
}

// The figure covers the whole process, not this device. The call may have to wait while another
// thread compiles.
double D3D11Device::compileMilliseconds() {
    CompileCache& cache = compileCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.milliseconds;
}

// Replaces the device while the handles stay valid, since the table entries remain and only their
// Direct3D objects are remade. Texture and buffer contents are lost and so are the bindings and
// saved states, so the caller uploads and binds again. If it returns false because no device could
// be made, there is no context to draw with.
bool D3D11Device::recreate() {
    State& s = *state_;
    for (auto& entry : s.objects)
        entry.second.releaseDeviceObjects();
    for (SavedState& saved : s.saved)
        releaseSaved(saved); // they name objects of the old device
    s.saved.clear();
    s.releaseDevice();
    if (!s.makeDevice()) return false;
    bool complete = true;
    for (auto& entry : s.objects)
        complete = s.build(entry.second, nullptr, 0) && complete;
    return complete;
}

void D3D11Device::debugOutput(const char* text) {
    OutputDebugStringA(text);
}

// ---- Objects ----

Handle D3D11Device::createTexture(const TextureDesc& desc, const void* pixels, uint32_t rowPitch) {
    Object o;
    o.kind = Kind::Texture;
    o.texture = desc;
    if (!state_->build(o, pixels, rowPitch)) {
        // A texture can fail halfway, for instance with the texture made but not its view, and
        // dropping the Object would not release it.
        o.releaseDeviceObjects();
        return kNone;
    }
    return state_->add(std::move(o));
}

// The pixels start at the first texel of the box, not of the texture. Right and bottom are
// exclusive: a box from (16,16) to (48,32) is 32 by 16 texels, so at four bytes each a row needs
// 128 bytes and rowPitch at least that. Without a box the whole texture is replaced.
bool D3D11Device::updateTexture(Handle texture, const TextureBox* box, const void* pixels,
                                uint32_t rowPitch) {
    Object* o = state_->find(texture, Kind::Texture);
    if (!o || !o->tex) return false;
    if (box) {
        const D3D11_BOX region = {box->left, box->top, 0, box->right, box->bottom, 1};
        state_->context->UpdateSubresource(o->tex, 0, &region, pixels, rowPitch, 0);
    } else {
        state_->context->UpdateSubresource(o->tex, 0, nullptr, pixels, rowPitch, 0);
    }
    return true;
}

// The size is fixed here and is the upper limit for writeBuffer().
Handle D3D11Device::createBuffer(BufferKind kind, uint32_t bytes) {
    Object o;
    o.kind = Kind::Buffer;
    o.bufferKind = kind;
    o.bytes = bytes;
    if (!state_->build(o, nullptr, 0)) return kNone;
    return state_->add(std::move(o));
}

bool D3D11Device::writeBuffer(Handle buffer, const void* data, uint32_t bytes) {
    Object* o = state_->find(buffer, Kind::Buffer);
    if (!o || !o->buffer || bytes > o->bytes) return false;
    // Copied into the command stream rather than mapped: a map waits until every queued command has run
    // (wine runs them on a thread of its own), and a host thread waiting on our window's thread in turn
    // can then stall the queue for good. A constant buffer is always written whole.
    if (o->bufferKind == BufferKind::Constant) {
        if (bytes == o->bytes) {
            state_->context->UpdateSubresource(o->buffer, 0, nullptr, data, 0, 0);
        } else {
            // The rest is filled with zeros and does not keep its old values: writing 48 bytes to
            // a 64-byte constant buffer clears the last 16.
            std::vector<uint8_t> whole(o->bytes, 0);
            std::memcpy(whole.data(), data, bytes);
            state_->context->UpdateSubresource(o->buffer, 0, nullptr, whole.data(), 0, 0);
        }
        return true;
    }
    if (bytes == 0) return true;
    // For a buffer the box counts bytes along its width and is one high and one deep. Bytes after
    // the written part keep their contents.
    const D3D11_BOX box{0, 0, 0, bytes, 1, 1};
    state_->context->UpdateSubresource(o->buffer, 0, &box, data, 0, 0);
    return true;
}

Handle D3D11Device::createProgram(const ProgramDesc& desc) {
    Object o;
    o.kind = Kind::Program;
    o.vertexInput = desc.vertexInput;
    // Both stages come from the same source, each by its own entry and target. Nothing of Direct3D
    // exists yet if one fails to compile, so there is nothing to release.
    if (!compileShader(desc.source, desc.length, desc.vertexEntry, desc.vertexTarget, o.vertexCode) ||
        !compileShader(desc.source, desc.length, desc.pixelEntry, desc.pixelTarget, o.pixelCode))
        return kNone;
    if (!state_->build(o, nullptr, 0)) {
        o.releaseDeviceObjects();
        return kNone;
    }
    return state_->add(std::move(o));
}

Handle D3D11Device::createBlendState(const BlendDesc& desc) {
    Object o;
    o.kind = Kind::Blend;
    o.blend = desc;
    if (!state_->build(o, nullptr, 0)) return kNone;
    return state_->add(std::move(o));
}

Handle D3D11Device::createSampler(const SamplerDesc& desc) {
    Object o;
    o.kind = Kind::Sampler;
    o.sampler = desc;
    if (!state_->build(o, nullptr, 0)) return kNone;
    return state_->add(std::move(o));
}

Handle D3D11Device::createDepthStencil(int32_t width, int32_t height) {
    Object o;
    o.kind = Kind::DepthStencil;
    o.width = width;
    o.height = height;
    if (!state_->build(o, nullptr, 0)) {
        o.releaseDeviceObjects();
        return kNone;
    }
    return state_->add(std::move(o));
}

// An unknown or already released handle is ignored. Releasing a swap chain also resets the whole
// context, so the caller has to set its pipeline state again before the next draw.
void D3D11Device::release(Handle object) {
    auto found = state_->objects.find(object);
    if (found == state_->objects.end()) return;
    // Both answers are taken now, because the release clears the composition target and the erase
    // ends the entry.
    const bool composed = found->second.composed();
    const bool chain = found->second.kind == Kind::SwapChain;
    // The context's bindings keep a swap chain's buffers, and with them the chain, alive past its release:
    // unbound first, so the chain really goes now, while its window still exists.
    if (chain) {
        state_->context->OMSetRenderTargets(0, nullptr, nullptr);
        state_->context->ClearState();
    }
    found->second.releaseDeviceObjects();
    state_->objects.erase(found);
    // Detaching the visual takes effect on screen only with a commit.
    if (composed && state_->composition) state_->composition->Commit();
    if (chain) state_->finishQueuedWork();
}

// ---- Swap chains ----

Handle D3D11Device::createSwapChain(void* window, int32_t width, int32_t height, bool composition) {
    Object o;
    o.kind = Kind::SwapChain;
    o.window = static_cast<HWND>(window);
    o.composition = composition;
    o.width = width;
    o.height = height;
    if (!o.window || !state_->build(o, nullptr, 0)) {
        o.releaseDeviceObjects();
        return kNone;
    }
    return state_->add(std::move(o));
}

// ResizeBuffers fails while a reference to a back buffer remains. The view is therefore released,
// the context unbound, and the queue flushed so that delayed releases take place before the call.
// The caller must bind its target and state again afterwards. The returned value is 0 or the
// failure code of ResizeBuffers.
uint32_t D3D11Device::resizeSwapChain(Handle chain, int32_t width, int32_t height) {
    Object* o = state_->find(chain, Kind::SwapChain);
    if (!o || !o->chain) return uint32_t(E_INVALIDARG);
    releaseCom(o->target);
    state_->context->OMSetRenderTargets(0, nullptr, nullptr);
    state_->context->ClearState();
    state_->context->Flush();
    // The first 0 keeps the number of buffers and the unknown format keeps the format. A size of 0
    // asks for that of the window's client area, which works only for a chain that has a window.
    const HRESULT hr = o->chain->ResizeBuffers(0, UINT(width > 0 ? width : 0), UINT(height > 0 ? height : 0),
                                               DXGI_FORMAT_UNKNOWN, 0);
    // Runs after a failed resize too, since the old view is already gone and the chain may still
    // have its former buffers.
    if (!state_->buildChainView(*o)) {
        char line[96];
        std::snprintf(line, sizeof(line),
                      "Error: RendererDX11:platformSetWindowSize failed creating buffers.\n");
        OutputDebugStringA(line);
    }
    return FAILED(hr) ? uint32_t(hr) : 0;
}

// Turns the result into one of three answers; DeviceLost is the one that calls for recreate(). A
// success code other than S_OK, such as the one for a hidden window, counts as Ok and is passed
// along.
PresentStatus D3D11Device::present(Handle chain, uint32_t syncInterval) {
    Object* o = state_->find(chain, Kind::SwapChain);
    if (!o || !o->chain) return {PresentResult::Failed, uint32_t(E_INVALIDARG), 0};
    HRESULT hr = state_->injectedPresent;
    // Cleared before use, so an injected result applies to one present only.
    state_->injectedPresent = S_OK;
    if (hr == S_OK) hr = o->chain->Present(syncInterval, 0);
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
        const HRESULT reason = state_->device->GetDeviceRemovedReason();
        // With an injected loss the device is healthy and gives S_OK as its reason. The present
        // result then stands in, so the reason is never reported as success.
        return {PresentResult::DeviceLost, uint32_t(hr), uint32_t(reason == S_OK ? hr : reason)};
    }
    return {FAILED(hr) ? PresentResult::Failed : PresentResult::Ok, uint32_t(hr), 0};
}

// ---- Drawing ----

void D3D11Device::bindTarget(Handle target, Handle depthStencil) {
    ID3D11RenderTargetView* view = nullptr;
    auto found = state_->objects.find(target);
    if (found != state_->objects.end()) view = found->second.target;
    Object* depth = state_->find(depthStencil, Kind::DepthStencil);
    state_->context->OMSetRenderTargets(1, &view, depth ? depth->depthView : nullptr);
}

// Clears depth to 1 along with the stencil.
void D3D11Device::clearStencil(Handle depthStencil, uint8_t value) {
    Object* depth = state_->find(depthStencil, Kind::DepthStencil);
    if (depth && depth->depthView)
        state_->context->ClearDepthStencilView(depth->depthView, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL,
                                               1.0f, value);
}

// Needs a depth-stencil object bound through bindTarget() to have an effect. The mask keeps the
// index within the four states.
void D3D11Device::setStencil(StencilMode mode, uint8_t reference) {
    state_->context->OMSetDepthStencilState(state_->stencilStates[size_t(mode) & 3], reference);
}

void D3D11Device::clearTarget(Handle target, const float rgba[4]) {
    auto found = state_->objects.find(target);
    if (found == state_->objects.end() || !found->second.target) return;
    state_->context->ClearRenderTargetView(found->second.target, rgba);
}

// The depth range is fixed at 0 to 1.
void D3D11Device::setViewport(float x, float y, float width, float height) {
    const D3D11_VIEWPORT viewport = {x, y, width, height, 0.0f, 1.0f};
    state_->context->RSSetViewports(1, &viewport);
}

// Right and bottom are exclusive: from (10,10) to (20,20) lets through 10 by 10 pixels.
void D3D11Device::setScissor(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const D3D11_RECT rect = {left, top, right, bottom};
    state_->context->RSSetScissorRects(1, &rect);
}

// Binds the state that turns the scissor test on and culling off. It has to be set again after a
// ClearState, as in release() or resizeSwapChain().
void D3D11Device::setRasterizer() {
    state_->context->RSSetState(state_->rasterizer);
}

void D3D11Device::setProgram(Handle program) {
    Object* o = state_->find(program, Kind::Program);
    state_->context->VSSetShader(o ? o->vertexShader : nullptr, nullptr, 0);
    state_->context->PSSetShader(o ? o->pixelShader : nullptr, nullptr, 0);
    state_->context->IASetInputLayout(o ? o->layout : nullptr);
}

// An unknown handle binds null, which is Direct3D's default: no blending and all channels written.
// The constant factor plays no part, since blendFactor() never picks it.
void D3D11Device::setBlendState(Handle state) {
    Object* o = state_->find(state, Kind::Blend);
    const FLOAT factor[4] = {0, 0, 0, 0};
    state_->context->OMSetBlendState(o ? o->blendState : nullptr, factor, 0xFFFFFFFFu);
}

void D3D11Device::setSampler(Handle sampler) {
    Object* o = state_->find(sampler, Kind::Sampler);
    ID3D11SamplerState* s = o ? o->samplerState : nullptr;
    state_->context->PSSetSamplers(0, 1, &s);
}

// A handle that is not a texture leaves its slot empty. Slots from count upward keep what they
// had, and entries past the eighth are ignored.
void D3D11Device::setTextures(const Handle* textures, uint32_t count) {
    ID3D11ShaderResourceView* views[8] = {};
    count = count > 8 ? 8 : count;
    for (uint32_t i = 0; i < count; ++i)
        if (Object* o = state_->find(textures[i], Kind::Texture)) views[i] = o->view;
    state_->context->PSSetShaderResources(0, count, views);
}

// Same rules as setTextures(), but for the vertex stage, whose slots are separate.
void D3D11Device::setVertexTextures(const Handle* textures, uint32_t count) {
    ID3D11ShaderResourceView* views[8] = {};
    count = count > 8 ? 8 : count;
    for (uint32_t i = 0; i < count; ++i)
        if (Object* o = state_->find(textures[i], Kind::Texture)) views[i] = o->view;
    state_->context->VSSetShaderResources(0, count, views);
}

void D3D11Device::setVertexStreams(Handle positions, Handle colors, Handle uvs, uint32_t firstVertex) {
    ID3D11Buffer* buffers[3] = {};
    const Handle handles[3] = {positions, colors, uvs};
    for (int i = 0; i < 3; ++i)
        if (Object* o = state_->find(handles[i], Kind::Buffer)) buffers[i] = o->buffer;
    const UINT strides[3] = {8, 4, 8};
    // The first vertex is applied here as a byte offset and not in the draw call: firstVertex 100
    // gives 800, 400 and 800. Indices therefore count from that vertex and not from the start of
    // the buffer.
    const UINT offsets[3] = {firstVertex * 8, firstVertex * 4, firstVertex * 8};
    state_->context->IASetVertexBuffers(0, 3, buffers, strides, offsets);
}

// The first index becomes a byte offset too: firstIndex 6 starts at byte 24 with 32-bit indices
// and at byte 12 with 16-bit ones. The flag must match the width the indices were written with.
void D3D11Device::setIndexBuffer(Handle indices, uint32_t firstIndex, bool wide) {
    Object* o = state_->find(indices, Kind::Buffer);
    state_->context->IASetIndexBuffer(o ? o->buffer : nullptr,
                                      wide ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT,
                                      firstIndex * (wide ? 4 : 2));
}

// Both stages use their own slot 0. The two handles may name the same buffer.
void D3D11Device::setConstants(Handle vertexConstants, Handle pixelConstants) {
    Object* v = state_->find(vertexConstants, Kind::Buffer);
    Object* p = state_->find(pixelConstants, Kind::Buffer);
    ID3D11Buffer* vb = v ? v->buffer : nullptr;
    ID3D11Buffer* pb = p ? p->buffer : nullptr;
    state_->context->VSSetConstantBuffers(0, 1, &vb);
    state_->context->PSSetConstantBuffers(0, 1, &pb);
}

// Six indices make two triangles as a list and four as a strip.
void D3D11Device::setTopology(bool strip) {
    state_->context->IASetPrimitiveTopology(strip ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
                                                  : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

// Starts at index 0 with base vertex 0, since setIndexBuffer() and setVertexStreams() have already
// put the offsets into the bindings.
void D3D11Device::drawIndexed(uint32_t indexCount) {
    state_->context->DrawIndexed(indexCount, 0, 0);
}

void D3D11Device::draw(uint32_t vertexCount) {
    state_->context->Draw(vertexCount, 0);
}

// Pushes a snapshot for a matching restoreState(). It covers one render target, texture slot 0 and
// sampler slot 0 of the pixel stage, constant slot 0 of both stages, and the three vertex streams.
void D3D11Device::saveState() {
    ID3D11DeviceContext* c = state_->context;
    SavedState& s = state_->saved.emplace_back();
    c->OMGetRenderTargets(1, &s.target, &s.depth);
    c->RSGetViewports(&s.viewportCount, s.viewports);
    c->RSGetScissorRects(&s.scissorCount, s.scissors);
    c->RSGetState(&s.rasterizer);
    c->OMGetBlendState(&s.blend, s.blendFactor, &s.sampleMask);
    c->OMGetDepthStencilState(&s.depthState, &s.stencilRef);
    c->PSGetShaderResources(0, 1, &s.resource);
    c->PSGetSamplers(0, 1, &s.sampler);
    c->PSGetShader(&s.pixelShader, nullptr, nullptr);
    c->VSGetShader(&s.vertexShader, nullptr, nullptr);
    c->VSGetConstantBuffers(0, 1, &s.vertexConstants);
    c->PSGetConstantBuffers(0, 1, &s.pixelConstants);
    c->IAGetPrimitiveTopology(&s.topology);
    c->IAGetIndexBuffer(&s.indexBuffer, &s.indexFormat, &s.indexOffset);
    c->IAGetVertexBuffers(0, 3, s.vertexBuffers, s.strides, s.offsets);
    c->IAGetInputLayout(&s.layout);
}

void D3D11Device::restoreState() {
    if (state_->saved.empty()) return;
    // The plain copy takes over the references, because popping the entry releases nothing.
    SavedState s = state_->saved.back();
    state_->saved.pop_back();
    ID3D11DeviceContext* c = state_->context;
    c->OMSetRenderTargets(1, &s.target, s.depth);
    c->RSSetViewports(s.viewportCount, s.viewports);
    c->RSSetScissorRects(s.scissorCount, s.scissors);
    c->RSSetState(s.rasterizer);
    c->OMSetBlendState(s.blend, s.blendFactor, s.sampleMask);
    c->OMSetDepthStencilState(s.depthState, s.stencilRef);
    c->PSSetShaderResources(0, 1, &s.resource);
    c->PSSetSamplers(0, 1, &s.sampler);
    c->PSSetShader(s.pixelShader, nullptr, 0);
    c->VSSetShader(s.vertexShader, nullptr, 0);
    c->VSSetConstantBuffers(0, 1, &s.vertexConstants);
    c->PSSetConstantBuffers(0, 1, &s.pixelConstants);
    c->IASetPrimitiveTopology(s.topology);
    c->IASetIndexBuffer(s.indexBuffer, s.indexFormat, s.indexOffset);
    c->IASetVertexBuffers(0, 3, s.vertexBuffers, s.strides, s.offsets);
    c->IASetInputLayout(s.layout);
    // Comes last: the context now holds references of its own, and before this point the
    // snapshot's may be the only ones left.
    releaseSaved(s);
}

// Copies the top left width by height pixels into rgba, tightly packed at four bytes per pixel, so
// the caller provides width * height * 4 bytes. Mapping waits for the device to finish the copy,
// which makes this a slow call.
bool D3D11Device::readTexture(Handle texture, uint8_t* rgba, uint32_t width, uint32_t height) {
    // A render-target texture, or a swap chain's back buffer.
    ID3D11Texture2D* source = nullptr;
    if (Object* o = state_->find(texture, Kind::Texture);
        o && o->tex && o->texture.format == PixelFormat::RGBA8) {
        source = o->tex;
        // Adds a reference to match the one GetBuffer gives in the other branch, so that both can
        // be released the same way.
        source->AddRef();
    } else if (Object* c = state_->find(texture, Kind::SwapChain); c && c->chain) {
        c->chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&source));
    }
    if (!source) return false;
    D3D11_TEXTURE2D_DESC desc = {};
    source->GetDesc(&desc);
    // A request larger than the source is refused rather than cut down.
    if (desc.Width < width || desc.Height < height) {
        source->Release();
        return false;
    }
    // The CPU cannot read a default texture, so the copy goes to a staging one. The rest of the
    // description stays as it was, because CopyResource needs the same size and format on both
    // sides; a staging texture may have no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    HRESULT hr = state_->device->CreateTexture2D(&desc, nullptr, &staging);
    if (FAILED(hr)) {
        reportFailure(hr, "CreateTexture2D");
        source->Release();
        return false;
    }
    state_->context->CopyResource(staging, source);
    source->Release();
    D3D11_MAPPED_SUBRESOURCE mapped;
    hr = state_->context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
    if (SUCCEEDED(hr)) {
        // Copied row by row because the driver may pad its rows: at width 100 a row has 400 bytes
        // of pixels, while RowPitch could be 512. One large copy would slant the image.
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(rgba + size_t(row) * width * 4,
                        static_cast<const uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch,
                        size_t(width) * 4);
        state_->context->Unmap(staging, 0);
    }
    staging->Release();
    return SUCCEEDED(hr);
}

} // namespace gpu
} // namespace qz
