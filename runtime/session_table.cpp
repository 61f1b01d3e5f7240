/*
 * Keeps sessions in opening order and finds the first one for a number through a hash index with
 * linear probing. Each index slot holds one number and the head of a chain of the sessions sharing
 * it, so a slot is added with the first of them and freed with the last. Appending and removing
 * keep three things in step: the opening-order list, the chain and the slot. Every change to a
 * session's links goes through the session itself, which also records the table holding it.
 */
#include "runtime/session_table.h"

#include <stdexcept>

#include "runtime/scenario_session.h"

namespace {

constexpr int kFirstSlotBits = 4;

// Multiplicative hashing: the high bits of the product depend on every bit
// of the number, so consecutive numbers scatter.
std::size_t HomeOf(int32_t SessionACT, int Bits) {
  // Bits must be 1 to 32, since a shift by the full 32 is undefined; the result is below 2^Bits.
  // The cast makes negative numbers wrap instead of overflowing.
  return (static_cast<uint32_t>(SessionACT) * 0x9E3779B9u) >> (32 - Bits);
}

}  // namespace

std::size_t tSessionTable::Home(int32_t SessionACT) const { return HomeOf(SessionACT, FSlotBits); }

void tSessionTable::PrefetchSlot(int32_t SessionACT) const {
  const tSlot* Slots = FSlotsSnapshot.load(std::memory_order_relaxed);
  const int Bits = FSlotBitsSnapshot.load(std::memory_order_relaxed);
  if (!Slots || Bits <= 0) return;
  // The two snapshots may come from different sizes of the index; the
  // address is then merely useless, so it is formed as a number.
  const uintptr_t Address =
      reinterpret_cast<uintptr_t>(Slots) + HomeOf(SessionACT, Bits) * sizeof(tSlot);
  __builtin_prefetch(reinterpret_cast<const void*>(Address));
}

tSessionTable::tSlot* tSessionTable::FindSlot(int32_t SessionACT) const {
  if (FSlots.empty()) return nullptr;
  const std::size_t Mask = FSlots.size() - 1;
  // The loop ends because AddSlot keeps at least half the slots free, so a probe run always meets
  // a free one.
  for (std::size_t I = Home(SessionACT);; I = (I + 1) & Mask) {
    const tSlot& Slot = FSlots[I];
    if (!Slot.First) return nullptr;
    if (Slot.SessionACT == SessionACT) return const_cast<tSlot*>(&Slot);
  }
}

tSessionTable::tSlot& tSessionTable::AddSlot(int32_t SessionACT) {
  // With 16 slots, eight numbers fit; the ninth gives 18 > 16 and doubles the index to 32.
  if ((FUsedSlots + 1) * 2 > FSlots.size()) {
    const int Bits = FSlots.empty() ? kFirstSlotBits : FSlotBits + 1;
    // Allocation comes before any member changes, so a failure leaves the index intact.
    std::vector<tSlot> Old(std::size_t{1} << Bits, tSlot{0, nullptr});
    Old.swap(FSlots);
    FSlotBits = Bits;
    FSlotsSnapshot.store(FSlots.data(), std::memory_order_relaxed);
    FSlotBitsSnapshot.store(Bits, std::memory_order_relaxed);
    const std::size_t Mask = FSlots.size() - 1;
    for (const tSlot& Slot : Old) {
      if (!Slot.First) continue;
      std::size_t I = Home(Slot.SessionACT);
      while (FSlots[I].First) I = (I + 1) & Mask;
      FSlots[I] = Slot;
    }
  }
  const std::size_t Mask = FSlots.size() - 1;
  std::size_t I = Home(SessionACT);
  while (FSlots[I].First) I = (I + 1) & Mask;
  // The slot is counted here but stays free until the caller sets First, which must happen before
  // the next index operation.
  ++FUsedSlots;
  FSlots[I].SessionACT = SessionACT;
  return FSlots[I];
}

