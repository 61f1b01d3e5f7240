/*
 * Draws and reseeding share one engine, built on first use and touched only under its mutex.
 */
#include "platform/random.h"

#include <mutex>
#include <random>

namespace platform {

namespace {

struct tGenerator {
  std::mutex Mutex;
  std::mt19937 Engine{std::random_device{}()};
};

tGenerator& Generator() {
  static tGenerator Instance;
  return Instance;
}

}  // namespace

int32_t RandomBelow(int32_t Bound) {
  // Returns before touching the engine, so such a call does not shift the sequence of a seeded
  // run.
  if (Bound <= 1) return 0;
  tGenerator& G = Generator();
  std::lock_guard<std::mutex> Guard(G.Mutex);
  return std::uniform_int_distribution<int32_t>(0, Bound - 1)(G.Engine);
}

void SeedRandom(uint32_t Seed) {
  tGenerator& G = Generator();
  std::lock_guard<std::mutex> Guard(G.Mutex);
  G.Engine.seed(Seed);
}

}  // namespace platform
