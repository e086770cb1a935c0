/*
 * Loads skeleton sprites (an atlas, its page images and a JSON description), poses them per
 * instance and draws or collides them. A CSkeletonSprite owns the shared data; a CSkeletonInstance
 * points at that data and owns its own skeleton, animation state and bounds, so the sprite must
 * outlive it. Drawing and collision tests first go through CSkeletonInstance::Update, which turns
 * a frame number into elapsed animation time, places the root bone and recomputes world transforms
 * and bounds. The module's record links page loading with the data being loaded, and drawing with
 * the instance being drawn.
 */
#include "Files/Animation/SkeletonAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Run/Run.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Skeleton/AnimationState.h"
#include "Files/Skeleton/Atlas.h"
#include "Files/Skeleton/Skeleton.h"
#include "Files/Skeleton/SkeletonBounds.h"
#include "Files/Skeleton/SkeletonJson.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresMap.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kAnimationUpdateEvent = 58;  // "other" event number of Animation Update
// The primitive kind handed to GR_AllocVerts: three vertices make one triangle and none are
// shared, so a quad takes six.
constexpr int32_t kTriangleList = 4;
constexpr int32_t kRegionRun = 256;  // regions drawn from one allocation of the batch

// Where page images come from: the image of a SPRT record, or files.
struct PageSource {
  // Borrowed from the caller of LoadFromData. A non-null image is also the switch that makes
  // Atlas_CreatePageTexture decode memory instead of opening a file.
  const uint8_t* image = nullptr;
  uint32_t size = 0;
  // The page size stated by the caller, which may differ from the size of the decoded image;
  // SetPageSize reconciles the two.
  int32_t width = 0, height = 0;
};

// The whole file from the save area when it is there, else from beside the program.
bool ReadGameFile(const char* name, std::string* contents) {
  if (name == nullptr || *name == '\0') return false;
  int64_t size = 0;
  // The second test looks at data, not at existence, so a save file that exists but yields nothing
  // also falls through to the bundled one.
  void* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : nullptr;
  if (data == nullptr && LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
  if (data == nullptr) return false;
  // Copied by length, so zero bytes inside a binary file such as a PNG survive. The loader's
  // buffer is released straight after.
  contents->assign(static_cast<const char*>(data), static_cast<size_t>(size));
  MEM_FREE(data);
  return true;
}

// The skeleton code's way back into the engine for textures and whole files. It keeps no data of
// its own and forwards to the functions of this module, so one object serves all sprites.
class EngineHost : public SkeletonHost {
 public:
  void CreatePageTexture(AtlasPage* page, const char* path) override { Atlas_CreatePageTexture(page, path); }
  void DisposePageTexture(AtlasPage* page) override { Atlas_DisposePageTexture(page); }
  bool ReadWholeFile(const char* path, std::string* contents) override { return ReadGameFile(path, contents); }
};
// The module's record.
struct SkeletonAnimationState {
  // Filled just around the atlas read in LoadFromData and emptied again, because it holds a
  // borrowed pointer.
  PageSource pageSource;               // while a sprite's skeleton loads
  CInstance* drawnInstance = nullptr;  // the instance whose skeleton is being drawn
  EngineHost host;
};
SkeletonAnimationState g_animation;

// The rate by which Update and UpdateAtTime turn an animation's duration into a number of frames.
// In version 2 mode the timing source's rate is cut to a whole number; otherwise it is the room's
// speed, or 30 when there is none to be had.
int32_t FramesPerSecond() {
  if (GameHeader_Version2Mode()) return static_cast<int32_t>(g_TimingSource.GetFPS());
  int32_t speed = 0;
  return Run_CurrentRoomSpeed(&speed) ? speed : 30;
}

// The result takes the sign of a: Rem(-1, 10) is -1, not 9. n must not be 0, which Update makes
// sure of before calling.
int32_t Rem(int32_t a, int32_t n) { return a % n; }

// Building a std::string from a null pointer is undefined, so null names are turned into empty
// ones here.
std::string NameOrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Puts value (already set, owned by the call) under key, replacing what was there.
void PutInMap(CDS_Map* map, const char* key, ScriptValue& value) {
  ScriptValue k;
  DsCell_Zero(&k);
  ScriptValue_SetString(&k, key);
  // Add runs only when Replace found no such key, so a key filled twice ends up with one entry.
  // Both cells are released below on either path, and the caller must not use value afterwards.
  if (!map->Replace(k, value)) map->Add(k, value);
  ScriptValue_FreeToUndefined(&k);
  ScriptValue_FreeToUndefined(&value);
}

void SetMapReal(CDS_Map* map, const char* key, double value) {
  ScriptValue v;
  DsCell_Zero(&v);
  DsValue_SetReal(&v, value);
  PutInMap(map, key, v);
}

void SetMapString(CDS_Map* map, const char* key, const char* text) {
  ScriptValue v;
  DsCell_Zero(&v);
  ScriptValue_SetString(&v, text);
  PutInMap(map, key, v);
}

// The map's real under key; false when absent.
bool GetMapReal(const CDS_Map* map, const char* key, float* out) {
  ScriptValue k;
  DsCell_Zero(&k);
  ScriptValue_SetString(&k, key);
  const DsMapPair* const pair = map->Find(k);
  ScriptValue_FreeToUndefined(&k);
  // An absent key leaves *out as it was. SetBoneData and SetBoneState rely on this: a map with
  // just an "angle" changes the angle and nothing else.
  if (pair == nullptr) return false;
  *out = static_cast<float>(ScriptValue_GetReal(&pair->value));
  return true;
}

void PutVertex(VertexColourUV* v, float x, float y, float z, uint32_t colour, float u, float tv) {
  *v = VertexColourUV{x, y, z, colour, u, tv};
}

// Null when the attachment has no region or the region no page; the vertices are then allocated
// without a texture.
Texture* PageTexture(const TexturedAttachment* attachment) {
  const AtlasRegion* const region = attachment->region;
  if (region == nullptr || region->page == nullptr) return nullptr;
  return GR_Texture_Get(region->page->rendererObject);
}

// The page's size as its regions' texture coordinates need it (width x height pixels of an image
// of imageWidth x imageHeight): the page's texture may be larger than the image, rounded up to a
// power of two with the image in its top-left corner, and the coordinates address the whole
// texture, so the size is stretched by as much for a region to land on the image's own pixels.
void SetPageSize(AtlasPage* page, int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight) {
  // The plain size goes in first, so it stands when there is no texture to compare with or the
  // image size is not positive.
  page->width = width;
  page->height = height;
  const Texture* const texture = GR_Texture_Get(page->rendererObject);
  if (texture == nullptr || imageWidth <= 0 || imageHeight <= 0) return;
  // A 100 pixel wide image in a 128 wide texture turns a page width of 100 into 100 * 128 / 100 =
  // 128, so a region at x 50 gets 50 / 128 and lands on texel 50. The product is taken in 64 bits
  // so that large sizes do not overflow before the division.
  page->width = static_cast<int32_t>(int64_t{width} * texture->Width() / imageWidth);
  page->height = static_cast<int32_t>(int64_t{height} * texture->Height() / imageHeight);
}

}  // namespace

// Run before anything here that reads or frees an atlas, since that is when the host's texture and
// file functions are needed. Repeating it merely sets the same pointer again.
void SkeletonAnimation_Install() { Skeleton_SetHost(&g_animation.host); }
// CSkeletonSprite::Draw reads this pointer to find the skeleton to reuse. It is not owned and
// stays in force until the next call, so it must not be left pointing at a destroyed instance.
void SkeletonAnimation_SetDrawnInstance(CInstance* instance) { g_animation.drawnInstance = instance; }

