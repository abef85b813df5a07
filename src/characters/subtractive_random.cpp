#include "characters/subtractive_random.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kelto {

namespace {
constexpr int32_t kModulus = std::numeric_limits<int32_t>::max();  // 2^31 - 1
constexpr int32_t kSeedBase = 161803398;  // Knuth's choice: the golden ratio's digits

// Two's-complement subtraction: seeds above kSeedBase take the table through negative values,
// which must wrap the same way everywhere rather than overflow.
int32_t Sub(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}
}  // namespace

SubtractiveRandom::SubtractiveRandom(int32_t seed) {
  int32_t magnitude = seed == std::numeric_limits<int32_t>::min() ? kModulus : std::abs(seed);
  int32_t mj = kSeedBase - magnitude;
  state[55] = mj;
  int32_t mk = 1;
  // Spread the seed over the table in the order 21, 42, 8, ... (21·i mod 55).
  for (int i = 1; i < 55; ++i) {
    int ii = (21 * i) % 55;
    state[ii] = mk;
    mk = Sub(mj, mk);
    if (mk < 0) mk = Sub(mk, -kModulus);
    mj = state[ii];
  }
  // Warm the table up: four rounds of the subtraction itself.
  for (int round = 1; round < 5; ++round)
    for (int i = 1; i < 56; ++i) {
      state[i] = Sub(state[i], state[1 + (i + 30) % 55]);
      if (state[i] < 0) state[i] = Sub(state[i], -kModulus);
    }
}

int32_t SubtractiveRandom::Next() {
  if (++inext >= 56) inext = 1;
  if (++inextp >= 56) inextp = 1;
  int32_t value = Sub(state[inext], state[inextp]);
  if (value == kModulus) --value;
  if (value < 0) value = Sub(value, -kModulus);
  state[inext] = value;
  return value;
}

double SubtractiveRandom::NextDouble() {
  return Next() * (1.0 / kModulus);
}

int SubtractiveRandom::Range(int a, int b) {
  // Every call draws, even for an empty range, so the sequence never depends on the bounds.
  double u = NextDouble();
  if (b <= a) return a;
  return a + int(std::floor(u * (double(b) - double(a))));
}

}  // namespace kelto
