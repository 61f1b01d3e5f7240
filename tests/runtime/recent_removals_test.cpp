// The worker's note of sessions that left the table: whether an entry
// queued at a removal count must be looked up again, also when a session's
// address is reused by a later session.
#include "runtime/recent_removals.h"

#include <gtest/gtest.h>

namespace {

const auto* const A = reinterpret_cast<const tScenarioSession*>(0x1000);
const auto* const B = reinterpret_cast<const tScenarioSession*>(0x2000);

TEST(RecentRemovalsTest, OnlyASessionThatLeftAfterTheEntryWasQueuedIsLookedUpAgain) {
  tRecentRemovals Removals;
  EXPECT_FALSE(Removals.RemovedSince(A, 0));
  Removals.Note(A, 3);  // A's session left as removal 3,
  Removals.Note(B, 5);
  Removals.Note(A, 7);  // and a later session at the same address as removal 7.
  struct {
    const tScenarioSession* Session;
    uint64_t QueuedAt;
    bool LookUpAgain;
  } const Cases[] = {
      {A, 0, true}, {A, 2, true},  {A, 3, true},  {A, 6, true},        {A, 7, false},
      {B, 4, true}, {B, 5, false}, {B, 9, false}, {nullptr, 0, false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.LookUpAgain, Removals.RemovedSince(Case.Session, Case.QueuedAt))
        << Case.Session << " queued at " << Case.QueuedAt;

  // Once no waiting entry is older than removal 5, A still counts as removed
  // for what was queued before its second removal.
  Removals.ForgetUpTo(5);
  EXPECT_EQ(1u, Removals.Size());
  EXPECT_TRUE(Removals.RemovedSince(A, 5));
  EXPECT_FALSE(Removals.RemovedSince(B, 5));
  Removals.ForgetUpTo(7);
  EXPECT_EQ(0u, Removals.Size());
  EXPECT_FALSE(Removals.RemovedSince(A, 7));
}

}  // namespace
