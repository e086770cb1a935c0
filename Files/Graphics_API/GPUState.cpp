/*
 * Holds the wanted render and sampler states beside a copy of what was last sent, with one dirty
 * bit per state where the two differ. Setters change only the wanted side; Flush walks the dirty
 * bits, converts engine codes to device values and updates the sent copy. Push and Pop snapshot
 * the wanted side, so a restored level reaches the device at a later flush. A second set of kept
 * values holds settings that the state tables cannot express, and GR_D3D_RestoreStates combines
 * both to bring a new or reset device up to date.
 */
#include "Files/Graphics_API/GPUState.h"

#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "host/gpu/Device.h"

// Indexed by engine render state, so the unused entries must stay to keep later names in their
// places.
const char* const g_GPURenderStateNames[GPURS_Count] = {
    "unused 0",
    "z-test enable",
    "fill mode",
    "shade mode",
    "z-write enable",
    "alpha-test enable",
    "source blend",
    "destination blend",
    "cull mode",
    "z function",
    "alpha reference",
    "alpha function",
    "alpha-blend enable",
    "fog enable",
    "unused 14",
    "fog colour",
    "fog table mode",
    "fog start",
    "fog end",
    "unused 19",
    "range fog enable",
    "lighting",
    "unused 22",
    "fog vertex mode",
    "colour write mask",
    "stencil enable",
    "stencil fail",
    "stencil z-fail",
    "stencil pass",
    "stencil function",
    "stencil reference",
    "stencil mask",
    "stencil write mask",
    "separate alpha blend enable",
    "source alpha blend",
    "destination alpha blend",
};

namespace {

// The process start-up list puts the cached state at its defaults before the first run.
[[maybe_unused]] const bool g_startupListed = Startup_Register(StartupSlot::GPUState, GPUState::Reset, nullptr);

uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}

int32_t FloatBitsSigned(float f) { return static_cast<int32_t>(FloatBits(f)); }

// Render-state defaults after GPUState::Reset, by engine index.
const int32_t kRenderDefaults[GPURS_Count] = {
    0,           // 0 unused
    0,           // 1 z-test
    3,           // 2 fill solid
    2,           // 3 shade gouraud
    1,           // 4 z-write
    0,           // 5 alpha test
    5,           // 6 source alpha
    6,           // 7 inverse source alpha
    0,           // 8 cull none
    4,           // 9 less or equal
    0,           // 10 alpha reference
    5,           // 11 greater
    1,           // 12 alpha blend
    0,           // 13 fog
    0,           // 14 unused
    0,           // 15 fog colour
    1,           // 16 fog table mode
    0,           // 17 fog start 0.0
    0,           // 18 fog end 1.0 (set below as float bits)
    0,           // 19 unused
    0,           // 20 range fog
    0,           // 21 lighting
    0,           // 22 unused
    3,           // 23 fog vertex mode linear
    0xF,         // 24 colour write mask
    0,           // 25 stencil
    1,   1,  1,  // 26..28 keep
    8,           // 29 always
    0,           // 30 stencil reference
    -1,  -1,     // 31, 32 all bits
    0,   5,  6,  // 33..35 kept for scripts
};

// Gives the default as the cache stores it. Fog end is the one entry not taken from the table,
// because its value is the bit pattern of a float.
int32_t RenderDefault(int32_t index) {
  if (index == GPURS_FogEnd) return FloatBitsSigned(1.0f);
  return kRenderDefaults[index];
}

