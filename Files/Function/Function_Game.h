#pragma once
// Game control: ending the game through the room-change request that the frame loop reads.

// Asks the frame loop to end the game: the room-change request -100 (kNewRoomEndGame), acted on
// at the end of the step, after which the game-end sequence runs.
void Game_End();
