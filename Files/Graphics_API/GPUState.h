#pragma once
// The one cache of render and sampler states: callers set wanted values at any time; the cache
// remembers what the device was last sent and sends only the states that differ, when the
// vertex batch flushes (GPUState::Flush). Render states use the engine's numbering (0..35) and
// its own codes for blend factors, compare functions, fog, stencil, cull, fill and shade;
// codes turn into device values only when sent. A stack of 32 snapshots saves and restores the
// whole wanted state. Beside the cache sit the engine's state setters and the routine that
// re-applies everything after a device reset. Main thread only.
#include <cstdint>

// The engine's render-state numbering.
enum GPURenderState : int32_t {
  GPURS_Unused0 = 0,
  GPURS_ZEnable = 1,
  GPURS_FillMode = 2,
  GPURS_ShadeMode = 3,
  GPURS_ZWriteEnable = 4,
  GPURS_AlphaTestEnable = 5,
  GPURS_SrcBlend = 6,
  GPURS_DestBlend = 7,
  GPURS_CullMode = 8,
  GPURS_ZFunc = 9,
  GPURS_AlphaRef = 10,
  GPURS_AlphaFunc = 11,
  GPURS_AlphaBlendEnable = 12,
  GPURS_FogEnable = 13,
  GPURS_Unused14 = 14,
  GPURS_FogColour = 15,
  GPURS_FogTableMode = 16,
  GPURS_FogStart = 17,
  GPURS_FogEnd = 18,
  GPURS_Unused19 = 19,
  GPURS_RangeFogEnable = 20,
  GPURS_Lighting = 21,
  GPURS_Unused22 = 22,
  GPURS_FogVertexMode = 23,
  GPURS_ColourWriteEnable = 24,
  GPURS_StencilEnable = 25,
  GPURS_StencilFail = 26,
  GPURS_StencilZFail = 27,
  GPURS_StencilPass = 28,
  GPURS_StencilFunc = 29,
  GPURS_StencilRef = 30,
  GPURS_StencilMask = 31,
  GPURS_StencilWriteMask = 32,
  GPURS_SeparateAlphaBlendEnable = 33,
  GPURS_SrcBlendAlpha = 34,
  GPURS_DestBlendAlpha = 35,
  GPURS_Count = 36
};
extern const char* const g_GPURenderStateNames[GPURS_Count];

// Sampler states: 8 samplers x 4 states; index 4 x sampler + state.
constexpr int32_t GPU_SamplerCount = 8;
constexpr int32_t GPU_SamplerStatesPerSampler = 4;  // 0 mag filter, 1 min filter, 2 address U, 3 address V
constexpr int32_t GPU_SamplerStateCount = GPU_SamplerCount * GPU_SamplerStatesPerSampler;
// Depth of the snapshot stack; scripts nest gpu_push_state calls at most this deep.
constexpr int32_t GPU_StackDepth = 32;

// The device values the engine codes stand for, by table. Codes outside a table give its
// fall-back value (blend zero, compare always, fog linear, stencil keep, cull none, fill
// solid, shade gouraud).
uint32_t GPUState_BlendCode(int32_t code);
uint32_t GPUState_CompareCode(int32_t code);
uint32_t GPUState_FogCode(int32_t code);
uint32_t GPUState_StencilCode(int32_t code);
uint32_t GPUState_CullCode(int32_t code);
uint32_t GPUState_FillCode(int32_t code);
uint32_t GPUState_ShadeCode(int32_t code);

