#pragma once
// The graphics device the engine draws through: a small Direct3D 9-shaped interface (render,
// sampler and texture-stage states, vertex layouts, dynamic vertex buffers with lock flags,
// textures and surfaces, transforms, viewport, clear, scene, present and read-back) with
// backends behind it: OpenGL 3.3 core (gl/), a null device that only counts (null/) and a
// recording device that keeps every call for exact tests (recording/).
//
// Conventions, the same on every backend:
// - Screen space is Direct3D's: y grows downwards, pixel centres lie on whole coordinates,
//   clip depth runs 0..1; render-target and texture rows are stored top row first.
// - Matrices are 16 floats, row-major, row-vector convention (v' = v x M); element (3,0),
//   the x translation, is m[12].
// - Colours are 0xAARRGGBB words, stored little-endian (bytes B, G, R, A).
// - Handles are small numbers, 0 = none. A handle is never reused: a stale or unknown handle
//   is refused (logged, nothing changes), never dereferenced.
// - Every call is main-thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Primitive kinds: the engine's numbers, passed to the device unchanged.
enum class PrimitiveKind : int32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};
constexpr int32_t PrimitiveKind_First = 1;
constexpr int32_t PrimitiveKind_End = 7;                           // one past the last kind
extern const char* const g_PrimitiveKindNames[PrimitiveKind_End];  // [0] is "none"

// A quad drawn as a triangle list: two triangles, six vertices (a, b, c, c, d, a).
constexpr int32_t kQuadVertices = 6;

// True for 1..6.
bool PrimitiveKind_IsValid(int32_t kind);
// Primitives drawn from `vertices` vertices of a kind (list counts round toward zero,
// strips and fans give n - 1 / n - 2); 0 for an invalid kind or too few vertices.
int32_t PrimitiveKind_PrimitiveCount(int32_t kind, int32_t vertices);
// Vertices used by `primitives` primitives of a kind; 0 for an invalid kind or count < 1.
int32_t PrimitiveKind_VertexCount(int32_t kind, int32_t primitives);

// ---------------------------------------------------------------------------------------
// Fixed-function lighting records (Direct3D 9's material and light; colours r, g, b, a).
struct DeviceMaterial {
  float diffuse[4] = {};
  float ambient[4] = {};
  float specular[4] = {};
  float emissive[4] = {};
  float power = 0;
};

struct DeviceLightType {
  enum : uint32_t { Point = 1, Spot = 2, Directional = 3 };
};

struct DeviceLight {
  uint32_t type = DeviceLightType::Directional;
  float diffuse[4] = {};
  float position[3] = {};
  float direction[3] = {};  // the way the light travels
  float range = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
};
constexpr uint32_t kDeviceLightCount = 8;

// ---------------------------------------------------------------------------------------
// Render states. Values are the Direct3D 9 values (the Device* value groups below).
enum class DeviceRenderState : uint32_t {
  ZEnable,
  FillMode,   // DeviceFill
  ShadeMode,  // DeviceShade
  ZWriteEnable,
  AlphaTestEnable,
  SrcBlend,   // DeviceBlend
  DestBlend,  // DeviceBlend
  CullMode,   // DeviceCull
  ZFunc,      // DeviceCompare
  AlphaRef,   // 0..255
  AlphaFunc,  // DeviceCompare
  AlphaBlendEnable,
  FogEnable,
  FogColor,      // 0xAARRGGBB
  FogTableMode,  // DeviceFog
  FogStart,      // float bits
  FogEnd,        // float bits
  RangeFogEnable,
  Lighting,
  FogVertexMode,     // DeviceFog
  ColorWriteEnable,  // bits 1 red, 2 green, 4 blue, 8 alpha
  StencilEnable,
  StencilFail,   // DeviceStencilOp
  StencilZFail,  // DeviceStencilOp
  StencilPass,   // DeviceStencilOp
  StencilFunc,   // DeviceCompare
  StencilRef,
  StencilMask,
  StencilWriteMask,
  NormalizeNormals,
  Count
};
extern const char* const g_DeviceRenderStateNames[static_cast<size_t>(DeviceRenderState::Count)];
// The value each render state holds on a new or reset device (Direct3D 9's defaults).
uint32_t DeviceRenderState_Default(DeviceRenderState state);

