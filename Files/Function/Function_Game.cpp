#include "Files/Function/Function_Game.h"

#include <cstdio>

void Game_End() {
  static bool s_said = false;
  if (s_said) return;
  s_said = true;
  std::fprintf(stderr, "GAME: game control is not built yet; the request to end the game is dropped\n");
}
