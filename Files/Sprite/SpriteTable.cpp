#include "Files/Sprite/SpriteTable.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/Http.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Resource/ResourceFile.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/ResourceTable.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteModuleState.h"
#include "Platform/Hash.h"
#include "Platform/HashString.h"

SpriteModuleState g_spriteModule;

namespace {

// Names hash to MurmurHash3 with bit 31 cleared; 0 marks an empty entry, so a name whose hash is
// 0 is stored under 1. Keys are the table's name copies and are compared as texts.
struct SpriteNameTraits {
  static uint32_t Hash(const char* name) {
    const uint32_t hash = HashString(name) & 0x7FFFFFFFu;
    return hash != 0 ? hash : 1;
  }
  static bool Equal(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }
};
using NameMap = CHashMap<const char*, int32_t, SpriteNameTraits>;

NameMap& Names() {
  static NameMap s_names(kSpriteNameMapStartSize);
  return s_names;
}

// The table's name of a slot, as the map keys it: null for an empty slot or one without a name.
// Read from the table, not from the sprite, which a load clears.
const char* KeyOf(int32_t index) {
  if (!g_spriteModule.sprites.Exists(index)) return nullptr;
  const char* const name = g_spriteModule.sprites.Name(index);
  return std::strcmp(name, "<undefined>") != 0 ? name : nullptr;
}

// Every map entry keys the name copy of an existing sprite, and a name maps to the lowest
// sprite that has it.
void MapAdd(int32_t index) {
  const char* const name = KeyOf(index);
  if (!name) return;
  NameMap& names = Names();
  if (const int32_t* known = names.FindValue(name)) {
    if (*known != index && *known < index && g_spriteModule.sprites.Exists(*known)) return;
    if (*known != index) names.Delete(name);
  }
  names.Insert(name, index);
}

// Before the slot's name is released: its entry goes, and another sprite of the same name (the
// lowest) takes the name over.
void MapRemove(int32_t index) {
  const char* const name = KeyOf(index);
  if (!name) return;
  NameMap& names = Names();
  const int32_t* const known = names.FindValue(name);
  if (!known || *known != index) return;
  names.Delete(name);
  for (int32_t other = 0; other < g_spriteModule.sprites.Count(); ++other) {
    if (other != index && KeyOf(other) && std::strcmp(KeyOf(other), name) == 0) {
      names.Insert(KeyOf(other), other);
      return;
    }
  }
}

// The sprite learns its slot and name again (a load clears both).
void Register(int32_t index) {
  CSprite* const sprite = g_spriteModule.sprites.Data(index);
  sprite->index = index;
  sprite->name = KeyOf(index);
}

// Appends a slot "__newsprite<index>" holding sprite, with its map entry.
int32_t NewSlot(CSprite* sprite) {
  const int32_t index = g_spriteModule.sprites.Count();
  char name[32];
  std::snprintf(name, sizeof name, "__newsprite%d", index);
  g_spriteModule.sprites.Append(sprite, name);
  Register(index);
  MapAdd(index);
  return index;
}

// Gives back the slot of a failed add.
void TakeBackLast() {
  MapRemove(g_spriteModule.sprites.Count() - 1);
  g_spriteModule.sprites.DropLast();
}

// An empty slot gets a new sprite (its name stays none).
CSprite* SpriteForSlot(int32_t index) {
  if (!g_spriteModule.sprites.Exists(index)) {
    g_spriteModule.sprites.Store(index, new CSprite, nullptr);
    Register(index);
  }
  return g_spriteModule.sprites.Data(index);
}

bool IsSpriteFile(const char* path) {
  const char* const dot = std::strrchr(path, '.');
  return dot && strcasecmp(dot, ".qxs") == 0;
}

// A download of a URL into a sprite: the sprite stays empty until the data arrives, and keeps
// its index whatever comes.
struct Download {
  int32_t index, frames, xOrigin, yOrigin;
  bool separateMasks, transparent, smooth, preload;
};

int32_t OnDownloaded(HTTP_REQ_CONTEXT* request, void* record, int32_t* outMap) {
  const Download& d = *static_cast<Download*>(record);
  if (!Http_ImageDownloadMap(request, d.index, outMap) || !g_spriteModule.sprites.Exists(d.index))
    return ASYNC_EVENT_IMAGE_LOADED;
  CSprite& sprite = *g_spriteModule.sprites.Data(d.index);
  const uint8_t* const data = request->m_data;
  const int32_t size = request->m_received.load();
  bool loaded = false;
  switch (Http_ImageKind(data, size)) {
    case HttpImageKind::Jpeg:
      loaded = sprite.LoadFromJPEGData(data, size, d.frames, d.separateMasks, d.transparent, d.smooth, d.preload,
                                       d.xOrigin, d.yOrigin, !d.transparent);
      break;
    case HttpImageKind::Gif:
      loaded = sprite.LoadFromGIFData(data, size, d.frames, d.separateMasks, d.transparent, d.smooth, d.preload,
                                      d.xOrigin, d.yOrigin, !d.transparent);
      break;
    case HttpImageKind::Png:
      loaded = sprite.LoadFromPNGData(data, size, d.frames, d.separateMasks, d.transparent, d.smooth, d.preload,
                                      d.xOrigin, d.yOrigin, !d.transparent);
      break;
    case HttpImageKind::None:
      break;
  }
  if (!loaded) g_RunnerLog->Output("Failed to decode data in Sprite_Add %s\n", request->m_url ? request->m_url : "");
  return ASYNC_EVENT_IMAGE_LOADED;
}

void StartDownload(const char* url, const Download& download) {
  auto* const record = new Download(download);
  const auto cleanUp = [](HTTP_REQ_CONTEXT* request) { delete static_cast<Download*>(request->m_userData); };
  if (Http_Get(url, OnDownloaded, cleanUp, record) < 0) delete record;
}

bool LoadLocal(CSprite& sprite, const char* path, int32_t frames, bool separateMasks, bool transparent, bool smooth,
               bool preload, int32_t xOrigin, int32_t yOrigin, bool keepBackground) {
  if (IsSpriteFile(path)) return sprite.LoadVectorFile(path, xOrigin, yOrigin);
  return sprite.LoadFromFile(path, frames, separateMasks, transparent, smooth, preload, xOrigin, yOrigin,
                             keepBackground);
}

// The process start-up list's slot of the name map: made in its place in the order, before the
// first run; it frees its entry storage when it is destroyed at exit.
[[maybe_unused]] const bool g_startupListed = Startup_Register(
    StartupSlot::SpriteNames, [] { Names(); }, nullptr);

}  // namespace