struct DeviceFill {
  enum : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
};
struct DeviceShade {
  enum : uint32_t { Flat = 1, Gouraud = 2 };
};
// Cull: Clockwise culls faces whose vertices run clockwise on the y-down screen.
struct DeviceCull {
  enum : uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 };
};
struct DeviceCompare {
  enum : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
};
struct DeviceBlend {
  enum : uint32_t {
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    SrcAlphaSat,
    BothSrcAlpha,
    BothInvSrcAlpha,
    BlendFactor,
    InvBlendFactor,
    SrcColor2,
    InvSrcColor2
  };
};
struct DeviceFog {
  enum : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
};
struct DeviceStencilOp {
  enum : uint32_t { Keep = 1, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
};

// ---------------------------------------------------------------------------------------
// Sampler states, per sampler stage 0 .. DeviceMaxStages - 1.
constexpr uint32_t DeviceMaxStages = 9;  // the engine binds textures to stages 0..8

enum class DeviceSamplerState : uint32_t { MagFilter, MinFilter, AddressU, AddressV, Count };
extern const char* const g_DeviceSamplerStateNames[static_cast<size_t>(DeviceSamplerState::Count)];
struct DeviceFilter {
  enum : uint32_t { None = 0, Point = 1, Linear = 2 };
};
struct DeviceAddress {
  enum : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3 };
};
// Defaults of every stage: filters Point, addresses Wrap (Direct3D 9's).
uint32_t DeviceSamplerState_Default(DeviceSamplerState state);

// Texture-stage (fixed-function combine) states. Only stage 0 combines; the fixed-function
// emulation supports the select and modulate operations on texture and diffuse arguments.
enum class DeviceStageState : uint32_t { ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2, Count };
extern const char* const g_DeviceStageStateNames[static_cast<size_t>(DeviceStageState::Count)];
struct DeviceTextureOp {
  enum : uint32_t { Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4 };
};
struct DeviceTextureArg {
  enum : uint32_t { Diffuse = 0, Current = 1, Texture = 2 };
};
// Defaults of stage 0: colour Modulate(Texture, Current), alpha SelectArg1(Texture, Current).
uint32_t DeviceStageState_Default(DeviceStageState state);

// ---------------------------------------------------------------------------------------
// Vertex layouts: a fixed-function vertex code (FVF bits) or a declaration.
constexpr uint32_t FVF_XYZ = 0x002;      // f32 x, y, z
constexpr uint32_t FVF_NORMAL = 0x010;   // f32 nx, ny, nz
constexpr uint32_t FVF_DIFFUSE = 0x040;  // u32 0xAARRGGBB
constexpr uint32_t FVF_TEX1 = 0x100;     // f32 u, v
constexpr uint32_t FVF_KnownBits = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;
// Bytes per vertex of an FVF code: 12 per position, 12 normal, 4 diffuse, 8 texture
// coordinate; fields lie in that order.
uint32_t FVF_Stride(uint32_t fvf);

enum class DeclType : uint8_t { Float1, Float2, Float3, Float4, Color, UByte4, Count };
extern const char* const g_DeclTypeNames[static_cast<size_t>(DeclType::Count)];
uint32_t DeclType_Size(DeclType type);  // bytes

enum class DeclUsage : uint8_t {
  Position,
  BlendWeight,
  BlendIndices,
  Normal,
  PSize,
  TexCoord,
  Tangent,
  Binormal,
  TessFactor,
  PositionT,
  Color,
  Fog,
  Depth,
  Sample,
  Count
};
extern const char* const g_DeclUsageNames[static_cast<size_t>(DeclUsage::Count)];

