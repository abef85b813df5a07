#pragma once
// The seeded pseudo-random generator every peer uses for shot spread: Knuth's subtractive
// method (a lagged-Fibonacci generator over 55 values, modulus 2^31 - 1, seeded through a
// 55-step additive scramble). It uses integer arithmetic only, so the same seed gives the same
// sequence on every peer, compiler and machine; a shot sends only its one-byte seed.
#include <array>
#include <cstdint>

namespace kelto {

class SubtractiveRandom {
 public:
  explicit SubtractiveRandom(int32_t seed);

  // The next value in [0, 1).
  double NextDouble();
  // An integer in [a, b): a + floor(u × (b − a)) for the next value u; a when b <= a (the
  // value is drawn all the same).
  int Range(int a, int b);

 private:
  int32_t Next();

  std::array<int32_t, 56> state{};
  int inext = 0;
  int inextp = 21;
};

}  // namespace kelto
