#include "Files/Function/Function_Game.h"

#include "Files/Run/Run.h"

void Game_End() { NewRoom = kNewRoomEndGame; }
