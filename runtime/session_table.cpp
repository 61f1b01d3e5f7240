/*
 * Keeps the tabled sessions in two structures at once: a doubly linked list in opening order, and
 * a flat index from each number to its first session. Append and Remove update both with the
 * caller holding the lock, so loads here can be relaxed, while changes to live slots are release
 * stores for the lookups that take no lock. Later sessions under a number are chained behind the
 * first and leave the index alone.
 */
#include "runtime/session_table.h"

#include <stdexcept>

#include "runtime/scenario_session.h"

namespace {

constexpr int kFirstSlotBits = 4;
constexpr auto kRelaxed = std::memory_order_relaxed;
// The slots' stores in a change and their loads in a lookup: see BeginChange.
constexpr auto kPublish = std::memory_order_release;
constexpr auto kRead = std::memory_order_acquire;

}  // namespace

tSessionTable::tSlot* tSessionTable::FindSlot(int32_t SessionACT) const {
  tIndex* Index = FIndex.load(kRelaxed);
  if (!Index) return nullptr;
  // The probe has no step limit: it ends at the first free slot, and MakeRoom keeps at least half
  // of them free.
  for (std::size_t I = tSessionTable::HomeOf(SessionACT, Index->Bits);; I = (I + 1) & Index->Mask) {
    tSlot& Slot = Index->Slots[I];
    if (!Slot.First.load(kRelaxed)) return nullptr;
    if (Slot.SessionACT.load(kRelaxed) == SessionACT) return &Slot;
  }
}

void tSessionTable::MakeRoom() {
  tIndex* Index = FIndex.load(kRelaxed);
  // FUsedSlots counts numbers, not sessions. With 16 slots the eighth number still fits (8 * 2 =
  // 16), while the ninth (18) doubles the index to 32.
  if (!Index || (FUsedSlots + 1) * 2 > Index->Mask + 1) {
    // The new index is built aside and then published whole, with the same
    // entries: the old one stays as it is, readable for lookups still
    // walking it.
    FIndexes.reserve(FIndexes.size() + 1);
    auto Grown = std::make_unique<tIndex>(Index ? Index->Bits + 1 : kFirstSlotBits);
    if (Index)
      for (std::size_t Old = 0; Old <= Index->Mask; ++Old) {
        const tSlot& Slot = Index->Slots[Old];
        tScenarioSession* First = Slot.First.load(kRelaxed);
        if (!First) continue;
        const int32_t Number = Slot.SessionACT.load(kRelaxed);
        std::size_t I = tSessionTable::HomeOf(Number, Grown->Bits);
        while (Grown->Slots[I].First.load(kRelaxed)) I = (I + 1) & Grown->Mask;
        Grown->Slots[I].SessionACT.store(Number, kRelaxed);
        Grown->Slots[I].First.store(First, kRelaxed);
      }
    FIndexes.push_back(std::move(Grown));
    platform::HandedOver(FIndexes.back().get());
    FIndex.store(FIndexes.back().get(), std::memory_order_release);
  }
}

// Returns the slot with First still null: the caller must set it within the same change, or the
// slot still reads as free.
tSessionTable::tSlot& tSessionTable::AddSlot(int32_t SessionACT) {
  tIndex* Index = FIndex.load(kRelaxed);
  std::size_t I = tSessionTable::HomeOf(SessionACT, Index->Bits);
  while (Index->Slots[I].First.load(kRelaxed)) I = (I + 1) & Index->Mask;
  ++FUsedSlots;
  Index->Slots[I].SessionACT.store(SessionACT, kPublish);
  return Index->Slots[I];
}

