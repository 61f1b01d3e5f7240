// Uniform pseudo-random integers for the module (the dial delay draws one
// per call). One generator per process, seeded from the system at first use.
#pragma once

#include <cstdint>

namespace platform {

// A whole number drawn uniformly from 0 up to Bound - 1; 0 when Bound <= 1.
int32_t RandomBelow(int32_t Bound);
// Restarts the generator from a fixed seed, for repeatable runs.
void SeedRandom(uint32_t Seed);

}  // namespace platform
