#include "Files/Run/GameSave.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/Code/InstanceWorld.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Graphics/Views.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/SaveStream.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace {

// The queued stream: a buffer of the buffer table, named by its index and serial so that a
// buffer deleted (and its index reused) before the restore is not read.
int32_t g_queuedBuffer = -1;
uint64_t g_queuedSerial = 0;
// The buffer Game_Load made; deleted after the restore.
int32_t g_fileLoadBuffer = -1;
// The file the request -300 loads.
std::string g_queuedFileName;
bool g_haveQueuedFileName = false;

// Section 1 as read, applied only once the whole stream has been read.
struct SavedGlobals {
  int32_t gameId = 0;
  int32_t room = -1;
  int32_t newRoom = -1;
  int32_t transitionKind = 0;
  int32_t score = 0;
  bool showScore = false;
  bool captionInUse = false;
  std::string captionScore;
  int32_t lives = 0;
  bool showLives = false;
  std::string captionLives;
  double health = 0.0;
  bool showHealth = false;
  std::string captionHealth;
  int32_t cursorSprite = -1;
  int32_t stepCounter = 0;
  bool drawingEnabled = true;
};

void WriteGlobals(IBuffer* buffer) {
  const RunGlobals& g = g_RunGlobals;
  SaveStream_WriteS32(buffer, kGameSaveMark);
  SaveStream_WriteS32(buffer, g.gameId);
  SaveStream_WriteS32(buffer, g_RunRoomIndex);
  SaveStream_WriteS32(buffer, NewRoom);
  SaveStream_WriteS32(buffer, g.transitionKind);
  SaveStream_WriteS32Real(buffer, g.score);
  SaveStream_WriteBool(buffer, g.showScore);
  SaveStream_WriteBool(buffer, g_CaptionInUse);
  SaveStream_WriteText(buffer, g.captionScore.c_str());
  SaveStream_WriteS32Real(buffer, g.lives);
  SaveStream_WriteBool(buffer, g.showLives);
  SaveStream_WriteText(buffer, g.captionLives.c_str());
  SaveStream_WriteF64(buffer, g.health);
  SaveStream_WriteBool(buffer, g.showHealth);
  SaveStream_WriteText(buffer, g.captionHealth.c_str());
  SaveStream_WriteS32(buffer, g.cursorSprite);
  SaveStream_WriteS32(buffer, g_StepCounter);
  SaveStream_WriteBool(buffer, g_DrawingEnabled);
}

// Reads section 1 after its mark.
bool ReadGlobals(IBuffer* buffer, SavedGlobals* g) {
  return SaveStream_ReadS32(buffer, &g->gameId) && SaveStream_ReadS32(buffer, &g->room) &&
         SaveStream_ReadS32(buffer, &g->newRoom) && SaveStream_ReadS32(buffer, &g->transitionKind) &&
         SaveStream_ReadS32(buffer, &g->score) && SaveStream_ReadBool(buffer, &g->showScore) &&
         SaveStream_ReadBool(buffer, &g->captionInUse) && SaveStream_ReadText(buffer, &g->captionScore) &&
         SaveStream_ReadS32(buffer, &g->lives) && SaveStream_ReadBool(buffer, &g->showLives) &&
         SaveStream_ReadText(buffer, &g->captionLives) && SaveStream_ReadF64(buffer, &g->health) &&
         SaveStream_ReadBool(buffer, &g->showHealth) && SaveStream_ReadText(buffer, &g->captionHealth) &&
         SaveStream_ReadS32(buffer, &g->cursorSprite) && SaveStream_ReadS32(buffer, &g->stepCounter) &&
         SaveStream_ReadBool(buffer, &g->drawingEnabled);
}

void ApplyGlobals(const SavedGlobals& g) {
  RunGlobals& r = g_RunGlobals;
  r.gameId = g.gameId;
  g_RunRoomIndex = g.room;
  NewRoom = g.newRoom;
  r.transitionKind = g.transitionKind;
  r.score = g.score;
  r.showScore = g.showScore;
  g_CaptionInUse = g.captionInUse;
  r.captionScore = g.captionScore;
  r.lives = g.lives;
  r.showLives = g.showLives;
  r.captionLives = g.captionLives;
  r.health = g.health;
  r.showHealth = g.showHealth;
  r.captionHealth = g.captionHealth;
  r.cursorSprite = g.cursorSprite;
  g_StepCounter = g.stepCounter;
  g_DrawingEnabled = g.drawingEnabled;
}

