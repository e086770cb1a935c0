/*
 * Feeds one input to the skeleton readers and then uses whatever came out. SkeletonLoadRun_Once
 * silences the log and makes sure a device exists, RunSkeleton splits off the selector byte, and
 * ReadTexts or ReadRecords loads the rest; both hand their skeletons to ExerciseSkeleton. The log,
 * the device and the sprite table are global, so calls must not overlap, and ReadRecords empties
 * the sprite table of whatever the caller had in it.
 */
#include "Support/SkeletonLoadRun.h"

#include <cstring>
#include <memory>
#include <string>

#include "Files/Animation/SkeletonAnimation.h"
#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameData.h"
#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/SkeletonData.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/SkeletonSamples.h"
#include "host/gpu/Device.h"

namespace {

// The device's start-up lines and the readers' complaints; the fuzzer needs none of it.
struct SilentSkeletonConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Bounds the work per input, since a document may declare any number of animations.
constexpr size_t kMaxAnimations = 8;

// Poses, draws and collides what was read, the way instances and the skeleton built-ins do.
void ExerciseSkeleton(const CSkeletonSprite& sprite) {
  // Drawn before the validity check on purpose: a sprite whose data did not read must survive a
  // draw too.
  sprite.Draw(3, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
  if (!sprite.IsValid()) return;
  const SkeletonData* const data = sprite.Data();
  CSkeletonInstance instance(sprite);
  int32_t rect[4];
  const int32_t ellipse[4] = {0, 0, 20, 20};
  // The bound is inclusive, for one pass that selects nothing. With two animations the passes are
  // 0, 1 and 2, the last one keeping the second animation; with none, the single pass poses the
  // skeleton without a selection. From eight animations on, the limit cuts that extra pass off.
  for (size_t a = 0; a <= data->animations.size() && a < kMaxAnimations; ++a) {
    if (a < data->animations.size()) instance.SelectAnimation(data->animations[a]->name.c_str());
    for (int32_t frame = 0; frame < 3; ++frame) {
      instance.Update(frame * 7, 10, 20, frame == 1 ? -1.5f : 1.0f, 2, 30.0f * frame, nullptr);
      CSkeletonSprite::DrawSkeleton(instance.GetSkeleton(), 0xFFFFFF, 0.5f);
      CSkeletonSprite::DrawBounds(instance.Bounds());
      // These queries pass their own frame and an unscaled, unrotated placement, which differ from
      // the pose Update has just set (frame 7 and a negative scale in the middle round, for
      // instance).
      instance.GetBoundingBox(rect, frame, 10, 20, 1, 1, 0);
      instance.CollidePoint(frame, 10, 20, 1, 1, 0, 12, 18);
      instance.CollideRectangle(frame, 10, 20, 1, 1, 0, -100, -100, 100, 100);
      instance.CollideLine(frame, 10, 20, 1, 1, 0, -50, 0, 50, 5);
      instance.CollideEllipse(frame, 10, 20, 1, 1, 0, ellipse);
    }
  }
  // Blending needs two animations. The mix is set before either is started, and they then run on
  // tracks 0 and 1 together.
  if (data->animations.size() >= 2) {
    instance.SetMix(data->animations[0]->name.c_str(), data->animations[1]->name.c_str(), 0.5f);
    instance.SetAnimation(data->animations[0]->name.c_str(), 0);
    instance.SetAnimation(data->animations[1]->name.c_str(), 1);
    instance.Update(1, 0, 0, 1, 1, 0, nullptr);
  }
  for (const auto& skin : data->skins) {
    instance.SetSkin(skin->name.c_str());
    instance.Update(2, 0, 0, 1, 1, 0, nullptr);
    CSkeletonSprite::DrawSkeleton(instance.GetSkeleton(), 0xFFFFFF, 1);
  }
  // The copy is taken when the instance carries both tracks and the last skin. Both are destroyed
  // at the end of the function, so state wrongly shared between them would be freed twice.
  CSkeletonInstance copy(sprite);
  copy.CopyFrom(instance);
  const char* const first = data->animations.empty() ? "" : data->animations[0]->name.c_str();
  sprite.DrawAtTime(first, nullptr, 0.25f, 5, 5, 1, 1, 45, 0xFFFFFF, 1);
  sprite.DrawCollision(first, 1, 5, 5, 1, 1, 0);
}

bool ReadTexts(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength) {
  const uint8_t noImage[1] = {0};
  CSkeletonSprite sprite;
  sprite.LoadFromData(reinterpret_cast<const uint8_t*>(json), static_cast<uint32_t>(jsonLength),
                      reinterpret_cast<const uint8_t*>(atlas), static_cast<uint32_t>(atlasLength), noImage, 1, 64, 64);
  ExerciseSkeleton(sprite);
  return sprite.IsValid();
}

bool ReadRecords(uint8_t* container, size_t size) {
  // The chunk walk of the container: tag and length words from offset 8, each chunk inside it.
  size_t at = 8;
  while (at + 8 <= size) {
    uint32_t length;
    std::memcpy(&length, container + at + 4, 4);
    // The loop condition keeps at + 8 within size, so the subtraction cannot wrap. With size 40
    // and at 8, a length of 24 just fits and 25 is refused.
    if (length > size - at - 8) return false;
    if (std::memcmp(container + at, "SPRT", 4) == 0) break;
    at += 8 + length;
  }
  // True only when the walk ran off the end without finding the tag; after the break, at is on the
  // "SPRT" header, whose length has passed the check above.
  if (at + 8 > size) return false;
  uint32_t length;
  std::memcpy(&length, container + at + 4, 4);
  const CGameChunk chunk("SPRT", container, static_cast<uint32_t>(size), static_cast<uint32_t>(at + 8), length);
  Sprite_FreeAll();
  Sprite_Load(chunk);
  // Clears any load error so that it does not carry over to the next input. The table is walked
  // whatever Sprite_Load returned.
  LoadGame_ClearError();
  bool read = false;
  for (int32_t i = 0; i < Sprite_Count() && i < 16; ++i) {
    const CSprite* const sprite = Sprite_Data(i);
    if (sprite == nullptr || !sprite->skeleton) continue;
    read = read || sprite->skeleton->IsValid();
    ExerciseSkeleton(*sprite->skeleton);
    CSkeletonInstance* const instance = Skeleton_CreateInstance(*sprite);
    sprite->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    Skeleton_DestroyInstance(instance);
  }
  // The container belongs to the caller, who frees it right after this returns, so no sprite read
  // from it may stay in the table.
  Sprite_FreeAll();
  return read;
}

bool RunSkeleton(const uint8_t* bytes, size_t size) {
  if (size == 0) return false;
  // An exact-size block: a read past the data is a read past the block.
  const size_t payloadSize = size - 1;
  const std::unique_ptr<uint8_t[]> payload(new uint8_t[payloadSize ? payloadSize : 1]);
  std::memcpy(payload.get(), bytes + 1, payloadSize);
  const char* const text = reinterpret_cast<const char*>(payload.get());
  using skeleton_samples::kRichAtlas;
  using skeleton_samples::kRichDocument;
  // A first byte of 7 gives 1, an atlas; 5 gives 2, records. For the two text kinds the sample
  // supplies the other half, so the input is read against a well-formed partner.
  switch (bytes[0] % 3) {
    case SKELETON_INPUT_DOCUMENT:
      return ReadTexts(text, payloadSize, kRichAtlas, std::strlen(kRichAtlas));
    case SKELETON_INPUT_ATLAS:
      return ReadTexts(kRichDocument, std::strlen(kRichDocument), text, payloadSize);
    default:
      return ReadRecords(payload.get(), payloadSize);
  }
}

}  // namespace

bool SkeletonLoadRun_Once(const uint8_t* bytes, size_t size) {
  static SilentSkeletonConsole s_silent;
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
  const bool read = RunSkeleton(bytes, size);
  // Flushed while the device is still up, and also with a caller's device, so this input's
  // vertices do not wait in its batch.
  GraphicsFlush();
  if (ownDevice) {
    End_Frame(false);
    GR_D3D_Shutdown();
    GR_3D_Reset();
  }
  g_RunnerLog = previous;
  return read;
}
