/*
 * Keeps the game's backgrounds in one table and gives numbered access to it. Adding takes a slot
 * at the end through NewSlot, which is then filled from a local file, another background or a
 * download, or left empty. For a URL, StartDownload passes a heap record to the HTTP layer, and
 * OnDownloaded later decodes the bytes into the slot that the record names. Replacing and
 * assigning go through BackgroundForSlot, which can fill an emptied slot again.
 */
#include "Files/Background/BackgroundTable.h"

#include <cstdio>

#include "Files/Background/Background.h"
#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/Http.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Resource/ResourceFile.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/ResourceTable.h"

namespace {

ResourceTable<CBackground> g_backgrounds;

// The count before the append is the new slot's index: with 3 slots the new one is 3, named
// "__newbackground3". The longest name takes 15 characters, 11 for the number and the terminator,
// 27 in all, so 40 bytes hold it.
int32_t NewSlot() {
  const int32_t index = g_backgrounds.Count();
  char name[40];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  g_backgrounds.Append(new CBackground, name);
  return index;
}

// Callers check the range first; an empty slot gets a new background without a name.
CBackground* BackgroundForSlot(int32_t index) {
  if (!g_backgrounds.Exists(index)) g_backgrounds.Store(index, new CBackground, nullptr);
  return g_backgrounds.Data(index);
}

// A download of a URL into a background: it stays empty until the data arrives, and keeps its
// index whatever comes.
struct Download {
  // An index rather than a pointer, since the background may be deleted while the data is on its
  // way.
  int32_t index;
  bool removeBackground, smooth, preload;
};

int32_t OnDownloaded(HTTP_REQ_CONTEXT* request, void* record, int32_t* outMap) {
  const Download& d = *static_cast<Download*>(record);
  // The map is asked for first, so a slot deleted during the download skips only the decoding.
  if (!Http_ImageDownloadMap(request, d.index, outMap) || !g_backgrounds.Exists(d.index)) {
    return ASYNC_EVENT_IMAGE_LOADED;
  }
  CBackground& background = *g_backgrounds.Data(d.index);
  const uint8_t* const data = request->m_data;
  const int32_t size = request->m_received.load();
  const bool keep = !d.removeBackground;
  bool loaded = false;
  switch (Http_ImageKind(data, size)) {
    case HttpImageKind::Jpeg:
      loaded = background.LoadFromJPEGData(data, size, d.removeBackground, d.smooth, d.preload, keep);
      break;
    case HttpImageKind::Gif:
      loaded = background.LoadFromGIFData(data, size, d.removeBackground, d.smooth, d.preload, keep);
      break;
    case HttpImageKind::Png:
      loaded = background.LoadFromPNGData(data, size, d.removeBackground, d.smooth, d.preload, keep);
      break;
    // Data of no known kind leaves loaded false and is logged like a failed decode.
    case HttpImageKind::None:
      break;
  }
  if (!loaded) g_RunnerLog->Output("Failed to decode background data in %s\n", request->m_url ? request->m_url : "");
  return ASYNC_EVENT_IMAGE_LOADED;
}

void StartDownload(const char* url, const Download& download) {
  // The caller's Download is a temporary, so the request needs a copy that outlives it.
  auto* const record = new Download(download);
  const auto cleanUp = [](HTTP_REQ_CONTEXT* request) { delete static_cast<Download*>(request->m_userData); };
  // A negative result leaves the record to be deleted here; otherwise cleanUp deletes it.
  if (Http_Get(url, OnDownloaded, cleanUp, record) < 0) delete record;
}

}  // namespace

bool Background_Load(const CGameChunk& chunk) {
  return Resource_LoadRecordList(
      chunk, g_backgrounds, RecordName::Copied,
      [](CBackground& background, CRecordReader& reader, uint32_t at) { return background.LoadFromChunk(reader, at); });
}

void Background_Clear() { g_backgrounds.Clear(); }

void Background_FreeAll() {
  for (int32_t index = 0; index < g_backgrounds.Count(); ++index) {
    // Textures go first, because Clear leaves no background to reach them through.
    if (CBackground* background = g_backgrounds.Data(index)) background->FreeTexture();
  }
  g_backgrounds.Clear();
}

void Background_InitTextures() {
  for (int32_t index = 0; index < g_backgrounds.Count(); ++index) {
    if (CBackground* background = g_backgrounds.Data(index)) background->InitTexture();
  }
}

int32_t Background_Count() { return g_backgrounds.Count(); }
bool Background_Exists(int32_t index) { return g_backgrounds.Exists(index); }
const char* Background_Name(int32_t index) { return g_backgrounds.Name(index); }
int32_t Background_Find(const char* name) { return g_backgrounds.Find(name); }
CBackground* Background_Data(int32_t index) { return g_backgrounds.Data(index); }

int32_t Background_Add(const char* file, bool removeBackground, bool smooth, bool preload) {
  if (!file) return -1;
  if (Http_IsUrl(file)) {
    const int32_t index = NewSlot();
    StartDownload(file, {index, removeBackground, smooth, preload});
    return index;
  }
  char path[kResolvedPathBytes];
  if (!Resource_FindLocalFile(file, path, sizeof path)) return -1;
  const int32_t index = NewSlot();
  if (!g_backgrounds.Data(index)->LoadFromFile(path, removeBackground, smooth, preload, !removeBackground)) {
    // The new slot is still the last one, so a table of 5 is back at 5 and the next add gets index
    // 5 again.
    g_backgrounds.DropLast();
    return -1;
  }
  return index;
}

bool Background_Replace(int32_t index, const char* file, bool removeBackground, bool smooth, bool preload) {
  if (index < 0 || index >= g_backgrounds.Count() || !file) return false;
  if (Http_IsUrl(file)) {
    // The slot must be filled before the request, as OnDownloaded ignores a slot without a
    // background.
    BackgroundForSlot(index);
    StartDownload(file, {index, removeBackground, smooth, preload});
    return false;
  }
  char path[kResolvedPathBytes];
  if (!Resource_FindLocalFile(file, path, sizeof path)) return false;
  // Filled only once the file is found, so a missing file leaves an empty slot empty. A failed
  // load does not take the slot back.
  return BackgroundForSlot(index)->LoadFromFile(path, removeBackground, smooth, preload, !removeBackground);
}

int32_t Background_AddAlpha(const char* file, bool preload) {
  if (!file) return -1;
  char path[kResolvedPathBytes];
  if (!Resource_FindLocalFile(file, path, sizeof path)) return -1;
  const int32_t index = NewSlot();
  // Both the first and the last flag are true here, whereas Background_Add passes them as
  // opposites.
  if (!g_backgrounds.Data(index)->LoadFromFile(path, true, false, preload, true)) {
    g_backgrounds.DropLast();
    return -1;
  }
  return index;
}

bool Background_Delete(int32_t index) { return g_backgrounds.Delete(index); }

int32_t Background_Duplicate(int32_t index) {
  if (!g_backgrounds.Exists(index)) return -1;
  const CBackground* const source = g_backgrounds.Data(index);
  const int32_t copyIndex = NewSlot();
  CBackground* const copy = g_backgrounds.Data(copyIndex);
  copy->Assign(*source);
  copy->ReadBack();
  return copyIndex;
}

bool Background_Assign(int32_t dest, int32_t source) {
  // Checking the source first keeps a bad one from putting a background into an empty dest.
  if (!g_backgrounds.Exists(source) || dest < 0 || dest >= g_backgrounds.Count()) return false;
  BackgroundForSlot(dest)->Assign(*g_backgrounds.Data(source));
  return true;
}

int32_t Background_AddEmpty() { return NewSlot(); }
