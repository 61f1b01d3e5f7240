// The sessions that left the table while messages queued for them may still
// wait: what lets the worker hand a queued message to the session found
// when it was queued without looking its number up again (under the
// session list's lock, which every host thread takes for each message).
//
// A queue entry notes the table's removal count when it was queued. Its
// session is still tabled, and so still the one its number finds, unless
// that session left the table after that count; only then is the number
// looked up again. A session's address may be reused by a session opened
// later: such a session was not tabled when the entry was queued, and the
// address is then noted as removed after the entry's count anyway (the
// session that had it left in between), so the entry is looked up again.
//
// The worker's own: written and read on the worker's thread alone (the
// only thread on which tabled sessions leave the table while it runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

class tScenarioSession;

class tRecentRemovals {
 public:
  // Session left the table as its Removal-th removal (the table's count
  // just after it). Never fails: without room to note it, every entry
  // queued before it counts as removed since, whatever its session.
  void Note(const tScenarioSession* Session, uint64_t Removal) noexcept;
  // Whether Session left the table after the table's count was Removals.
  bool RemovedSince(const tScenarioSession* Session, uint64_t Removals) const;
  // Forgets the removals up to Removals: no entry still waiting was queued
  // before them.
  void ForgetUpTo(uint64_t Removals);
  std::size_t Size() const { return FOrder.size(); }

 private:
  // The removals in the order they happened, and the last removal of each
  // address among them.
  std::deque<std::pair<uint64_t, const tScenarioSession*>> FOrder;
  std::unordered_map<const tScenarioSession*, uint64_t> FLast;
  // Entries queued before this count are looked up again (a removal that
  // could not be noted); 0: none.
  uint64_t FUnnotedUpTo = 0;
};
