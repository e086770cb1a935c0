#pragma once
// The bodies of the GPU-state built-ins of the 3D registrar: setters and getters of single render
// and sampler states in the engine's codes, push and pop of the whole state, the whole state as a
// script map and back, and the drawing switches. Setters answer -1, getters 0 (the blend-mode
// getters -1) before anything else; a wrong argument count is a non-fatal run-time error that
// changes nothing. Main thread only.
#include "Files/Code/Function.h"

#define GPU_BUILTIN(name) void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// draw_light_get: [enabled, kind, x, y, z, range (or the direction), colour 0xAABBGGRR].
GPU_BUILTIN(F_DrawLightGet);

GPU_BUILTIN(F_GpuSetBlendEnable);
GPU_BUILTIN(F_GpuSetZTestEnable);
GPU_BUILTIN(F_GpuSetZFunc);
GPU_BUILTIN(F_GpuSetZWriteEnable);
GPU_BUILTIN(F_GpuSetFog);
GPU_BUILTIN(F_GpuSetCullMode);
GPU_BUILTIN(F_GpuSetBlendMode);
GPU_BUILTIN(F_GpuSetBlendModeExt);
GPU_BUILTIN(F_GpuSetBlendModeExtSepAlpha);
GPU_BUILTIN(F_GpuSetColourWriteEnable);
GPU_BUILTIN(F_GpuSetAlphaTestEnable);
GPU_BUILTIN(F_GpuSetAlphaTestRef);
GPU_BUILTIN(F_GpuSetAlphaTestFunc);
GPU_BUILTIN(F_GpuSetTexFilter);
GPU_BUILTIN(F_GpuSetTexFilterExt);
GPU_BUILTIN(F_GpuSetTexRepeat);
GPU_BUILTIN(F_GpuSetTexRepeatExt);

GPU_BUILTIN(F_GpuGetBlendEnable);
GPU_BUILTIN(F_GpuGetZTestEnable);
GPU_BUILTIN(F_GpuGetZFunc);
GPU_BUILTIN(F_GpuGetZWriteEnable);
GPU_BUILTIN(F_GpuGetFog);
GPU_BUILTIN(F_GpuGetCullMode);
GPU_BUILTIN(F_GpuGetBlendMode);
GPU_BUILTIN(F_GpuGetBlendModeExt);
GPU_BUILTIN(F_GpuGetBlendModeExtSepAlpha);
GPU_BUILTIN(F_GpuGetBlendModeSrc);
GPU_BUILTIN(F_GpuGetBlendModeDest);
GPU_BUILTIN(F_GpuGetBlendModeSrcAlpha);
GPU_BUILTIN(F_GpuGetBlendModeDestAlpha);
GPU_BUILTIN(F_GpuGetColourWriteEnable);
GPU_BUILTIN(F_GpuGetAlphaTestEnable);
GPU_BUILTIN(F_GpuGetAlphaTestRef);
GPU_BUILTIN(F_GpuGetAlphaTestFunc);
GPU_BUILTIN(F_GpuGetTexFilter);
GPU_BUILTIN(F_GpuGetTexFilterExt);
GPU_BUILTIN(F_GpuGetTexRepeat);
GPU_BUILTIN(F_GpuGetTexRepeatExt);

GPU_BUILTIN(F_GpuPushState);
GPU_BUILTIN(F_GpuPopState);
// A new map of the wanted states under their keys; the result is its index.
GPU_BUILTIN(F_GpuGetState);
// Sets the wanted states named by the map's string keys, in the map's iteration order.
GPU_BUILTIN(F_GpuSetState);

// draw_enable_alphablend and Pellux_EnableAlphaBlend: blending on or off.
GPU_BUILTIN(F_DrawEnableAlphaBlend);
// The pending batch goes to the device now.
GPU_BUILTIN(F_DrawFlush);
