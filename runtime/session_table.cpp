#include "runtime/session_table.h"

#include <iterator>
#include <stdexcept>

namespace {

constexpr int kFirstSlotBits = 4;

// Multiplicative hashing: the high bits of the product depend on every bit
// of the number, so consecutive numbers scatter.
std::size_t HomeOf(int32_t SessionACT, int Bits) {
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
  for (std::size_t I = Home(SessionACT);; I = (I + 1) & Mask) {
    const tSlot& Slot = FSlots[I];
    if (!Slot.First) return nullptr;
    if (Slot.SessionACT == SessionACT) return const_cast<tSlot*>(&Slot);
  }
}

tSessionTable::tSlot& tSessionTable::AddSlot(int32_t SessionACT) {
  if ((FUsedSlots + 1) * 2 > FSlots.size()) {
    const int Bits = FSlots.empty() ? kFirstSlotBits : FSlotBits + 1;
    std::vector<tSlot> Old(std::size_t{1} << Bits, tSlot{0, nullptr, nullptr, nullptr});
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
    const bool StaysHome = Gap <= I ? (Gap < H && H <= I) : (Gap < H || H <= I);
    if (StaysHome) continue;
    FSlots[Gap] = FSlots[I];
    Gap = I;
  }
  FSlots[Gap] = tSlot{0, nullptr, nullptr, nullptr};
  --FUsedSlots;
}

void tSessionTable::Append(int32_t SessionACT, tScenarioSession* Session) {
  FEntries.push_back({SessionACT, Session, nullptr, nullptr});
  const tEntries::iterator Added = std::prev(FEntries.end());
  try {
    if (!FBySession.emplace(Session, Added).second) throw std::logic_error("session tabled twice");
    try {
      if (tSlot* Same = FindSlot(SessionACT)) {
        Added->PreviousSame = Same->Last;
        Same->Last->NextSame = &*Added;
        Same->Last = &*Added;
      } else {
        tSlot& Slot = AddSlot(SessionACT);
        Slot.Session = Session;
        Slot.First = Slot.Last = &*Added;
      }
    } catch (...) {
      FBySession.erase(Session);
      throw;
    }
  } catch (...) {
    FEntries.pop_back();
    throw;
  }
}

tScenarioSession* tSessionTable::Find(int32_t SessionACT) const {
  const tSlot* Slot = FindSlot(SessionACT);
  return Slot ? Slot->Session : nullptr;
}

bool tSessionTable::Remove(const tScenarioSession* Session) {
  const auto Found = FBySession.find(Session);
  if (Found == FBySession.end()) return false;
  const tEntries::iterator Entry = Found->second;
  FBySession.erase(Found);
  ++FRemovals;
  tSlot& Same = *FindSlot(Entry->SessionACT);
  if (Entry->PreviousSame) {
    Entry->PreviousSame->NextSame = Entry->NextSame;
  } else {
    Same.First = Entry->NextSame;
    if (Same.First) Same.Session = Same.First->Session;
  }
  if (Entry->NextSame)
    Entry->NextSame->PreviousSame = Entry->PreviousSame;
  else
    Same.Last = Entry->PreviousSame;
  if (!Same.First) FreeSlot(Same);
  FEntries.erase(Entry);
  return true;
}

tScenarioSession* tSessionTable::TakeFirst() {
  if (FEntries.empty()) return nullptr;
  tScenarioSession* Session = FEntries.front().Session;
  Remove(Session);
  return Session;
}
