// action_draw_sprite on the null device, 10,000 calls a frame: through the built-in table the
// way compiled code calls it (VM_CallBuiltin with an id resolved by name, four real arguments,
// the relative flag set and self at (100, 50)), against CSprite::Draw called directly with the
// same arguments worked out (self's position added, frame 0, scale 1, angle 0, white, alpha 1).
// Each frame ends with the batch flushed. The sprites lie inside the view, so none is culled.
// Reported: ns per draw of both and their ratio (table / direct; the aim is at most 1.15).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Object/Object.h"
#include "Files/Platform/Bitmap32.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "host/gpu/null/NullDevice.h"

namespace {

constexpr int kDrawsPerFrame = 10000;
constexpr int kSide = 16;
constexpr float kSelfX = 100.0f, kSelfY = 50.0f;

// One object and the instance that draws.
class CDrawer : public bench::CObjectWorld {
 public:
  CDrawer() : CObjectWorld(Objects(), nullptr, 0) { m_self = m_room.CreateInstance(kSelfX, kSelfY, 0); }
  CInstance* Self() const { return m_self; }

 private:
  static std::vector<DataWriter::ObjectRecord> Objects() {
    DataWriter::ObjectRecord drawer;
    drawer.name = "obj_drawer";
    return {drawer};
  }
  CInstance* m_self = nullptr;
};

// A 16 x 16 sprite of one white frame, made at run time.
int32_t MakeSprite() {
  const int32_t sprite = Sprite_AddEmpty();
  const std::vector<uint32_t> pixels(kSide * kSide, 0xFFFFFFFFu);
  std::vector<std::unique_ptr<CBitmap32>> frames;
  frames.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), kSide, kSide)));
  Sprite_Data(sprite)->SetFrameBitmaps(std::move(frames));
  return sprite;
}

// Every call's argument block (sprite, x, y, frame) as compiled code hands it over, and the
// places the direct side draws at.
struct Calls {
  std::vector<ScriptValue> values;
  std::vector<ScriptValue*> pointers;
  std::vector<float> xs, ys;

  explicit Calls(int32_t sprite) {
    values.reserve(kDrawsPerFrame * 4);
    for (int i = 0; i < kDrawsPerFrame; ++i) {
      const float x = static_cast<float>((i * 37) % 500), y = static_cast<float>((i * 53) % 400);
      for (const double value : {double(sprite), double(x), double(y), 0.0}) values.push_back(bench::Real(value));
      xs.push_back(x + kSelfX);
      ys.push_back(y + kSelfY);
    }
    for (ScriptValue& value : values) pointers.push_back(&value);
  }
};

void BM_ActionDrawSprite(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  {
    const CDrawer drawer;
    InitActionFunctions();
    int id = -1;
    Code_Function_Find("action_draw_sprite", &id);
    const int32_t sprite = MakeSprite();
    const CSprite* const data = Sprite_Data(sprite);
    Calls calls(sprite);
    CInstance* const self = drawer.Self();
    ScriptValue result = bench::Real(0);
    g_ArgumentRelative = true;
    Start_Frame();
    bench::Compare(
        state, {"table", "direct", "draw"}, kDrawsPerFrame,
        [&] {
          for (int i = 0; i < kDrawsPerFrame; ++i) {
            VM_CallBuiltin(self, self, &result, 4, id, &calls.pointers[static_cast<size_t>(i) * 4]);
          }
          GraphicsFlush();
          GR_BatchEndFrame();
        },
        [&] {
          for (int i = 0; i < kDrawsPerFrame; ++i) {
            data->Draw(0, calls.xs[static_cast<size_t>(i)], calls.ys[static_cast<size_t>(i)], 1.0f, 1.0f, 0.0f,
                       0xFFFFFF, 1.0f);
          }
          GraphicsFlush();
          GR_BatchEndFrame();
        });
    End_Frame(false);
    g_ArgumentRelative = false;
    Code_Function_Finish();
  }
  GR_D3D_Shutdown();
}
BENCHMARK(BM_ActionDrawSprite)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
