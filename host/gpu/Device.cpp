/*
 * Supplies the backend-neutral half of the device interface: printable names indexed by enum
 * value, default values for each kind of state, and the arithmetic of vertex, pixel and primitive
 * sizes. These lookups keep no state and answer unknown input with a fixed fallback rather than an
 * error. The last two functions create a graphics system from one shared backend table, either by
 * an exact name or by letting the host's chooser pick.
 */
#include "host/gpu/Device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Backends.h"
#include "host/gpu/gl/GLDevice.h"
#include "host/gpu/null/NullDevice.h"
#include "host/gpu/recording/RecordingDevice.h"

// Indexed by the kind number itself, so slot 0 is filled although no kind has that value. Check a
// kind with PrimitiveKind_IsValid before indexing. The bound is explicit, so a forgotten name
// would compile and leave a null pointer.
const char* const g_PrimitiveKindNames[PrimitiveKind_End] = {
    "none", "point list", "line list", "line strip", "triangle list", "triangle strip", "triangle fan",
};

bool PrimitiveKind_IsValid(int32_t kind) { return kind >= PrimitiveKind_First && kind < PrimitiveKind_End; }

// Leftover vertices that complete no primitive are dropped: 8 vertices make 2 listed triangles,
// but 6 in a strip or fan.
int32_t PrimitiveKind_PrimitiveCount(int32_t kind, int32_t vertices) {
  if (vertices <= 0) return 0;
  switch (kind) {
    case 1:
      return vertices;
    case 2:
      return vertices / 2;
    case 3:
      // One vertex gives 0 here without a clamp, because counts below 1 have already returned.
      return vertices - 1;
    case 4:
      return vertices / 3;
    case 5:
    case 6:
      // Without the test a single vertex would give -1.
      return vertices > 2 ? vertices - 2 : 0;
    default:
      return 0;
  }
}

// Gives the smallest vertex count that yields this many primitives, so feeding the result back to
// PrimitiveKind_PrimitiveCount returns the same number: 5 strip triangles need 7 vertices, and 7 -
// 2 is 5.
int32_t PrimitiveKind_VertexCount(int32_t kind, int32_t primitives) {
  if (primitives < 1) return 0;
  switch (kind) {
    case 1:
      return primitives;
    case 2:
      return primitives * 2;
    case 3:
      return primitives + 1;
    case 4:
      return primitives * 3;
    case 5:
    case 6:
      return primitives + 2;
    default:
      return 0;
  }
}

// Entries must follow the order of DeviceRenderState. The assert below compares only the counts,
// so two swapped names would still compile and mislabel both states.
const char* const g_DeviceRenderStateNames[] = {
    "ZEnable",       "FillMode",         "ShadeMode",
    "ZWriteEnable",  "AlphaTestEnable",  "SrcBlend",
    "DestBlend",     "CullMode",         "ZFunc",
    "AlphaRef",      "AlphaFunc",        "AlphaBlendEnable",
    "FogEnable",     "FogColor",         "FogTableMode",
    "FogStart",      "FogEnd",           "RangeFogEnable",
    "Lighting",      "FogVertexMode",    "ColorWriteEnable",
    "StencilEnable", "StencilFail",      "StencilZFail",
    "StencilPass",   "StencilFunc",      "StencilRef",
    "StencilMask",   "StencilWriteMask", "NormalizeNormals",
};
static_assert(sizeof(g_DeviceRenderStateNames) / sizeof(g_DeviceRenderStateNames[0]) ==
              static_cast<size_t>(DeviceRenderState::Count));

namespace {
// Render states are 32-bit words, so float states travel as bit patterns: 1.0f becomes 0x3F800000,
// where a plain conversion would give 1. Copying the bytes avoids the undefined behaviour of
// reading a float through an integer pointer.
uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}
}  // namespace

