#pragma once
// The engine's side of skeleton sprites: CSkeletonSprite loads and owns a sprite's skeleton data
// and atlas (from a SPRT record or from ".json" and ".atlas" files with their page images) and
// draws it; CSkeletonInstance owns one instance's posed skeleton with its animation state, turns
// the instance's frame into animation time, and answers collision questions through the
// skeleton's bounding boxes. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Atlas;
struct AtlasPage;
struct Animation;
struct AnimationState;
struct AnimationStateData;
struct RegionAttachment;
struct Skeleton;
struct SkeletonBounds;
struct SkeletonData;
struct SkeletonJson;
class CInstance;
class CSprite;

// The runtime's page hooks: a page texture from the image in memory (a SPRT record's page) or
// from the file at path (save area first, then beside the program); disposing frees it.
void Atlas_CreatePageTexture(AtlasPage* page, const char* path);
void Atlas_DisposePageTexture(AtlasPage* page);
// Installs the engine as the runtime's host (done before every load and every instance).
void SkeletonAnimation_Install();

class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
  ~CSkeletonSprite();

  // Reads both texts (copied: the record is never changed) and the PNG page that follows them.
  void LoadFromData(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas, uint32_t atlasLength,
                    const uint8_t* image, uint32_t imageSize, int32_t pageWidth, int32_t pageHeight);
  // Loads "<folder><name>.atlas" and "<folder><name>.json" for a path to the ".json" file.
  bool LoadFromFile(const char* path);
  bool IsValid() const { return json_ != nullptr && data_ != nullptr && atlas_ != nullptr; }
  const SkeletonData* Data() const { return data_; }
  const char* Error() const;

  void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
            float alpha) const;
  void DrawWithState(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha, CInstance* instance) const;
  void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) const;
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                     float angle) const;
  static void DrawSkeleton(const Skeleton* skeleton, uint32_t colour, float alpha);
  static void DrawBounds(const SkeletonBounds* bounds);
  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListSlots(int32_t list) const;

 private:
  bool Load(const std::string& folder, const std::string& name);
  SkeletonJson* json_ = nullptr;
  SkeletonData* data_ = nullptr;
  Atlas* atlas_ = nullptr;
};

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(const CSkeletonSprite& sprite);
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
  ~CSkeletonInstance();

  void SetSkeletonData(const SkeletonData* data);
  // Poses the skeleton for the instance's values; with an instance, fires its Animation Update
  // event (other 58) and always recomputes the world transforms and the bounds.
  void Update(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
  void UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle);
  void SelectAnimation(const char* name);
  void SetAnimation(const char* name, int32_t track);
  void ClearTrack(int32_t track);
  std::string GetAnimationName(int32_t track) const;
  float GetAnimationDuration(const char* name) const;
  void SetMix(const char* from, const char* to, float duration);
  void SetSkin(const char* name);
  std::string GetSkinName() const;
  void SetAttachment(const char* slot, const char* attachment);
  std::string GetAttachmentName(const char* slot) const;
  void CreateAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width, int32_t height,
                        float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                        float rotation);
  void CreateAttachmentFromSprite(const char* name, const CSprite& sprite, int32_t frame, float x, float y,
                                  float xscale, float yscale, float rotation);
  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);
  void CopyFrom(const CSkeletonInstance& source);

  // Collision (each poses the skeleton first); rect is left, top, right, bottom.
  bool GetBoundingBox(int32_t rect[4], int32_t frame, float x, float y, float xscale, float yscale, float angle);
  bool CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
  bool CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                   float x2, float y2);
  bool CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                        float x2, float y2);
  bool CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle, const int32_t rect[4]);
  bool CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                       CSkeletonInstance* other, int32_t otherFrame, float ox, float oy, float oxscale, float oyscale,
                       float oangle);
  bool CollideSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle, const CSprite& sprite,
                     const int32_t rect[4], int32_t otherFrame, float ox, float oy, float oxscale, float oyscale,
                     float oangle);

  float AnimationDuration() const;
  Skeleton* GetSkeleton() const { return skeleton_; }
  SkeletonBounds* Bounds() const { return bounds_; }
  int32_t Frame() const { return frame_; }
  bool drawCollision = false;

 private:
  void Release();
  int32_t frame_ = 0;
  float rootScaleX_ = 1, rootScaleY_ = 1;
  std::vector<RegionAttachment*> createdAttachments_;
  std::vector<Atlas*> createdAtlases_;
  Skeleton* skeleton_ = nullptr;
  SkeletonBounds* bounds_ = nullptr;
  const Animation* current_ = nullptr;
  AnimationState* state_ = nullptr;
  AnimationStateData* stateData_ = nullptr;
  const SkeletonData* data_ = nullptr;
};

// The instance being drawn by the room or by draw_self (null outside those draws).
void SkeletonAnimation_SetDrawnInstance(CInstance* instance);