// Module values kept beside the cache and re-applied by GR_D3D_RestoreStates.
struct KeptStates {
  bool fogEnabled = false;
  // Already in device order, with red and blue exchanged from the script colour that GR_SetFog
  // takes.
  uint32_t fogColour = 0;  // 0xAARRGGBB
  // Start and end are kept unscaled, so GR_ApplyFogRange can work them out again for another
  // projection.
  float fogStart = 0.0f;
  float fogEnd = 1.0f;
  // Here 1 means on, while the matching sampler states use 0 for linear; SetStagePair does the
  // inversion.
  uint8_t interpolation[GPU_SamplerCount] = {1, 1, 1, 1, 1, 1, 1, 1};
  // The one kept value that Reset leaves alone. It is applied to all stages by
  // GR_D3D_RestoreStates.
  bool globalInterpolation = false;
  uint8_t repeat[GPU_SamplerCount] = {};
  // The requested setting, not the z-test in force, which also needs 3D mode.
  bool hidden = true;
  bool perspective = true;
};
KeptStates g_kept;

}  // namespace

// Bit i stands for render state i. There are 36 states, so a 32-bit mask would be too small.
uint64_t GPUState::s_renderDirtyMask = 0;
// Bit 4 x sampler + state, which fills exactly the low 32 bits.
uint64_t GPUState::s_samplerDirtyMask = 0;
int32_t GPUState::s_sentRender[GPURS_Count] = {};
int32_t GPUState::s_sentSampler[GPU_SamplerStateCount] = {};
int32_t GPUState::s_wantedRender[GPURS_Count] = {};
int32_t GPUState::s_wantedSampler[GPU_SamplerStateCount] = {};
// The two masks ORed together for a quick pending test. Its bits mix render and sampler slots, so
// only zero or non-zero has a meaning.
uint64_t GPUState::s_combinedDirtyMask = 0;
int32_t GPUState::s_stackRender[GPU_StackDepth][GPURS_Count] = {};
int32_t GPUState::s_stackSampler[GPU_StackDepth][GPU_SamplerStateCount] = {};
// The number of saved levels, and also the index of the next free one.
int32_t GPUState::s_stackDepth = 0;

namespace {
// The cache starts reset, as at static start-up.
struct ResetAtStart {
  ResetAtStart() { GPUState::Reset(); }
} g_resetAtStart;
}  // namespace

// ---- Code tables ----------------------------------------------------------------------------
uint32_t GPUState_BlendCode(int32_t code) {
  // Codes 1 to 17 are passed on with their number unchanged, so they have to match the device's
  // numbering; 0 or 18 gives zero.
  return code >= 1 && code <= 17 ? static_cast<uint32_t>(code) : DeviceBlend::Zero;
}
uint32_t GPUState_CompareCode(int32_t code) {
  // Code 8, the default stencil function, is outside the range and reaches Always through the
  // fall-back.
  return code >= 1 && code <= 7 ? static_cast<uint32_t>(code) : DeviceCompare::Always;
}
uint32_t GPUState_FogCode(int32_t code) {
  // Code 3, which GR_SetFog uses, lands on the linear fall-back; 0 to 2 pass through.
  return code >= 0 && code <= 2 ? static_cast<uint32_t>(code) : DeviceFog::Linear;
}
uint32_t GPUState_StencilCode(int32_t code) {
  // The range begins at 2 because the default code 1 already means keep and takes the fall-back.
  return code >= 2 && code <= 8 ? static_cast<uint32_t>(code) : DeviceStencilOp::Keep;
}
uint32_t GPUState_CullCode(int32_t code) {
  if (code == 1) return DeviceCull::Clockwise;
  if (code == 2) return DeviceCull::CounterClockwise;
  return DeviceCull::None;
}
uint32_t GPUState_FillCode(int32_t code) {
  if (code == 1) return DeviceFill::Point;
  if (code == 2) return DeviceFill::Wireframe;
  return DeviceFill::Solid;
}
uint32_t GPUState_ShadeCode(int32_t code) { return code == 1 ? DeviceShade::Flat : DeviceShade::Gouraud; }