// Probes stop at the first free slot, so a hole left inside a run would hide the numbers stored
// past it.
void tSessionTable::FreeSlot(tSlot& Slot) {
  tIndex& Index = *FIndex.load(kRelaxed);
  std::size_t Gap = static_cast<std::size_t>(&Slot - Index.Slots.get());
  for (std::size_t I = (Gap + 1) & Index.Mask; Index.Slots[I].First.load(kRelaxed);
       I = (I + 1) & Index.Mask) {
    // A slot may move back into the gap unless its home lies after the gap
    // (cyclically) and at or before the slot itself.
    const int32_t Number = Index.Slots[I].SessionACT.load(kRelaxed);
    const std::size_t H = tSessionTable::HomeOf(Number, Index.Bits);
    // With 16 slots, Gap 14 and I 1, homes 15 and 0 stay, as their probes start past the gap; home
    // 14 moves back.
    const bool StaysHome = Gap <= I ? (Gap < H && H <= I) : (Gap < H || H <= I);
    if (StaysHome) continue;
    Index.Slots[Gap].SessionACT.store(Number, kPublish);
    Index.Slots[Gap].First.store(Index.Slots[I].First.load(kRelaxed), kPublish);
    Gap = I;
  }
  Index.Slots[Gap].First.store(nullptr, kPublish);
  Index.Slots[Gap].SessionACT.store(0, kPublish);
  --FUsedSlots;
}

tSessionTableLinks& tSessionTable::LinksOf(tScenarioSession* Session) {
  return Session->FTableLinks;
}

tSessionTable::~tSessionTable() {
  for (tScenarioSession* Session = FFirst; Session;) {
    tScenarioSession* Next = LinksOf(Session).NextOpened;
    // A session that outlives the table must not point to it; with Table null, ending it later
    // takes nothing out.
    LinksOf(Session) = tSessionTableLinks{};
    Session = Next;
  }
}

void tSessionTable::Append(int32_t SessionACT, tScenarioSession* Session) {
  tSessionTableLinks& Links = LinksOf(Session);
  if (Links.Table) throw std::logic_error("session tabled twice");
  tSlot* Same = FindSlot(SessionACT);
  if (Same) {
    tSessionTableLinks& Head = LinksOf(Same->First.load(kRelaxed));
    // The head gives the last one without a walk. With A and B tabled, adding C links B to C and
    // makes C the PreviousSame of A.
    tScenarioSession* Last = Head.PreviousSame;
    LinksOf(Last).NextSame = Session;
    Links.PreviousSame = Last;
    Head.PreviousSame = Session;
  } else {
    // The only step that can fail (growing the index) comes first.
    MakeRoom();
    // Nothing from here to EndChange can throw; a count left odd would keep every lookup looping.
    BeginChange();
    Same = &AddSlot(SessionACT);
    Same->First.store(Session, kPublish);
    EndChange();
    Links.PreviousSame = Session;
  }
  Links.NextSame = nullptr;
  Links.Table = this;
  Links.SessionACT = SessionACT;
  Links.PreviousOpened = FLast;
  Links.NextOpened = nullptr;
  if (FLast)
    LinksOf(FLast).NextOpened = Session;
  else
    FFirst = Session;
  FLast = Session;
  ++FCount;
}

bool tSessionTable::Remove(tScenarioSession* Session) {
  if (!Session) return false;
  tSessionTableLinks& Links = LinksOf(Session);
  if (Links.Table != this) return false;
  if (Links.PreviousOpened)
    LinksOf(Links.PreviousOpened).NextOpened = Links.NextOpened;
  else
    FFirst = Links.NextOpened;
  if (Links.NextOpened)
    LinksOf(Links.NextOpened).PreviousOpened = Links.PreviousOpened;
  else
    FLast = Links.PreviousOpened;
  tSlot& Same = *FindSlot(Links.SessionACT);
  // Only taking out the first session changes what a lookup finds; a later one is unlinked without
  // touching the change count.
  if (Same.First.load(kRelaxed) == Session) {
    BeginChange();
    if (Links.NextSame) {
      // The next opened under the number takes over, and keeps the link to
      // the last one.
      LinksOf(Links.NextSame).PreviousSame = Links.PreviousSame;
      Same.First.store(Links.NextSame, kPublish);
    } else {
      FreeSlot(Same);
    }
    EndChange();
  } else {
    LinksOf(Links.PreviousSame).NextSame = Links.NextSame;
    if (Links.NextSame)
      LinksOf(Links.NextSame).PreviousSame = Links.PreviousSame;
    else
      LinksOf(Same.First.load(kRelaxed)).PreviousSame = Links.PreviousSame;
  }
  // Links refers into Session itself, so it is cleared only after its last use; the session can
  // then be tabled again.
  Links = tSessionTableLinks{};
  --FCount;
  return true;
}

tScenarioSession* tSessionTable::TakeFirst() {
  tScenarioSession* Session = FFirst;
  if (Session) Remove(Session);
  return Session;
}
