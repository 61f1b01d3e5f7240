// A text composed in place into a fixed array that the caller owns (a
// record's text field, a buffer on the stack), without an allocation. What
// would fall past the end is cut, and the text remembers that it was. Its
// appends, size, back and pop_back are those of std::string, so that one
// composition serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

class tTextBuffer {
 public:
  tTextBuffer(char* Text, std::size_t Capacity) : FText(Text), FCapacity(Capacity) {}
  // A text whose first Size characters (at most Capacity) are already there.
  tTextBuffer(char* Text, std::size_t Capacity, std::size_t Size)
      : FText(Text), FCapacity(Capacity), FSize(Size < Capacity ? Size : Capacity) {}
  tTextBuffer(const tTextBuffer&) = delete;
  tTextBuffer& operator=(const tTextBuffer&) = delete;

  tTextBuffer& operator+=(std::string_view Text) {
    const std::size_t Room = FCapacity - FSize;
    std::size_t Count = Text.size();
    if (Count > Room) {
      Count = Room;
      FCut = true;
    }
    CopyChars(FText + FSize, Text.data(), Count);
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
  // The pieces (texts and characters) one after another, with one check
  // for room when they all fit.
  template <typename... tPieces>
  tTextBuffer& AppendAll(const tPieces&... Pieces) {
    const std::size_t Total = (PieceSize(Pieces) + ...);
    if (Total > FCapacity - FSize) {
      ((*this += Pieces), ...);
      return *this;
    }
    char* Out = FText + FSize;
    FSize += Total;
    ((Out = PutPiece(Out, Pieces)), ...);
    return *this;
  }
  // The decimal digits of Value. Most numbers of a line are nodes,
  // sessions and counts of one to four digits, or -1 for none: they are
  // written here, without a call.
  tTextBuffer& AppendDec(int64_t Value) {
    if (Value >= -1 && Value < 10000 && FCapacity - FSize >= 4) {
      FSize =
          static_cast<std::size_t>(PutSmallDec(FText + FSize, static_cast<int32_t>(Value)) - FText);
      return *this;
    }
    return AppendWideDec(Value);
  }

  std::string_view View() const { return std::string_view(FText, FSize); }
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  char back() const { return FText[FSize - 1]; }
  void pop_back() { --FSize; }
  // Something did not fit.
  bool Cut() const { return FCut; }

 private:
  static std::size_t PieceSize(std::string_view Piece) { return Piece.size(); }
  static std::size_t PieceSize(char) { return 1; }
  template <std::size_t N>
  static std::size_t PieceSize(const char (&)[N]) {
    return N - 1;
  }
  static char* PutPiece(char* Out, std::string_view Piece) {
    CopyChars(Out, Piece.data(), Piece.size());
    return Out + Piece.size();
  }
  template <std::size_t N>
  static char* PutPiece(char* Out, const char (&Piece)[N]) {
    std::memcpy(Out, Piece, N - 1);
    return Out + N - 1;
  }
  static char* PutPiece(char* Out, char Piece) {
    *Out = Piece;
    return Out + 1;
  }
  // Two digits of Value (below 100) at Out, with a leading zero.
  static void PutPair(char* Out, uint32_t Value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::memcpy(Out, kPairs + 2 * Value, 2);
  }
  // The digits of Value (-1 to 9999) at Out, which has room for four.
  static char* PutSmallDec(char* Out, int32_t Value) {
    const uint32_t Small = static_cast<uint32_t>(Value);
    if (Value < 0) {
      Out[0] = '-';
      Out[1] = '1';
      return Out + 2;
    }
    if (Small < 10) {
      *Out = static_cast<char>('0' + Small);
      return Out + 1;
    }
    if (Small < 100) {
      PutPair(Out, Small);
      return Out + 2;
    }
    const uint32_t High = Small / 100, Low = Small % 100;
    if (High < 10) {
      *Out++ = static_cast<char>('0' + High);
    } else {
      PutPair(Out, High);
      Out += 2;
    }
    PutPair(Out, Low);
    return Out + 2;
  }
  tTextBuffer& AppendWideDec(int64_t Value);

  // Most pieces of a line are a few characters long: they are copied in
  // word-sized moves that overlap instead of through a library call.
  static void CopyChars(char* Out, const char* In, std::size_t Count) {
    if (Count > 16) {
      std::memcpy(Out, In, Count);
    } else if (Count >= 8) {
      uint32_t Words[4];
      std::memcpy(&Words[0], In, 4);
      std::memcpy(&Words[1], In + 4, 4);
      std::memcpy(&Words[2], In + Count - 8, 4);
      std::memcpy(&Words[3], In + Count - 4, 4);
      std::memcpy(Out, &Words[0], 4);
      std::memcpy(Out + 4, &Words[1], 4);
      std::memcpy(Out + Count - 8, &Words[2], 4);
      std::memcpy(Out + Count - 4, &Words[3], 4);
    } else if (Count >= 4) {
      uint32_t Words[2];
      std::memcpy(&Words[0], In, 4);
      std::memcpy(&Words[1], In + Count - 4, 4);
      std::memcpy(Out, &Words[0], 4);
      std::memcpy(Out + Count - 4, &Words[1], 4);
    } else if (Count > 0) {
      const char First = In[0], Middle = In[Count / 2], Last = In[Count - 1];
      Out[0] = First;
      Out[Count / 2] = Middle;
      Out[Count - 1] = Last;
    }
  }

  char* FText;
  std::size_t FCapacity;
  std::size_t FSize = 0;
  bool FCut = false;
};

// Whether the Count characters at A and at B are the same. Most texts
// compared are numbers and PINs of a few characters: they are compared in
// word-sized loads that overlap instead of through a library call.
inline bool SameChars(const char* A, const char* B, std::size_t Count) {
  const auto Word = [](const char* At) {
    uint32_t Value;
    std::memcpy(&Value, At, sizeof Value);
    return Value;
  };
  if (Count > 16) return std::memcmp(A, B, Count) == 0;
  if (Count >= 8)
    return ((Word(A) ^ Word(B)) | (Word(A + 4) ^ Word(B + 4)) |
            (Word(A + Count - 8) ^ Word(B + Count - 8)) |
            (Word(A + Count - 4) ^ Word(B + Count - 4))) == 0;
  if (Count >= 4) return ((Word(A) ^ Word(B)) | (Word(A + Count - 4) ^ Word(B + Count - 4))) == 0;
  if (Count == 0) return true;
  return A[0] == B[0] && A[Count / 2] == B[Count / 2] && A[Count - 1] == B[Count - 1];
}

// The decimal digits of Value in Digits. 64-bit division is a library call
// on a 32-bit target, so a wide value is written in pieces of nine digits,
// each with 32-bit arithmetic.
std::string_view DecimalText(char (&Digits)[24], int64_t Value);

// The pieces appended to Text, a std::string or a tTextBuffer (which
// checks for room once).
template <typename tText, typename... tPieces>
void AppendPieces(tText& Text, const tPieces&... Pieces) {
  if constexpr (std::is_base_of_v<tTextBuffer, tText>)
    Text.AppendAll(Pieces...);
  else
    ((Text += Pieces), ...);
}
