#pragma once
// The run commands: the engine side of the script built-ins that create, destroy and change
// instances, move them in simple ways and ask for room changes (the built-ins and the action
// aliases fetch their arguments and call these). Errors go through Error_Report; the three
// room-change errors are fatal and stop the run. Main thread only.
#include <cstdint>

class CInstance;

// Instances destroyed since the room last removed its marked instances; read and reset by
// CRoom::RemoveDestroyedInstances.
extern int32_t g_InstancesDestroyed;

// The message followed by the number in decimal, in one static buffer that the next call
// overwrites.
const char* Command_ErrorText(const char* message, int32_t number);

// instance_create: a new instance of the object in the current room with its Create event (under
// the room-change gate); null (after "Creating instance for non-existing object: <n>") when the
// object does not exist or there is no current room.
CInstance* Command_Create(int32_t objectIndex, float x, float y);
// instance_create_depth: the same at the given depth.
CInstance* Command_CreateDepth(int32_t objectIndex, float x, float y, float depth);
// instance_create_layer with a layer id or a layer name: the object is checked first, then the
// layer; a missing layer writes "Specified layer does not exist" to the runner log and creates
// nothing. Rooms have no layers until the layer subsystem is built, so no layer is found yet.
CInstance* Command_CreateLayer(int32_t objectIndex, float x, float y, int32_t layerId);
CInstance* Command_CreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName);
// The plain entry that compiled code calls: the new instance's id, or -1.
int32_t Instance_Create(float x, float y, int32_t objectIndex);

// instance_destroy: the Destroy event once, then marked for destruction (removed after the pass).
void Command_Destroy(CInstance* instance);
// instance_change: the instance becomes one of another object, with the Destroy and Create
// events when performEvents is set.
void Command_ChangeObject(CInstance* instance, int32_t objectIndex, bool performEvents);
// instance_sprite: an existing sprite is bound; another index reports
// "Setting instance to non-existing sprite: <n>".
void Command_SetSprite(CInstance* instance, int32_t sprite);
// move_snap: x and y rounded (halves to even) to multiples of hsnap and vsnap (0 or less: kept).
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// action_wrap: an instance leaving the room on a side comes back in on the other.
void Command_Wrap(CInstance* instance, bool horizontal, bool vertical);
// move_towards_point: speed towards (x, y).
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);

// room_goto and the others only set the request (NewRoom); the change happens after the step.
void Command_RoomGoto(int32_t room);
void Command_RoomPrevious();
void Command_RoomNext();
void Command_RoomRestart();

// action_snapshot: the screen as a PNG file of that name.
void Command_Snapshot(const char* fileName);