// ---- The cache ------------------------------------------------------------------------------
void GPUState::Reset() {
  // Marks everything dirty although wanted and sent are about to be equal, because the device has
  // not necessarily been given these defaults. The bits above 35 have no state and are dropped by
  // the next flush.
  s_renderDirtyMask = ~0ull;
  for (int32_t i = 0; i < GPURS_Count; ++i) s_sentRender[i] = RenderDefault(i);
  memcpy(s_wantedRender, s_sentRender, sizeof s_wantedRender);
  // Zero stands for linear filtering and wrapped addressing, so clearing the memory gives usable
  // sampler defaults.
  memset(s_sentSampler, 0, sizeof s_sentSampler);
  memset(s_wantedSampler, 0, sizeof s_wantedSampler);
  // The sampler dirty mask keeps its value.
  s_combinedDirtyMask = s_renderDirtyMask | s_samplerDirtyMask;
  // Snapshots are only forgotten; their memory is overwritten by later pushes.
  s_stackDepth = 0;
  g_kept.fogEnabled = false;
  g_kept.fogColour = 0;
  g_kept.fogStart = 0.0f;
  g_kept.fogEnd = 1.0f;
  // A byte fill works because the flags are uint8_t; each of the eight becomes 1.
  memset(g_kept.interpolation, 1, sizeof g_kept.interpolation);
  memset(g_kept.repeat, 0, sizeof g_kept.repeat);
  g_kept.hidden = true;
  g_kept.perspective = true;
}

namespace {
// Stores a wanted value; its dirty bit is set exactly when it differs from the sent value.
void SetWanted(int32_t* wanted, const int32_t* sent, uint64_t& dirtyMask, int32_t slot, int32_t value) {
  // The 64-bit one is required, since render slots go up to 35 and shifting a 32-bit value that
  // far is undefined.
  const uint64_t bit = 1ull << slot;
  if (value != sent[slot]) {
    dirtyMask |= bit;
  } else {
    // A change undone before the flush costs nothing: with 5 sent, wanting 1 sets the bit and
    // wanting 5 again clears it.
    dirtyMask &= ~bit;
  }
  wanted[slot] = value;
}
}  // namespace

// Does no range check. SetRenderState checks the index beforehand, and Pop loops only over valid
// ones.
void GPUState::SetWantedRender(int32_t index, int32_t value) {
  // Repeating the wanted value leaves the dirty bit as it is. After Reset or before a flush that
  // bit may still be set, and the state must still be sent.
  if (value == s_wantedRender[index]) return;
  SetWanted(s_wantedRender, s_sentRender, s_renderDirtyMask, index, value);
  s_combinedDirtyMask = s_renderDirtyMask | s_samplerDirtyMask;
}

// The slot is the flat index 4 x sampler + state, checked by the caller.
void GPUState::SetWantedSampler(int32_t slot, int32_t value) {
  if (value == s_wantedSampler[slot]) return;
  SetWanted(s_wantedSampler, s_sentSampler, s_samplerDirtyMask, slot, value);
  s_combinedDirtyMask = s_renderDirtyMask | s_samplerDirtyMask;
}

// The public way in for render states. The value itself is not checked: codes outside a table are
// stored as given, read back unchanged, and meet their fall-back only when sent.
void GPUState::SetRenderState(int32_t index, int32_t value) {
  if (index < 0 || index >= GPURS_Count) {
    g_RunnerLog->Output("GPU: [render state %d] out of range 0..35; not set\n", index);
    return;
  }
  SetWantedRender(index, value);
}

int32_t GPUState::GetRenderState(int32_t index) {
  // Reads the wanted side, so a setter's effect is visible at once, before any flush.
  return index >= 0 && index < GPURS_Count ? s_wantedRender[index] : 0;
}

int32_t GPUState::SentRenderState(int32_t index) { return index >= 0 && index < GPURS_Count ? s_sentRender[index] : 0; }

