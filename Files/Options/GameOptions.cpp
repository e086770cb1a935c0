#include "Files/Options/GameOptions.h"

#include <cstdio>

namespace {

uint32_t s_flags = 0;
bool s_flagsStored = false;

}  // namespace

bool Option_IsSet(GameOptionFlag flag) {
  static bool s_said = false;
  if (!s_flagsStored && !s_said) {
    s_said = true;
    std::fprintf(stderr, "OPTIONS: the options chunk reader is not built yet; options read as their defaults\n");
  }
  return (s_flags & flag) != 0;
}

void Option_SetFlags(uint32_t flags) {
  s_flags = flags;
  s_flagsStored = true;
}