struct DeviceVertexElement {
  uint16_t offset = 0;  // bytes from the vertex start
  DeclType type = DeclType::Float3;
  DeclUsage usage = DeclUsage::Position;
  uint8_t usageIndex = 0;  // second texture coordinate = TexCoord index 1
};

// ---------------------------------------------------------------------------------------
// Programs: a vertex and a fragment text compiled and linked together, drawn with in place of
// the fixed-function pipeline while set.
struct ProgramHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// A uniform's values are floats, integers or bools; a sampler takes a texture stage.
enum class DeviceUniformType : uint8_t { Float, Int, Bool, Sampler };

// One active uniform of a program, in the program's order.
struct DeviceUniform {
  std::string name;  // an array's "[0]" cut
  DeviceUniformType type = DeviceUniformType::Float;
  uint32_t rows = 1;       // matrices: rows; else 1
  uint32_t columns = 1;    // vector size, or matrix columns
  uint32_t elements = 1;   // array length, 1 for a single value
  uint32_t registers = 1;  // 16-byte registers it spans: rows x elements
  int32_t stage = -1;      // samplers: the texture stage (0, 1, ... in order), else -1
};

// What compiling a program gives: a handle, or none with the log of the stage that failed
// (0 vertex, 1 fragment; 2 the link).
struct DeviceProgramResult {
  ProgramHandle program;
  std::string log;
  uint8_t failedStage = 0;
};

// ---------------------------------------------------------------------------------------
// Textures, surfaces and formats.
enum class DeviceFormat : uint32_t {
  Unknown,
  A8R8G8B8,  // 4 bytes, 0xAARRGGBB
  A4R4G4B4,  // 2 bytes, alpha in bits 12-15, red 8-11, green 4-7, blue 0-3
  DXT1,
  DXT3,
  DXT5,
  D16,
  D24S8,
  D32,
  R16F,
  R32F,
  Count
};
extern const char* const g_DeviceFormatNames[static_cast<size_t>(DeviceFormat::Count)];
// Bytes per pixel of an uncompressed format, 0 for block-compressed and unknown formats.
uint32_t DeviceFormat_BytesPerPixel(DeviceFormat format);
bool DeviceFormat_IsCompressed(DeviceFormat format);  // DXT1/3/5: 4x4 blocks of 8 or 16 bytes

struct DevicePool {
  enum : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };
};
struct DeviceUsage {
  enum : uint32_t { None = 0, RenderTarget = 0x1, Dynamic = 0x200, WriteOnly = 0x8 };
};

struct TextureHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};
struct SurfaceHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};
struct VertexBufferHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};
struct DeclarationHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
};
inline bool operator==(TextureHandle a, TextureHandle b) { return a.id == b.id; }
inline bool operator==(SurfaceHandle a, SurfaceHandle b) { return a.id == b.id; }
inline bool operator==(VertexBufferHandle a, VertexBufferHandle b) { return a.id == b.id; }
inline bool operator==(DeclarationHandle a, DeclarationHandle b) { return a.id == b.id; }

struct DeviceRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Vertex-buffer lock flags.
struct DeviceLock {
  enum : uint32_t {
    None = 0,
    Discard = 0x2000,      // the whole old contents may be thrown away
    NoOverwrite = 0x1000,  // the caller writes only where no pending draw reads
  };
};

// ---------------------------------------------------------------------------------------
// Results: 0 is success; the others keep Direct3D 9's numbers so logs read alike.
enum class DeviceResult : uint32_t {
  Ok = 0,
  DeviceLost = 0x88760868,
  DeviceNotReset = 0x88760869,
  InvalidCall = 0x8876086C,
  OutOfMemory = 0x8007000E,
  NotAvailable = 0x8876086A,
};
inline bool DeviceSucceeded(DeviceResult r) { return r == DeviceResult::Ok; }

