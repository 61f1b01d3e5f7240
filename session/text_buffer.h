// A text composed in place into a fixed array that the caller owns (a
// record's text field, a buffer on the stack), without an allocation. What
// would fall past the end is cut, and the text remembers that it was. Its
// appends, size, back and pop_back are those of std::string, so that one
// composition serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class tTextBuffer {
 public:
  tTextBuffer(char* Text, std::size_t Capacity) : FText(Text), FCapacity(Capacity) {}
  tTextBuffer(const tTextBuffer&) = delete;
  tTextBuffer& operator=(const tTextBuffer&) = delete;

  tTextBuffer& operator+=(std::string_view Text) {
    const std::size_t Room = FCapacity - FSize;
    std::size_t Count = Text.size();
    if (Count > Room) {
      Count = Room;
      FCut = true;
    }
    Text.copy(FText + FSize, Count);
    FSize += Count;
    return *this;
  }
  tTextBuffer& operator+=(char C) {
    if (FSize < FCapacity)
      FText[FSize++] = C;
    else
      FCut = true;
    return *this;
  }
  // The decimal digits of Value.
  tTextBuffer& AppendDec(int64_t Value);

  std::string_view View() const { return std::string_view(FText, FSize); }
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  char back() const { return FText[FSize - 1]; }
  void pop_back() { --FSize; }
  // Something did not fit.
  bool Cut() const { return FCut; }

 private:
  char* FText;
  std::size_t FCapacity;
  std::size_t FSize = 0;
  bool FCut = false;
};

// The decimal digits of Value in Digits. 64-bit division is a library call
// on a 32-bit target, so a wide value is written in pieces of nine digits,
// each with 32-bit arithmetic.
std::string_view DecimalText(char (&Digits)[24], int64_t Value);
