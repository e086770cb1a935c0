#include "Support/VectorLoadRun.h"

#include <memory>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteVector.h"
#include "host/gpu/Device.h"

namespace {

// The device's start-up lines and refused textures; the fuzzer needs none of it.
struct SilentVectorConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

bool RunVector(const uint8_t* bytes, size_t size) {
  // An exact-size block: a read past the data is a read past the block.
  const std::unique_ptr<uint8_t[]> data(new uint8_t[size ? size : 1]);
  for (size_t i = 0; i < size; ++i) data[i] = bytes[i];
  CSprite sprite;
  std::string error;
  if (!sprite.LoadVectorData(data.get(), static_cast<int64_t>(size), 3, 4, &error)) return false;
  sprite.ComputeBounds();
  const int32_t frames = sprite.frameCount;
  for (int32_t f = -1; f <= frames && f < 64; ++f) {
    sprite.GetFrameBounds(f);
    for (const bool antiAlias : {false, true}) {
      Vector_SetAntiAlias(antiAlias);
      sprite.DrawVector(f, 3, 4, 10, 20, 1.5f, -2, 30, 0x123456, 0.5f);
    }
  }
  sprite.DrawTiled(0, 1, 2, 0.5f, 0.5f, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
  Vector_SetAntiAlias(false);
  GraphicsFlush();
  return true;
}

}  // namespace

bool VectorLoadRun_Once(const uint8_t* bytes, size_t size) {
  static SilentVectorConsole s_silent;
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  // The null device takes the vertices, so every index the renderer follows is followed; it is
  // started for the input and shut down after it, unless the caller has a device of its own.
  const bool ownDevice = !GR_D3D_Device();
  if (ownDevice) {
    GR_D3D_UseSystem(GPU_CreateSystemNamed("null"));
    GR_D3D_Init(nullptr, 64, 48, 0);
    Start_Frame();
  }
  const bool loaded = RunVector(bytes, size);
  if (ownDevice) {
    End_Frame(false);
    GR_D3D_Shutdown();
    GR_3D_Reset();
  }
  g_RunnerLog = previous;
  return loaded;
}