// Gives a page its texture and its size. If the image cannot be read or decoded, the page is left
// as it came in and no error is raised here.
void Atlas_CreatePageTexture(AtlasPage* page, const char* path) {
  int32_t width = 0, height = 0;
  // While LoadFromData is reading an atlas, path is ignored and the page takes the image in
  // memory.
  if (g_animation.pageSource.image != nullptr) {
    uint32_t* const pixels =
        PNG_Load(g_animation.pageSource.image, g_animation.pageSource.size, &width, &height, false);
    if (pixels != nullptr) {
      // Four bytes per pixel, hence the factor in the byte count.
      page->rendererObject = GR_Texture_CreateFromPixels(width, height, pixels, width * height * 4);
      SetPageSize(page, g_animation.pageSource.width, g_animation.pageSource.height, width, height);
    }
    // Called after a failed decode too, and not before the texture has been made from the pixels.
    PNG_Free();
    return;
  }
  std::string bytes;
  if (!ReadGameFile(path, &bytes)) return;
  uint32_t* const pixels = PNG_Load(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()),
                                    &width, &height, false);
  if (pixels != nullptr) {
    page->rendererObject = GR_Texture_CreateFromPixels(width, height, pixels, width * height * 4);
    // Here the image itself defines the page, so the size changes only by as much as the texture
    // is larger than the image.
    SetPageSize(page, width, height, width, height);
  }
  PNG_Free();
}

// A negative rendererObject means that the page has no texture to free. Setting it to -1 makes a
// second call do nothing, and CSkeletonInstance::Release uses the same mark to keep a borrowed
// texture alive.
void Atlas_DisposePageTexture(AtlasPage* page) {
  if (page->rendererObject >= 0) GR_Texture_Free(page->rendererObject);
  page->rendererObject = -1;
}

// ---- CSkeletonSprite ---------------------------------------------------------------------------

CSkeletonSprite::~CSkeletonSprite() {
  // Freeing the atlas gives its page textures back through the host, so the host is put in place
  // first. The atlas goes last because the attachments in the skeleton data point at its regions.
  SkeletonAnimation_Install();
  SkeletonData_Free(data_);
  SkeletonJson_Free(json_);
  Atlas_Free(atlas_);
}

// The text belongs to the JSON reader, so the pointer lasts no longer than the sprite. Before any
// load it is the empty string.
const char* CSkeletonSprite::Error() const { return json_ != nullptr ? json_->error.c_str() : ""; }

// Builds the sprite from three blocks in memory. No result is returned: a failure shows as missing
// skeleton data, with the reason available from Error().
void CSkeletonSprite::LoadFromData(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas, uint32_t atlasLength,
                                   const uint8_t* image, uint32_t imageSize, int32_t pageWidth, int32_t pageHeight) {
  SkeletonAnimation_Install();
  // The texts are read as stored, from copies, so the record stays as it was and a restart
  // reads the same bytes.
  const std::string jsonText(reinterpret_cast<const char*>(json), jsonLength);
  // The page textures are created during the atlas read on the next line, so the image has to be
  // in place before it.
  g_animation.pageSource = PageSource{image, imageSize, pageWidth, pageHeight};
  atlas_ = Atlas_ReadFromText(reinterpret_cast<const char*>(atlas), atlasLength, "", nullptr);
  // Cleared at once: the pointer is borrowed, and a later load from files would otherwise take
  // this image for its own pages.
  g_animation.pageSource = PageSource{};
  // The reader is given the atlas because attachments named in the JSON are tied to atlas regions
  // as they are read.
  json_ = SkeletonJson_Create(atlas_);
  // This call takes no length and needs a terminating zero, which the std::string copy supplies
  // even if the stored block has none.
  data_ = SkeletonJson_ReadSkeletonData(json_, jsonText.c_str());
}

// Splits the path into folder and bare name, because Load adds ".atlas" and ".json" itself.
// "art/hero.json" gives "art/" and "hero".
bool CSkeletonSprite::LoadFromFile(const char* path) {
  const std::string p = path != nullptr ? path : "";
  const size_t slash = p.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = p.find_last_of('.');
  // A dot counts as the start of an extension only after the last slash. In "art.v2/hero" the dot
  // is at 3 and the name starts at 7, so the name stays "hero" and the folder keeps its dot.
  const size_t end = dot != std::string::npos && dot >= start ? dot : p.size();
  // With no image in memory, Atlas_CreatePageTexture reads the page images from files.
  g_animation.pageSource = PageSource{};
  return Load(p.substr(0, start), p.substr(start, end - start));
}

// Reads the atlas, then the skeleton that refers to it. An atlas that could not be read does not
// end the load by itself; the result depends on the skeleton data alone.
bool CSkeletonSprite::Load(const std::string& folder, const std::string& name) {
  SkeletonAnimation_Install();
  atlas_ = Atlas_ReadFromFile((folder + name + ".atlas").c_str(), nullptr);
  if (atlas_ != nullptr && atlas_->regions != nullptr) {
    g_RunnerLog->Output("First region name: %s, x: %d, y: %d\n", atlas_->regions->name.c_str(), atlas_->regions->x,
                        atlas_->regions->y);
  }
  if (atlas_ != nullptr && atlas_->pages != nullptr) {
    g_RunnerLog->Output("First page name: %s, size: %d, %d\n", atlas_->pages->name.c_str(), atlas_->pages->width,
                        atlas_->pages->height);
  }
  json_ = SkeletonJson_Create(atlas_);
  data_ = SkeletonJson_ReadSkeletonDataFile(json_, (folder + name + ".json").c_str());
  // json_ is kept after a failure, so Error() can still give the message that is logged here.
  if (data_ == nullptr) {
    g_RunnerLog->Output("Error: %s\n", json_->error.c_str());
    return false;
  }
  if (data_->defaultSkin != nullptr) g_RunnerLog->Output("Default skin name: %s\n", data_->defaultSkin->name.c_str());
  return true;
}

