/*
 * Carries out the instance, movement, room and screenshot commands. Creating an instance checks
 * the object, has the running room build the instance, runs its Create event and then sets
 * m_createDone. Destroying only marks the instance after its Destroy event. The room commands
 * switch nothing themselves: they leave a request in NewRoom, which is acted on after the step.
 * Bad indices are reported, and the command then returns null, changes nothing or, for rooms, asks
 * for the run to stop.
 */
#include "Files/Run/Run_Command.h"

#include <cmath>
#include <cstdio>

#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/PngFile.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/NotBuilt.h"
#include "Platform/MemoryManager.h"

int32_t g_InstancesDestroyed = 0;

namespace {

// The longest message Command_ErrorText makes, with its number.
constexpr size_t kErrorTextBytes = 1024;
// Shared by all callers of Command_ErrorText: the next call overwrites the text, so a returned
// pointer must be used before then.
char g_errorText[kErrorTextBytes];

// Halves to even.
float RoundToEven(float value) { return std::nearbyint(value); }

}  // namespace

const char* Command_ErrorText(const char* message, int32_t number) {
  // An overlong message is cut to fit, and the number at its end is the first thing lost.
  std::snprintf(g_errorText, sizeof g_errorText, "%s%d", message, number);
  return g_errorText;
}