void GPUState::SetSamplerState(int32_t sampler, int32_t state, int32_t value) {
  if (sampler < 0 || sampler >= GPU_SamplerCount || state < 0 || state >= GPU_SamplerStatesPerSampler) {
    g_RunnerLog->Output("GPU: [sampler %d state %d] out of range (samplers 0..7, states 0..3); not set\n", sampler,
                        state);
    return;
  }
  // Sampler 2, state 3 becomes slot 11.
  SetWantedSampler(sampler * GPU_SamplerStatesPerSampler + state, value);
}

int32_t GPUState::GetSamplerState(int32_t sampler, int32_t state) {
  if (sampler < 0 || sampler >= GPU_SamplerCount || state < 0 || state >= GPU_SamplerStatesPerSampler) return 0;
  return s_wantedSampler[sampler * GPU_SamplerStatesPerSampler + state];
}

// Sends in index order, render states before sampler states. The sent copy is updated even when
// there is no device and the send functions return early, so a device created later has to be
// filled through MarkAllDirty.
void GPUState::Flush() {
  if (s_renderDirtyMask != 0) {
    for (int32_t i = 0; i < GPURS_Count; ++i) {
      if (s_renderDirtyMask & (1ull << i)) {
        GPUState_SendRenderState(i, s_wantedRender[i]);
        s_sentRender[i] = s_wantedRender[i];
      }
    }
    // Clears the whole mask, including the bits above 35 that Reset and MarkAllDirty set and the
    // loop never visits.
    s_renderDirtyMask = 0;
  }
  if (s_samplerDirtyMask != 0) {
    for (int32_t i = 0; i < GPU_SamplerStateCount; ++i) {
      if (s_samplerDirtyMask & (1ull << i)) {
        // Division and remainder undo the flat index: slot 11 gives sampler 2, state 3.
        GPUState_SendSamplerState(i / GPU_SamplerStatesPerSampler, i % GPU_SamplerStatesPerSampler, s_wantedSampler[i]);
        s_sentSampler[i] = s_wantedSampler[i];
      }
    }
    s_samplerDirtyMask = 0;
  }
  s_combinedDirtyMask = 0;
}

// Sends every wanted value whatever the sent copy says, and does so immediately instead of waiting
// for the batch. This is needed when the device may have lost its states, since comparing with the
// sent copy would then skip values.
void GPUState::MarkAllDirty() {
  s_renderDirtyMask = ~0ull;
  // One bit for each of the 32 sampler slots.
  s_samplerDirtyMask = 0xFFFFFFFFull;
  s_combinedDirtyMask = s_renderDirtyMask | s_samplerDirtyMask;
  Flush();
}

void GPUState::Push() {
  // Depth 32 means levels 0 to 31 are taken; a further push saves nothing.
  if (s_stackDepth >= GPU_StackDepth) {
    g_RunnerLog->Output("GPU state stack has run out of space\n");
    return;
  }
  // Saves wanted values, not sent ones, so changes still waiting for a flush are part of the
  // snapshot.
  memcpy(s_stackRender[s_stackDepth], s_wantedRender, sizeof s_wantedRender);
  memcpy(s_stackSampler[s_stackDepth], s_wantedSampler, sizeof s_wantedSampler);
  ++s_stackDepth;
}

void GPUState::Pop() {
  if (s_stackDepth <= 0) {
    // Re-applying the bottom level here would switch colour writes and blending off before
    // any push; an empty stack has nothing to restore.
    g_RunnerLog->Output("Attempting to drop below bottom of GPU state stack\n");
    return;
  }
  --s_stackDepth;
  // Goes through the setters rather than copying memory, so the dirty bits are worked out again
  // against the sent values. A state changed and restored with no flush between is not sent at
  // all.
  for (int32_t i = 0; i < GPURS_Count; ++i) SetWantedRender(i, s_stackRender[s_stackDepth][i]);
  for (int32_t i = 0; i < GPU_SamplerStateCount; ++i) SetWantedSampler(i, s_stackSampler[s_stackDepth][i]);
}

