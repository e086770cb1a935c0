#include "Files/Resource/ResourceFind.h"

#include <cstdio>

namespace {
int NotBuilt(const char* table) {
  static bool said = false;
  if (!said) {
    said = true;
    std::fprintf(stderr, "RESOURCE: the resource tables are not built yet; [%s] and the others find nothing\n", table);
  }
  return -1;
}
}  // namespace

int Sprite_Find(const char* name) { return NotBuilt("sprites"); }
int Sound_Find(const char* name) { return NotBuilt("sounds"); }
int Audio_Find(const char* name) { return NotBuilt("audio"); }
int Background_Find(const char* name) { return NotBuilt("backgrounds"); }
int Font_Find(const char* name) { return NotBuilt("fonts"); }
int Shader_Find(const char* name) { return NotBuilt("shaders"); }
