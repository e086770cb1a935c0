// The 3D, matrix, frustum, light and GPU-state built-ins, in their fixed order: the d3d rows for
// version-1 data, the matrix rows for every game, the matrix-stack, GPU-state and light rows for
// version-2 data.
#include "Files/Function/Function_3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Code/FunctionPadding.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Lights.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Primitive3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DataStructuresMap.h"

// ---- GPU state ------------------------------------------------------------------------------

namespace {

// The old value is released before the number is written, so a string or array held by the result
// is let go. Built-ins rely on being able to call this twice: once to preset the answer for a
// failure, then again with the real one.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// Starts from an undefined result, so cells of an earlier array cannot remain, and writes the
// values at index 0 upwards in the order of the list.
void SetRealArray(ScriptValue& result, std::initializer_list<double> values) {
  ScriptValue_FreeToUndefined(&result);
  int32_t i = 0;
  for (const double value : values) {
    ScriptValue cell{};
    cell.kind = VALUE_REAL;
    cell.real = value;
    Variable_WriteIndexed(&result, &cell, i++);
  }
}

// Values are 32-bit patterns: negative and above-int32 numbers keep their low 32 bits.
int32_t Bits(const ScriptValue* values, int position) { return static_cast<int32_t>(Arg_GetUInt32(values, position)); }

int32_t FloatBits(float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The inverse of FloatBits, for the states that hold a float pattern. Reading such a state as a
// number instead would give 1065353216 for 1.0f.
float BitsFloat(int32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Render and RenderU read the same 32 bits, signed and unsigned. Scripts are given the unsigned
// reading for plain values, so a stored -1 comes back as 4294967295.
int32_t Render(int32_t index) { return GPUState::GetRenderState(index); }
uint32_t RenderU(int32_t index) { return static_cast<uint32_t>(GPUState::GetRenderState(index)); }

// The setters that take n values or one array of n: the values (n separate arguments or the
// array's first row), or null after the built-in's message.
const ScriptValue* Values(int argc, const ScriptValue* args, int n, const char* wrongCount, const char* badArray) {
  // The array form counts only when it is the sole argument; several arguments go to the count
  // test below, even if one of them is an array.
  if (argc == 1 && args[0].Kind() == VALUE_ARRAY) {
    const ValueArray* array = args[0].arr;
    if (!array || array->rowCount < 1 || array->rows[0].length != n) {
      Error_Report(badArray, false);
      return nullptr;
    }
    // Points into the script's own array, not a copy, so the caller must finish with it before
    // that array can change.
    return array->rows[0].cells;
  }
  if (argc != n) {
    Error_Report(wrongCount, false);
    return nullptr;
  }
  return args;
}

// Reports a wrong argument count and answers false. The callers return at once on false, which
// leaves the result they have preset as the built-in's answer.
bool Count(int argc, int n, const char* message) {
  if (argc == n) return true;
  Error_Report(message, false);
  return false;
}

// Writes the alpha pair even when separate is false. F_GpuGetBlendMode compares the two pairs, so
// leaving the alpha factors stale would make it answer -1 for an ordinary mode.
void SetBlend(int32_t source, int32_t destination, int32_t sourceAlpha, int32_t destinationAlpha, bool separate) {
  GPUState::SetRenderState(GPURS_SrcBlend, source);
  GPUState::SetRenderState(GPURS_DestBlend, destination);
  GPUState::SetRenderState(GPURS_SrcBlendAlpha, sourceAlpha);
  GPUState::SetRenderState(GPURS_DestBlendAlpha, destinationAlpha);
  GPUState::SetRenderState(GPURS_SeparateAlphaBlendEnable, separate ? 1 : 0);
}

// Sampler states 0 and 1 are the magfilter and minfilter of kSamplerPrefixes. The sense is
// inverted: 0 is stored for linear and 1 for not linear, and the getters compare with 0 for that
// reason.
void SetFilter(int32_t sampler, bool linear) {
  GPUState::SetSamplerState(sampler, 0, linear ? 0 : 1);
  GPUState::SetSamplerState(sampler, 1, linear ? 0 : 1);
}

// Sampler states 2 and 3 are addressu and addressv. As with the filter, the stored value is
// inverted: 0 for repeat and 1 for no repeat.
void SetRepeat(int32_t sampler, bool wrap) {
  GPUState::SetSamplerState(sampler, 2, wrap ? 0 : 1);
  GPUState::SetSamplerState(sampler, 3, wrap ? 0 : 1);
}

// Takes 64 bits so that the range is tested before the number is narrowed; 4294967296 cut to 32
// bits first would pass as stage 0.
bool IsStage(int64_t stage) { return stage >= 0 && stage < GPU_SamplerCount; }

// A setter of one render state from one argument.
template <int32_t kIndex, bool kBoolean>
void SetOne(ScriptValue& result, int argc, const ScriptValue* args, const char* message) {
  // The answer is -1 whether or not the state gets set, so a script cannot tell a refused call
  // from a successful one by the result.
  SetReal(result, -1);
  if (!Count(argc, 1, message)) return;
  // With kBoolean the argument is reduced to 0 or 1; without it the low 32 bits go to the state as
  // they are, and no range is tested here.
  GPUState::SetRenderState(kIndex, kBoolean ? (Arg_GetBool(args, 0) ? 1 : 0) : Bits(args, 0));
}

// A getter without arguments: the state as an unsigned value, or 1/0 for a switch.
template <int32_t kIndex, bool kSwitch>
void GetOne(ScriptValue& result, int argc, const char* message, double start = 0) {
  // The start value is what the script gets when the argument count is wrong; the real value
  // replaces it below.
  SetReal(result, start);
  if (!Count(argc, 0, message)) return;
  SetReal(result, kSwitch ? (Render(kIndex) != 0 ? 1 : 0) : RenderU(kIndex));
}

// The state map's render keys, in the order the map is filled; the fog range is kept as floats.
struct StateKey {
  const char* key;
  int32_t index;
  // True when the state holds the bits of a float, so both directions of the state map must
  // convert rather than copy the integer.
  bool isFloat;
};
// Shared by F_GpuGetState, which writes the keys in this order, and SetFromPair, which looks them
// up. A state added here therefore appears in both directions at once, but the count asserted
// below must change with it.
constexpr StateKey kStateKeys[] = {
    {"blendenable", GPURS_AlphaBlendEnable, false},
    {"ztestenable", GPURS_ZEnable, false},
    {"zfunc", GPURS_ZFunc, false},
    {"zwriteenable", GPURS_ZWriteEnable, false},
    {"fogenable", GPURS_FogEnable, false},
    {"fogcolor", GPURS_FogColour, false},
    {"fogstart", GPURS_FogStart, true},
    {"fogend", GPURS_FogEnd, true},
    {"cullmode", GPURS_CullMode, false},
    {"srcblend", GPURS_SrcBlend, false},
    {"destblend", GPURS_DestBlend, false},
    {"srcblendalpha", GPURS_SrcBlendAlpha, false},
    {"destblendalpha", GPURS_DestBlendAlpha, false},
    {"sepalphaenable", GPURS_SeparateAlphaBlendEnable, false},
    {"colorwriteenable", GPURS_ColourWriteEnable, false},
    {"alphatestenable", GPURS_AlphaTestEnable, false},
    {"alphatestref", GPURS_AlphaRef, false},
    {"alphatestfunc", GPURS_AlphaFunc, false},
};
static_assert(std::size(kStateKeys) == 18, "the state map names 18 render states");
// Sampler-state prefixes, by sampler state 0..3.
constexpr const char* kSamplerPrefixes[GPU_SamplerStatesPerSampler] = {"magfilter", "minfilter", "addressu",
                                                                       "addressv"};

// The stage after a prefix: its leading digits, 0 when there are none; -1 once past 7 (so a
// long run of digits cannot overflow into a valid stage).
int32_t StageOf(const char* digits) {
  int32_t stage = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    stage = stage * 10 + (*digits - '0');
    // Tested after each digit, so "12" gives 1, then 12, then -1, and the product never grows
    // beyond two digits.
    if (stage >= GPU_SamplerCount) return -1;
  }
  return stage;
}

// Applies one entry of a state map. Render keys are compared whole, then the sampler prefixes are
// tried. A key that is not a string or matches nothing is passed over without a message, so a map
// may hold other entries too.
void SetFromPair(const DsMapPair& pair) {
  if (pair.key.Kind() != VALUE_STRING) return;
  const char* const key = Arg_GetString(&pair.key, 0);
  if (!key) return;
  for (const StateKey& entry : kStateKeys) {
    if (std::strcmp(key, entry.key) != 0) continue;
    // The conversion matches F_GpuGetState: fogstart and fogend arrive as ordinary numbers and are
    // stored as float bits, the others as 32-bit patterns.
    GPUState::SetRenderState(entry.index,
                             entry.isFloat ? FloatBits(Arg_GetFloat(&pair.value, 0)) : Bits(&pair.value, 0));
    return;
  }
  for (int32_t state = 0; state < GPU_SamplerStatesPerSampler; ++state) {
    // Only the prefix is compared; what follows is the stage. "minfilter3" gives state 1 and stage
    // 3, and "minfilter" alone gives stage 0.
    const size_t length = std::strlen(kSamplerPrefixes[state]);
    if (std::strncmp(key, kSamplerPrefixes[state], length) != 0) continue;
    const int32_t stage = StageOf(key + length);
    if (IsStage(stage)) GPUState::SetSamplerState(stage, state, Bits(&pair.value, 0));
    // No prefix begins with another one, so the search can stop here even when the stage was
    // refused.
    return;
  }
}

}  // namespace

// Stores the number as given, not reduced to 0 or 1. After a call with 2 the state holds 2,
// gpu_get_blendenable answers 1, and the state map shows 2.
void F_GpuSetBlendEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_AlphaBlendEnable, false>(
      result, argc, args, "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)");
}
void F_GpuSetZTestEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_ZEnable, false>(
      result, argc, args, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)");
}
void F_GpuSetZFunc(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_ZFunc, false>(result, argc, args, "gpu_set_zfunc() - should be passed a single parameter");
}
// Unlike the blend and z-test switches, this one goes through Arg_GetBool, so the state receives
// exactly 0 or 1.
void F_GpuSetZWriteEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_ZWriteEnable, true>(
      result, argc, args, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)");
}
void F_GpuSetCullMode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_CullMode, false>(result, argc, args, "gpu_set_cullmode() - should be passed a single parameter");
}
void F_GpuSetAlphaTestEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_AlphaTestEnable, true>(
      result, argc, args,
      "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)");
}
// The reference is stored as a 32-bit pattern without a limit at this point, and
// gpu_get_alphatestref reads the same pattern back as unsigned.
void F_GpuSetAlphaTestRef(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_AlphaRef, false>(result, argc, args, "gpu_set_alphatestref() - should be passed a single parameter");
}
void F_GpuSetAlphaTestFunc(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetOne<GPURS_AlphaFunc, false>(result, argc, args, "gpu_set_alphatestfunc() - should be passed a single parameter");
}