// Draws through the drawn instance's own skeleton when it has one, which keeps its animation, skin
// and attachments; otherwise through a temporary one.
void CSkeletonSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) const {
  if (!IsValid()) return;
  CInstance* const instance = g_animation.drawnInstance;
  CSkeletonInstance* const skeleton = instance != nullptr ? instance->GetSkeleton() : nullptr;
  // The instance may hold a skeleton made from another sprite's data, for instance when this
  // sprite is drawn explicitly from its code. Posing that one would show the wrong skeleton, so
  // the data pointers have to match.
  if (skeleton != nullptr && skeleton->GetSkeleton() != nullptr && skeleton->GetSkeleton()->data == data_) {
    Skeleton_SetYDown(true);
    // Passing the instance makes Update raise its Animation Update event, which the other drawing
    // methods here do not do.
    skeleton->Update(frame, x, y, xscale, yscale, angle, instance);
    if (instance->m_skeleton != skeleton) return;  // freed by the instance's Animation Update event
    DrawSkeleton(skeleton->GetSkeleton(), colour, alpha);
    if (skeleton->drawCollision) DrawBounds(skeleton->Bounds());
    return;
  }
  // The instance is left out on purpose: null names mean the first animation and the default skin,
  // and these must not be imposed on a skeleton that belongs to something else.
  DrawWithState(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

// Draws with a named animation and skin. If the given instance has a skeleton of this sprite, that
// skeleton is used and keeps the new animation, skin and position afterwards; otherwise a
// temporary one is built and dropped after the draw.
void CSkeletonSprite::DrawWithState(const char* animation, const char* skin, int32_t frame, float x, float y,
                                    float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                    CInstance* instance) const {
  if (!IsValid()) return;
  Skeleton_SetYDown(true);
  CSkeletonInstance* own = instance != nullptr ? instance->GetSkeleton() : nullptr;
  // A skeleton of another sprite is passed over in favour of a temporary one, so its state is not
  // disturbed.
  if (own != nullptr && own->GetSkeleton() != nullptr && own->GetSkeleton()->data != data_) own = nullptr;
  std::unique_ptr<CSkeletonInstance> temporary;
  if (own == nullptr) {
    temporary = std::make_unique<CSkeletonInstance>(*this);
    own = temporary.get();
  }
  if (animation != nullptr) {
    // Selecting an animation restarts it and sets the frame count to 0. The comparison lets an
    // animation that is already playing run on from draw to draw.
    if (own->GetAnimationName(0) != animation) own->SelectAnimation(animation);
  } else {
    own->SelectAnimation(nullptr);
  }
  if (skin != nullptr) {
    // SetSkin also puts the slots back to their set-up pose, which would undo attachments set by
    // hand, so it is skipped when the skin is already on.
    if (own->GetSkinName() != skin) own->SetSkin(skin);
  } else if (data_->defaultSkin != nullptr) {
    Skeleton_SetSkinByName(own->GetSkeleton(), data_->defaultSkin->name.c_str());
    Skeleton_SetSlotsToSetupPose(own->GetSkeleton());
  }
  // No instance is passed, so no event runs and the skeleton cannot be freed between here and the
  // draw.
  own->Update(frame, x, y, xscale, yscale, angle, nullptr);
  DrawSkeleton(own->GetSkeleton(), colour, alpha);
}

// Draws a moment given in seconds instead of frames. A temporary skeleton is used throughout, so
// no instance's animation or pose changes.
void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                                 float yscale, float angle, uint32_t colour, float alpha) const {
  if (!IsValid()) return;
  Skeleton_SetYDown(true);
  CSkeletonInstance temporary(*this);
  // A name that is not in the data counts as null, which selects the first animation.
  temporary.SelectAnimation(animation != nullptr && SkeletonData_FindAnimation(data_, animation) ? animation : nullptr);
  // The skin asked for comes first, then the default one; with neither, the skin is left as the
  // temporary instance was built.
  const char* const skinName = skin != nullptr                 ? skin
                               : data_->defaultSkin != nullptr ? data_->defaultSkin->name.c_str()
                                                               : nullptr;
  if (skinName != nullptr) Skeleton_SetSkinByName(temporary.GetSkeleton(), skinName);
  // Follows the skin, because the set-up attachments are looked up in the skin in force, and comes
  // before the update, so that the animation's own slot changes are laid over it.
  Skeleton_SetSlotsToSetupPose(temporary.GetSkeleton());
  temporary.UpdateAtTime(time, x, y, xscale, yscale, angle);
  DrawSkeleton(temporary.GetSkeleton(), colour, alpha);
}

// Poses a temporary skeleton and outlines its collision shapes. The images are not drawn.
void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                                    float angle) const {
  if (!IsValid()) return;
  Skeleton_SetYDown(true);
  CSkeletonInstance temporary(*this);
  temporary.SelectAnimation(animation != nullptr && SkeletonData_FindAnimation(data_, animation) ? animation : nullptr);
  temporary.Update(frame, x, y, xscale, yscale, angle, nullptr);
  DrawBounds(temporary.Bounds());
}

// Turns a posed skeleton into triangles in draw order. It reads the bones' world transforms as
// they are, so Update must have run first.
void CSkeletonSprite::DrawSkeleton(const Skeleton* skeleton, uint32_t colour, float alpha) {
  if (skeleton == nullptr) return;
  const float z = GR_3D_GetDepth();
  // The colour argument has red in its lowest byte and blue in the third; the parts are brought to
  // the range 0 to 1 to be multiplied with the slot's and skeleton's own colours.
  const float redPart = static_cast<float>(colour & 0xFF) / 255;
  const float greenPart = static_cast<float>((colour >> 8) & 0xFF) / 255;
  const float bluePart = static_cast<float>((colour >> 16) & 0xFF) / 255;
  // Vertices want alpha, red, green and blue from the top byte down, the reverse colour order of
  // the argument. Colour 0x0000FF with alpha 1 on a white slot gives 0xFFFF0000. The masks keep a
  // channel above 255 from spilling into its neighbour.
  const auto tint = [&](const Slot* slot) {
    const auto red = static_cast<int32_t>(slot->r * skeleton->r * redPart * 255);
    const auto green = static_cast<int32_t>(slot->g * skeleton->g * greenPart * 255);
    const auto blue = static_cast<int32_t>(slot->b * skeleton->b * bluePart * 255);
    const auto a = static_cast<int32_t>(slot->a * skeleton->a * alpha * 255);
    return ((static_cast<uint32_t>(green) << 8) & 0xFFFF) | (static_cast<uint32_t>(blue) & 0xFF) |
           ((static_cast<uint32_t>(red) << 16) & 0xFFFFFF) | (static_cast<uint32_t>(a) << 24);
  };
  // The cast holds only for attachments with a texture, so drawn() or a type test has to come
  // first.
  const auto pageOf = [](const Attachment* attachment) -> const AtlasPage* {
    const AtlasRegion* const region = static_cast<const TexturedAttachment*>(attachment)->region;
    return region != nullptr ? region->page : nullptr;
  };
  // Bounding boxes are collision shapes with no image; DrawBounds shows them instead.
  const auto drawn = [](const Attachment* attachment) {
    return attachment != nullptr && attachment->type != ATTACHMENT_BOUNDING_BOX;
  };
  // Slots in a row mostly share their page: its texture is looked up when the page changes.
  const AtlasPage* lastPage = nullptr;
  Texture* pageTexture = nullptr;
  // Kept outside the loop so that successive meshes reuse its storage.
  std::vector<float> world;
  const std::vector<Slot*>& order = skeleton->drawOrder;
  const size_t slots = order.size();
  // The step is missing from the loop head because a run of regions moves i past several slots at
  // once.
  for (size_t i = 0; i < slots;) {
    const Slot* const slot = order[i];
    const Attachment* const attachment = slot->attachment;
    if (!drawn(attachment)) {
      ++i;
      continue;
    }
    if (attachment->type == ATTACHMENT_REGION) {
      // A run of regions on one page takes its vertices from the batch at once (slots between
      // them that draw nothing stay in the run); the run is bounded to keep the block small.
      const AtlasPage* const page = pageOf(attachment);
      size_t end = i + 1;
      int32_t regions = 1;
      for (; end < slots && regions < kRegionRun; ++end) {
        const Attachment* const next = order[end]->attachment;
        if (!drawn(next)) continue;
        // One allocation has one texture, and slots must be drawn in order, so a mesh or another
        // page ends the run. end then points at that slot, and the outer loop goes on from there.
        if (next->type != ATTACHMENT_REGION || pageOf(next) != page) break;
        ++regions;
      }
      if (page != lastPage || page == nullptr) {
        lastPage = page;
        pageTexture = PageTexture(static_cast<const TexturedAttachment*>(attachment));
      }
      // Six vertices for each region counted above. The loop below must skip exactly the slots
      // that the counting loop skipped, or it would write past this block.
      auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, pageTexture, kLayoutColourUV, regions * 6));
      for (; i < end; ++i) {
        // When the allocation failed the loop still runs, writing nothing, so that i reaches end.
        if (v == nullptr || !drawn(order[i]->attachment)) continue;
        const auto* const region = static_cast<const RegionAttachment*>(order[i]->attachment);
        const uint32_t vertexColour = tint(order[i]);
        float p[8];
        // Fills p with four corners as x, y pairs, in the same order as the pairs in uvs.
        RegionAttachment_ComputeWorldVertices(region, skeleton->x, skeleton->y, order[i]->bone, p);
        const float* const uv = region->uvs.data();
        // Two triangles, corners 1 2 3 and 3 0 1, stored field by field: vertices built whole on
        // the stack and copied, or corners picked through an index table, stalled on reading
        // back their separate stores.
        const auto put = [&](VertexColourUV& out, float x, float y, float u, float tv) {
          out.x = x;
          out.y = y;
          out.z = z;
          out.colour = vertexColour;
          out.u = u;
          out.v = tv;
        };
        const float x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3], x2 = p[4], y2 = p[5], x3 = p[6], y3 = p[7];
        const float u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3], u2 = uv[4], v2 = uv[5], u3 = uv[6], v3 = uv[7];
        put(v[0], x1, y1, u1, v1);
        put(v[1], x2, y2, u2, v2);
        put(v[2], x3, y3, u3, v3);
        put(v[3], x3, y3, u3, v3);
        put(v[4], x0, y0, u0, v0);
        put(v[5], x1, y1, u1, v1);
        v += 6;
      }
      continue;
    }
    // Stepped here, before the several continue statements below, so that none of them can repeat
    // the same slot.
    ++i;
    const uint32_t vertexColour = tint(slot);
    const auto* const textured = static_cast<const TexturedAttachment*>(attachment);
    // Both kinds of mesh are drawn alike once their corners are in world space, so only the index
    // and texture coordinate arrays are picked by type.
    const std::vector<int32_t>* triangles = nullptr;
    const std::vector<float>* uvs = nullptr;
    if (attachment->type == ATTACHMENT_MESH) {
      const auto* const mesh = static_cast<const MeshAttachment*>(attachment);
      triangles = &mesh->triangles;
      uvs = &mesh->uvs;
    } else if (attachment->type == ATTACHMENT_SKINNED_MESH) {
      const auto* const mesh = static_cast<const SkinnedMeshAttachment*>(attachment);
      triangles = &mesh->triangles;
      uvs = &mesh->uvs;
    } else {
      continue;
    }
    // Resulting x, y pairs are addressed by the same vertex numbers as uvs, two floats to a
    // vertex.
    Attachment_ComputeWorldVertices(attachment, skeleton->x, skeleton->y, slot, &world);
    const auto count = static_cast<int32_t>(triangles->size());
    if (count == 0) continue;
    // The mesh is unrolled to one vertex per index, so count is the number of indices and not of
    // distinct corners.
    auto* const v =
        static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, PageTexture(textured), kLayoutColourUV, count));
    if (v == nullptr) continue;
    for (int32_t k = 0; k < count; ++k) {
      const auto t = static_cast<size_t>((*triangles)[k]);
      // Vertex t uses elements t * 2 and t * 2 + 1, so index 3 needs at least eight floats in both
      // arrays. An index beyond either one becomes a vertex at 0, 0 instead of a read outside the
      // array.
      const bool inside = t * 2 + 1 < world.size() && t * 2 + 1 < uvs->size();
      PutVertex(&v[k], inside ? world[t * 2] : 0, inside ? world[t * 2 + 1] : 0, z, vertexColour,
                inside ? (*uvs)[t * 2] : 0, inside ? (*uvs)[t * 2 + 1] : 0);
    }
  }
}

