#pragma once
// Texture atlases of the skeletal runtime: the page images a skeleton's attachments are cut from,
// each with its named regions, read from the atlas text. Page images are made and freed by the
// engine through the installed page loader, and files are read through it too. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include "Files/Skeleton/Extension.h"

struct Atlas;

struct AtlasPage : ExtensionAllocated {
  Atlas* atlas = nullptr;
  std::string name;  // the page line: the image file's name
  int32_t format = -1;
  int32_t minFilter = -1, magFilter = -1;
  int32_t uWrap = 0, vWrap = 0;  // 0 none, 1 clamp, 2 repeat
  int32_t rendererObject = -1;   // engine texture id, -1 when none (0 is a texture id too)
  int32_t width = 0, height = 0;
  AtlasPage* next = nullptr;
};

struct AtlasRegion : ExtensionAllocated {
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int32_t offsetX = 0, offsetY = 0;
  int32_t originalWidth = 0, originalHeight = 0;  // size before whitespace was cropped
  int32_t index = 0;
  bool rotate = false;
  bool hasSplits = false, hasPads = false;
  std::array<int32_t, 4> splits{}, pads{};
  AtlasPage* page = nullptr;
  AtlasRegion* next = nullptr;
};

struct Atlas : ExtensionAllocated {
  AtlasPage* pages = nullptr;
  AtlasRegion* regions = nullptr;
  void* rendererObject = nullptr;
};

enum AtlasFormat : int32_t {
  ATLAS_ALPHA,
  ATLAS_INTENSITY,
  ATLAS_LUMINANCE_ALPHA,
  ATLAS_RGB565,
  ATLAS_RGBA4444,
  ATLAS_RGB888,
  ATLAS_RGBA8888,
  ATLAS_FORMAT_COUNT
};
inline constexpr const char* kAtlasFormatNames[] = {"Alpha",    "Intensity", "LuminanceAlpha", "RGB565",
                                                    "RGBA4444", "RGB888",    "RGBA8888"};
static_assert(sizeof(kAtlasFormatNames) / sizeof(kAtlasFormatNames[0]) == ATLAS_FORMAT_COUNT);
enum AtlasFilter : int32_t {
  ATLAS_NEAREST,
  ATLAS_LINEAR,
  ATLAS_MIPMAP,
  ATLAS_MIPMAP_NEAREST_NEAREST,
  ATLAS_MIPMAP_LINEAR_NEAREST,
  ATLAS_MIPMAP_NEAREST_LINEAR,
  ATLAS_MIPMAP_LINEAR_LINEAR,
  ATLAS_FILTER_COUNT
};
inline constexpr const char* kAtlasFilterNames[] = {
    "Nearest",           "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest", "MipMapNearestLinear",
    "MipMapLinearLinear"};
static_assert(sizeof(kAtlasFilterNames) / sizeof(kAtlasFilterNames[0]) == ATLAS_FILTER_COUNT);

// What the runtime asks of its host: page textures and whole files.
class SkeletonHost {
 public:
  virtual ~SkeletonHost() = default;
  // Sets the page's texture id and size from the image at path; leaves them on failure.
  virtual void CreatePageTexture(AtlasPage* page, const char* path) = 0;
  virtual void DisposePageTexture(AtlasPage* page) = 0;
  // The whole file, false when it cannot be read.
  virtual bool ReadWholeFile(const char* path, std::string* contents) = 0;
};
// Installs the host (null: pages get no texture and files cannot be read).
void Skeleton_SetHost(SkeletonHost* host);
SkeletonHost* Skeleton_Host();

// Reads an atlas from length bytes of text; page images are found in folder. Null on a
// structural fault (the pages made so far are disposed).
Atlas* Atlas_ReadFromText(const char* text, int64_t length, const char* folder, void* rendererObject);
Atlas* Atlas_ReadFromFile(const char* path, void* rendererObject);
// The first region named name (byte comparison), or null.
AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name);
// Disposes every page's texture and frees the atlas (null allowed).
void Atlas_Free(Atlas* atlas);