// Accepts four arguments or one array of four, in the order enable, colour, start, end; Values
// makes both forms look the same to the code below.
void F_GpuSetFog(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  const ScriptValue* const v =
      Values(argc, args, 4, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
             "gpu_set_fog() - invalid array (must be 4 values)");
  if (!v) return;
  const int32_t enable = Bits(v, 0);
  GPUState::SetRenderState(GPURS_FogEnable, enable);
  // Switching the fog off leaves its colour and range as they were, so the last three values of
  // such a call have no effect.
  if (enable == 0) return;
  // The colour is stored in the vertex format with alpha 255, while start and end are stored as
  // float bits to match isFloat in kStateKeys.
  GPUState::SetRenderState(GPURS_FogColour, static_cast<int32_t>(Colour_ToVertex(Arg_GetUInt32(v, 1), 255)));
  GPUState::SetRenderState(GPURS_FogStart, FloatBits(Arg_GetFloat(v, 2)));
  GPUState::SetRenderState(GPURS_FogEnd, FloatBits(Arg_GetFloat(v, 3)));
}

// Turns a mode number into a pair of factors, used for colour and alpha alike. F_GpuGetBlendMode
// holds the same four pairs in reverse, so a change to one table needs the other changed too.
void F_GpuSetBlendMode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
  switch (Arg_GetInt32(args, 0)) {
    case 1:
      SetBlend(5, 2, 5, 2, false);
      break;
    case 2:
      SetBlend(5, 4, 5, 4, false);
      break;
    case 3:
      SetBlend(1, 4, 1, 4, false);
      break;
    // Mode 0 lands here together with numbers that have no case, so an unknown mode behaves as
    // mode 0 and is later read back as 0.
    default:
      SetBlend(5, 6, 5, 6, false);
      break;
  }
}

void F_GpuSetBlendModeExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  const ScriptValue* const v = Values(argc, args, 2, "gpu_set_blendmode_ext() - should be passed two parameters",
                                      "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  // The same pair serves colour and alpha with the separate switch off; a null v means Values has
  // already reported the error.
  if (v) SetBlend(Bits(v, 0), Bits(v, 1), Bits(v, 0), Bits(v, 1), false);
}

void F_GpuSetBlendModeExtSepAlpha(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  const ScriptValue* const v =
      Values(argc, args, 4, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
             "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  // Here the alpha factors are the third and fourth values, and the separate switch is turned on.
  if (v) SetBlend(Bits(v, 0), Bits(v, 1), Bits(v, 2), Bits(v, 3), true);
}

void F_GpuSetColourWriteEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  const ScriptValue* const v = Values(argc, args, 4, "gpu_set_colourwriteenable() - should be passed four parameters",
                                      "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  if (!v) return;
  int32_t mask = 0;
  // Value i sets bit i when it is not zero, so (1, 1, 1, 0) gives 7. The test is on the real
  // number, so 0.5 counts as on.
  for (int i = 0; i < 4; ++i) {
    if (Arg_GetReal(v, i) != 0) mask |= 1 << i;
  }
  GPUState::SetRenderState(GPURS_ColourWriteEnable, mask);
}

void F_GpuSetTexFilter(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_texfilter() - should be passed a single parameter")) return;
  // Sets every sampler, while gpu_get_texfilter reads sampler 0; after a per-stage call the two
  // may disagree about the other stages.
  for (int32_t sampler = 0; sampler < GPU_SamplerCount; ++sampler) SetFilter(sampler, Arg_GetBool(args, 0));
}

void F_GpuSetTexFilterExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!Count(argc, 2, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)")) return;
  // Kept in 64 bits until IsStage has accepted it; the cast in the next step then cannot change
  // the value. A stage out of range does nothing and gives no message.
  const int64_t stage = Arg_GetInt64(args, 0);
  if (IsStage(stage)) SetFilter(static_cast<int32_t>(stage), Arg_GetBool(args, 1));
}

void F_GpuSetTexRepeat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_texrepeat() - should be passed a single parameter")) return;
  // The repeat setting also goes to all samplers, through SetRepeat, and writes both address
  // directions of each.
  for (int32_t sampler = 0; sampler < GPU_SamplerCount; ++sampler) SetRepeat(sampler, Arg_GetBool(args, 0));
}

// A stage outside 0..7 does nothing, as for the filter: the cache would refuse it anyway, but
// only after a log line per call.
void F_GpuSetTexRepeatExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!Count(argc, 2, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)")) return;
  const int64_t stage = Arg_GetInt64(args, 0);
  if (IsStage(stage)) SetRepeat(static_cast<int32_t>(stage), Arg_GetBool(args, 1));
}