// Draws the box around all shapes, then the outline of each polygon. The coordinates are already
// in world space.
void CSkeletonSprite::DrawBounds(const SkeletonBounds* b) {
  if (b == nullptr) return;
  GR_Draw_Line(b->minX, b->minY, b->minX, b->maxY);
  GR_Draw_Line(b->minX, b->maxY, b->maxX, b->maxY);
  GR_Draw_Line(b->maxX, b->maxY, b->maxX, b->minY);
  GR_Draw_Line(b->maxX, b->minY, b->minX, b->minY);
  // count sets the number of polygons in use, not the size of the vector.
  for (int32_t i = 0; i < b->count; ++i) {
    const std::vector<float>& p = b->polygons[i];
    const size_t n = p.size() / 2;
    for (size_t k = 0; k < n; ++k) {
      // The remainder closes the outline: with four corners, corner 3 is joined to corner 0.
      const size_t next = (k + 1) % n;
      GR_Draw_Line(p[k * 2], p[k * 2 + 1], p[next * 2], p[next * 2 + 1]);
    }
  }
}

// Appends the names in the order of the data. What the list already holds stays in it.
void CSkeletonSprite::ListAnimations(int32_t list) const {
  if (data_ == nullptr) return;
  for (const auto& a : data_->animations) DsList_AddString(list, a->name.c_str());
}

void CSkeletonSprite::ListSkins(int32_t list) const {
  if (data_ == nullptr) return;
  for (const auto& s : data_->skins) DsList_AddString(list, s->name.c_str());
}

// Appends one map per slot describing the set-up pose, not what some instance currently shows;
// GetAttachmentName answers that.
void CSkeletonSprite::ListSlots(int32_t list) const {
  if (data_ == nullptr) return;
  for (const auto& s : data_->slots) {
    // The pairs are given as a key, a number and a text; the number is 0.0 throughout because the
    // values here are texts. A slot that starts out empty reports "(none)".
    const int32_t map =
        DsMap_CreateWithPairs(3, "name", 0.0, s->name.c_str(), "bone", 0.0, s->boneData->name.c_str(), "attachment",
                              0.0, s->hasAttachment ? s->attachmentName.c_str() : "(none)");
    // Added as a map rather than as a plain number, so the list knows the entry as a nested map.
    DsList_AddMap(list, map);
  }
}

// ---- CSkeletonInstance -------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite& sprite) {
  SkeletonAnimation_Install();
  // The skeleton's y axis points down the screen from the first instance on, so a collision
  // test before any draw sees the pose that is drawn.
  Skeleton_SetYDown(true);
  // Only the pointer to the sprite's data is taken, which is why the sprite has to stay alive as
  // long as the instance.
  SetSkeletonData(sprite.Data());
}

CSkeletonInstance::~CSkeletonInstance() { Release(); }

// Gives up everything built for the current skeleton and leaves null pointers, which the other
// methods take as having no skeleton. The state goes before the state data it was made from, the
// skeleton before the attachments its slots may point at, and those before the atlases that hold
// their regions.
void CSkeletonInstance::Release() {
  AnimationState_Free(state_);
  AnimationStateData_Free(stateData_);
  SkeletonBounds_Free(bounds_);
  Skeleton_Free(skeleton_);
  for (RegionAttachment* a : createdAttachments_) delete a;
  for (Atlas* a : createdAtlases_) {
    a->pages->rendererObject = -1;  // the page's texture belongs to its sprite
    Atlas_Free(a);
  }
  createdAttachments_.clear();
  createdAtlases_.clear();
  state_ = nullptr;
  stateData_ = nullptr;
  bounds_ = nullptr;
  skeleton_ = nullptr;
  current_ = nullptr;
}