// Walks the global-variable section as Variable_Global_Read will read it, without storing
// anything. A slot count other than the game's is the reader's own error.
bool CheckGlobalVariables(IBuffer* buffer) {
  int32_t count = 0;
  if (!SaveStream_ReadS32(buffer, &count)) return false;
  if (count != Variable_GlobalSlotCount()) {
    VM_RuntimeError("Save game format has changed");
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue value;
    value.kind = VALUE_UNDEFINED;
    value.flags = 0;
    value.i64 = 0;
    const bool read = ScriptValue_ReadFromBuffer(&value, buffer);
    ScriptValue_FreeToUndefined(&value);
    if (!read) return false;
  }
  int32_t marks = 0;
  if (!SaveStream_ReadS32(buffer, &marks)) return false;
  // The reader takes a mark count the stream cannot hold as none.
  if (marks < 0 || marks > buffer->GetUsedSize() - buffer->GetPosition()) marks = 0;
  for (int32_t i = 0; i < marks; ++i) {
    int32_t mark = 0;
    if (!SaveStream_ReadS32(buffer, &mark)) return false;
  }
  return true;
}

// Everything of the rooms section, read into rooms of their own.
struct SavedRooms {
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  std::vector<std::unique_ptr<CRoom>> slots;
};

bool ReadRooms(IBuffer* buffer, SavedRooms* rooms) {
  int32_t count = 0;
  if (!SaveStream_ReadS32(buffer, &count) || !SaveStream_ReadS32(buffer, &rooms->lastInstanceId) ||
      !SaveStream_ReadS32(buffer, &rooms->lastTileId)) {
    return false;
  }
  // Every slot takes at least its present flag.
  if (count < 0 || count > kGameSaveMaxRoomSlots || count > SaveStream_BytesLeft(buffer) / 4) return false;
  rooms->slots.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    bool present = false;
    if (!SaveStream_ReadBool(buffer, &present)) return false;
    if (!present) continue;
    auto& slot = rooms->slots[static_cast<size_t>(i)];
    slot = std::make_unique<CRoom>();
    // The stream holds no layers: a restored room takes its definition's (ids kept), so its
    // backgrounds, tilemaps and assets come back, and the instances the definition placed are
    // bound to their layers again by id when the room starts or is installed.
    if (GameHeader_Version2Mode()) CLayerManager::CopyRoomLayers(slot.get(), Room_Data(i));
    if (!slot->LoadState(buffer, false)) return false;
  }
  return true;
}

// Every instance id of the stream lies between the first id and the stream's last id, once. A
// stream is untrusted: an id the table would not hand out (a negative one is never found by id,
// so its instance could not be taken out of the table again) or one held twice would leave
// entries in the id table that outlive their instances.
bool InstanceIdsAreSound(const SavedRooms& rooms) {
  std::unordered_set<int32_t> seen;
  for (const auto& room : rooms.slots) {
    if (room == nullptr) continue;
    for (const CInstance* first : {room->m_active.first, room->m_deactivated.first}) {
      for (const CInstance* instance = first; instance != nullptr; instance = instance->m_roomNext) {
        if (instance->m_id < kFirstInstanceId || instance->m_id > rooms.lastInstanceId) return false;
        if (!seen.insert(instance->m_id).second) return false;
      }
    }
  }
  return true;
}

