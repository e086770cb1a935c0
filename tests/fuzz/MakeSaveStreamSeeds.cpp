// Writes the saved-game stream fuzzer's first inputs into a folder: the streams of the small world
// its runs restore into (tests/Support/SaveStreamRun.h).
#include <cstdio>
#include <fstream>
#include <string>

#include "Support/SaveStreamRun.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_save_stream_seeds FOLDER\n");
    return 2;
  }
  int n = 0;
  for (const auto& seed : SaveStreamRun_Seeds()) {
    std::ofstream out(std::string(argv[1]) + "/world" + std::to_string(n++) + ".sav", std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
  return n > 0 ? 0 : 1;
}