// ---- Sending --------------------------------------------------------------------------------
void GPUState_SendRenderState(int32_t index, int32_t value) {
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  // A wanted value of -1, the default stencil mask, becomes 0xFFFFFFFF here. The code tables get
  // the signed value instead, so negative codes meet their fall-back.
  const uint32_t v = static_cast<uint32_t>(value);
  switch (index) {
    case GPURS_ZEnable:
      device->SetRenderState(DeviceRenderState::ZEnable, v);
      break;
    case GPURS_FillMode:
      device->SetRenderState(DeviceRenderState::FillMode, GPUState_FillCode(value));
      break;
    case GPURS_ShadeMode:
      device->SetRenderState(DeviceRenderState::ShadeMode, GPUState_ShadeCode(value));
      break;
    case GPURS_ZWriteEnable:
      device->SetRenderState(DeviceRenderState::ZWriteEnable, v);
      break;
    case GPURS_AlphaTestEnable:
      device->SetRenderState(DeviceRenderState::AlphaTestEnable, v);
      break;
    case GPURS_SrcBlend:
      device->SetRenderState(DeviceRenderState::SrcBlend, GPUState_BlendCode(value));
      break;
    case GPURS_DestBlend:
      device->SetRenderState(DeviceRenderState::DestBlend, GPUState_BlendCode(value));
      break;
    case GPURS_CullMode:
      device->SetRenderState(DeviceRenderState::CullMode, GPUState_CullCode(value));
      break;
    case GPURS_ZFunc:
      device->SetRenderState(DeviceRenderState::ZFunc, GPUState_CompareCode(value));
      break;
    case GPURS_AlphaRef:
      device->SetRenderState(DeviceRenderState::AlphaRef, v);
      break;
    case GPURS_AlphaFunc:
      device->SetRenderState(DeviceRenderState::AlphaFunc, GPUState_CompareCode(value));
      break;
    case GPURS_AlphaBlendEnable:
      device->SetRenderState(DeviceRenderState::AlphaBlendEnable, v);
      break;
    case GPURS_FogEnable:
      device->SetRenderState(DeviceRenderState::FogEnable, v);
      break;
    case GPURS_FogColour:
      device->SetRenderState(DeviceRenderState::FogColor, v);
      break;
    case GPURS_FogTableMode:
      device->SetRenderState(DeviceRenderState::FogTableMode, GPUState_FogCode(value));
      break;
    case GPURS_FogStart:
      device->SetRenderState(DeviceRenderState::FogStart, v);
      break;
    case GPURS_FogEnd:
      device->SetRenderState(DeviceRenderState::FogEnd, v);
      break;
    case GPURS_RangeFogEnable:
      device->SetRenderState(DeviceRenderState::RangeFogEnable, v);
      break;
    case GPURS_Lighting:
      device->SetRenderState(DeviceRenderState::Lighting, v);
      break;
    case GPURS_FogVertexMode:
      device->SetRenderState(DeviceRenderState::FogVertexMode, GPUState_FogCode(value));
      break;
    case GPURS_ColourWriteEnable:
      // Only the four channel bits are passed on, whatever a caller stored.
      device->SetRenderState(DeviceRenderState::ColorWriteEnable, v & 0xF);
      break;
    case GPURS_StencilEnable:
      device->SetRenderState(DeviceRenderState::StencilEnable, v);
      break;
    case GPURS_StencilFail:
      device->SetRenderState(DeviceRenderState::StencilFail, GPUState_StencilCode(value));
      break;
    case GPURS_StencilZFail:
      device->SetRenderState(DeviceRenderState::StencilZFail, GPUState_StencilCode(value));
      break;
    case GPURS_StencilPass:
      device->SetRenderState(DeviceRenderState::StencilPass, GPUState_StencilCode(value));
      break;
    case GPURS_StencilFunc:
      device->SetRenderState(DeviceRenderState::StencilFunc, GPUState_CompareCode(value));
      break;
    case GPURS_StencilRef:
      device->SetRenderState(DeviceRenderState::StencilRef, v);
      break;
    case GPURS_StencilMask:
      device->SetRenderState(DeviceRenderState::StencilMask, v);
      break;
    case GPURS_StencilWriteMask:
      device->SetRenderState(DeviceRenderState::StencilWriteMask, v);
      break;
    default:
      break;  // unused indices and the script-only separate-alpha states send nothing
  }
}