bool Sprite_Load(const CGameChunk& chunk) {
  // Every map entry keys a name of the table: none may outlive the slots the load replaces.
  Names().Clear();
  const bool read = Resource_LoadRecordList(
      chunk, g_spriteModule.sprites, RecordName::Copied,
      [](CSprite& sprite, CRecordReader& reader, uint32_t at) { return sprite.LoadFromChunk(reader, at); });
  for (int32_t index = 0; index < g_spriteModule.sprites.Count(); ++index) {
    if (!g_spriteModule.sprites.Exists(index)) continue;
    Register(index);
    MapAdd(index);
  }
  return read;
}

void Sprite_FreeAll() {
  g_spriteModule.sprites.Clear();
  Names().Clear();
}

void Sprite_InitTextures() {
  for (int32_t index = 0; index < g_spriteModule.sprites.Count(); ++index) {
    CSprite* const sprite = g_spriteModule.sprites.Data(index);
    if (!sprite) continue;
    sprite->InitTextures();
    sprite->BuildTexturePageEntries();
  }
}

int32_t Sprite_Count() { return g_spriteModule.sprites.Count(); }
bool Sprite_Exists(int32_t index) { return g_spriteModule.sprites.Exists(index); }
const char* Sprite_Name(int32_t index) { return g_spriteModule.sprites.Name(index); }
CSprite* Sprite_Data(int32_t index) { return g_spriteModule.sprites.Data(index); }

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  const int32_t* const index = Names().FindValue(name);
  return index ? *index : -1;
}

