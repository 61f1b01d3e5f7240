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
// Changed only under the session list's lock. Lookups take no lock: the
// index is read under a sequence count that every change makes odd while
// it runs (a lookup that saw a change under way looks again), and an index
// outgrown by the table is kept until the table ends, since a lookup may
// still be reading it. Host threads look a message's number up this way,
// and so does the worker when it hands the message out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/happens_before.h"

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
  // The change count is read by lookups on every thread, outside any lock,
  // which the thread checker would take for races: it leaves the count
  // alone (the marks of the changes still order what they wrote).
  tSessionTable() { platform::NotChecked(&FChanges, sizeof FChanges); }
  // Sessions still tabled are left untabled, not destroyed.
  ~tSessionTable();
  tSessionTable(const tSessionTable&) = delete;
  tSessionTable& operator=(const tSessionTable&) = delete;

  // Appends an entry for Session under SessionACT. A failure (memory, or a
  // session tabled already) leaves the table as it was.
  void Append(int32_t SessionACT, tScenarioSession* Session);
  // The first opened of the sessions tabled under SessionACT, or null. Safe
  // on any thread, without the lock: the answer is the table as it stood
  // at one moment during the call.
  tScenarioSession* Find(int32_t SessionACT) const { return Find(SessionACT, nullptr); }
  // The same, noting in Changes the table's change count it was found
  // under: while Unchanged(Changes), SessionACT still finds the same.
  tScenarioSession* Find(int32_t SessionACT, uint32_t* Changes) const;
  // Whether no change of the index has begun since the count Changes was
  // noted (any thread; for the thread checkers, what the changes up to it
  // wrote is then the caller's to read, as after a lookup).
  bool Unchanged(uint32_t Changes) const {
    if (FChanges.load(std::memory_order_acquire) != Changes) return false;
    platform::TakenOver(&FChanges);
    return true;
  }
  // Takes out the entry that holds Session; false when it has none.
  bool Remove(tScenarioSession* Session);
  // Takes out the first entry and returns its session; null when empty.
  tScenarioSession* TakeFirst();

  std::size_t Size() const { return FCount; }
  bool Empty() const { return FCount == 0; }

  // Calls Visit(SessionACT, session) for every entry, first opened first.
  template <typename tVisit>
  void ForEach(tVisit&& Visit) const {
    for (tScenarioSession* Session = FFirst; Session; Session = LinksOf(Session).NextOpened)
      Visit(LinksOf(Session).SessionACT, Session);
  }

 private:
  // One number's place in the index; free while First is null. Written
  // under the lock, read by lookups on any thread.
  struct tSlot {
    std::atomic<int32_t> SessionACT{0};
    std::atomic<tScenarioSession*> First{nullptr};
  };
  // The index: 2^Bits slots.
  struct tIndex {
    explicit tIndex(int SlotBits)
        : Bits(SlotBits), Mask((std::size_t{1} << SlotBits) - 1), Slots(new tSlot[Mask + 1]) {}
    int Bits;
    std::size_t Mask;
    std::unique_ptr<tSlot[]> Slots;
  };

  // Multiplicative hashing: the high bits of the product depend on every
  // bit of the number, so consecutive numbers scatter.
  static std::size_t HomeOf(int32_t SessionACT, int Bits) {
    return (static_cast<uint32_t>(SessionACT) * 0x9E3779B9u) >> (32 - Bits);
  }
  static tSessionTableLinks& LinksOf(tScenarioSession* Session);
  // The slot of SessionACT, or null (under the lock).
  tSlot* FindSlot(int32_t SessionACT) const;
  // Grows the index when one more slot would make it more than half full.
  void MakeRoom();
  // A free slot for SessionACT, which has none yet (after MakeRoom).
  tSlot& AddSlot(int32_t SessionACT);
  // Frees Slot, moving later slots of its probe run back into the gap.
  void FreeSlot(tSlot& Slot);
  // Around every change of the index: lookups meanwhile look again.
  // The slots are written with release and read with acquire: a lookup
  // that read any slot written after BeginChange then reads the count it
  // made odd, or later, when it looks at the count again.
  void BeginChange() {
    FChanges.store(FChanges.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  void EndChange() {
    platform::HandedOver(&FChanges);
    FChanges.store(FChanges.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  tScenarioSession* FFirst = nullptr;
  tScenarioSession* FLast = nullptr;
  std::size_t FCount = 0;
  std::size_t FUsedSlots = 0;
  // Read by every lookup, written by opening and closing: apart from the
  // links above, which only the lock's holder reads.
  alignas(64) std::atomic<uint32_t> FChanges{0};  // odd while a change runs
  std::atomic<tIndex*> FIndex{nullptr};
  // The indexes outgrown, the current one last (together under twice the
  // current one's size).
  std::vector<std::unique_ptr<tIndex>> FIndexes;
};

// Every message is looked up on the host's thread, and again on the worker
// when the table changed meanwhile: inlined where it is called.
__attribute__((always_inline)) inline tScenarioSession* tSessionTable::Find(
    int32_t SessionACT, uint32_t* Changes) const {
  for (;;) {
    const uint32_t Before = FChanges.load(std::memory_order_acquire);
    if (Before & 1) {
      platform::Pause();
      continue;
    }
    // For the thread checkers: what the changes up to Before wrote (a
    // session opened under the lock) is the lookup's to read.
    platform::TakenOver(&FChanges);
    tScenarioSession* Found = nullptr;
    if (const tIndex* Index = FIndex.load(std::memory_order_acquire)) {
      platform::TakenOver(Index);
      // A change under way may leave the slots seen in no order a lookup
      // expects: the walk stops after every slot, and the count decides.
      std::size_t I = HomeOf(SessionACT, Index->Bits);
      for (std::size_t Step = 0; Step <= Index->Mask; ++Step, I = (I + 1) & Index->Mask) {
        const tSlot& Slot = Index->Slots[I];
        tScenarioSession* First = Slot.First.load(std::memory_order_acquire);
        if (!First) break;
        if (Slot.SessionACT.load(std::memory_order_acquire) == SessionACT) {
          Found = First;
          break;
        }
      }
    }
    if (FChanges.load(std::memory_order_relaxed) == Before) {
      if (Changes) *Changes = Before;
      return Found;
    }
  }
}
