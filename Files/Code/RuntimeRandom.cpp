#include "Files/Code/RuntimeRandom.h"

namespace {

// Seed 1 until the runner seeds it, as the library starts.
uint32_t s_state = 1;

}  // namespace

void RuntimeRandom_Seed(uint32_t seed) { s_state = seed; }

int RuntimeRandom_Next() {
  s_state = s_state * 214013u + 2531011u;
  return static_cast<int>((s_state >> 16) & 0x7FFFu);
}
