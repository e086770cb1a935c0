#pragma once
// What the route-finder shows of its work, and the switches it takes from the environment.
#include <cstdio>

#include "route/Board.h"

namespace route {

// A trace of every twentieth step (or as GAME_ROUTE_TRACE_EVERY says), to the file
// GAME_ROUTE_TRACE names (none without it).
std::FILE* Trace();
// Steps between traced steps: GAME_ROUTE_TRACE_EVERY, 20 without it.
int TraceEvery();
// Random numbers drawn before a level's room is entered: GAME_ROUTE_SHAKE, none without it. A
// whole-game run enters each level with the generator somewhere else than level mode does: runs
// 3 to 29 draw 12 numbers in their menus before the level's room (GAME_ROUTE_DRAWS shows it), so
// GAME_ROUTE_SHAKE=12 plays a level exactly as a run plays it. A record made shaken does not play
// back in level mode.
int Shake();
// GAME_ROUTE_DRAWS set: a try stops in the level room's first step and its note says how many
// random numbers the game has drawn since its seed. The difference between a run's count and
// level mode's is the shake that enters the level in the run's random state.
bool CountDraws();
// Reseeds with the seed last given and draws until the generator is back where it was (the
// count), or gives up with -1 after `most` draws (the generator then stands elsewhere).
long DrawsSinceSeed(long most = 100000000);
// A picture of the board for the trace, one line a row from the board's top-left square: @ her,
// a monster by its letter (c chomper, b bat, o ogre, j jumper, s slug, r rock troll), m a square
// a monster owns or heads to, C a cat, F fruit, X the exit, u unbloomed, . walkable, # not.
void TraceMap(std::FILE* trace, const Board& board, int heroineTile);
// The draw count in the last step before the level's room (GAME_ROUTE_DRAWS).
long& DrawnBeforeRoom();

}  // namespace route