// Replaces the running world with the rooms read.
void InstallRooms(SavedRooms& rooms, int32_t currentRoom) {
  if (g_RunRoom != nullptr) {
    g_RunRoom->DeleteAllInstances();
    g_RunRoom->DeleteAllDeactivated();
  }
  Object_ClearInstanceLists();
  Run_ResetRoomSlots(static_cast<int32_t>(rooms.slots.size()));
  Collision_Reset();
  // Every room deleted its own instances; what is left in the table belongs to no room.
  Instance_IdTable().Clear(HASH_DELETE);
  Run_ClearPendingLists();
  PendingActivationTable.Clear();
  Room_SetLastInstanceID(rooms.lastInstanceId);
  Room_SetLastTileID(rooms.lastTileId);
  for (size_t i = 0; i < rooms.slots.size(); ++i) Run_SetRoomSlot(static_cast<int32_t>(i), rooms.slots[i].release());

  g_RunRoom = Run_RoomSlot(currentRoom);
  if (g_RunRoom == nullptr) return;
  // The current room's instances join their objects' lists, the id table and their layers.
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    if (!instance->m_deactivated && instance->m_object != nullptr) instance->m_object->AddInstance(instance);
    Instance_IdTable().Insert(instance->m_id, instance);
    Collision_AddInstance(instance);
  }
  for (CInstance* instance = g_RunRoom->m_deactivated.first; instance != nullptr; instance = instance->m_roomNext) {
    Instance_IdTable().Insert(instance->m_id, instance);
  }
  // As at a room start: an instance a layer of the definition names goes back on that layer,
  // every other one on the managed layer of its depth.
  CLayerManager::BuildRoomRuntimeData(g_RunRoom);
  Window_FitToRoom();
}

// A room-change request the frame loop can act on: none, one of its codes, or an existing room.
bool RequestIsKnown(int32_t request) {
  switch (request) {
    case kNewRoomNone:
    case kNewRoomEndGame:
    case kNewRoomRestartGame:
    case kNewRoomLoadGame:
    case kNewRoomStopRun:
      return true;
    default:
      return Room_Exists(request);
  }
}

// Reads the whole stream and checks it; only when all of it reads back is the world replaced.
bool Restore(IBuffer* buffer) {
  int32_t mark = 0;
  if (!SaveStream_ReadS32(buffer, &mark) || mark != kGameSaveMark) return false;
  SavedGlobals globals;
  if (!ReadGlobals(buffer, &globals)) return false;
  const int globalsAt = buffer->GetPosition();
  if (!CheckGlobalVariables(buffer)) return false;
  SavedRooms rooms;
  if (!ReadRooms(buffer, &rooms)) return false;
  // A stream whose current room is not among its rooms would leave the game without a room, and
  // a request for a room the game does not have would be acted on after the step.
  if (globals.room < 0 || static_cast<size_t>(globals.room) >= rooms.slots.size() ||
      rooms.slots[static_cast<size_t>(globals.room)] == nullptr || !RequestIsKnown(globals.newRoom) ||
      !InstanceIdsAreSound(rooms)) {
    return false;
  }
  const int buttonsAt = buffer->GetPosition();
  if (!IO_LoadVirtualButtons(buffer, false)) return false;
  const int end = buffer->GetPosition();

  ApplyGlobals(globals);
  buffer->Seek(0, globalsAt);
  Variable_Global_Read(buffer);
  InstallRooms(rooms, globals.room);
  buffer->Seek(0, buttonsAt);
  IO_LoadVirtualButtons(buffer, true);
  buffer->Seek(0, end);
  return true;
}

// A saved game that cannot be read costs the player the game: the warning goes to standard error
// as well as the runner log, so that it is seen without a log.
void WarnUnreadableSave(const std::string& text) {
  g_RunnerLog->Output("%s", text.c_str());
  std::fprintf(stderr, "%s", text.c_str());
}

void DeleteFileLoadBuffer() {
  if (g_fileLoadBuffer < 0) return;
  Buffer_Delete(g_fileLoadBuffer);
  g_fileLoadBuffer = -1;
}

}  // namespace

void Game_WriteStream(IBuffer* buffer) {
  WriteGlobals(buffer);
  Variable_Global_Write(buffer);
  const int32_t slots = Run_RoomSlotCount();
  SaveStream_WriteS32(buffer, slots);
  SaveStream_WriteS32(buffer, Room_LastInstanceID());
  SaveStream_WriteS32(buffer, Room_LastTileID());
  for (int32_t i = 0; i < slots; ++i) {
    CRoom* const room = Run_RoomSlot(i);
    SaveStream_WriteBool(buffer, room != nullptr);
    if (room != nullptr) room->SaveState(buffer);
  }
  IO_SaveVirtualButtons(buffer);
}