// Reads every state as a two-way choice: 0 picks linear or wrap, and any other value picks point
// or clamp.
void GPUState_SendSamplerState(int32_t sampler, int32_t state, int32_t value) {
  IDevice* device = GR_D3D_Device();
  if (!device || sampler < 0 || sampler >= GPU_SamplerCount) return;
  const uint32_t stage = static_cast<uint32_t>(sampler);
  switch (state) {
    case 0:
      device->SetSamplerState(stage, DeviceSamplerState::MagFilter,
                              value == 0 ? DeviceFilter::Linear : DeviceFilter::Point);
      break;
    case 1:
      device->SetSamplerState(stage, DeviceSamplerState::MinFilter,
                              value == 0 ? DeviceFilter::Linear : DeviceFilter::Point);
      break;
    case 2:
      device->SetSamplerState(stage, DeviceSamplerState::AddressU,
                              value == 0 ? DeviceAddress::Wrap : DeviceAddress::Clamp);
      break;
    case 3:
      device->SetSamplerState(stage, DeviceSamplerState::AddressV,
                              value == 0 ? DeviceAddress::Wrap : DeviceAddress::Clamp);
      break;
    default:
      break;
  }
}

// The buffer must have room for 140 bytes. Index 0 is left out, so state i sits at byte (i - 1) x
// 4: state 1 at 0 and state 35 at 136. The values are wanted ones and may not have reached the
// device yet.
int32_t GPUState_WriteForDebugger(uint8_t* buffer) {
  for (int32_t i = 1; i < GPURS_Count; ++i) {
    const int32_t value = GPUState::GetRenderState(i);
    memcpy(buffer + (i - 1) * 4, &value, 4);
  }
  return (GPURS_Count - 1) * 4;
}

// ---- Engine setters -------------------------------------------------------------------------
void GR_SetBlendMode(int32_t mode) {
  // Mode 0 and unknown modes keep this pair, which is also the default of the render-state table.
  int32_t source = 5, destination = 6;
  switch (mode) {
    case 1:
      source = 5;
      destination = 2;
      break;
    case 2:
      source = 5;
      destination = 4;
      break;
    case 3:
      source = 1;
      destination = 4;
      break;
    default:
      break;
  }
  GR_SetBlendModeExt(source, destination);
}

void GR_SetBlendModeExt(int32_t source, int32_t destination) {
  GPUState::SetRenderState(GPURS_SrcBlend, source);
  GPUState::SetRenderState(GPURS_DestBlend, destination);
  // The alpha pair is stored only so that reads agree with the colour pair; sending ignores both
  // indices.
  GPUState::SetRenderState(GPURS_SrcBlendAlpha, source);
  GPUState::SetRenderState(GPURS_DestBlendAlpha, destination);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel: red, green and blue without alpha give 7, and all four give the default
  // 15.
  GPUState::SetRenderState(GPURS_ColourWriteEnable, (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0) + (alpha ? 8 : 0));
}

// Code 2 culls counter-clockwise faces and 0 culls none.
void GR_SetCulling(bool on) { GPUState::SetRenderState(GPURS_CullMode, on ? 2 : 0); }

// The request is kept even in 2D mode, where the z-test stays off. GR_D3D_RestoreStates tests the
// kept flag against the 3D mode again.
void GR_SetHidden(bool on) {
  g_kept.hidden = on;
  GPUState::SetRenderState(GPURS_ZEnable, (GR_3D_GetMode() && on) ? 1 : 0);
}

