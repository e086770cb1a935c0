#pragma once
// The current room as the runtime core reaches it: its instance list. Not built yet: rooms
// come with the game world; until then every call says so once on stderr and finds nothing.

class CInstance;

// The index of the room of that exact name, or -1.
int Room_Find(const char* name);

// Writes the current room's active instances in list order into out (up to capacity; out may
// be null with capacity 0) and returns how many there are.
int Room_ActiveInstances(CInstance** out, int capacity);
