#pragma once
// Collisions: the per-step collision event pass (every touching pair of instances whose objects
// have collision events for each other gets both events, and solids are put back), the two
// instance lists that feed the spatial-index mode (moved and dirty-box), and the engine side of
// the collision and instance queries that the script built-ins call (collision_*, instance_place,
// place_free, instance_nearest, the move family...). The game options choose the mode: list mode
// walks the recorded object pairs; spatial mode (options flag 0x4000000) searches a spatial
// index, which is a separate module. Main thread only, inside the game step or a script call.
#include <cstdint>

#include "Files/Code/Instance.h"

// ---- The moved and dirty-box lists (spatial mode only; nothing in list mode) ----------------

// Moves the instance to the front of the moved list.
void Collision_AddMoved(CInstance* instance);
// Moves the instance to the front of the dirty-box list, then Collision_AddMoved. Every setter
// that makes the box dirty calls it.
void Collision_SetDirty(CInstance* instance);
// Recomputes (with the index update) the box of every instance on the dirty-box list that is
// neither marked for destruction nor deactivated, and empties the list.
void Collision_UpdateDirtyBBoxes();
// Creates the spatial index when there is none, computes the instance's box into it and puts it
// on the moved list. Called when the room creates or takes over an instance.
void Collision_AddInstance(CInstance* instance);
// Takes the instance out of both lists and out of the spatial index (its destruction).
void Collision_RemoveInstance(CInstance* instance);
// The instance's box changed from previous: its index entry moves (spatial mode with an index).
void Collision_UpdateIndexEntry(CInstance* instance, const InstanceBox& previous);
// Deletes the spatial index (before many removals at once, which then skip it).
void Collision_DropIndex();
// A new spatial index holding the boxes of the room's active instances whose objects have the
// collisions-enabled flag (after many removals at once).
void Collision_RebuildIndex();
// Forgets both lists and the index (room end, game end); the instances stay as they are.
void Collision_Reset();

// ---- The pass ------------------------------------------------------------------------------

// Once per step, after the asynchronous events and before End Step.
void HandleCollision();

// ---- Queries ---------------------------------------------------------------------------------
// A filter is -3 (all active instances of the room), an object index (0 to 99999: that object's
// instances and its descendants') or an instance id (100000 or more). Any other value, or an
// object or instance that does not exist, finds nothing. Every search skips instances marked for
// destruction or deactivated. First-instance queries return null when nothing passes.

constexpr int32_t kFilterAll = -3;
constexpr int32_t kFilterNoone = -4;

// Which search a filter gets: the list paths, the spatial index, or nothing (no such object).
enum CollisionSearch : int32_t {
  COLLISION_SEARCH_MISSING = -1,
  COLLISION_SEARCH_INDEX = 1,
  COLLISION_SEARCH_LIST = 2,
};
CollisionSearch Collision_ChooseSearch(int32_t filter);

// The first instance whose shape contains the point / meets the shape; notMe skips self. The
// rectangle and ellipse are given by two corners in any order.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t filter, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t filter,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t filter,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t filter, bool precise,
                                 bool notMe);
// instance_position: the first instance at the point (precise); position_meeting / position_empty.
CInstance* Command_InstancePosition(float x, float y, int32_t filter);
bool Command_PositionOccupied(float x, float y, int32_t filter);
// instance_place: the first instance touching self placed at (x, y) (precise); self is put back.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t filter);
bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t filter);
// True when no instance (place_empty) / no solid instance (place_free) touches self at (x, y).
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
// instance_number: the active instances the filter names (an object also counts its instances
// waiting on the pending object-change list).
int32_t Command_InstanceNumber(int32_t filter);
// The instance whose (x, y) is nearest to / furthest from the point; the first in search order
// among equals; null for an id filter.
CInstance* Command_InstanceNearest(float x, float y, int32_t filter);
CInstance* Command_InstanceFurthest(float x, float y, int32_t filter);
// position_destroy: the Destroy event and the destruction mark for every instance at the point.
void Command_PositionDestroy(float x, float y);
// position_change: every instance at the point becomes one of the object; an object that does
// not exist reports "Asking to change into non-existing object: <n>" and changes nothing.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);
// The move family. direction in degrees; a maximum distance of 0 or less means 1000 steps; all
// makes any instance an obstacle (else solid ones only).
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
// Returns whether self ends free.
bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Whether self could stand at (x, y): for motion planning.
bool Command_PositionFree(CInstance* self, float x, float y, int32_t filter, bool all);