void tSessionTable::FreeSlot(tSlot& Slot) {
  const std::size_t Mask = FSlots.size() - 1;
  std::size_t Gap = static_cast<std::size_t>(&Slot - FSlots.data());
  for (std::size_t I = (Gap + 1) & Mask; FSlots[I].First; I = (I + 1) & Mask) {
    // A slot may move back into the gap unless its home lies after the gap
    // (cyclically) and at or before the slot itself.
    const std::size_t H = Home(FSlots[I].SessionACT);
    // With 16 slots, Gap 14 and I 1, a home of 15 or 0 stays, while a home of 14 moves back, as
    // the gap would cut its probe short.
    const bool StaysHome = Gap <= I ? (Gap < H && H <= I) : (Gap < H || H <= I);
    if (StaysHome) continue;
    FSlots[Gap] = FSlots[I];
    Gap = I;
  }
  FSlots[Gap] = tSlot{0, nullptr};
  --FUsedSlots;
}

tSessionTableLinks& tSessionTable::LinksOf(tScenarioSession* Session) {
  return Session->FTableLinks;
}

tSessionTable::~tSessionTable() {
  for (tScenarioSession* Session = FFirst; Session;) {
    tScenarioSession* Next = LinksOf(Session).NextOpened;
    LinksOf(Session) = tSessionTableLinks{};
    Session = Next;
  }
}

void tSessionTable::Append(int32_t SessionACT, tScenarioSession* Session) {
  tSessionTableLinks& Links = LinksOf(Session);
  if (Links.Table) throw std::logic_error("session tabled twice");
  // The only step that can fail comes first.
  tSlot* Same = FindSlot(SessionACT);
  if (Same) {
    tSessionTableLinks& Head = LinksOf(Same->First);
    // For a lone session this is the head itself, so the newcomer becomes its NextSame.
    tScenarioSession* Last = Head.PreviousSame;
    LinksOf(Last).NextSame = Session;
    Links.PreviousSame = Last;
    Head.PreviousSame = Session;
  } else {
    Same = &AddSlot(SessionACT);
    Same->First = Session;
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

tScenarioSession* tSessionTable::Find(int32_t SessionACT) const {
  const tSlot* Slot = FindSlot(SessionACT);
  return Slot ? Slot->First : nullptr;
}

bool tSessionTable::Remove(tScenarioSession* Session) {
  if (!Session) return false;
  tSessionTableLinks& Links = LinksOf(Session);
  if (Links.Table != this) return false;
  // A separate load and store suffice because writers are serialized by the list's lock; only
  // readers run beside them.
  FRemovals.store(FRemovals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (Links.PreviousOpened)
    LinksOf(Links.PreviousOpened).NextOpened = Links.NextOpened;
  else
    FFirst = Links.NextOpened;
  if (Links.NextOpened)
    LinksOf(Links.NextOpened).PreviousOpened = Links.PreviousOpened;
  else
    FLast = Links.PreviousOpened;
  // A tabled session's number always has a slot, so the result needs no null check.
  tSlot& Same = *FindSlot(Links.SessionACT);
  if (Same.First == Session) {
    if (Links.NextSame) {
      // The next opened under the number takes over, and keeps the link to
      // the last one.
      LinksOf(Links.NextSame).PreviousSame = Links.PreviousSame;
      Same.First = Links.NextSame;
    } else {
      FreeSlot(Same);
    }
  } else {
    LinksOf(Links.PreviousSame).NextSame = Links.NextSame;
    // Removing C from A, B, C makes B the last, so A's PreviousSame becomes B.
    if (Links.NextSame)
      LinksOf(Links.NextSame).PreviousSame = Links.PreviousSame;
    else
      LinksOf(Same.First).PreviousSame = Links.PreviousSame;
  }
  // Cleared links make a second Remove return false and let the session be appended again.
  Links = tSessionTableLinks{};
  --FCount;
  return true;
}

tScenarioSession* tSessionTable::TakeFirst() {
  tScenarioSession* Session = FFirst;
  if (Session) Remove(Session);
  return Session;
}