// Only records the flag; no render state changes.
void GR_SetPerspective(bool on) { g_kept.perspective = on; }
bool GR_GetPerspective() { return g_kept.perspective; }

void GR_SetLighting(bool on) { GPUState::SetRenderState(GPURS_Lighting, on ? 1 : 0); }
void GR_SetShading(bool smooth) { GPUState::SetRenderState(GPURS_ShadeMode, smooth ? 2 : 1); }
void GR_SetZWriteEnable(bool on) { GPUState::SetRenderState(GPURS_ZWriteEnable, on ? 1 : 0); }

void GR_SetAlphaTest(bool on) {
  // Unlike the neighbouring setters, this one ignores the request when there is no device, so the
  // wanted state keeps its earlier value.
  if (!GR_D3D_Device()) return;
  GPUState::SetRenderState(GPURS_AlphaTestEnable, on ? 1 : 0);
}
void GR_SetAlphaTestRef(int32_t value) { GPUState::SetRenderState(GPURS_AlphaRef, value); }
bool GR_GetAlphaTest() { return GPUState::GetRenderState(GPURS_AlphaTestEnable) != 0; }
int32_t GR_GetAlphaTestRef() { return GPUState::GetRenderState(GPURS_AlphaRef); }

namespace {
// A stage's kept flag and its pair of sampler states (filters 0, 1 or addresses 2, 3): 0 when
// on (linear, wrap), 1 when off (point, clamp).
void SetStagePair(uint8_t* flags, int32_t stage, int32_t firstState, bool on) {
  // For repeat on at stage 2, the flag becomes 1 and sampler states 2 and 3, slots 10 and 11,
  // become 0.
  flags[stage] = on ? 1 : 0;
  GPUState::SetSamplerState(stage, firstState, on ? 0 : 1);
  GPUState::SetSamplerState(stage, firstState + 1, on ? 0 : 1);
}
}  // namespace

void GR_D3D_SetTextureInterpolation(bool on) {
  for (int32_t stage = 0; stage < GPU_SamplerCount; ++stage) SetStagePair(g_kept.interpolation, stage, 0, on);
}

void GR_SetTextureInterpolationExt(int32_t stage, bool on) {
  if (stage >= 0 && stage < GPU_SamplerCount) SetStagePair(g_kept.interpolation, stage, 0, on);
}

void GR_SetTextureRepeat(bool on) {
  for (int32_t stage = 0; stage < GPU_SamplerCount; ++stage) SetStagePair(g_kept.repeat, stage, 2, on);
}

void GR_SetTextureRepeatExt(int32_t stage, bool on) {
  if (stage >= 0 && stage < GPU_SamplerCount) SetStagePair(g_kept.repeat, stage, 2, on);
}

// Stage 0 answers for all stages, even when the Ext setters have made them differ.
bool GR_GetTextureInterpolation() { return g_kept.interpolation[0] != 0; }
bool GR_GetTextureRepeat() { return g_kept.repeat[0] != 0; }

// Table fog is preferred when the device offers both kinds.
int32_t GR_D3D_FogCaps() {
  IDevice* device = GR_D3D_Device();
  if (!device) return 0;
  if (device->Caps().tableFog) return 1;
  if (device->Caps().vertexFog) return 2;
  return 0;
}