CInstance* Command_Create(int32_t objectIndex, float x, float y) {
  if (!Object_Exists(objectIndex)) {
    Error_Report(Command_ErrorText("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  // Having no running room is not reported as an error; callers must expect null here as well.
  if (g_RunRoom == nullptr) return nullptr;
  CInstance* const instance = g_RunRoom->CreateInstance(x, y, objectIndex);
  Perform_Event(instance, instance, EVENT_CREATE, 0);
  // Set after the event, so code running inside Create still finds it false.
  instance->m_createDone = true;
  return instance;
}

CInstance* Command_CreateDepth(int32_t objectIndex, float x, float y, float depth) {
  if (!Object_Exists(objectIndex)) {
    Error_Report(Command_ErrorText("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  if (g_RunRoom == nullptr) return nullptr;
  CInstance* const instance = g_RunRoom->CreateInstanceDepth(x, y, depth, objectIndex);
  Perform_Event(instance, instance, EVENT_CREATE, 0);
  instance->m_createDone = true;
  return instance;
}

namespace {

CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, CLayer* layer) {
  // Null stands for an unknown layer and also for no running room, because both callers pass null
  // in that case. Past this test g_RunRoom is therefore known to be set.
  if (layer == nullptr) {
    g_RunnerLog->Output("Specified layer does not exist\n");
    return nullptr;
  }
  CInstance* const instance = g_RunRoom->CreateInstanceOnLayer(x, y, layer, objectIndex);
  Perform_Event(instance, instance, EVENT_CREATE, 0);
  instance->m_createDone = true;
  return instance;
}

}  // namespace

CInstance* Command_CreateLayer(int32_t objectIndex, float x, float y, int32_t layerId) {
  if (!Object_Exists(objectIndex)) {
    Error_Report(Command_ErrorText("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  return CreateOnLayer(objectIndex, x, y,
                       g_RunRoom != nullptr ? CLayerManager::GetLayerFromID(g_RunRoom, layerId) : nullptr);
}

CInstance* Command_CreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName) {
  if (!Object_Exists(objectIndex)) {
    Error_Report(Command_ErrorText("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  return CreateOnLayer(objectIndex, x, y,
                       g_RunRoom != nullptr ? CLayerManager::GetLayerFromName(g_RunRoom, layerName) : nullptr);
}

int32_t Instance_Create(float x, float y, int32_t objectIndex) {
  const CInstance* const instance = Command_Create(objectIndex, x, y);
  return instance != nullptr ? instance->m_id : -1;
}

void Command_Destroy(CInstance* instance) {
  if (instance == nullptr || instance->m_destroyDone) return;
  // Set before the event, so a destroy call from inside the instance's own Destroy event returns
  // at once instead of recursing. It also keeps the instance from being counted twice.
  instance->m_destroyDone = true;
  Perform_Event(instance, instance, EVENT_DESTROY, 0);
  // Nothing is freed here, so the caller's pointer stays usable after this mark is set.
  instance->m_markedForDestruction = true;
  ++g_InstancesDestroyed;
}

void Command_ChangeObject(CInstance* instance, int32_t objectIndex, bool performEvents) {
  if (!Object_Exists(objectIndex)) {
    Error_Report(Command_ErrorText("Asking to change into non-existing object: ", objectIndex), false);
    return;
  }
  if (instance == nullptr || instance->m_objectIndex == objectIndex) return;
  // Destroy has to run before ChangeObject, while the instance still has its old object, and
  // Create after it, under the new one. Destroy is skipped when it has already begun, as when the
  // change is made from that event. m_destroyDone is not set here, so a later Command_Destroy
  // still runs the new object's Destroy event.
  if (performEvents && !instance->m_destroyDone) Perform_Event(instance, instance, EVENT_DESTROY, 0);
  instance->ChangeObject(objectIndex);
  if (performEvents) Perform_Event(instance, instance, EVENT_CREATE, 0);
}

void Command_SetSprite(CInstance* instance, int32_t sprite) {
  if (!Sprite_Exists(sprite)) {
    Error_Report(Command_ErrorText("Setting instance to non-existing sprite: ", sprite), false);
    return;
  }
  if (instance != nullptr) instance->ChangeSpriteIndex(sprite);
}

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
  // A step of zero or less leaves that axis alone, which also avoids dividing by zero. With a step
  // of 16, x = 40 gives 2.5, rounds to 2 and lands on 32, while x = 56 gives 3.5, rounds to 4 and
  // lands on 64.
  const float x = hsnap > 0.0f ? RoundToEven(instance->m_x / hsnap) * hsnap : instance->m_x;
  const float y = vsnap > 0.0f ? RoundToEven(instance->m_y / vsnap) * vsnap : instance->m_y;
  instance->MoveTo(x, y);
}

void Command_Wrap(CInstance* instance, bool horizontal, bool vertical) {
  if (g_RunRoom == nullptr) return;
  float w = 0.0f, h = 0.0f;
  // Without a sprite the size stays 0, and the instance wraps by exactly the room's size.
  if (const CSprite* const sprite = Sprite_Data(instance->m_spriteIndex)) {
    w = static_cast<float>(sprite->width) * instance->m_imageXScale;
    h = static_cast<float>(sprite->height) * instance->m_imageYScale;
  }
  const float roomWidth = static_cast<float>(g_RunRoom->m_width);
  const float roomHeight = static_cast<float>(g_RunRoom->m_height);
  if (horizontal) {
    // Wrapping needs motion away from the room, because the new place is itself outside on the
    // other side. In a room 640 wide with a sprite 32 wide, x = -3 moving left becomes 669;
    // without the speed test the next call would send it straight back. Moving right, x = 642
    // becomes -30.
    if (instance->m_hspeed < 0.0f && instance->m_x < 0.0f) {
      instance->MoveTo(roomWidth + instance->m_x + w, instance->m_y);
    } else if (instance->m_hspeed > 0.0f && instance->m_x >= roomWidth) {
      instance->MoveTo(instance->m_x - roomWidth - w, instance->m_y);
    }
  }
  // Reads m_x after any horizontal move, so an instance leaving through a corner wraps on both
  // axes in one call.
  if (vertical) {
    if (instance->m_vspeed < 0.0f && instance->m_y < 0.0f) {
      instance->MoveTo(instance->m_x, roomHeight + instance->m_y + h);
    } else if (instance->m_vspeed > 0.0f && instance->m_y >= roomHeight) {
      instance->MoveTo(instance->m_x, instance->m_y - roomHeight - h);
    }
  }
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
  // The offset to the target is stored as the velocity for the sake of its direction. ChangeSpeed
  // must come last: for an offset of 30 and 40 the length would otherwise stay 50, whatever speed
  // was asked for.
  instance->ChangeHSpeed(x - instance->m_x);
  instance->ChangeVSpeed(y - instance->m_y);
  instance->ChangeSpeed(speed);
}

void Command_RoomGoto(int32_t room) {
  // There is a single request, so a later room command in the same step replaces an earlier one.
  NewRoom = room;
  g_RunGlobals.transitionKind = 0;
  if (!Room_Exists(room)) {
    Error_Report(Command_ErrorText("Unexisting room number: ", room), true);
    // Written after the report, replacing the invalid index stored above so that it is not left as
    // the request.
    NewRoom = kNewRoomStopRun;
  }
}

void Command_RoomPrevious() {
  // The ends are caught here, before Room_Previous is asked for a neighbour that the first room
  // does not have.
  if (g_RunRoomIndex == Room_First()) {
    Error_Report("Moving to previous room before the first room.", true);
    NewRoom = kNewRoomStopRun;
    return;
  }
  Command_RoomGoto(Room_Previous(g_RunRoomIndex));
}

void Command_RoomNext() {
  if (g_RunRoomIndex == Room_Last()) {
    Error_Report("Moving to next room after the last room.", true);
    NewRoom = kNewRoomStopRun;
    return;
  }
  Command_RoomGoto(Room_Next(g_RunRoomIndex));
}

// The current room's index is a request like any other, since Command_RoomGoto does not compare it
// with the running room.
void Command_RoomRestart() { Command_RoomGoto(g_RunRoomIndex); }

void Command_Snapshot(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') {
    Error_Report("Trying to save screen to empty image file name.", false);
    return;
  }
  int32_t width = 0, height = 0;
  // The buffer belongs to this function from here on and is freed whether or not the write
  // succeeds. The loop and the file use the width and height handed back, not the window size
  // asked for.
  uint32_t* const pixels = GR_D3D_ReadScreenPixels(WindowSize.width, WindowSize.height, 0, 0, &width, &height);
  if (pixels == nullptr) return;
  // The screen's 0xAARRGGBB words become bytes R, G, B, A: red and blue trade places.
  for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; ++i) {
    const uint32_t p = pixels[i];
    // Green and alpha stay in place: 0xFF112233 becomes 0xFF332211, which a little-endian machine
    // stores as the bytes 11, 22, 33, FF.
    pixels[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
  // Written whole beside the old file and renamed over it: a failed write keeps the old picture.
  if (!PngFile_Write(fileName, reinterpret_cast<const uint8_t*>(pixels), width, height)) {
    g_RunnerLog->Output("SNAPSHOT: [%s] cannot be written\n", fileName);
  }
  MEM_FREE(pixels);
}
