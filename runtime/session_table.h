// The table of open sessions: (SessionACT, session) entries in the order the
// sessions were opened, with two indexes beside it so that no operation
// walks the table. A number may be tabled more than once; looking it up
// finds the session opened first under it. Removal is by the session object
// itself, so that it never takes out another session's entry.
//
// Every message looks its session up twice (when it is queued and when it
// is taken), so the index by number is a flat open-addressing table: one
// probe usually answers from a single cache line, also with 100,000
// sessions open.
//
// Not thread-safe: the session list guards it with its lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class tScenarioSession;

class tSessionTable {
 public:
  tSessionTable() = default;
  tSessionTable(const tSessionTable&) = delete;
  tSessionTable& operator=(const tSessionTable&) = delete;

  // Appends an entry for Session under SessionACT. A failure (memory)
  // leaves the table as it was.
  void Append(int32_t SessionACT, tScenarioSession* Session);
  // The first opened of the sessions tabled under SessionACT, or null.
  tScenarioSession* Find(int32_t SessionACT) const;
  // Takes out the entry that holds Session; false when it has none.
  bool Remove(const tScenarioSession* Session);
  // Takes out the first entry and returns its session; null when empty.
  tScenarioSession* TakeFirst();

  std::size_t Size() const { return FEntries.size(); }
  // The number of entries ever taken out. While it stays the same, every
  // number keeps the session Find gave it: appending never changes which
  // session a number finds first.
  uint64_t Removals() const { return FRemovals; }
  // Asks the processor to fetch the index slot where a lookup of SessionACT
  // starts. Safe without the session list's lock: it reads a snapshot of
  // the index's place and size kept for this, and a prefetch of a stale
  // address is harmless.
  void PrefetchSlot(int32_t SessionACT) const;
  bool Empty() const { return FEntries.empty(); }

  // Calls Visit(SessionACT, session) for every entry, first opened first.
  template <typename tVisit>
  void ForEach(tVisit&& Visit) const {
    for (const tEntry& Entry : FEntries) Visit(Entry.SessionACT, Entry.Session);
  }

 private:
  struct tEntry {
    int32_t SessionACT;
    tScenarioSession* Session;
    // The entries of the same number, in the order they were opened.
    tEntry* PreviousSame;
    tEntry* NextSame;
  };
  using tEntries = std::list<tEntry>;

  // One number's place in the index; free while First is null. Session is
  // First's session, kept here so that a lookup reads one slot only.
  struct tSlot {
    int32_t SessionACT;
    tScenarioSession* Session;
    tEntry* First;
    tEntry* Last;
  };

  // The slot of SessionACT, or null.
  tSlot* FindSlot(int32_t SessionACT) const;
  // A free slot for SessionACT, which has none yet; grows the index first
  // when it would be more than half full.
  tSlot& AddSlot(int32_t SessionACT);
  // Frees Slot, moving later slots of its probe run back into the gap.
  void FreeSlot(tSlot& Slot);
  std::size_t Home(int32_t SessionACT) const;

  tEntries FEntries;
  std::vector<tSlot> FSlots;  // a power of two in size, or empty
  std::size_t FUsedSlots = 0;
  int FSlotBits = 0;
  uint64_t FRemovals = 0;
  std::atomic<const tSlot*> FSlotsSnapshot{nullptr};
  std::atomic<int> FSlotBitsSnapshot{0};
  std::unordered_map<const tScenarioSession*, tEntries::iterator> FBySession;
};