// Starts over with new data: tracks, mixes, created attachments and the pose of the earlier
// skeleton are all lost. CopyFrom puts them back from its source as far as it carries them.
void CSkeletonInstance::SetSkeletonData(const SkeletonData* data) {
  Release();
  data_ = data;
  skeleton_ = Skeleton_Create(data);
  // The state and bounds stay null as well, so later calls on this instance return early.
  if (skeleton_ == nullptr) return;
  if (skeleton_->root != nullptr) {
    // Remembered before Update first overwrites the root's scale. Update multiplies the caller's
    // scale by these, so the scale designed into the skeleton is kept.
    rootScaleX_ = skeleton_->root->scaleX;
    rootScaleY_ = skeleton_->root->scaleY;
  }
  stateData_ = AnimationStateData_Create(data);
  state_ = AnimationState_Create(stateData_);
  state_->userData = this;
  if (!data->animations.empty()) SelectAnimation(nullptr);
  // The skin has to be set before the slots are reset, since the reset takes the slots'
  // attachments from it.
  if (data->defaultSkin != nullptr) Skeleton_SetSkinByName(skeleton_, data->defaultSkin->name.c_str());
  Skeleton_SetSlotsToSetupPose(skeleton_);
  bounds_ = SkeletonBounds_Create();
}

// Brings the pose to a frame and a placement: advances the animation, writes position, scale and
// angle to the skeleton and its root, lets the instance's event adjust the bones, then recomputes
// world transforms and bounds. The caller must check afterwards whether the event freed this
// object.
void CSkeletonInstance::Update(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                               CInstance* instance) {
  if (skeleton_ == nullptr) return;
  Bone* const root = skeleton_->root;
  // The size goes to the root bone and the sign to flipX and flipY below. An xscale of -2 on a
  // root scale of 0.5 gives a scale of 1 and flipX 1.
  const float sx = std::fabs(xscale * rootScaleX_), sy = std::fabs(rootScaleY_ * yscale);
  const bool changed = frame != frame_ || skeleton_->x != x || skeleton_->y != y ||
                       (root != nullptr && (root->scaleX != sx || root->scaleY != sy || root->rotation != angle));
  if (changed) {
    const float duration = current_ != nullptr ? current_->duration : 0;
    // The animation's length in whole frames, rounded: 1.5 seconds at 30 frames per second give
    // 45.
    const double frames = std::trunc(static_cast<double>(FramesPerSecond()) * duration + 0.5);
    // Checked before the cast, which is undefined for values an int32_t cannot hold. With 0 frames
    // the animation is not advanced, and the remainders below never divide by 0.
    const int32_t n = frames > 0 && frames < 2147483647.0 ? static_cast<int32_t>(frames) : 0;
    if (n > 0) {
      int32_t d = Rem(frame, n) - Rem(frame_, n);
      // Time only runs forward, round the loop if need be. With 45 frames, going from 43 to 47
      // gives 2 - 43 = -41, plus 45 is 4 frames, or 4 / 45 * 1.5 = 0.133 seconds. Going from 10
      // back to 8 plays 43 frames on.
      if (Rem(frame, n) < Rem(frame_, n)) d += n;
      const float delta = static_cast<float>(d) / static_cast<float>(n) * duration;
      AnimationState_Update(state_, delta);
      AnimationState_Apply(state_, skeleton_);
    }
    frame_ = frame;
    // Placement is written after the animation has been applied, because the animation may key the
    // root bone as well and the caller's scale and angle have to win.
    skeleton_->x = x;
    skeleton_->y = y;
    skeleton_->flipX = xscale * rootScaleX_ < 0 ? 1 : 0;
    skeleton_->flipY = rootScaleY_ * yscale < 0 ? 1 : 0;
    if (root != nullptr) {
      root->scaleX = sx;
      root->scaleY = sy;
      root->rotation = angle;
    }
  } else if (instance == nullptr) {
    // Nothing moved and there is no event to raise, so the transforms and bounds of the last
    // update still hold. This keeps repeated collision tests with the same placement cheap.
    return;
  }
  if (instance != nullptr) {
    // Raised between applying the animation and computing world transforms, so that bone values
    // set in the event show in this very update. It runs even when nothing else changed.
    Perform_Event(instance, instance, EVENT_OTHER, kAnimationUpdateEvent);
    // The event may have changed the instance's sprite, which frees this skeleton: then nothing
    // of it may be touched.
    if (instance->m_skeleton != this) return;
  }
  // Bounds follow the world transforms, since their polygons are worked out from the bones' world
  // positions.
  Skeleton_UpdateWorldTransform(skeleton_);
  SkeletonBounds_Update(bounds_, skeleton_, true);
}

// Converts seconds to the nearest whole frame and leaves the rest to Update, which also wraps
// times beyond the end. With 45 frames in 1.5 seconds, a time of 0.5 becomes trunc(15 + 0.5) = 15.
void CSkeletonInstance::UpdateAtTime(float time, float x, float y, float xscale, float yscale, float angle) {
  const float duration = current_ != nullptr ? current_->duration : 0;
  const double n = std::trunc(static_cast<double>(FramesPerSecond()) * duration + 0.5);
  const double frame = duration > 0 ? std::trunc(n * (static_cast<double>(time) / duration) + 0.5) : 0;
  // Clamped before the cast so that an extreme time still gives a defined integer.
  Update(static_cast<int32_t>(std::clamp(frame, -2147483648.0, 2147483647.0)), x, y, xscale, yscale, angle, nullptr);
}

// Plays an animation on track 0 in a loop, null meaning the first in the data. An unknown name
// changes nothing: the one playing goes on.
void CSkeletonInstance::SelectAnimation(const char* name) {
  if (data_ == nullptr || state_ == nullptr) return;
  const Animation* const animation = name == nullptr
                                         ? (data_->animations.empty() ? nullptr : data_->animations[0].get())
                                         : SkeletonData_FindAnimation(data_, name);
  if (animation == nullptr) return;
  current_ = animation;
  // Counting restarts at 0 so that the next Update advances from the start of the new animation to
  // the frame it is given.
  frame_ = 0;
  AnimationState_SetAnimation(state_, 0, animation, true);
}

// Like SelectAnimation but for any track from 0 up. Null is accepted for track 0 alone.
void CSkeletonInstance::SetAnimation(const char* name, int32_t track) {
  if (data_ == nullptr || state_ == nullptr || track < 0) return;
  const Animation* animation = nullptr;
  if (name == nullptr) {
    if (track != 0 || data_->animations.empty()) return;
    animation = data_->animations[0].get();
  } else {
    animation = SkeletonData_FindAnimation(data_, name);
  }
  if (animation == nullptr) return;
  // Track 0 sets the measure of time: Update converts frames with the duration of current_, and
  // the other tracks are advanced by the same number of seconds.
  if (track == 0) {
    current_ = animation;
    frame_ = 0;
  }
  AnimationState_SetAnimation(state_, track, animation, true);
}

// current_ is left alone even for track 0, so Update goes on converting frames with that
// animation's duration.
void CSkeletonInstance::ClearTrack(int32_t track) {
  if (state_ != nullptr) AnimationState_ClearTrack(state_, track);
}

// Empty when the track has nothing on it. DrawWithState compares this with the name asked for to
// decide whether to restart.
std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
  const TrackEntry* const entry = state_ != nullptr ? AnimationState_GetCurrent(state_, track) : nullptr;
  return entry != nullptr ? entry->animation->name : "";
}

// In seconds, for any animation of the data whether it plays or not. An unknown name is logged and
// gives 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const Animation* const animation = data_ != nullptr ? SkeletonData_FindAnimation(data_, name) : nullptr;
  if (animation == nullptr) {
    g_RunnerLog->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return 0;
  }
  return animation->duration;
}