void Game_Save(const char* fileName) {
  const auto buffer = std::make_unique<Buffer_Standard>(kGameSaveInitialBytes, BUFFER_GROW, 1);
  Game_WriteStream(buffer.get());
  if (fileName == nullptr) return;
  LoadSave_WriteSaveFile(fileName, buffer->GetData(), buffer->GetUsedSize());
}

bool Game_SaveBuffer(int32_t bufferIndex) {
  IBuffer* const buffer = Buffer_Get(bufferIndex);
  if (buffer == nullptr) return false;
  Game_WriteStream(buffer);
  return true;
}

void Game_Load(const char* fileName) {
  if (fileName == nullptr) {
    g_RunnerLog->Output("WARNING: Game load failed, null filename passed\n");
    return;
  }
  char path[kResolvedPathBytes] = "";
  if (LoadSave_SaveFileExists(fileName))
    LoadSave_ResolveSavePath(path, sizeof path, fileName);
  else if (LoadSave_BundleFileExists(fileName))
    LoadSave_ResolveBundlePath(path, sizeof path, fileName);
  int64_t size = 0;
  void* const bytes = path[0] != '\0' ? LoadSave_ReadFile(path, &size) : nullptr;
  if (bytes == nullptr || size > kBufferMaxSize) {
    MEM_FREE(bytes);
    WarnUnreadableSave(std::string("WARNING: Game load failed, ") + path + " not found\n");
    return;
  }
  auto buffer = std::make_unique<Buffer_Standard>(static_cast<int>(size), BUFFER_GROW, 1);
  if (size > 0) buffer->CopyIn(bytes, static_cast<int>(size), 0, static_cast<int>(size), 0);
  MEM_FREE(bytes);
  const int32_t index = Buffer_Adopt(buffer.release());
  if (!Game_LoadBuffer(index)) {
    // Refused (a file load is already queued): the new buffer would never be read or freed.
    Buffer_Delete(index);
    return;
  }
  g_fileLoadBuffer = index;
}

bool Game_LoadBuffer(int32_t bufferIndex) {
  if (g_fileLoadBuffer >= 0) {
    g_RunnerLog->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (Buffer_Get(bufferIndex) == nullptr) {
    g_RunnerLog->Output("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  g_queuedBuffer = bufferIndex;
  g_queuedSerial = Buffer_GetSerial(bufferIndex);
  return true;
}

bool Game_ProcessPendingLoad() {
  if (g_queuedBuffer < 0) return false;
  const int32_t index = g_queuedBuffer;
  const uint64_t serial = g_queuedSerial;
  g_queuedBuffer = -1;
  g_queuedSerial = 0;
  IBuffer* const buffer = Buffer_GetSerial(index) == serial ? Buffer_Get(index) : nullptr;
  bool restored = false;
  if (buffer != nullptr) {
    const int start = buffer->GetPosition();
    restored = Restore(buffer);
    // A refused stream leaves the buffer where it was, as it leaves the world.
    if (!restored) {
      buffer->Seek(0, start);
      WarnUnreadableSave("WARNING: Game load failed, the saved game is damaged; the game goes on as it was\n");
    }
  }
  DeleteFileLoadBuffer();
  return restored;
}

bool Game_LoadPending() { return g_queuedBuffer >= 0; }

void Game_ClearPendingLoad() {
  g_queuedBuffer = -1;
  g_queuedSerial = 0;
  DeleteFileLoadBuffer();
  g_haveQueuedFileName = false;
  g_queuedFileName.clear();
}

void Game_SetQueuedFileName(const char* fileName) {
  g_haveQueuedFileName = fileName != nullptr;
  g_queuedFileName = fileName != nullptr ? fileName : "";
}

void Game_LoadQueuedFile() {
  if (!g_haveQueuedFileName) return;
  const std::string name = g_queuedFileName;
  g_haveQueuedFileName = false;
  g_queuedFileName.clear();
  Game_Load(name.c_str());
}