// States without a case start at 0, which means off, no fog or a zero value. Blend, compare, cull
// and stencil-operation values start at 1, so a new state of those groups needs its own case.
uint32_t DeviceRenderState_Default(DeviceRenderState state) {
  switch (state) {
    case DeviceRenderState::ZEnable:
      return 1;  // devices are made with a depth-stencil buffer
    case DeviceRenderState::FillMode:
      return DeviceFill::Solid;
    case DeviceRenderState::ShadeMode:
      return DeviceShade::Gouraud;
    case DeviceRenderState::ZWriteEnable:
      return 1;
    // Source times one plus destination times zero: turning blending on without setting factors
    // still just overwrites the target.
    case DeviceRenderState::SrcBlend:
      return DeviceBlend::One;
    case DeviceRenderState::DestBlend:
      return DeviceBlend::Zero;
    case DeviceRenderState::CullMode:
      return DeviceCull::CounterClockwise;
    case DeviceRenderState::ZFunc:
      return DeviceCompare::LessEqual;
    case DeviceRenderState::AlphaFunc:
      return DeviceCompare::Always;
    case DeviceRenderState::FogEnd:
      return FloatBits(1.0f);
    case DeviceRenderState::FogStart:
      return FloatBits(0.0f);
    case DeviceRenderState::Lighting:
      return 1;
    case DeviceRenderState::ColorWriteEnable:
      // Bits 1, 2, 4 and 8 together, so red, green, blue and alpha are all written.
      return 0xF;
    case DeviceRenderState::StencilFail:
    case DeviceRenderState::StencilZFail:
    case DeviceRenderState::StencilPass:
      return DeviceStencilOp::Keep;
    case DeviceRenderState::StencilFunc:
      return DeviceCompare::Always;
    case DeviceRenderState::StencilMask:
    case DeviceRenderState::StencilWriteMask:
      // Every bit set, so masking leaves stencil values unchanged.
      return 0xFFFFFFFFu;
    default:
      return 0;
  }
}

const char* const g_DeviceSamplerStateNames[] = {"MagFilter", "MinFilter", "AddressU", "AddressV"};
static_assert(sizeof(g_DeviceSamplerStateNames) / sizeof(g_DeviceSamplerStateNames[0]) ==
              static_cast<size_t>(DeviceSamplerState::Count));

uint32_t DeviceSamplerState_Default(DeviceSamplerState state) {
  switch (state) {
    case DeviceSamplerState::MagFilter:
    case DeviceSamplerState::MinFilter:
      return DeviceFilter::Point;
    // Reached by both address states.
    default:
      return DeviceAddress::Wrap;
  }
}

const char* const g_DeviceStageStateNames[] = {"ColorOp", "ColorArg1", "ColorArg2",
                                               "AlphaOp", "AlphaArg1", "AlphaArg2"};
static_assert(sizeof(g_DeviceStageStateNames) / sizeof(g_DeviceStageStateNames[0]) ==
              static_cast<size_t>(DeviceStageState::Count));

// Colour starts as texture times current, while alpha takes the texture's alone. AlphaArg2 still
// has a default, though SelectArg1 ignores it until the operation changes.
uint32_t DeviceStageState_Default(DeviceStageState state) {
  switch (state) {
    case DeviceStageState::ColorOp:
      return DeviceTextureOp::Modulate;
    case DeviceStageState::AlphaOp:
      return DeviceTextureOp::SelectArg1;
    case DeviceStageState::ColorArg1:
    case DeviceStageState::AlphaArg1:
      return DeviceTextureArg::Texture;
    default:
      return DeviceTextureArg::Current;
  }
}

// Sums the sizes of the fields present; bits outside the four known ones add nothing. Position,
// diffuse and texture coordinate (0x142) give 12 + 4 + 8 = 24 bytes.
uint32_t FVF_Stride(uint32_t fvf) {
  return ((fvf & FVF_XYZ) ? 12u : 0u) + ((fvf & FVF_NORMAL) ? 12u : 0u) + ((fvf & FVF_DIFFUSE) ? 4u : 0u) +
         ((fvf & FVF_TEX1) ? 8u : 0u);
}