enum class DeviceTransform : uint32_t { View, Projection, World, Count };
extern const char* const g_DeviceTransformNames[static_cast<size_t>(DeviceTransform::Count)];

struct DeviceClear {
  enum : uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 };
};

struct DeviceViewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct DeviceSwapEffect {
  enum : uint32_t { Discard = 1, Flip = 2, Copy = 3, FlipEx = 5 };
};
struct DevicePresentInterval {
  enum : uint32_t { Default = 0, One = 1, Immediate = 0x80000000u };
};

// The present-parameter block given to device creation and reset.
struct DevicePresentParams {
  int32_t backBufferWidth = 640;
  int32_t backBufferHeight = 480;
  int32_t backBufferCount = 1;
  int32_t multisampleType = 0;  // 0, 2, 4, 8 or 16
  uint32_t swapEffect = DeviceSwapEffect::Copy;
  bool windowed = true;
  bool autoDepthStencil = true;
  DeviceFormat depthStencilFormat = DeviceFormat::D24S8;
  uint32_t presentInterval = DevicePresentInterval::Default;
};

// What a device can do, read once after creation.
struct DeviceCaps {
  int32_t maxTextureWidth = 0;  // 0 = not reported
  int32_t maxTextureHeight = 0;
  int32_t simultaneousRenderTargets = 1;
  bool tableFog = false;
  bool vertexFog = false;
  uint32_t vertexShaderVersion = 0;  // major << 8 | minor
  uint32_t pixelShaderVersion = 0;
};

struct DeviceBehaviour {
  enum : uint32_t { SoftwareVertexProcessing = 0x20, HardwareVertexProcessing = 0x40, FpuPreserve = 0x02 };
};

// ---------------------------------------------------------------------------------------
// The device. Creation and reset go through IGraphicsSystem below.
class IDevice {
 public:
  virtual ~IDevice() = default;

  // Name of the backend ("gl", "null", "recording").
  virtual const char* BackendName() const = 0;
  virtual const DeviceCaps& Caps() const = 0;

  // Ok while the device can draw; DeviceLost / DeviceNotReset when it needs a Reset.
  virtual DeviceResult TestCooperativeLevel() = 0;
  // Rebuilds the back buffer with new parameters. Textures, surfaces, buffers and
  // declarations survive; render and sampler states return to their defaults.
  virtual DeviceResult Reset(const DevicePresentParams& params) = 0;
  virtual const DevicePresentParams& PresentParams() const = 0;

  virtual DeviceResult BeginScene() = 0;
  virtual DeviceResult EndScene() = 0;
  // Shows the whole back buffer; a result other than Ok when it could not be shown.
  virtual DeviceResult Present() = 0;

  // Fills the current render target(s) / depth / stencil. colour is 0xAARRGGBB.
  virtual DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;

