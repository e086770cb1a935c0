#pragma once
// What the test worlds' frame loops do with a room-change request after a step, the requests a
// test world meets: a restart ends and starts the game again, a queued load restores the saved
// game, and a room index switches to that room; anything else is left alone.

// Acts on NewRoom as it stands.
void RoomRequest_Act();
