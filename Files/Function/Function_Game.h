#pragma once
// Game control: ending and restarting the game through the room-change request that the frame
// loop reads. The game-control built-ins are not built yet: until they are, a request says so
// once on stderr and is dropped.

// Asks the frame loop to end the game (the room-change request -100).
void Game_End();