float CSkeletonInstance::AnimationDuration() const { return current_ != nullptr ? current_->duration : 0; }

// Sets the seconds taken to blend from one animation into another. The setting sits in this
// instance's state data, so other instances of the sprite are unaffected.
void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (stateData_ != nullptr) AnimationStateData_SetMixByName(stateData_, from, to, duration);
}

// Null brings back the default skin, or does nothing if the data has none.
void CSkeletonInstance::SetSkin(const char* name) {
  if (skeleton_ == nullptr) return;
  if (name == nullptr) {
    if (data_->defaultSkin == nullptr) return;
    name = data_->defaultSkin->name.c_str();
  }
  Skeleton_SetSkinByName(skeleton_, name);
  // Makes the slots take up the new skin's attachments. Any attachment set by hand before this
  // call is replaced.
  Skeleton_SetSlotsToSetupPose(skeleton_);
}

std::string CSkeletonInstance::GetSkinName() const {
  return skeleton_ != nullptr && skeleton_->skin != nullptr ? skeleton_->skin->name : "";
}

// Puts an attachment into a slot by name; null empties the slot. An unknown slot or attachment
// leaves everything as it was.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachmentName) {
  if (skeleton_ == nullptr) return;
  const int32_t index = Skeleton_FindSlotIndex(skeleton_, slotName);
  if (index < 0) return;
  Slot* const slot = skeleton_->slots[index].get();
  if (attachmentName == nullptr) {
    Slot_SetAttachment(slot, nullptr);
    return;
  }
  Attachment* found = nullptr;
  // All skins are searched, not just the one in force, and the first match wins.
  for (size_t i = 0; i < data_->skins.size() && found == nullptr; ++i) {
    found = data_->skins[i]->GetAttachment(index, attachmentName);
  }
  // Created attachments come second, so one that shares its name with a skin's attachment for this
  // slot is not found. They are matched by name alone and fit any slot.
  for (size_t i = 0; i < createdAttachments_.size() && found == nullptr; ++i) {
    if (createdAttachments_[i]->name == attachmentName) found = createdAttachments_[i];
  }
  if (found != nullptr) Slot_SetAttachment(slot, found);
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const {
  const Slot* const slot = skeleton_ != nullptr ? Skeleton_FindSlot(skeleton_, slotName) : nullptr;
  return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name : "";
}

// Makes a region attachment from a rectangle of an existing texture by wrapping it in an atlas of
// one page and one region. It does not appear until SetAttachment puts it into a slot by its name.
void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width,
                                         int32_t height, float u, float v, float u2, float v2, float x, float y,
                                         float xscale, float yscale, float rotation) {
  auto* const atlas = new Atlas;
  auto* const page = new AtlasPage;
  page->atlas = atlas;
  page->name = NameOrEmpty(pageName);
  // The texture is borrowed. Release resets this number before freeing the atlas so that the
  // texture is not freed with it.
  page->rendererObject = textureId;
  page->width = static_cast<int32_t>(GR_Texture_GetWidth(textureId));
  page->height = static_cast<int32_t>(GR_Texture_GetHeight(textureId));
  auto* const region = new AtlasRegion;
  region->name = NameOrEmpty(name);
  // Equal original and packed sizes mean that no trimmed border is taken into account when the
  // corners are placed.
  region->width = region->originalWidth = width;
  region->height = region->originalHeight = height;
  region->u = u;
  region->v = v;
  region->u2 = u2;
  region->v2 = v2;
  region->page = page;
  atlas->pages = page;
  atlas->regions = region;
  // Going through the loader ties the attachment to the region and its texture coordinates in the
  // same way as attachments read from JSON.
  AtlasAttachmentLoader loader(atlas);
  std::unique_ptr<Attachment> made =
      loader.NewAttachment(nullptr, ATTACHMENT_REGION, region->name.c_str(), region->name.c_str());
  // Ownership leaves the unique_ptr here and passes to createdAttachments_ below, whose entries
  // Release deletes.
  auto* const attachment = static_cast<RegionAttachment*>(made.release());
  attachment->path = region->name;
  attachment->x = x;
  attachment->y = y;
  attachment->scaleX = xscale;
  attachment->scaleY = yscale;
  attachment->rotation = rotation;
  attachment->width = static_cast<float>(width);
  attachment->height = static_cast<float>(height);
  // The corner offsets are computed from position, scale, rotation and size, so this has to follow
  // all the assignments above.
  RegionAttachment_UpdateOffset(attachment);
  createdAttachments_.push_back(attachment);
  createdAtlases_.push_back(atlas);
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite& sprite, int32_t frame, float x,
                                                   float y, float xscale, float yscale, float rotation) {
  // The frame must come from a texture page, so other kinds of sprite are refused with a console
  // message.
  if (sprite.kind != SPRITE_BITMAP || sprite.pageEntries.empty() || sprite.pageEntries[0] == nullptr) {
    g_MessageConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                             sprite.name != nullptr ? sprite.name : "");
    return;
  }
  const auto count = static_cast<int32_t>(sprite.pageEntries.size());
  // Wraps any frame into range, negative ones included: with 4 frames, -1 gives (-1 + 4) % 4 = 3.
  const CTexturePage* const entry = sprite.pageEntries[static_cast<size_t>(((frame % count) + count) % count)];
  if (entry == nullptr) return;
  const int32_t texture = entry->texture;
  // Factors from pixels to texture coordinates: in a texture 256 wide, a source x of 64 becomes
  // 0.25. A texture without a size gives 0 instead of a division by zero.
  const float tw = GR_Texture_GetWidth(texture) > 0 ? 1 / GR_Texture_GetWidth(texture) : 0;
  const float th = GR_Texture_GetHeight(texture) > 0 ? 1 / GR_Texture_GetHeight(texture) : 0;
  CreateAttachment(name, sprite.name, texture, sprite.width, sprite.height, entry->sourceX * tw, entry->sourceY * th,
                   (entry->sourceX + entry->sourceWidth) * tw, (entry->sourceY + entry->sourceHeight) * th, x, y,
                   xscale, yscale, rotation);
}

// Writes the bone's set-up values into the map, as opposed to its present pose, which GetBoneState
// gives. False means that the bone or the map does not exist.
bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapIndex) const {
  const Bone* const bone = skeleton_ != nullptr ? Skeleton_FindBone(skeleton_, boneName) : nullptr;
  CDS_Map* const map = DsMap_Get(mapIndex);
  if (bone == nullptr || map == nullptr) return false;
  const BoneData* const d = bone->data;
  SetMapReal(map, "length", d->length);
  SetMapReal(map, "x", d->x);
  SetMapReal(map, "y", d->y);
  SetMapReal(map, "angle", d->rotation);
  SetMapReal(map, "xscale", d->scaleX);
  SetMapReal(map, "yscale", d->scaleY);
  // A root bone has no parent, and the key is then not written.
  if (d->parent != nullptr) SetMapString(map, "parent", d->parent->name.c_str());
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapIndex) {
  const Bone* const bone = skeleton_ != nullptr ? Skeleton_FindBone(skeleton_, boneName) : nullptr;
  const CDS_Map* const map = DsMap_Get(mapIndex);
  if (bone == nullptr || map == nullptr) return false;
  // Set-up values are shared by every instance of the sprite, as the bone-data built-ins intend.
  auto* const d = const_cast<BoneData*>(bone->data);
  // Keys that the map lacks keep their present values. "parent" is not read back, so the hierarchy
  // cannot be changed this way.
  GetMapReal(map, "length", &d->length);
  GetMapReal(map, "x", &d->x);
  GetMapReal(map, "y", &d->y);
  GetMapReal(map, "angle", &d->rotation);
  GetMapReal(map, "xscale", &d->scaleX);
  GetMapReal(map, "yscale", &d->scaleY);
  return true;
}

