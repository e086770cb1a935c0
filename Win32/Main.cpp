// Program entry of the plain runner and of the game.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr,
               "The runner is not built yet: the script runtime core stands, the runner shell, "
               "world, graphics and the game come with later work.\n");
  return 0;
}
