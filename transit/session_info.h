// The fields a transit session's information text shows, as the worker
// hands them to host threads: GetSessionInfo runs on a host thread while
// the worker changes them in a handler. The worker copies them after every
// message and state change into a fixed-size copy that host threads read
// without the session's lock, under a sequence count: a reader retries
// when the worker rewrote the copy meanwhile, so it never sees half of one
// version and half of another, and the worker never waits for a reader.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

// Room for the current number and the PIN's parameter in the copy: an
// exchange's numbers with their prefixes fit; a longer text is read under
// the session's lock instead (tInfoFields::Long).
inline constexpr std::size_t kInfoTextRoom = 24;

// One version of the fields. The texts are not ended by a zero; the bytes
// past their sizes are zero, so that two copies of the same fields are the
// same bytes.
struct tInfoFields {
  int32_t State = 0;
  int32_t CallNode = -1;
  int32_t OutNode = -1;
  uint8_t AuthorType = 0;
  uint8_t CurNumberSize = 0;
  uint8_t AuthorParamSize = 0;
  // A text did not fit its room: both texts are empty here, and the whole
  // version is the one the session keeps under its lock.
  bool Long = false;
  char CurNumber[kInfoTextRoom] = {};
  char AuthorParam[kInfoTextRoom] = {};

  std::string_view CurNumberText() const { return {CurNumber, CurNumberSize}; }
  std::string_view AuthorParamText() const { return {AuthorParam, AuthorParamSize}; }
  // Sets a text and its size, zeroing the rest of its room; false (and
  // nothing changed) when it does not fit.
  static bool SetText(char (&Room)[kInfoTextRoom], uint8_t& Size, std::string_view Text) {
    if (Text.size() > kInfoTextRoom) return false;
    std::memset(Room, 0, sizeof Room);
    if (!Text.empty()) std::memcpy(Room, Text.data(), Text.size());
    Size = static_cast<uint8_t>(Text.size());
    return true;
  }
};
static_assert(sizeof(tInfoFields) % sizeof(uint32_t) == 0, "copied in whole words");

// The copy host threads read. Only the session's worker writes it (Write),
// any thread reads it (Read). Its words are atomics read and written one by
// one without ordering; the sequence count orders them: odd while a write
// is under way, and a reader keeps a copy only when the count was even and
// the same before and after it.
class tSharedInfoFields {
 public:
  tSharedInfoFields() { Store(tInfoFields{}); }

  void Write(const tInfoFields& Fields) {
    const uint32_t Count = FSequence.load(std::memory_order_relaxed);
    FSequence.store(Count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    Store(Fields);
    FSequence.store(Count + 2, std::memory_order_release);
  }

  // Fields differs from the copy by its state alone.
  void WriteState(const tInfoFields& Fields) {
    static_assert(offsetof(tInfoFields, State) == 0, "the state is the first word");
    const uint32_t Count = FSequence.load(std::memory_order_relaxed);
    FSequence.store(Count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    FWords[0].store(static_cast<uint32_t>(Fields.State), std::memory_order_relaxed);
    FSequence.store(Count + 2, std::memory_order_release);
  }

  void Read(tInfoFields& Fields) const {
    uint32_t Words[kWords];
    for (;;) {
      const uint32_t Count = FSequence.load(std::memory_order_acquire);
      if ((Count & 1) == 0) {
        LoadWords(Words);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (FSequence.load(std::memory_order_relaxed) == Count) break;
      }
      // The worker is rewriting the copy: a few instructions of its time,
      // unless it was taken off its processor, which the reader lets run.
      std::this_thread::yield();
    }
    std::memcpy(&Fields, Words, sizeof Words);
  }

 private:
  static constexpr std::size_t kWords = sizeof(tInfoFields) / sizeof(uint32_t);

  // The words as they are, perhaps while the worker rewrites them: Read
  // keeps them only when the count shows it did not. (The thread checkers
  // under valgrind, which see these atomics as plain memory, are told so
  // in scripts/valgrind.supp.)
  void LoadWords(uint32_t (&Words)[kWords]) const {
    for (std::size_t I = 0; I < kWords; ++I) Words[I] = FWords[I].load(std::memory_order_relaxed);
  }

  // Word by word, the loop written out: it would cost the worker as much
  // again as the stores.
  void Store(const tInfoFields& Fields) {
    const unsigned char* const Bytes = reinterpret_cast<const unsigned char*>(&Fields);
#pragma GCC unroll 16
    for (std::size_t I = 0; I < kWords; ++I) {
      uint32_t Word;
      std::memcpy(&Word, Bytes + I * sizeof Word, sizeof Word);
      FWords[I].store(Word, std::memory_order_relaxed);
    }
  }

  std::atomic<uint32_t> FSequence{0};
  std::atomic<uint32_t> FWords[kWords];
};