// The switch form: whatever non-zero number the setter stored is answered as 1. A wrong argument
// count answers 0, the same as a disabled state, but with an error report.
void F_GpuGetBlendEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_AlphaBlendEnable, true>(result, argc, "gpu_get_blendenable() - shouldn't take any arguments");
}
void F_GpuGetZTestEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_ZEnable, true>(result, argc, "gpu_get_ztestenable() - shouldn't take any arguments");
}
// The plain form: the stored pattern is returned as an unsigned number and not reduced to 1 or 0.
void F_GpuGetZFunc(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_ZFunc, false>(result, argc, "gpu_get_zfunc() - shouldn't take any arguments");
}
void F_GpuGetZWriteEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_ZWriteEnable, true>(result, argc, "gpu_get_zwriteenable() - shouldn't take any arguments");
}
void F_GpuGetCullMode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_CullMode, false>(result, argc, "gpu_get_cullmode() - shouldn't take any arguments");
}
// The factor getters start at -1 instead of 0. A real factor is read as unsigned and so cannot be
// negative, which lets -1 mark a refused call.
void F_GpuGetBlendModeSrc(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_SrcBlend, false>(result, argc, "gpu_get_blendmode_src() - shouldn't take any arguments", -1);
}
void F_GpuGetBlendModeDest(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_DestBlend, false>(result, argc, "gpu_get_blendmode_dest() - shouldn't take any arguments", -1);
}
void F_GpuGetBlendModeSrcAlpha(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_SrcBlendAlpha, false>(result, argc, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments", -1);
}
void F_GpuGetBlendModeDestAlpha(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_DestBlendAlpha, false>(result, argc, "gpu_get_blendmode_destalpha() - shouldn't take any arguments", -1);
}
void F_GpuGetAlphaTestEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_AlphaTestEnable, true>(result, argc, "gpu_get_alphatestenable() - shouldn't take any arguments");
}
void F_GpuGetAlphaTestRef(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_AlphaRef, false>(result, argc, "gpu_get_alphatestref() - shouldn't take any arguments");
}
void F_GpuGetAlphaTestFunc(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  GetOne<GPURS_AlphaFunc, false>(result, argc, "gpu_get_alphatestfunc() - shouldn't take any arguments");
}

// Answers [enable, colour, start, end] and ignores the arguments. The colour is the stored vertex
// pattern, after the setter's conversion and with its alpha, so it need not equal the number the
// script passed in.
void F_GpuGetFog(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetRealArray(result, {Render(GPURS_FogEnable) != 0 ? 1.0 : 0.0, double(RenderU(GPURS_FogColour)),
                        BitsFloat(Render(GPURS_FogStart)), BitsFloat(Render(GPURS_FogEnd))});
}

// Works back from the factors to a mode number, since the mode itself is not stored. Factors set
// through gpu_set_blendmode_ext that happen to equal a mode's pair are answered as that mode.
void F_GpuGetBlendMode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (!Count(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const int32_t source = Render(GPURS_SrcBlend), destination = Render(GPURS_DestBlend);
  // Different factors for colour and alpha belong to no mode, so the preset -1 stays. The separate
  // switch is not looked at, only the factors.
  if (source != Render(GPURS_SrcBlendAlpha) || destination != Render(GPURS_DestBlendAlpha)) return;
  // The four pairs exclude one another, so at most one of these lines changes the answer; a pair
  // such as (1, 1) leaves -1.
  if (source == 5 && destination == 6) SetReal(result, 0);
  if (source == 5 && destination == 2) SetReal(result, 1);
  if (source == 5 && destination == 4) SetReal(result, 2);
  if (source == 1 && destination == 4) SetReal(result, 3);
}

void F_GpuGetBlendModeExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (!Count(argc, 0, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  // Gives the colour pair and says nothing of the alpha pair; the sepalpha getter below returns
  // both.
  SetRealArray(result, {double(RenderU(GPURS_SrcBlend)), double(RenderU(GPURS_DestBlend))});
}

void F_GpuGetBlendModeExtSepAlpha(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (!Count(argc, 0, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  // The order is that of gpu_set_blendmode_ext_sepalpha, so this array can be handed back to that
  // setter as its single argument.
  SetRealArray(result, {double(RenderU(GPURS_SrcBlend)), double(RenderU(GPURS_DestBlend)),
                        double(RenderU(GPURS_SrcBlendAlpha)), double(RenderU(GPURS_DestBlendAlpha))});
}

void F_GpuGetColourWriteEnable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, 0);
  if (!Count(argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  // Undoes the setter's packing: bit i becomes cell i, so a mask of 7 gives [1, 1, 1, 0].
  const int32_t mask = Render(GPURS_ColourWriteEnable);
  SetRealArray(
      result, {double(mask & 1 ? 1 : 0), double(mask & 2 ? 1 : 0), double(mask & 4 ? 1 : 0), double(mask & 8 ? 1 : 0)});
}

// Reads state 0 of sampler 0 to stand for the whole setting. SetFilter writes states 0 and 1
// together, but a state map can set them apart, and then the minfilter is not seen here.
void F_GpuGetTexFilter(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, 0);
  if (Count(argc, 0, "gpu_get_texfilter() - shouldn't take any arguments"))
    SetReal(result, GPUState::GetSamplerState(0, 0) == 0 ? 1 : 0);
}

void F_GpuGetTexFilterExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!Count(argc, 1, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index")) return;
  // A stage out of range keeps the preset 0, which reads the same as a stage without linear
  // filtering.
  const int64_t stage = Arg_GetInt64(args, 0);
  if (IsStage(stage)) SetReal(result, GPUState::GetSamplerState(static_cast<int32_t>(stage), 0) == 0 ? 1 : 0);
}

// The counterpart for repeat: state 2 of sampler 0 answers for the whole setting, and a stored 0
// means repeat.
void F_GpuGetTexRepeat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, 0);
  if (Count(argc, 0, "gpu_get_texrepeat() - shouldn't take any arguments"))
    SetReal(result, GPUState::GetSamplerState(0, 2) == 0 ? 1 : 0);
}

void F_GpuGetTexRepeatExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (!Count(argc, 1, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index")) return;
  // Narrowed after the range test, as in the setters, and a refused stage answers 0.
  const int64_t stage = Arg_GetInt64(args, 0);
  if (IsStage(stage)) SetReal(result, GPUState::GetSamplerState(static_cast<int32_t>(stage), 2) == 0 ? 1 : 0);
}

// Neither push nor pop looks at the arguments, and both answer -1 without telling whether the
// stack accepted the call.
void F_GpuPushState(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, -1);
  GPUState::Push();
}

void F_GpuPopState(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, -1);
  GPUState::Pop();
}

// Copies the current states into a new ds_map and answers its handle. Nothing here destroys the
// map, so the script that asked for it has to. The map is a snapshot and does not follow later
// changes.
void F_GpuGetState(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, 0);
  const int32_t handle = DsMap_Create();
  CDS_Map* const map = DsMap_Get(handle);
  if (!map) return;
  for (const StateKey& entry : kStateKeys) {
    const int32_t bits = Render(entry.index);
    // Fog start and end go out as real numbers and the rest as unsigned patterns, which is the
    // form SetFromPair expects on the way back.
    map->AddNamed(entry.key, entry.isFloat ? double(BitsFloat(bits)) : double(static_cast<uint32_t>(bits)), nullptr);
  }
  char key[32];
  for (int32_t state = 0; state < GPU_SamplerStatesPerSampler; ++state) {
    // Adds one key for each pair of state and stage, "magfilter0" up to "addressv7"; with eight
    // stages that is 32 entries after the 18 render states.
    for (int32_t stage = 0; stage < GPU_SamplerCount; ++stage) {
      std::snprintf(key, sizeof key, "%s%d", kSamplerPrefixes[state], stage);
      map->AddNamed(key, double(static_cast<uint32_t>(GPUState::GetSamplerState(stage, state))), nullptr);
    }
  }
  SetReal(result, handle);
}