  virtual void SetRenderState(DeviceRenderState state, uint32_t value) = 0;
  // stage 0 .. DeviceMaxStages - 1; other stages are refused with a log line.
  virtual void SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) = 0;
  virtual void SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) = 0;
  virtual void SetTransform(DeviceTransform which, const float matrix[16]) = 0;
  virtual void SetViewport(const DeviceViewport& viewport) = 0;

  // Vertex layout: a non-zero FVF code selects fixed-function vertices; SetFVF(0) then
  // SetVertexDeclaration selects a declaration.
  virtual void SetFVF(uint32_t fvf) = 0;
  virtual DeclarationHandle CreateVertexDeclaration(std::span<const DeviceVertexElement> elements) = 0;
  virtual void SetVertexDeclaration(DeclarationHandle declaration) = 0;
  virtual void ReleaseVertexDeclaration(DeclarationHandle declaration) = 0;

  // Vertex buffers of `bytes` bytes; usage DeviceUsage::Dynamic / WriteOnly, pool DevicePool.
  // Returns 0 when the buffer cannot be made.
  virtual VertexBufferHandle CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) = 0;
  // Maps [offset, offset + bytes) for writing (bytes 0 = to the end) with DeviceLock flags;
  // null on failure. One lock at a time per buffer; the pointer is valid until Unlock.
  virtual void* LockVertexBuffer(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) = 0;
  virtual DeviceResult UnlockVertexBuffer(VertexBufferHandle buffer) = 0;
  virtual void ReleaseVertexBuffer(VertexBufferHandle buffer) = 0;
  // Stream 0 reads vertices from `buffer` starting at `offsetBytes`, `stride` bytes apart.
  virtual void SetStreamSource(VertexBufferHandle buffer, uint32_t offsetBytes, uint32_t stride) = 0;

  // Draws `primitiveCount` primitives from stream 0 starting at vertex `startVertex`. Kinds
  // outside 1..6 and a locked stream buffer are refused with a log line.
  virtual DeviceResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) = 0;
  // The same from caller memory (the stream source is unset afterwards).
  virtual DeviceResult DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride) = 0;

  // Textures. levels >= 1; usage DeviceUsage::RenderTarget makes a texture that can be
  // drawn into through its level-0 surface. Returns 0 when it cannot be made.
  virtual TextureHandle CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                      DeviceFormat format, uint32_t pool) = 0;
  // Copies rows into a rectangle of one level: `pitch` bytes between source rows, top row
  // first, in the texture's format (whole 4x4 blocks for compressed formats).
  virtual DeviceResult UpdateTexture(TextureHandle texture, int32_t level, const DeviceRect& rect, const void* pixels,
                                     int32_t pitch) = 0;
  // Binds a texture (0 = none) to a sampler stage; stages past DeviceMaxStages - 1 are refused.
  virtual void SetTexture(uint32_t stage, TextureHandle texture) = 0;
  virtual void ReleaseTexture(TextureHandle texture) = 0;

  // Surfaces. GetBackBuffer, GetSurfaceLevel and GetRenderTarget hand out surfaces the caller
  // does not own (a texture's level lives as long as the texture); CreateRenderTarget and
  // CreateDepthStencilSurface make surfaces released with ReleaseSurface.
  virtual SurfaceHandle GetBackBuffer() = 0;
  virtual SurfaceHandle GetSurfaceLevel(TextureHandle texture, int32_t level) = 0;
  virtual SurfaceHandle CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) = 0;
  virtual SurfaceHandle CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                                  int32_t multisampleType) = 0;
  virtual void ReleaseSurface(SurfaceHandle surface) = 0;
  // index 0 .. Caps().simultaneousRenderTargets - 1; target 0 must not be none.
  virtual DeviceResult SetRenderTarget(uint32_t index, SurfaceHandle surface) = 0;
  virtual SurfaceHandle GetRenderTarget(uint32_t index) = 0;
  virtual DeviceResult SetDepthStencilSurface(SurfaceHandle surface) = 0;
  virtual SurfaceHandle GetDepthStencilSurface() = 0;
  // Copies a rectangle between colour surfaces, scaling with a DeviceFilter.
  virtual DeviceResult StretchRect(SurfaceHandle source, const DeviceRect& sourceRect, SurfaceHandle dest,
                                   const DeviceRect& destRect, uint32_t filter) = 0;
  // Reads a rectangle of a colour surface as 0xAARRGGBB words, top row first, rows packed
  // (out holds width x height words).
  virtual DeviceResult ReadPixels(SurfaceHandle surface, const DeviceRect& rect, uint32_t* out) = 0;
  // Size of a surface; false for an unknown handle.
  virtual bool SurfaceSize(SurfaceHandle surface, int32_t& width, int32_t& height) const = 0;

  // Fixed-function lighting, used while the Lighting render state is on: the material, eight
  // lights (index AND 7), their switches and the ambient colour (0x00RRGGBB). A device without
  // lighting keeps vertex colours and may ignore these.
  virtual void SetMaterial(const DeviceMaterial& material) { (void)material; }
  virtual void SetLight(uint32_t index, const DeviceLight& light) { (void)index, (void)light; }
  virtual void LightEnable(uint32_t index, bool on) { (void)index, (void)on; }
  virtual void SetAmbient(uint32_t colour) { (void)colour; }

  // Programs. A device without them compiles nothing (no handle and an empty log: the texts
  // are not for it) and draws with the fixed-function pipeline whatever is set.
  virtual DeviceProgramResult CreateProgram(const char* vertexText, const char* fragmentText) {
    (void)vertexText, (void)fragmentText;
    return DeviceProgramResult{};
  }
  virtual void ReleaseProgram(ProgramHandle program) { (void)program; }
  // The program drawn with from now on; none: the fixed-function programs.
  virtual void SetProgram(ProgramHandle program) { (void)program; }
  // The active uniforms of a program (empty for an unknown handle).
  virtual std::vector<DeviceUniform> ProgramUniforms(ProgramHandle program) const {
    (void)program;
    return {};
  }
  // Writes uniform `uniform` of the current program from `count` 16-byte registers: element e
  // (or matrix column c) takes the first `columns` values of register e (c), converted from
  // integers (`integers`) or floats to the uniform's own type. Nothing without a program or
  // for an unknown uniform.
  virtual void SetProgramRegisters(uint32_t uniform, const void* registers, uint32_t count, bool integers) {
    (void)uniform, (void)registers, (void)count, (void)integers;
  }
};

