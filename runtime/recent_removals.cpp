/*
 * Removals go, in rising order, into a queue and into a map of each session's latest; the queue's
 * newest number answers most lookups without the map, and its front drives the forgetting.
 */
#include "runtime/recent_removals.h"

void tRecentRemovals::Note(const tScenarioSession* Session, uint64_t Removal) noexcept {
  try {
    FOrder.emplace_back(Removal, Session);
    try {
      FLast[Session] = Removal;
    } catch (...) {
      FOrder.pop_back();
      throw;
    }
  } catch (...) {
    FUnnotedUpTo = Removal;
  }
}

bool tRecentRemovals::RemovedSince(const tScenarioSession* Session, uint64_t Removals) const {
  if (Removals < FUnnotedUpTo) return true;
  if (FOrder.empty() || FOrder.back().first <= Removals) return false;
  const auto Found = FLast.find(Session);
  return Found != FLast.end() && Found->second > Removals;
}

void tRecentRemovals::ForgetUpTo(uint64_t Removals) {
  if (Removals >= FUnnotedUpTo) FUnnotedUpTo = 0;
  while (!FOrder.empty() && FOrder.front().first <= Removals) {
    const auto [Removal, Session] = FOrder.front();
    const auto Found = FLast.find(Session);
    // An address noted as removals 5 and 9 maps to 9: forgetting up to 5 must keep it.
    if (Found != FLast.end() && Found->second == Removal) FLast.erase(Found);
    FOrder.pop_front();
  }
}