// The other half of gpu_get_state. States whose keys are absent from the map keep their current
// value, so a small map changes a few states and is not a full reset.
void F_GpuSetState(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
  const CDS_Map* const map = DsMap_Get(Arg_GetInt32(args, 0));
  if (!map) {
    Error_Report("gpu_set_state() - ds_map index is invalid", false);
    return;
  }
  // Hands each pair to SetFromPair on its own. The keys name separate states, so the outcome does
  // not depend on the order of the entries.
  map->ForEach(SetFromPair);
}

void F_DrawEnableAlphaBlend(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Its rows are not padded, so args[0] may be absent; the count is tested first and a call
  // without arguments does nothing.
  if (argc >= 1) GPUState::SetRenderState(GPURS_AlphaBlendEnable, Bits(args, 0));
}

void F_DrawFlush(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // Sends out the queued vertex batch now instead of waiting for the next event that would do so.
  GraphicsFlush();
  SetReal(result, 0);
}

// ---- 3D primitives and shapes ---------------------------------------------------------------

namespace {

// These short readers keep the long argument lists below on few lines. They do not test the
// position, so the argument must be there; Function_Padded in the rows is given the number of
// arguments each built-in reads.
float F(const ScriptValue* args, int position) { return Arg_GetFloat(args, position); }
uint32_t C(const ScriptValue* args, int position) { return Arg_GetUInt32(args, position); }
int32_t Tex(const ScriptValue* args, int position) { return Arg_GetNumberOrPointer(args, position); }
// A shape's closed flag counts only when it is exactly 1.
bool Closed(const ScriptValue* args, int position) { return Arg_GetReal(args, position) == 1.0; }

void F_D3DPrimitiveBegin(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The -1 takes the place of the texture that the _texture variant reads from its second
  // argument.
  GR_3D_PrimitiveBegin(Arg_GetInt32(args, 0), -1);
}
void F_D3DPrimitiveBeginTexture(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_3D_PrimitiveBegin(Arg_GetInt32(args, 0), Tex(args, 1));
}
void F_D3DPrimitiveEnd(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { GR_3D_PrimitiveEnd(); }
void F_D3DVertex(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) { GR_3D_Vertex(F(a, 0), F(a, 1), F(a, 2)); }
void F_D3DVertexColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  // The colour sits between floats and is read with C as an unsigned integer. Reading it with F
  // would round a value above 24 bits.
  GR_3D_VertexColour(F(a, 0), F(a, 1), F(a, 2), C(a, 3), F(a, 4));
}
void F_D3DVertexTexture(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
// Argument 5 is the colour here; the position of the colour moves with the number of floats before
// it, so it has to be checked for each vertex variant.
void F_D3DVertexTextureColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}
void F_D3DVertexNormal(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_VertexNormal(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5));
}
void F_D3DVertexNormalColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_VertexNormalColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
void F_D3DVertexNormalTexture(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_VertexNormalTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
// The longest variant: eight floats, then the colour at 8 and a last float at 9, ten arguments in
// all as its rows state.
void F_D3DVertexNormalTextureColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_VertexNormalTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), C(a, 8),
                                  F(a, 9));
}
// The solid shapes, the wall and the floor share their first nine arguments: six floats, the
// texture at 6, and two more floats.
void F_D3DDrawBlock(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_DrawBlock(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Tex(a, 6), F(a, 7), F(a, 8));
}
void F_D3DDrawCylinder(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  // Argument 9 passes through Closed, so 1 closes the shape while 0.9 or 2 leave it open.
  GR_3D_DrawCylinder(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Tex(a, 6), F(a, 7), F(a, 8), Closed(a, 9),
                     Arg_GetInt32(a, 10));
}
void F_D3DDrawCone(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_DrawCone(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Tex(a, 6), F(a, 7), F(a, 8), Closed(a, 9),
                 Arg_GetInt32(a, 10));
}
// An ellipsoid has no closed flag, so its integer argument is at 9, where the cylinder and the
// cone have the flag and keep their integer at 10.
void F_D3DDrawEllipsoid(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_DrawEllipsoid(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Tex(a, 6), F(a, 7), F(a, 8),
                      Arg_GetInt32(a, 9));
}
void F_D3DDrawWall(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_DrawWall(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Tex(a, 6), F(a, 7), F(a, 8));
}
void F_D3DDrawFloor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_3D_DrawFloor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Tex(a, 6), F(a, 7), F(a, 8));
}

}  // namespace

// ---- Lights ---------------------------------------------------------------------------------

namespace {

// The five light setters serve both generations of names: the d3d_light rows of version-1 data and
// the draw_light rows of version-2 data. A change here shows in both.
void F_LightDefineAmbient(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_Light_DefineAmbient(Arg_GetUInt32(a, 0));
}
void F_LightDefineDirection(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_Light_DefineDirection(Arg_GetInt32(a, 0), F(a, 1), F(a, 2), F(a, 3), Arg_GetUInt32(a, 4));
}
// Differs from the direction variant by one more float at 4, which pushes the colour to argument
// 5.
void F_LightDefinePoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_Light_DefinePoint(Arg_GetInt32(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Arg_GetUInt32(a, 5));
}
void F_LightEnable(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_Light_Enable(Arg_GetInt32(a, 0), Arg_GetBool(a, 1));
}
void F_SetLighting(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  GR_Light_SetLighting(Arg_GetBool(a, 0));
}

// The ambient colour is handed back as a number; neither of these two getters can fail, so there
// is no preset answer.
void F_DrawLightGetAmbient(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, GR_Light_Ambient());
}
void F_DrawGetLighting(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, GR_Light_Lighting() ? 1 : 0);
}

}  // namespace

// [enabled, kind, x, y, z, range (or the direction), colour 0xAABBGGRR].
void F_DrawLightGet(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The row is not padded, so the count is tested before args[0] is read. On both errors the
  // result is left as the caller passed it.
  if (argc != 1) {
    Error_Report("draw_light_get() - wrong number of arguments - should take light index", false);
    return;
  }
  const LightEntry* light = GR_Light_Get(Arg_GetInt32(args, 0));
  if (!light) {
    Error_Report("draw_light_get() - light index out of range", false);
    return;
  }
  // Kind 1 reads its four numbers from positionRange, any other kind from direction, so the
  // meaning of cells 2 to 5 depends on cell 1.
  const float* where = light->kind == 1 ? light->positionRange : light->direction;
  uint32_t colour = 0;
  // Component 0 lands in the lowest byte, and fractions are cut off: (1, 0.5, 0, 1) gives the
  // bytes 255, 127, 0, 255 and so 0xFF007FFF.
  for (int i = 0; i < 4; ++i) colour |= (static_cast<uint32_t>(light->colour[i] * 255.0f) & 0xFFu) << (8 * i);
  SetRealArray(result, {light->enabled ? 1.0 : 0.0, double(light->kind), where[0], where[1], where[2], where[3],
                        double(colour)});
}

// ---- 3D models ------------------------------------------------------------------------------

namespace {

void F_ModelCreate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, Model3D_Create());
}
void F_ModelDestroy(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) { Model3D_Destroy(Arg_GetInt32(a, 0)); }
void F_ModelClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) { Model3D_Clear(Arg_GetInt32(a, 0)); }
// The model comes first, then three floats, then the texture, which is read with Tex so that a
// pointer value is accepted too.
void F_ModelDraw(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  Model3D_Draw(Arg_GetInt32(a, 0), F(a, 1), F(a, 2), F(a, 3), Tex(a, 4));
}

// 1 when the file was found and loaded; a missing file and one that does not load answer 0,
// each with its own log line.
void F_ModelLoad(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* a) {
  // Preset to 0, so the two failure cases need only write their log line.
  SetReal(result, 0);
  const char* name = Arg_GetString(a, 1);
  switch (Model3D_Load(Arg_GetInt32(a, 0), name)) {
    case ModelLoad::Loaded:
      SetReal(result, 1);
      break;
    case ModelLoad::NotFound:
      // The name is replaced by an empty string when null, because printing a null pointer with %s
      // is undefined.
      g_RunnerLog->Output("d3d_model_load - unable to find file %s\n", name ? name : "");
      break;
    case ModelLoad::NotLoadable:
      g_RunnerLog->Output("d3d_model_load - unable to load file %s\n", name ? name : "");
      break;
  }
}