// Records the setting first, then picks table or vertex fog by what the device supports. Colour
// and range are sent on only when fog is really enabled; otherwise they stay in the kept values.
void GR_SetFog(bool on, int32_t colour, int16_t start, int16_t end) {
  g_kept.fogEnabled = on;
  g_kept.fogColour = Colour_ToVertex(static_cast<uint32_t>(colour), 255);
  g_kept.fogStart = static_cast<float>(start);
  g_kept.fogEnd = static_cast<float>(end);
  const int32_t caps = GR_D3D_FogCaps();
  if (on && caps == 1) {
    GPUState::SetRenderState(GPURS_FogEnable, 1);
    // Code 3 is outside the fog table and so selects linear fog.
    GPUState::SetRenderState(GPURS_FogTableMode, 3);
  } else if (on && caps == 2) {
    GPUState::SetRenderState(GPURS_FogEnable, 1);
    GPUState::SetRenderState(GPURS_FogVertexMode, 3);
    GPUState::SetRenderState(GPURS_RangeFogEnable, 1);
  } else {
    // Fog was asked for but cannot be had, which includes having no device, so GR_GetFogEnabled
    // reports false and a later restore does not turn it on.
    if (on) g_kept.fogEnabled = false;
    GPUState::SetRenderState(GPURS_FogEnable, 0);
    return;
  }
  GPUState::SetRenderState(GPURS_FogColour, static_cast<int32_t>(g_kept.fogColour));
  GR_ApplyFogRange();
}

bool GR_GetFogEnabled() { return g_kept.fogEnabled; }

// Works from the kept distances, so it can be repeated whenever the projection changes without
// losing the originals.
void GR_ApplyFogRange() {
  if (GR_3D_ProjectionIsOrthographic()) {
    const float nearZ = GR_3D_ProjectionNear();
    const float farZ = GR_3D_ProjectionFar();
    // With near 100 and far 1100, a start of 300 becomes 200 / 1000 = 0.2.
    GPUState::SetRenderState(GPURS_FogStart, FloatBitsSigned((g_kept.fogStart - nearZ) / (farZ - nearZ)));
    GPUState::SetRenderState(GPURS_FogEnd, FloatBitsSigned((g_kept.fogEnd - nearZ) / (farZ - nearZ)));
  } else {
    GPUState::SetRenderState(GPURS_FogStart, FloatBitsSigned(g_kept.fogStart));
    GPUState::SetRenderState(GPURS_FogEnd, FloatBitsSigned(g_kept.fogEnd));
  }
}

// Takes effect at the next GR_D3D_RestoreStates; the current filters stay as they are.
void GR_SetGlobalInterpolation(bool on) { g_kept.globalInterpolation = on; }

// Must run after the device exists. It rebuilds the wanted values from the kept settings, and ends
// by sending the complete cache.
void GR_D3D_RestoreStates() {
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  GR_D3D_ForgetBoundTexture();
  // Sent directly because the engine's numbering has no index for this state, so the cache cannot
  // resend it.
  device->SetRenderState(DeviceRenderState::NormalizeNormals, 1);
  GPUState::SetRenderState(GPURS_AlphaBlendEnable, 1);
  GPUState::SetRenderState(GPURS_ZEnable, (GR_3D_GetMode() && g_kept.hidden) ? 1 : 0);
  // The kept colour goes back as a script colour (red and blue exchanged) so the device
  // receives the same fog colour as before.
  const uint32_t c = g_kept.fogColour;
  // For example, a kept 0xFF112233 becomes 0x332211, which GR_SetFog converts to the kept value
  // again.
  const int32_t scriptColour = static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
  // The casts lose nothing, since the kept distances came from 16-bit integers or are the defaults
  // 0 and 1.
  GR_SetFog(g_kept.fogEnabled, scriptColour, static_cast<int16_t>(static_cast<int32_t>(g_kept.fogStart)),
            static_cast<int16_t>(static_cast<int32_t>(g_kept.fogEnd)));
  GR_D3D_SetTexture(0, nullptr);
  // Sets all eight stages from the global flag, replacing choices made for single stages.
  GR_D3D_SetTextureInterpolation(g_kept.globalInterpolation);
  GraphicsFlush();
  GR_D3D_SetTextureBlending(true);
  // All stages take stage 0's setting, so per-stage repeat differences end here.
  GR_SetTextureRepeat(g_kept.repeat[0] != 0);
  // Comes last so that it sends the values set above together with every untouched state. Without
  // it, states equal to the sent copy would be skipped although a fresh device does not hold them.
  GPUState::MarkAllDirty();
}