int32_t Sprite_Add(const char* file, int32_t frames, bool separateMasks, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin) {
  if (!file) return -1;
  if (Http_IsUrl(file)) {
    const int32_t index = NewSlot(new CSprite);
    StartDownload(file, {index, frames, xOrigin, yOrigin, separateMasks, transparent, smooth, preload});
    return index;
  }
  char path[kResolvedPathBytes];
  if (!Resource_FindLocalFile(file, path, sizeof path)) return -1;
  const int32_t index = NewSlot(new CSprite);
  if (!LoadLocal(*g_spriteModule.sprites.Data(index), path, frames, separateMasks, transparent, smooth, preload,
                 xOrigin, yOrigin, !transparent)) {
    TakeBackLast();
    return -1;
  }
  Register(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool separateMasks, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin) {
  if (index < 0 || index >= g_spriteModule.sprites.Count() || !file) return false;
  if (Http_IsUrl(file)) {
    SpriteForSlot(index);
    StartDownload(file, {index, frames, xOrigin, yOrigin, separateMasks, transparent, smooth, preload});
    return false;
  }
  char path[kResolvedPathBytes];
  if (!Resource_FindLocalFile(file, path, sizeof path)) return false;
  CSprite* const sprite = SpriteForSlot(index);
  const bool loaded =
      sprite->LoadFromFile(path, frames, separateMasks, transparent, smooth, preload, xOrigin, yOrigin, !transparent);
  Register(index);
  MapAdd(index);
  return loaded;
}

int32_t Sprite_AddAlpha(const char* file, int32_t frames, bool separateMasks, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
  if (!file) return -1;
  char path[kResolvedPathBytes];
  if (!Resource_FindLocalFile(file, path, sizeof path)) return -1;
  const int32_t index = NewSlot(new CSprite);
  if (!g_spriteModule.sprites.Data(index)->LoadFromFile(path, frames, separateMasks, true, false, preload, xOrigin,
                                                        yOrigin, true)) {
    TakeBackLast();
    return -1;
  }
  Register(index);
  return index;
}

bool Sprite_Delete(int32_t index) {
  if (!g_spriteModule.sprites.Exists(index)) return false;
  MapRemove(index);
  g_spriteModule.sprites.Data(index)->Free();
  g_spriteModule.sprites.Delete(index);
  return true;
}

int32_t Sprite_Duplicate(int32_t index) {
  if (!g_spriteModule.sprites.Exists(index)) return -1;
  const CSprite* const source = g_spriteModule.sprites.Data(index);
  CSprite* const copy = new CSprite;
  const int32_t copyIndex = NewSlot(copy);
  copy->Assign(*source);
  // A copy of frames on pages gets bitmaps and textures of its own when they can be read back.
  if (copy->kind == SPRITE_BITMAP && copy->frameBitmaps.empty() && !copy->pageEntries.empty() &&
      !copy->pageEntriesOwned && copy->ReadBackFrames()) {
    copy->pageEntries.clear();
    copy->InitTextures();
    copy->BuildTexturePageEntries();
  }
  Register(copyIndex);
  return copyIndex;
}

bool Sprite_Assign(int32_t dest, int32_t source) {
  if (!g_spriteModule.sprites.Exists(source) || dest < 0 || dest >= g_spriteModule.sprites.Count()) return false;
  SpriteForSlot(dest)->Assign(*g_spriteModule.sprites.Data(source));
  return true;
}

int32_t Sprite_AddEmpty() { return NewSlot(new CSprite); }

int32_t Sprite_NameMapSize() { return Names().Size(); }