const char* const g_DeclTypeNames[] = {"FLOAT1", "FLOAT2", "FLOAT3", "FLOAT4", "COLOR", "UBYTE4"};
static_assert(sizeof(g_DeclTypeNames) / sizeof(g_DeclTypeNames[0]) == static_cast<size_t>(DeclType::Count));

// Color and UByte4 both pack four one-byte components, hence 4 bytes. A value outside the enum's
// types gives 0.
uint32_t DeclType_Size(DeclType type) {
  switch (type) {
    case DeclType::Float1:
      return 4;
    case DeclType::Float2:
      return 8;
    case DeclType::Float3:
      return 12;
    case DeclType::Float4:
      return 16;
    case DeclType::Color:
    case DeclType::UByte4:
      return 4;
    default:
      return 0;
  }
}

const char* const g_DeclUsageNames[] = {
    "POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE", "TEXCOORD", "TANGENT",
    "BINORMAL", "TESSFACTOR",  "POSITIONT",    "COLOR",  "FOG",   "DEPTH",    "SAMPLE",
};
static_assert(sizeof(g_DeclUsageNames) / sizeof(g_DeclUsageNames[0]) == static_cast<size_t>(DeclUsage::Count));

const char* const g_DeviceFormatNames[] = {
    "Unknown", "A8R8G8B8", "A4R4G4B4", "DXT1", "DXT3", "DXT5", "D16", "D24S8", "D32", "R16F", "R32F",
};
static_assert(sizeof(g_DeviceFormatNames) / sizeof(g_DeviceFormatNames[0]) == static_cast<size_t>(DeviceFormat::Count));

// A result of 0 covers both block-compressed and unknown formats; DeviceFormat_IsCompressed tells
// them apart. D24S8 counts depth and stencil together, 24 + 8 bits in 4 bytes.
uint32_t DeviceFormat_BytesPerPixel(DeviceFormat format) {
  switch (format) {
    case DeviceFormat::A4R4G4B4:
    case DeviceFormat::D16:
    case DeviceFormat::R16F:
      return 2;
    case DeviceFormat::A8R8G8B8:
    case DeviceFormat::D24S8:
    case DeviceFormat::D32:
    case DeviceFormat::R32F:
      return 4;
    default:
      return 0;
  }
}

bool DeviceFormat_IsCompressed(DeviceFormat format) {
  return format == DeviceFormat::DXT1 || format == DeviceFormat::DXT3 || format == DeviceFormat::DXT5;
}

// Follows DeviceTransform, with world last, not the order in which the matrices are applied to a
// vertex.
const char* const g_DeviceTransformNames[] = {"view", "projection", "world"};
static_assert(sizeof(g_DeviceTransformNames) / sizeof(g_DeviceTransformNames[0]) ==
              static_cast<size_t>(DeviceTransform::Count));

// ---------------------------------------------------------------------------------------
namespace {

// Tried in order when the variable names nothing that starts; the recording system is for
// tests only and is reached through the variable.
constexpr HostBackend<IGraphicsSystem> kSystems[] = {
    {"gl", &GL_CreateGraphicsSystem},
    {"null", [] { return std::unique_ptr<IGraphicsSystem>(Null_CreateGraphicsSystem()); }},
    {"recording", [] { return std::unique_ptr<IGraphicsSystem>(Recording_CreateGraphicsSystem()); },
     HostBackendUse::OnRequest},
};

}  // namespace

// Tries just the named entry, with no fallback to another backend. A null result therefore means
// either that the name was not found or that the entry's factory returned null.
std::unique_ptr<IGraphicsSystem> GPU_CreateSystemNamed(const char* name) {
  const HostBackend<IGraphicsSystem>* const entry = HostBackends_Find<IGraphicsSystem>(kSystems, name);
  return entry ? entry->make() : nullptr;
}

std::unique_ptr<IGraphicsSystem> GPU_CreateSystem() {
  return HostBackends_Choose<IGraphicsSystem>("GPU", "QUORVEL_GPU", kSystems);
}
