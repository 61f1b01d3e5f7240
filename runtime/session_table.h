// The table of open sessions: (SessionACT, session) entries in the order the
// sessions were opened, with an index by number beside it so that no
// operation walks the table. A number may be tabled more than once; looking
// it up finds the session opened first under it. Removal is by the session
// object itself, so that it never takes out another session's entry.
//
// The entries are links kept inside the sessions (tSessionTableLinks), so
// tabling a session allocates nothing but its share of the index, and the
// index is a flat open-addressing table of (number, first session) slots:
// a lookup usually reads a single slot, also with 100,000 sessions open.
//
// Not thread-safe: the session list guards it with its lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class tScenarioSession;
class tSessionTable;

// Where a session stands in the table that holds it.
struct tSessionTableLinks {
  const tSessionTable* Table = nullptr;  // the table holding the session, or null
  int32_t SessionACT = 0;                // the number it is tabled under
  tScenarioSession* PreviousOpened = nullptr;
  tScenarioSession* NextOpened = nullptr;
  // The sessions tabled under the same number, in opening order; the first
  // one's PreviousSame is the last one.
  tScenarioSession* PreviousSame = nullptr;
  tScenarioSession* NextSame = nullptr;
};

class tSessionTable {
 public:
  tSessionTable() = default;
  // Sessions still tabled are left untabled, not destroyed.
  ~tSessionTable();
  tSessionTable(const tSessionTable&) = delete;
  tSessionTable& operator=(const tSessionTable&) = delete;

  // Appends an entry for Session under SessionACT. A failure (memory, or a
  // session tabled already) leaves the table as it was.
  void Append(int32_t SessionACT, tScenarioSession* Session);
  // The first opened of the sessions tabled under SessionACT, or null.
  tScenarioSession* Find(int32_t SessionACT) const;
  // Takes out the entry that holds Session; false when it has none.
  bool Remove(tScenarioSession* Session);
  // Takes out the first entry and returns its session; null when empty.
  tScenarioSession* TakeFirst();

  std::size_t Size() const { return FCount; }
  bool Empty() const { return FCount == 0; }
  // The number of entries ever taken out. While it stays the same, every
  // number keeps the session Find gave it: appending never changes which
  // session a number finds first.
  // Read without the session list's lock by the worker, on whose thread
  // sessions leave the table.
  uint64_t Removals() const { return FRemovals.load(std::memory_order_relaxed); }
  // Asks the processor to fetch the index slot where a lookup of SessionACT
  // starts. Safe without the session list's lock: it reads a snapshot of
  // the index's place and size kept for this, and a prefetch of a stale
  // address is harmless.
  void PrefetchSlot(int32_t SessionACT) const;

  // Calls Visit(SessionACT, session) for every entry, first opened first.
  template <typename tVisit>
  void ForEach(tVisit&& Visit) const {
    for (tScenarioSession* Session = FFirst; Session; Session = LinksOf(Session).NextOpened)
      Visit(LinksOf(Session).SessionACT, Session);
  }

 private:
  // One number's place in the index; free while First is null.
  struct tSlot {
    int32_t SessionACT;
    tScenarioSession* First;
  };

  static tSessionTableLinks& LinksOf(tScenarioSession* Session);
  // The slot of SessionACT, or null.
  tSlot* FindSlot(int32_t SessionACT) const;
  // A free slot for SessionACT, which has none yet; grows the index first
  // when it would be more than half full.
  tSlot& AddSlot(int32_t SessionACT);
  // Frees Slot, moving later slots of its probe run back into the gap.
  void FreeSlot(tSlot& Slot);
  std::size_t Home(int32_t SessionACT) const;

  tScenarioSession* FFirst = nullptr;
  tScenarioSession* FLast = nullptr;
  std::size_t FCount = 0;
  std::vector<tSlot> FSlots;  // a power of two in size, or empty
  std::size_t FUsedSlots = 0;
  int FSlotBits = 0;
  std::atomic<uint64_t> FRemovals{0};
  std::atomic<const tSlot*> FSlotsSnapshot{nullptr};
  std::atomic<int> FSlotBitsSnapshot{0};
};