void F_ModelSave(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* a) {
  SetReal(result, Model3D_Save(Arg_GetInt32(a, 0), Arg_GetString(a, 1)) ? 1 : 0);
}

// A command of kind kKind from the arguments after the model id.
template <int32_t kKind, int kArgs>
void F_ModelCommand(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* a) {
  // Starts as zeros, so the entries past the built-in's own arguments have a fixed value.
  float values[kModelCommandValues] = {};
  // Argument 0 is the model, so values are shifted by one: for <3, 6> arguments 1 to 5 fill values
  // 0 to 4. The second bound keeps the writes inside the buffer whatever kArgs is. Colours and
  // textures are read as floats like the rest.
  for (int i = 1; i < kArgs && i <= kModelCommandValues; ++i) values[i - 1] = F(a, i);
  Model3D_AddCommand(Arg_GetInt32(a, 0), kKind, values, kArgs - 1);
}

}  // namespace

// ---- 3D mode, camera and world transform ------------------------------------------------------

namespace {

// Spells out the signature shared by the built-ins, so that each body below fits on a line. The
// parameters are marked maybe_unused because many bodies touch neither the result nor the count.
#define BODY(name)                                                                                   \
  void name([[maybe_unused]] ScriptValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] ScriptValue* a)

// Start and end are one call with a flag, and the answer is what GR_3D_SetMode reports, turned
// into 1 or 0.
BODY(F_D3DStart) { SetReal(result, GR_3D_SetMode(true) ? 1 : 0); }
BODY(F_D3DEnd) { SetReal(result, GR_3D_SetMode(false) ? 1 : 0); }
BODY(F_D3DSetPerspective) { GR_SetPerspective(Arg_GetBool(a, 0)); }
BODY(F_D3DSetHidden) { GR_SetHidden(Arg_GetBool(a, 0)); }
BODY(F_D3DSetDepth) { GR_3D_SetDepth(F(a, 0)); }
BODY(F_D3DSetShading) { GR_SetShading(Arg_GetBool(a, 0)); }
BODY(F_D3DSetFog) {
  // The colour is rounded to the nearest whole number, halves away from zero, so 2.5 becomes 3; a
  // plain cast would cut the fraction off.
  GR_SetFog(Arg_GetBool(a, 0), static_cast<int32_t>(std::lround(Arg_GetReal(a, 1))),
            static_cast<int16_t>(Arg_GetInt32(a, 2)), static_cast<int16_t>(Arg_GetInt32(a, 3)));
}
// Writes the same cull state as gpu_set_cullmode, with true stored as 2 and false as 0.
BODY(F_D3DSetCulling) { GPUState::SetRenderState(GPURS_CullMode, Arg_GetBool(a, 0) ? 2 : 0); }
BODY(F_D3DSetZWriteEnable) { GR_SetZWriteEnable(Arg_GetBool(a, 0)); }
// The nine floats are passed in script order; the _ext variant takes the same kind of list with
// four more at the end.
BODY(F_D3DSetProjection) {
  GR_3D_SetView(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8));
}
BODY(F_D3DSetProjectionExt) {
  GR_3D_SetProjectionExt(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                         F(a, 10), F(a, 11), F(a, 12));
}
BODY(F_D3DSetProjectionOrtho) { GR_3D_SetProjectionOrtho(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BODY(F_D3DSetProjectionPerspective) { GR_3D_SetProjectionPerspective(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
// The transform built-ins from here to the axis rotations hand their arguments straight on and
// leave the result untouched, so what a script receives is whatever the caller put there
// beforehand.
BODY(F_TSetIdentity) { GR_3D_Transform_SetIdentity(); }
BODY(F_TSetTranslation) { GR_3D_Transform_SetTranslation(F(a, 0), F(a, 1), F(a, 2)); }
BODY(F_TSetScaling) { GR_3D_Transform_SetScaling(F(a, 0), F(a, 1), F(a, 2)); }
BODY(F_TSetRotationX) { GR_3D_Transform_SetRotationX(F(a, 0)); }
BODY(F_TSetRotationY) { GR_3D_Transform_SetRotationY(F(a, 0)); }
BODY(F_TSetRotationZ) { GR_3D_Transform_SetRotationZ(F(a, 0)); }
BODY(F_TSetRotationAxis) { GR_3D_Transform_SetRotationAxis(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
BODY(F_TAddTranslation) { GR_3D_Transform_AddTranslation(F(a, 0), F(a, 1), F(a, 2)); }
BODY(F_TAddScaling) { GR_3D_Transform_AddScaling(F(a, 0), F(a, 1), F(a, 2)); }
BODY(F_TAddRotationX) { GR_3D_Transform_AddRotationX(F(a, 0)); }
BODY(F_TAddRotationY) { GR_3D_Transform_AddRotationY(F(a, 0)); }
BODY(F_TAddRotationZ) { GR_3D_Transform_AddRotationZ(F(a, 0)); }
BODY(F_TAddRotationAxis) { GR_3D_Transform_AddRotationAxis(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
BODY(F_TStackClear) { GR_3D_TransformStack_Clear(); }
// Apart from the clear, the stack built-ins answer 1 or 0 from the call's own report, so a script
// can test whether the operation took place.
BODY(F_TStackEmpty) { SetReal(result, GR_3D_TransformStack_Empty() ? 1 : 0); }
BODY(F_TStackPush) { SetReal(result, GR_3D_TransformStack_Push() ? 1 : 0); }
BODY(F_TStackPop) { SetReal(result, GR_3D_TransformStack_Pop() ? 1 : 0); }
BODY(F_TStackTop) { SetReal(result, GR_3D_TransformStack_Top() ? 1 : 0); }
BODY(F_TStackDiscard) { SetReal(result, GR_3D_TransformStack_Discard() ? 1 : 0); }
BODY(F_TransformVertex) {
  // Answers a new array [x, y, z]; the vertex passed in is not altered, since scripts hand it over
  // as three numbers.
  const Float3 p = GR_3D_TransformVertex(F(a, 0), F(a, 1), F(a, 2));
  SetRealArray(result, {p.x, p.y, p.z});
}
// The count goes along with the arguments because the row is not padded and declares 0 arguments;
// MatrixStack_Push needs the count to know whether a matrix was given.
BODY(F_MatrixStackPush) { MatrixStack_Push(argc, a); }
BODY(F_MatrixStackPop) { MatrixStack_Pop(); }
BODY(F_MatrixStackSet) { MatrixStack_Set(argc, a); }
BODY(F_MatrixStackClear) { MatrixStack_Clear(); }
BODY(F_MatrixStackTop) { MatrixStack_Top(result); }
BODY(F_MatrixStackIsEmpty) { SetReal(result, MatrixStack_IsEmpty() ? 1 : 0); }

#undef BODY

}  // namespace

// ---- Matrices and the view volume ----------------------------------------------------------

namespace {

// Limits the type accepted by matrix_get and matrix_set. F_FrustumBuild relies on the same
// numbering when it reads slots 0 and 1.
constexpr int32_t kMatrixSlots = 3;  // 0 view, 1 projection, 2 world

// The six view-volume planes (a, b, c, d), facing inwards: left, right, top, bottom, near, far.
float g_frustum[6][4];

// The constant exists so that its initialiser runs the registration before main; the planes
// themselves are filled when the startup list calls the function.
[[maybe_unused]] const bool g_frustumListed = Startup_Register(
    StartupSlot::ViewVolume,
    [] {
      for (auto& plane : g_frustum) {
        plane[0] = plane[1] = plane[2] = -99999.0f;
        plane[3] = 0;
      }
    },
    nullptr);

// The matrix built-ins' errors are fatal reports: the call returns (its result left as it is) and
// the run stops at the end of the frame.
void MatrixError(const char* text) { Error_Report(text, true); }

void MatrixResult(ScriptValue& result, const Matrix44& m) {
  ScriptValue_FreeToUndefined(&result);
  Matrix_ToScriptValue(m, result);
}

// A matrix argument: an array whose first row holds 16 values; else the fatal error `notArray`
// or "Illegal matrix".
bool MatrixArg(const ScriptValue& value, Matrix44& out, const char* notArray) {
  // Two separate messages: the caller's text for a value that is not an array, and "Illegal
  // matrix" for an array that cannot be converted. Callers must not use out after false.
  if (value.Kind() != VALUE_ARRAY) {
    MatrixError(notArray);
    return false;
  }
  if (!Matrix_FromScriptValue(value, out)) {
    MatrixError("Illegal matrix");
    return false;
  }
  return true;
}

#define BODY(name)                                                                                   \
  void name([[maybe_unused]] ScriptValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] ScriptValue* a)

BODY(F_MatrixGet) {
  // The cast to unsigned lets one comparison refuse both ends: -1 becomes 4294967295, which is not
  // below 3.
  const uint32_t type = static_cast<uint32_t>(Arg_GetInt32(a, 0));
  if (type >= kMatrixSlots) {
    MatrixError("Illegal matrix type");
    return;
  }
  Matrix44 m{};
  GR_D3D_GetMatrix(static_cast<int32_t>(type), m);
  MatrixResult(result, m);
}
BODY(F_MatrixSet) {
  const uint32_t type = static_cast<uint32_t>(Arg_GetInt32(a, 0));
  if (type >= kMatrixSlots) {
    MatrixError("Illegal matrix type");
    return;
  }
  Matrix44 m{};
  // Converted completely before the device is touched, so a refused array leaves the current
  // matrix in place.
  if (!MatrixArg(a[1], m, "Illegal matrix")) return;
  GR_D3D_SetMatrix(static_cast<int32_t>(type), m);
}
// Answers a fresh identity array and changes no device matrix; a script passes it to matrix_set to
// take effect.
BODY(F_MatrixBuildIdentity) {
  Matrix44 m{};
  Matrix_Identity(m);
  MatrixResult(result, m);
}
BODY(F_MatrixBuild) {
  // Its row is not padded, so a missing argument shows up here as a wrong count instead of being
  // filled in.
  if (argc != 9) {
    MatrixError("Illegal argument count or type");
    return;
  }
  for (int i = 0; i < 9; ++i) {
    // Stricter than the other builders: the kind must be VALUE_REAL itself, so a string or an
    // integer kind is refused even where it could be converted.
    if (a[i].Kind() != VALUE_REAL) {
      MatrixError("Illegal argument type");
      return;
    }
  }
  // Degrees to radians, pi / 180. The angles are also negated before use, so 90 reaches
  // Matrix_Build as about -1.5708, while the arguments on both sides of them pass unchanged.
  constexpr float kRadians = 0.017453292f;
  Matrix44 m{};
  Matrix_Build(m, F(a, 0), F(a, 1), F(a, 2), -F(a, 3) * kRadians, -F(a, 4) * kRadians, -F(a, 5) * kRadians, F(a, 6),
               F(a, 7), F(a, 8));
  MatrixResult(result, m);
}
BODY(F_MatrixBuildLookAt) {
  Matrix44 m{};
  // The nine arguments are three points of three: 0 to 2, 3 to 5 and 6 to 8.
  Matrix_LookAt(m, Float3{F(a, 0), F(a, 1), F(a, 2)}, Float3{F(a, 3), F(a, 4), F(a, 5)},
                Float3{F(a, 6), F(a, 7), F(a, 8)});
  MatrixResult(result, m);
}
BODY(F_MatrixBuildOrtho) {
  Matrix44 m{};
  Matrix_Ortho(m, F(a, 0), F(a, 1), F(a, 2), F(a, 3));
  MatrixResult(result, m);
}
BODY(F_MatrixBuildPerspective) {
  // Compared after the conversion to float, so a number as small as 1e-50, which becomes 0 as a
  // float, is refused as well.
  if (F(a, 0) == 0 || F(a, 1) == 0) {
    MatrixError("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  Matrix44 m{};
  Matrix_Perspective(m, F(a, 0), F(a, 1), F(a, 2), F(a, 3));
  MatrixResult(result, m);
}
BODY(F_MatrixBuildPerspectiveFov) {
  if (F(a, 0) == 0 || F(a, 1) == 0) {
    MatrixError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  Matrix44 m{};
  // The first argument is an angle in degrees: 60 becomes about 1.0472. The second is the aspect
  // named in the message above, and the last two are passed on as they are.
  Matrix_PerspectiveFov(m, static_cast<float>(F(a, 0) * kMatrixDegreesToRadians), F(a, 1), F(a, 2), F(a, 3));
  MatrixResult(result, m);
}
BODY(F_MatrixMultiply) {
  if (argc != 2) {
    MatrixError("Illegal argument count");
    return;
  }
  Matrix44 first{}, second{}, product{};
  // The second argument is not looked at once the first has failed, so a call gives one error at
  // most.
  if (!MatrixArg(a[0], first, "Illegal argument type") || !MatrixArg(a[1], second, "Illegal argument type")) return;
  // The order matters, since matrix products do not commute: the script's first argument is the
  // left factor.
  Matrix_Multiply(product, first, second);
  MatrixResult(result, product);
}
BODY(F_MatrixTransformVertex) {
  Matrix44 m{};
  // On a bad matrix the result stays as it was; otherwise arguments 1 to 3 are the point and the
  // answer is an array of three.
  if (!MatrixArg(a[0], m, "Illegal argument type")) return;
  const Float3 p = Matrix_TransformPoint(m, Float3{F(a, 1), F(a, 2), F(a, 3)});
  SetRealArray(result, {p.x, p.y, p.z});
}
// Derives the six planes from the view and projection matrices set at this moment. They are a
// snapshot, so a script has to call this again after changing either matrix, before it tests
// spheres.
BODY(F_FrustumBuild) {
  Matrix44 view{}, projection{}, m{};
  GR_D3D_GetMatrix(0, view);
  GR_D3D_GetMatrix(1, projection);
  Matrix_Multiply(m, view, projection);
  // Turns the indices round: column(3, i) is row i of column 3. With points as row vectors, column
  // 0 yields the clip x, column 1 y, column 2 z and column 3 w.
  const auto column = [&](int j, int i) { return m.At(i, j); };
  for (int i = 0; i < 4; ++i) {
    // Left is w + x >= 0. With both matrices the identity this gives (1, 0, 0, 1), which is x >=
    // -1, and the right plane gives (-1, 0, 0, 1), which is x <= 1.
    g_frustum[0][i] = column(3, i) + column(0, i);
    g_frustum[1][i] = column(3, i) - column(0, i);
    g_frustum[2][i] = column(3, i) - column(1, i);
    g_frustum[3][i] = column(3, i) + column(1, i);
    // The near plane is column 2 alone because clip depth runs from 0 to w; a range from -w would
    // need w + z here.
    g_frustum[4][i] = column(2, i);
    g_frustum[5][i] = column(3, i) - column(2, i);
  }
  // Scales each plane to a normal of length 1, so that the sphere test yields true distances it
  // can compare with a radius: (2, 0, 0, 4) becomes (1, 0, 0, 2). The fourth value must be scaled
  // too, or the plane would move.
  for (auto& plane : g_frustum) {
    const float scale =
        1.0f / static_cast<float>(std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]));
    for (float& value : plane) value *= scale;
  }
  SetReal(result, 0);
}
BODY(F_FrustumTestSphere) {
  const float x = F(a, 0), y = F(a, 1), z = F(a, 2), radius = F(a, 3);
  // The planes face inwards, so a negative distance is outside. One plane with the whole sphere
  // behind it settles the answer.
  for (const auto& plane : g_frustum) {
    const float distance = static_cast<float>(plane[0] * x + plane[1] * y + plane[2] * z) + plane[3];
    // For the plane (1, 0, 0, 1) and radius 1, a centre at x = -3 gives -2 + 1 = -1 and is out,
    // while x = -1.5 gives -0.5 + 1 and goes on to the next plane. A sphere that just touches
    // counts as inside.
    if (distance + radius < 0) {
      SetReal(result, 0);
      return;
    }
  }
  // Not behind a single plane. Near an edge or corner a sphere can pass all six tests and still
  // miss the volume, so 1 means possibly visible.
  SetReal(result, 1);
}

#undef BODY

}  // namespace

// ---- The registrar's rows -------------------------------------------------------------------

namespace {

// The number in Function_Padded and the last one in the row both state the argument count and must
// agree with what the body reads. For F_ModelCommand the first number is the command kind and the
// second counts the model too, so <10, 9> stores eight values. Colour names have a second row with
// the other spelling and the same function. The last two rows are not padded, since their function
// tests the count itself.
constexpr BuiltinRow kVersion1Rows[] = {
    {"d3d_start", Function_Padded<F_D3DStart, 0>, 0},
    {"d3d_end", Function_Padded<F_D3DEnd, 0>, 0},
    {"d3d_set_perspective", Function_Padded<F_D3DSetPerspective, 1>, 1},
    {"d3d_set_hidden", Function_Padded<F_D3DSetHidden, 1>, 1},
    {"d3d_set_depth", Function_Padded<F_D3DSetDepth, 1>, 1},
    {"d3d_set_shading", Function_Padded<F_D3DSetShading, 1>, 1},
    {"d3d_set_fog", Function_Padded<F_D3DSetFog, 4>, 4},
    {"d3d_set_culling", Function_Padded<F_D3DSetCulling, 1>, 1},
    {"d3d_set_zwriteenable", Function_Padded<F_D3DSetZWriteEnable, 1>, 1},
    {"d3d_primitive_begin", Function_Padded<F_D3DPrimitiveBegin, 1>, 1},
    {"d3d_primitive_begin_texture", Function_Padded<F_D3DPrimitiveBeginTexture, 2>, 2},
    {"d3d_primitive_end", Function_Padded<F_D3DPrimitiveEnd, 0>, 0},
    {"d3d_vertex", Function_Padded<F_D3DVertex, 3>, 3},
    {"d3d_vertex_colour", Function_Padded<F_D3DVertexColour, 5>, 5},
    {"d3d_vertex_color", Function_Padded<F_D3DVertexColour, 5>, 5},
    {"d3d_vertex_texture", Function_Padded<F_D3DVertexTexture, 5>, 5},
    {"d3d_vertex_texture_colour", Function_Padded<F_D3DVertexTextureColour, 7>, 7},
    {"d3d_vertex_texture_color", Function_Padded<F_D3DVertexTextureColour, 7>, 7},
    {"d3d_vertex_normal", Function_Padded<F_D3DVertexNormal, 6>, 6},
    {"d3d_vertex_normal_colour", Function_Padded<F_D3DVertexNormalColour, 8>, 8},
    {"d3d_vertex_normal_color", Function_Padded<F_D3DVertexNormalColour, 8>, 8},
    {"d3d_vertex_normal_texture", Function_Padded<F_D3DVertexNormalTexture, 8>, 8},
    {"d3d_vertex_normal_texture_colour", Function_Padded<F_D3DVertexNormalTextureColour, 10>, 10},
    {"d3d_vertex_normal_texture_color", Function_Padded<F_D3DVertexNormalTextureColour, 10>, 10},
    {"d3d_draw_block", Function_Padded<F_D3DDrawBlock, 9>, 9},
    {"d3d_draw_cylinder", Function_Padded<F_D3DDrawCylinder, 11>, 11},
    {"d3d_draw_cone", Function_Padded<F_D3DDrawCone, 11>, 11},
    {"d3d_draw_ellipsoid", Function_Padded<F_D3DDrawEllipsoid, 10>, 10},
    {"d3d_draw_wall", Function_Padded<F_D3DDrawWall, 9>, 9},
    {"d3d_draw_floor", Function_Padded<F_D3DDrawFloor, 9>, 9},
    {"d3d_set_projection", Function_Padded<F_D3DSetProjection, 9>, 9},
    {"d3d_set_projection_ext", Function_Padded<F_D3DSetProjectionExt, 13>, 13},
    {"d3d_set_projection_ortho", Function_Padded<F_D3DSetProjectionOrtho, 5>, 5},
    {"d3d_set_projection_perspective", Function_Padded<F_D3DSetProjectionPerspective, 5>, 5},
    {"d3d_transform_set_identity", Function_Padded<F_TSetIdentity, 0>, 0},
    {"d3d_transform_set_translation", Function_Padded<F_TSetTranslation, 3>, 3},
    {"d3d_transform_set_scaling", Function_Padded<F_TSetScaling, 3>, 3},
    {"d3d_transform_set_rotation_x", Function_Padded<F_TSetRotationX, 1>, 1},
    {"d3d_transform_set_rotation_y", Function_Padded<F_TSetRotationY, 1>, 1},
    {"d3d_transform_set_rotation_z", Function_Padded<F_TSetRotationZ, 1>, 1},
    {"d3d_transform_set_rotation_axis", Function_Padded<F_TSetRotationAxis, 4>, 4},
    {"d3d_transform_add_translation", Function_Padded<F_TAddTranslation, 3>, 3},
    {"d3d_transform_add_scaling", Function_Padded<F_TAddScaling, 3>, 3},
    {"d3d_transform_add_rotation_x", Function_Padded<F_TAddRotationX, 1>, 1},
    {"d3d_transform_add_rotation_y", Function_Padded<F_TAddRotationY, 1>, 1},
    {"d3d_transform_add_rotation_z", Function_Padded<F_TAddRotationZ, 1>, 1},
    {"d3d_transform_add_rotation_axis", Function_Padded<F_TAddRotationAxis, 4>, 4},
    {"d3d_transform_stack_clear", Function_Padded<F_TStackClear, 0>, 0},
    {"d3d_transform_stack_empty", Function_Padded<F_TStackEmpty, 0>, 0},
    {"d3d_transform_stack_push", Function_Padded<F_TStackPush, 0>, 0},
    {"d3d_transform_stack_pop", Function_Padded<F_TStackPop, 0>, 0},
    {"d3d_transform_stack_top", Function_Padded<F_TStackTop, 0>, 0},
    {"d3d_transform_stack_discard", Function_Padded<F_TStackDiscard, 0>, 0},
    {"d3d_transform_vertex", Function_Padded<F_TransformVertex, 3>, 3},
    {"d3d_model_create", Function_Padded<F_ModelCreate, 0>, 0},
    {"d3d_model_destroy", Function_Padded<F_ModelDestroy, 1>, 1},
    {"d3d_model_clear", Function_Padded<F_ModelClear, 1>, 1},
    {"d3d_model_load", Function_Padded<F_ModelLoad, 2>, 2},
    {"d3d_model_save", Function_Padded<F_ModelSave, 2>, 2},
    {"d3d_model_draw", Function_Padded<F_ModelDraw, 5>, 5},
    {"d3d_model_primitive_begin", Function_Padded<F_ModelCommand<0, 2>, 2>, 2},
    {"d3d_model_primitive_end", Function_Padded<F_ModelCommand<1, 1>, 1>, 1},
    {"d3d_model_vertex", Function_Padded<F_ModelCommand<2, 4>, 4>, 4},
    {"d3d_model_vertex_colour", Function_Padded<F_ModelCommand<3, 6>, 6>, 6},
    {"d3d_model_vertex_color", Function_Padded<F_ModelCommand<3, 6>, 6>, 6},
    {"d3d_model_vertex_texture", Function_Padded<F_ModelCommand<4, 6>, 6>, 6},
    {"d3d_model_vertex_texture_colour", Function_Padded<F_ModelCommand<5, 8>, 8>, 8},
    {"d3d_model_vertex_texture_color", Function_Padded<F_ModelCommand<5, 8>, 8>, 8},
    {"d3d_model_vertex_normal", Function_Padded<F_ModelCommand<6, 7>, 7>, 7},
    {"d3d_model_vertex_normal_colour", Function_Padded<F_ModelCommand<7, 9>, 9>, 9},
    {"d3d_model_vertex_normal_color", Function_Padded<F_ModelCommand<7, 9>, 9>, 9},
    {"d3d_model_vertex_normal_texture", Function_Padded<F_ModelCommand<8, 9>, 9>, 9},
    {"d3d_model_vertex_normal_texture_colour", Function_Padded<F_ModelCommand<9, 11>, 11>, 11},
    {"d3d_model_vertex_normal_texture_color", Function_Padded<F_ModelCommand<9, 11>, 11>, 11},
    {"d3d_model_block", Function_Padded<F_ModelCommand<10, 9>, 9>, 9},
    {"d3d_model_cylinder", Function_Padded<F_ModelCommand<11, 11>, 11>, 11},
    {"d3d_model_cone", Function_Padded<F_ModelCommand<12, 11>, 11>, 11},
    {"d3d_model_ellipsoid", Function_Padded<F_ModelCommand<13, 10>, 10>, 10},
    {"d3d_model_wall", Function_Padded<F_ModelCommand<14, 9>, 9>, 9},
    {"d3d_model_floor", Function_Padded<F_ModelCommand<15, 9>, 9>, 9},
    {"d3d_light_define_ambient", Function_Padded<F_LightDefineAmbient, 1>, 1},
    {"d3d_light_define_direction", Function_Padded<F_LightDefineDirection, 5>, 5},
    {"d3d_light_define_point", Function_Padded<F_LightDefinePoint, 6>, 6},
    {"d3d_light_enable", Function_Padded<F_LightEnable, 2>, 2},
    {"d3d_set_lighting", Function_Padded<F_SetLighting, 1>, 1},
    {"Pellux_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
    {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
};

// Added for both data versions, between the version-specific rows. matrix_build and
// matrix_multiply are left unpadded because they report a wrong argument count themselves, which
// padding would hide.
constexpr BuiltinRow kEveryVersionRows[] = {
    {"matrix_get", Function_Padded<F_MatrixGet, 1>, 1},
    {"matrix_set", Function_Padded<F_MatrixSet, 2>, 2},
    {"matrix_build_identity", Function_Padded<F_MatrixBuildIdentity, 0>, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", Function_Padded<F_MatrixBuildLookAt, 9>, 9},
    {"matrix_build_projection_ortho", Function_Padded<F_MatrixBuildOrtho, 4>, 4},
    {"matrix_build_projection_perspective", Function_Padded<F_MatrixBuildPerspective, 4>, 4},
    {"matrix_build_projection_perspective_fov", Function_Padded<F_MatrixBuildPerspectiveFov, 4>, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", Function_Padded<F_MatrixTransformVertex, 4>, 4},
    {"frustum_build", Function_Padded<F_FrustumBuild, 0>, 0},
    {"frustum_test_sphere", Function_Padded<F_FrustumTestSphere, 4>, 4},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

// The GPU-state setters and getters are not padded, so that Count and Values see the script's real
// argument count. The light rows reuse bodies that read their arguments without a test, so most of
// them are padded; draw_light_get tests its own count.
constexpr BuiltinRow kVersion2Rows[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0},
    {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},
    {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
    {"gpu_set_blendenable", F_GpuSetBlendEnable, 1},
    {"gpu_set_ztestenable", F_GpuSetZTestEnable, 1},
    {"gpu_set_zfunc", F_GpuSetZFunc, 1},
    {"gpu_set_zwriteenable", F_GpuSetZWriteEnable, 1},
    {"gpu_set_fog", F_GpuSetFog, 4},
    {"gpu_set_cullmode", F_GpuSetCullMode, 1},
    {"gpu_set_blendmode", F_GpuSetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt, 2},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha, 4},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable, 4},
    {"gpu_set_alphatestenable", F_GpuSetAlphaTestEnable, 1},
    {"gpu_set_alphatestref", F_GpuSetAlphaTestRef, 1},
    {"gpu_set_alphatestfunc", F_GpuSetAlphaTestFunc, 1},
    {"gpu_set_texfilter", F_GpuSetTexFilter, 1},
    {"gpu_set_texfilter_ext", F_GpuSetTexFilterExt, 2},
    {"gpu_set_texrepeat", F_GpuSetTexRepeat, 1},
    {"gpu_set_texrepeat_ext", F_GpuSetTexRepeatExt, 2},
    {"gpu_get_blendenable", F_GpuGetBlendEnable, 0},
    {"gpu_get_ztestenable", F_GpuGetZTestEnable, 0},
    {"gpu_get_zfunc", F_GpuGetZFunc, 0},
    {"gpu_get_zwriteenable", F_GpuGetZWriteEnable, 0},
    {"gpu_get_fog", F_GpuGetFog, 0},
    {"gpu_get_cullmode", F_GpuGetCullMode, 0},
    {"gpu_get_blendmode", F_GpuGetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GpuGetBlendModeSrc, 0},
    {"gpu_get_blendmode_dest", F_GpuGetBlendModeDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GpuGetBlendModeSrcAlpha, 0},
    {"gpu_get_blendmode_destalpha", F_GpuGetBlendModeDestAlpha, 0},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable, 0},
    {"gpu_get_alphatestenable", F_GpuGetAlphaTestEnable, 0},
    {"gpu_get_alphatestref", F_GpuGetAlphaTestRef, 0},
    {"gpu_get_alphatestfunc", F_GpuGetAlphaTestFunc, 0},
    {"gpu_get_texfilter", F_GpuGetTexFilter, 0},
    {"gpu_get_texfilter_ext", F_GpuGetTexFilterExt, 1},
    {"gpu_get_texrepeat", F_GpuGetTexRepeat, 0},
    {"gpu_get_texrepeat_ext", F_GpuGetTexRepeatExt, 1},
    {"gpu_push_state", F_GpuPushState, 0},
    {"gpu_pop_state", F_GpuPopState, 0},
    {"gpu_get_state", F_GpuGetState, 0},
    {"gpu_set_state", F_GpuSetState, 1},
    {"draw_light_define_ambient", Function_Padded<F_LightDefineAmbient, 1>, 1},
    {"draw_light_define_direction", Function_Padded<F_LightDefineDirection, 5>, 5},
    {"draw_light_define_point", Function_Padded<F_LightDefinePoint, 6>, 6},
    {"draw_light_enable", Function_Padded<F_LightEnable, 2>, 2},
    {"draw_set_lighting", Function_Padded<F_SetLighting, 1>, 1},
    {"draw_light_get_ambient", Function_Padded<F_DrawLightGetAmbient, 0>, 0},
    {"draw_light_get", F_DrawLightGet, 1},
    {"draw_get_lighting", Function_Padded<F_DrawGetLighting, 0>, 0},
};
// The 14 rows for every version are counted in both sums, so adding one there changes both
// numbers, while a version-specific row changes just one. Compilation stops until they agree.
static_assert(std::size(kVersion1Rows) + std::size(kEveryVersionRows) == 101, "version-1 data has 101 3D built-ins");
static_assert(std::size(kEveryVersionRows) + std::size(kVersion2Rows) == 70, "version-2 data has 70 3D built-ins");

}  // namespace

void Init3DFunctions() {
  // Read once and used for both tests, so exactly one version-specific list is added. The game
  // header must already be known when this runs.
  const bool version2 = GameHeader_Version2Mode();
  if (!version2) Function_AddRows(kVersion1Rows);
  // Stands between the two tests to keep the row order: version-1 rows come before the shared ones
  // and version-2 rows after them.
  Function_AddRows(kEveryVersionRows);
  if (version2) Function_AddRows(kVersion2Rows);
}
