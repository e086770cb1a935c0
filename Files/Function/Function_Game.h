#pragma once
// The game-control built-ins ("Game.." of the start-up registration): finding, counting,
// creating, changing, destroying, deactivating and activating instances, point and shape queries,
// motion and motion planning of the calling instance, room changes, ending, restarting, saving
// and loading the game, and point and rectangle tests against shapes; with the plain entries
// that compiled code calls directly. Main thread only, inside the step.
#include <cstdint>

class CInstance;

// Registers the area's built-ins in their fixed order (a built-in's index is its position).
void InitGameFunctions();

// Asks the frame loop to end the game: the room-change request -100 (kNewRoomEndGame), acted on
// at the end of the step, after which the game-end sequence runs.
void Game_End();

// instance_exists: -3 any active instance; -1 / -2 self / other when active; an instance id
// when it is live and active; an object index when one of its (or its descendants') instances
// is active, the pending activations included. False for anything else.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t selector);
// instance_number: the active instances the selector names (self and other count 1 when
// active; an object also counts its instances waiting on the pending object-change list).
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t selector);
// instance_find: the n-th (from 0) active instance in walking order of -3 or an object index,
// instance id only for n 0; null (noone) past the count, for negative n and other selectors.
CInstance* Instance_Find(int32_t selector, int32_t n);