// Reports the present pose, both relative to the parent and in world space. The world values are
// those of the last Update.
bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapIndex) const {
  const Bone* const bone = skeleton_ != nullptr ? Skeleton_FindBone(skeleton_, boneName) : nullptr;
  CDS_Map* const map = DsMap_Get(mapIndex);
  if (bone == nullptr || map == nullptr) return false;
  SetMapReal(map, "x", bone->x);
  SetMapReal(map, "y", bone->y);
  SetMapReal(map, "angle", bone->rotation);
  SetMapReal(map, "xscale", bone->scaleX);
  SetMapReal(map, "yscale", bone->scaleY);
  SetMapReal(map, "worldX", bone->worldX);
  SetMapReal(map, "worldY", bone->worldY);
  SetMapReal(map, "worldAngle", bone->worldRotation);
  SetMapReal(map, "worldScaleX", bone->worldScaleX);
  SetMapReal(map, "worldScaleY", bone->worldScaleY);
  if (bone->parent != nullptr) SetMapString(map, "parent", bone->parent->data->name.c_str());
  return true;
}

// Changes the local pose of this instance only. The world values follow when Update next
// recomputes them, so the Animation Update event is the place where a change shows at once, before
// the animation is applied again.
bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapIndex) {
  Bone* const bone = skeleton_ != nullptr ? Skeleton_FindBone(skeleton_, boneName) : nullptr;
  const CDS_Map* const map = DsMap_Get(mapIndex);
  if (bone == nullptr || map == nullptr) return false;
  GetMapReal(map, "x", &bone->x);
  GetMapReal(map, "y", &bone->y);
  GetMapReal(map, "angle", &bone->rotation);
  GetMapReal(map, "xscale", &bone->scaleX);
  GetMapReal(map, "yscale", &bone->scaleY);
  return true;
}

// Rebuilds this instance after another: the same data, the animation on track 0, the skin, created
// attachments, slot contents and mixes. Other tracks are not carried over.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& source) {
  SetSkeletonData(source.data_);
  if (skeleton_ == nullptr || source.skeleton_ == nullptr) return;
  if (source.state_ != nullptr && !source.state_->tracks.empty()) {
    const TrackEntry* const entry = AnimationState_GetCurrent(source.state_, 0);
    SelectAnimation(entry != nullptr ? entry->animation->name.c_str() : nullptr);
  }
  const Skin* const skin = source.skeleton_->skin;
  Skeleton_SetSkinByName(skeleton_, skin != nullptr ? skin->name.c_str() : "");
  Skeleton_SetSlotsToSetupPose(skeleton_);
  // Has to come before the slots are filled, because SetAttachment looks these up by name. Each
  // copy gets an atlas of its own but refers to the same texture.
  for (size_t i = 0; i < source.createdAttachments_.size(); ++i) {
    const RegionAttachment* const a = source.createdAttachments_[i];
    const AtlasRegion* const r = a->region;
    CreateAttachment(a->name.c_str(), r->page->name.c_str(), r->page->rendererObject, r->width, r->height, r->u, r->v,
                     r->u2, r->v2, a->x, a->y, a->scaleX, a->scaleY, a->rotation);
  }
  for (size_t i = 0; i < source.skeleton_->slots.size(); ++i) {
    const Slot* const slot = source.skeleton_->slots[i].get();
    if (slot->attachment != nullptr) SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str());
  }
  // The mixes can be copied with their animation pointers because both instances use the same
  // skeleton data.
  for (const AnimationMix& mix : source.stateData_->mixes) {
    AnimationStateData_SetMix(stateData_, mix.from, mix.to, mix.duration);
  }
  drawCollision = source.drawCollision;
  skeleton_->x = -source.skeleton_->x;
  const Bone* const root = source.skeleton_->root;
  Update(source.frame_, source.skeleton_->x, source.skeleton_->y, root != nullptr ? root->scaleX : 1,
         root != nullptr ? root->scaleY : 1, root != nullptr ? root->rotation : 0, nullptr);
}

// ---- Collision ---------------------------------------------------------------------------------

bool CSkeletonInstance::GetBoundingBox(int32_t rect[4], int32_t frame, float x, float y, float xscale, float yscale,
                                       float angle) {
  if (bounds_ == nullptr) return false;
  // Poses the skeleton at the placement being tested, as the collision methods below do too, so a
  // query can move it. With no instance passed, no event is raised during a collision test.
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  // A skeleton without bounding box attachments has no box, and rect is left unwritten.
  if (bounds_->count == 0) return false;
  // Adding 0.5 before cutting rounds to whole pixels: 10.4 gives 10 and 10.6 gives 11.
  rect[0] = static_cast<int32_t>(std::trunc(bounds_->minX + 0.5f));
  rect[1] = static_cast<int32_t>(std::trunc(bounds_->minY + 0.5f));
  rect[2] = static_cast<int32_t>(std::trunc(bounds_->maxX + 0.5f));
  rect[3] = static_cast<int32_t>(std::trunc(bounds_->maxY + 0.5f));
  return true;
}

// Tests against the polygons themselves, not merely the box around them.
bool CSkeletonInstance::CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py) {
  if (bounds_ == nullptr) return false;
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  return SkeletonBounds_ContainsPoint(bounds_, px, py) != nullptr;
}

