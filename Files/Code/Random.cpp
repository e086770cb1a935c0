/*
 * Keeps one global generator state and draws integers and reals from it. Seeding refills the words
 * and rewinds the index; each draw then rewrites two words and moves the index back by one, so
 * results depend on the number of earlier draws of either kind. A separate helper narrows 16-bit
 * text.
 */
#include "Files/Code/Random.h"

#include "Platform/MemoryManager.h"

namespace {

struct RandomState {
  uint32_t words[kRandomStateWords];
  int index;
  int32_t seed;
  uint32_t mask;
};

// Leaves the mask alone, so a choice made by Random_UseOldVersion survives reseeding.
constexpr void FillState(RandomState* state, int32_t seed) {
  state->seed = seed;
  uint32_t x = static_cast<uint32_t>(seed);
  for (uint32_t& word : state->words) {
    // The product and sum wrap as in 32-bit signed arithmetic; the shift keeps the sign.
    const int32_t spread = static_cast<int32_t>(x * 214013u + 2531011u);
    // Masking clears the sign bits the shift copied in. From seed 0, spread is 2531011 and the
    // first word 38; that gives 10663505 and the second word 162.
    x = static_cast<uint32_t>(spread >> 16) & 0x7FFFFFFFu;
    word = x;
  }
  state->index = 0;
}

constexpr RandomState SeededState(int32_t seed) {
  RandomState state = {{}, 0, 0, kRandomMask};
  FillState(&state, seed);
  return state;
}

// Seeded with 0 before any code runs, as the start-up step does again.
constinit RandomState s_random = SeededState(0);

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
  FillState(&s_random, seed);
  return seed;
}

int32_t Random_GetSeed() { return s_random.seed; }

void Random_UseOldVersion(bool old) { s_random.mask = old ? kRandomOldMask : kRandomMask; }

uint32_t Random_Next() {
  uint32_t* const state = s_random.words;
  int i = s_random.index;
  uint32_t a = state[i];
  uint32_t c = state[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = state[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  state[i] = a;
  const uint32_t d = a ^ ((a << 5) & s_random.mask);
  // Steps back one word, modulo 16: index 0 goes to 15. The word there is read before it is
  // overwritten with the output.
  i = (i + 15) & 15;
  a = state[i];
  state[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  s_random.index = i;
  return state[i];
}

double Random_Real(double x) { return x * (static_cast<double>(Random_Next()) / 4294967296.0); }

uint32_t Random_Int(int32_t n) {
  const uint32_t next = Random_Next();
  // |n| as unsigned also holds |INT32_MIN|.
  const uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return range == 0 ? 0 : next % range;
}

// The mask wraps the index, so 16 reads word 0.
uint32_t Random_GetStateWord(int index) { return s_random.words[index & 15]; }

int Random_GetIndex() { return s_random.index; }

void Random_Init() { Random_SetSeed(0); }

char* Common_WideToNarrow(const uint16_t* text) {
  if (text == nullptr) return nullptr;
  int64_t length = 0;
  while (text[length] != 0) ++length;
  char* const narrow = static_cast<char*>(MemoryManager::Allocate(length + 1, "Common", 192, false));
  // Keeps the low byte: 0x0141 becomes 0x41.
  for (int64_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
  narrow[length] = '\0';
  return narrow;
}