class GPUState {
 public:
  // Defaults of the render-state table; sampler states 0; stack emptied.
  static void Reset();
  // Render index 0..35. An index outside that range is refused with a log line.
  static void SetRenderState(int32_t index, int32_t value);
  // Wanted value; 0 for an index outside 0..35.
  static int32_t GetRenderState(int32_t index);
  // Sampler 0..7, state 0..3. Out of range: refused with a log line, nothing changes.
  static void SetSamplerState(int32_t sampler, int32_t state, int32_t value);
  static int32_t GetSamplerState(int32_t sampler, int32_t state);  // 0 outside the ranges
  // Saves the wanted state; the 33rd level logs "GPU state stack has run out of space".
  static void Push();
  // Restores the last pushed level; an empty stack logs its message and changes nothing.
  static void Pop();
  // Sends every dirty state and clears the dirty masks (called by GraphicsFlush).
  static void Flush();
  static void MarkAllDirty();
  // True while some wanted state differs from the sent one (the batch then flushes first).
  static bool HasPendingChanges() { return s_combinedDirtyMask != 0; }
  static int32_t StackDepth() { return s_stackDepth; }
  static uint64_t RenderDirtyMask() { return s_renderDirtyMask; }
  static uint64_t SamplerDirtyMask() { return s_samplerDirtyMask; }
  // The value last sent to the device (tests).
  static int32_t SentRenderState(int32_t index);

 private:
  static void SetWantedRender(int32_t index, int32_t value);
  static void SetWantedSampler(int32_t slot, int32_t value);

  static uint64_t s_renderDirtyMask;
  static uint64_t s_samplerDirtyMask;
  static int32_t s_sentRender[GPURS_Count];
  static int32_t s_sentSampler[GPU_SamplerStateCount];
  static int32_t s_wantedRender[GPURS_Count];
  static int32_t s_wantedSampler[GPU_SamplerStateCount];
  static uint64_t s_combinedDirtyMask;
  static int32_t s_stackRender[GPU_StackDepth][GPURS_Count];
  static int32_t s_stackSampler[GPU_StackDepth][GPU_SamplerStateCount];
  static int32_t s_stackDepth;
};

// Converts an engine render state and sends it to the device (nothing for the unused and
// script-only indices, or without a device).
void GPUState_SendRenderState(int32_t index, int32_t value);
// Sends sampler state (sampler, state): filters 0 linear / else point, addresses 0 wrap /
// else clamp; nothing for a sampler above 7.
void GPUState_SendSamplerState(int32_t sampler, int32_t state, int32_t value);
// Writes wanted render states 1..35 as 35 raw 32-bit values (the debugger's dump); returns
// the number of bytes written (140).
int32_t GPUState_WriteForDebugger(uint8_t* buffer);

// The engine's state setters: they set wanted states only; nothing reaches the device before
// the next flush.
void GR_SetBlendMode(int32_t mode);
void GR_SetBlendModeExt(int32_t source, int32_t destination);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetCulling(bool on);
void GR_SetHidden(bool on);
void GR_SetPerspective(bool on);
bool GR_GetPerspective();
void GR_SetLighting(bool on);
void GR_SetShading(bool smooth);
void GR_SetZWriteEnable(bool on);
void GR_SetAlphaTest(bool on);
void GR_SetAlphaTestRef(int32_t value);
bool GR_GetAlphaTest();
int32_t GR_GetAlphaTestRef();
void GR_D3D_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int32_t stage, bool on);
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int32_t stage, bool on);
bool GR_GetTextureInterpolation();
bool GR_GetTextureRepeat();
// Fog: on, script colour 0x00BBGGRR, start and end (16-bit signed integers).
void GR_SetFog(bool on, int32_t colour, int16_t start, int16_t end);
// Whether the kept fog setting is on.
bool GR_GetFogEnabled();
// 1 table fog, 2 vertex fog, 0 none (no device: 0).
int32_t GR_D3D_FogCaps();
// Fog start and end for the current projection (scaled to 0..1 of near..far when orthographic).
void GR_ApplyFogRange();
// The game header's texture-interpolation flag (info flag 0x8), re-applied by every restore.
void GR_SetGlobalInterpolation(bool on);
// Re-applies every kept state after device creation or reset.
void GR_D3D_RestoreStates();