// ---------------------------------------------------------------------------------------
// The graphics system: display adapters and device creation (the "Direct3D interface").
struct DeviceDisplayMode {
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 32;
  int32_t refreshRate = 0;  // Hz, 0 = unknown
};

struct DeviceAdapterInfo {
  char description[512] = {};
  char deviceName[512] = {};
  bool hardware = true;
  int32_t groupSize = 1;  // adapters in its group; 0 for a secondary adapter
  int32_t masterOrdinal = 0;
  bool desktopKnown = false;
  DeviceDisplayMode desktop;
  int32_t desktopX = 0, desktopY = 0;
  bool interlaced = false;
  DeviceRect workArea;
  bool workAreaKnown = false;
};

class IGraphicsSystem {
 public:
  virtual ~IGraphicsSystem() = default;
  virtual const char* BackendName() const = 0;

  virtual int32_t AdapterCount() = 0;
  // False for an ordinal out of range.
  virtual bool AdapterInfo(int32_t ordinal, DeviceAdapterInfo& info) = 0;
  virtual int32_t ModeCount(int32_t ordinal) = 0;
  virtual bool Mode(int32_t ordinal, int32_t index, DeviceDisplayMode& mode) = 0;
  virtual bool MultisampleSupported(int32_t ordinal, int32_t type) = 0;

  // Makes the device for a window. nativeWindow is the window layer's native handle (an
  // SDL window made for OpenGL use on the gl backend); null asks for an offscreen device
  // with no window. behaviour: DeviceBehaviour bits. On failure returns null and sets result.
  virtual std::unique_ptr<IDevice> CreateDevice(void* nativeWindow, const DevicePresentParams& params,
                                                uint32_t behaviour, DeviceResult& result) = 0;
};

// The graphics system chosen at run time through the host's back-end table (host/Backends.h):
// the environment variable QUORVEL_GPU ("gl", "null", "recording") picks one; otherwise the
// table is tried in order (gl, then null) and a system that cannot start says why before the
// next is tried. Each call chooses afresh and logs its choice in one runner-log line.
std::unique_ptr<IGraphicsSystem> GPU_CreateSystem();
// A named backend, or null when it is unknown or cannot start.
std::unique_ptr<IGraphicsSystem> GPU_CreateSystemNamed(const char* name);