// Testing the first end for being inside is enough: if just one end is inside, the segment crosses
// an edge and the first test finds it.
bool CSkeletonInstance::CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
  if (bounds_ == nullptr) return false;
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  // An end inside a polygon counts as well as a crossing: a segment wholly inside still meets it.
  return SkeletonBounds_IntersectsSegment(bounds_, x1, y1, x2, y2) != nullptr ||
         SkeletonBounds_ContainsPoint(bounds_, x1, y1) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2) {
  if (bounds_ == nullptr) return false;
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  // The diagonal and the four sides, as start and end points.
  const float segments[5][4] = {
      {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segments) {
    if (SkeletonBounds_IntersectsSegment(bounds_, s[0], s[1], s[2], s[3]) != nullptr) return true;
  }
  // A rectangle wholly inside a polygon crosses no edge but still collides; so does a polygon
  // wholly inside the rectangle.
  if (SkeletonBounds_ContainsPoint(bounds_, x1, y1) != nullptr) return true;
  // The corners may come in any order, so they are sorted before the range test.
  const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  for (int32_t i = 0; i < bounds_->count; ++i) {
    const std::vector<float>& p = bounds_->polygons[i];
    // One corner is enough: no side of the rectangle met a polygon by now, so a polygon lies
    // either wholly inside or wholly outside.
    if (p.size() >= 2 && p[0] >= left && p[0] <= right && p[1] >= top && p[1] <= bottom) return true;
  }
  return false;
}

namespace {
// (offset / radius)² of one axis of an ellipse. A radius of 0 (an ellipse under 2 px across)
// admits only the centre's column or row: any other lies infinitely far out.
float EllipseTerm(int32_t offset, int32_t radius) {
  if (radius == 0) return offset == 0 ? 0.0f : std::numeric_limits<float>::infinity();
  // An offset of 3 on a radius of 6 gives 0.25. The caller adds the terms of both axes, and a sum
  // above 1 lies outside the ellipse.
  const float q = static_cast<float>(offset) / static_cast<float>(radius);
  return q * q;
}
}  // namespace

// Walks the whole pixels shared by the ellipse's rectangle and the skeleton's box, and reports a
// hit at the first one that lies in both the ellipse and a polygon. rect holds left, top, right
// and bottom.
bool CSkeletonInstance::CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       const int32_t rect[4]) {
  if (bounds_ == nullptr) return false;
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  if (bounds_->count == 0) return false;
  const int32_t cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  // Whole-number halves: a rectangle from 0 to 9 has its centre at 4 and a radius of 4.
  const int32_t rx = (rect[2] - rect[0]) / 2, ry = (rect[3] - rect[1]) / 2;
  const float w = bounds_->maxX - bounds_->minX, h = bounds_->maxY - bounds_->minY;
  const float ox = x - bounds_->minX, oy = y - bounds_->minY;
  const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
  const float a = -angle * 3.1415927f / 180, c = std::cos(a), s = std::sin(a);
  // The overlap of the two boxes. If they do not meet, the start lies beyond the end and the loops
  // do not run.
  const auto i0 = static_cast<int32_t>(std::max(bounds_->minX, static_cast<float>(rect[0])));
  const auto i1 = static_cast<int32_t>(std::min(static_cast<float>(rect[2]), bounds_->maxX));
  const auto j0 = static_cast<int32_t>(std::max(bounds_->minY, static_cast<float>(rect[1])));
  const auto j1 = static_cast<int32_t>(std::min(static_cast<float>(rect[3]), bounds_->maxY));
  for (int32_t i = i0; i <= i1; ++i) {
    for (int32_t j = j0; j <= j1; ++j) {
      if (EllipseTerm(i - cx, rx) + EllipseTerm(j - cy, ry) > 1) continue;
      float u, v;
      if (plain) {
        u = static_cast<float>(i) - std::trunc(x - ox - 0.5f);
        v = static_cast<float>(j) - std::trunc(y - oy - 0.5f);
      } else {
        u = std::floor((c * (static_cast<float>(i) - x) + s * (static_cast<float>(j) - y)) / xscale + ox);
        v = std::floor((c * (static_cast<float>(j) - y) - s * (static_cast<float>(i) - x)) / yscale + oy);
      }
      if (u < 0 || u >= w || v < 0 || v >= h) continue;
      if (SkeletonBounds_ContainsPoint(bounds_, static_cast<float>(i), static_cast<float>(j)) != nullptr) return true;
    }
  }
  return false;
}

// Tests the edges of the other skeleton's polygons against this one's, then looks for polygons
// that lie wholly inside one another.
bool CSkeletonInstance::CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, int32_t otherFrame, float ox, float oy, float oxscale,
                                        float oyscale, float oangle) {
  if (bounds_ == nullptr || other == nullptr || other->bounds_ == nullptr) return false;
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  // Both skeletons are posed before either is read, since their polygons are compared in world
  // space.
  other->Update(otherFrame, ox, oy, oxscale, oyscale, oangle, nullptr);
  const SkeletonBounds* const them = other->bounds_;
  for (int32_t i = 0; i < them->count; ++i) {
    const std::vector<float>& p = them->polygons[i];
    const size_t n = p.size() / 2;
    for (size_t k = 0; k < n; ++k) {
      const size_t next = (k + 1) % n;
      if (SkeletonBounds_IntersectsSegment(bounds_, p[k * 2], p[k * 2 + 1], p[next * 2], p[next * 2 + 1])) return true;
    }
    // One polygon wholly inside the other crosses no edge but still collides.
    if (n > 0 && SkeletonBounds_ContainsPoint(bounds_, p[0], p[1]) != nullptr) return true;
  }
  // The loop above finds their polygons inside ours; this one finds ours inside theirs. A first
  // corner suffices, as no edges cross by now.
  for (int32_t i = 0; i < bounds_->count; ++i) {
    const std::vector<float>& p = bounds_->polygons[i];
    if (p.size() >= 2 && SkeletonBounds_ContainsPoint(them, p[0], p[1]) != nullptr) return true;
  }
  return false;
}

// Compares the skeleton with a bitmap sprite pixel by pixel over the overlap of their boxes. Each
// pixel is carried back into the sprite's image to look up its mask, then tested against the
// polygons.
bool CSkeletonInstance::CollideSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      const CSprite& sprite, const int32_t rect[4], int32_t otherFrame, float ox,
                                      float oy, float oxscale, float oyscale, float oangle) {
  if (bounds_ == nullptr || sprite.frameCount <= 0) return false;
  Update(frame, x, y, xscale, yscale, angle, nullptr);
  if (bounds_->count == 0) return false;
  // Must precede the reading of sprite.masks, which this call is there to fill.
  Sprite_InitMasks(sprite);
  const auto masks = static_cast<int32_t>(sprite.masks.size());
  const SpriteMask* mask = nullptr;
  if (masks > 0) {
    int32_t m = otherFrame % masks;
    // The remainder of a negative frame is negative: with 4 masks, frame -1 gives -1 and then 3.
    if (m < 0) m += masks;
    mask = &sprite.masks[static_cast<size_t>(m)];
  }
  // Degrees to radians with the sign turned, to undo the sprite's rotation.
  const float a = oangle * -0.017453292f, c = std::cos(a), s = std::sin(a);
  // A scale of 0 gets an inverse of 0, which avoids the division and maps the pixels on that axis
  // to the origin.
  const float inverseX = oxscale != 0 ? 1 / oxscale : 0, inverseY = oyscale != 0 ? 1 / oyscale : 0;
  const auto i0 = static_cast<int32_t>(std::max(bounds_->minX, static_cast<float>(rect[0])));
  const auto i1 = static_cast<int32_t>(std::min(static_cast<float>(rect[2]), bounds_->maxX));
  const auto j0 = static_cast<int32_t>(std::max(bounds_->minY, static_cast<float>(rect[1])));
  const auto j1 = static_cast<int32_t>(std::min(static_cast<float>(rect[3]), bounds_->maxY));
  for (int32_t i = i0; i <= i1; ++i) {
    for (int32_t j = j0; j <= j1; ++j) {
      const float di = static_cast<float>(i) - ox, dj = static_cast<float>(j) - oy;
      // Undoes position, rotation and scale in turn and adds the origin. For an unrotated sprite
      // at x 100 with scale 2 and origin 8, pixel 110 becomes 10 * 0.5 + 8 = 13.
      const auto px = static_cast<int32_t>((c * di + s * dj) * inverseX + static_cast<float>(sprite.xOrigin));
      const auto py = static_cast<int32_t>((c * dj - s * di) * inverseY + static_cast<float>(sprite.yOrigin));
      if (px < 0 || px >= sprite.width || py < 0 || py >= sprite.height) continue;
      // The mask has one byte per pixel, row after row: in a sprite 32 wide, column 5 of row 2 is
      // byte 69.
      const size_t at = static_cast<size_t>(py) * static_cast<size_t>(sprite.width) + static_cast<size_t>(px);
      // A position beyond the mask's bytes counts as empty. A sprite without any masks is solid
      // over its whole image.
      if (mask != nullptr && (at >= mask->bytes.size() || mask->bytes[at] == 0)) continue;
      if (SkeletonBounds_ContainsPoint(bounds_, static_cast<float>(i), static_cast<float>(j)) != nullptr) return true;
    }
  }
  return false;
}
