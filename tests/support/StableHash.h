#pragma once
// A fixed, well-spread number for a value, the same on every machine: made-up stations of the
// tests and benchmarks draw their lengths, categories and grids from it.

#include <cstdint>

namespace tarvo::test {

inline std::uint32_t StableHash(std::uint32_t AValue, std::uint32_t ASalt)
{
  std::uint32_t x = AValue * 2654435761u + ASalt * 40503u + 0x9E3779B9u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  x *= 3266489917u;
  x ^= x >> 16;
  return x;
}

} // namespace tarvo::test
