// Dial masks of an outgoing group: the rewriting of the number to dial, and
// the joining of the caller's number (AON) to it.
//
// A mask is a number part, optionally followed by ";" and a calling-number
// part. The number part is "[d]" (d: the number's place, a decimal digit)
// and a rewriting text; the calling-number part is "[t]" (t: "!" or "0" for
// coded digits, "1" or "2" for the caller's number's place) and a rewriting
// text. A rewriting text holds literal characters and at most one range
// "(first-last)" or "(first-)" of positions of its subject; a last position
// below the first counts both from the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "setup/outgoing_params.h"

// The piece of Text from Position (counted from 1) with Count characters: a
// Position below 1 counts as 1 without reducing Count; a Position beyond the
// text, or a Count of 0 or less, gives the empty text; the piece stops at
// the end of the text. The piece is a view of Text.
std::string_view TextPiece(std::string_view Text, int64_t Position, int64_t Count);

// Applies the rewriting text Rewriting, which holds "(", to Subject. Only the
// first "(" and the first ")" count. False when a position is no integer;
// ErrorText then holds the conversion's error text.
bool ApplyDialRange(std::string_view Subject, std::string_view Rewriting, std::string& Result,
                    std::string& ErrorText);

// "/" and two upper-case hexadecimal digits of 160 plus the character's
// value as a hexadecimal digit (either letter case; 0 for any other
// character): 7 gives /A7, b gives /AB, # gives /A0.
std::string CodedDigit(char C);
// The same appended to Text.
void AppendCodedDigit(std::string& Text, char C);

// A rewriting text read once: literal, or a head, a range of positions of
// its subject and a tail.
struct tDialRewriting {
  bool Present = false;   // the zone has a rewriting text
  bool Range = false;     // it holds "("
  bool Valid = true;      // its positions are integers; else ErrorText says why
  bool ToTheEnd = false;  // "(first-)"
  int32_t First = 0, Last = 0;
  std::string Head;  // the literal text, or the text before the range
  std::string Tail;  // the text after the range
  std::string ErrorText;

  static tDialRewriting Read(std::string_view Rewriting);
  // Subject rewritten (a valid text only).
  void ApplyTo(std::string& Subject) const;
  void Apply(std::string_view Subject, std::string& Result) const;

 private:
  // Where the range's piece lies in a subject of Length characters.
  std::pair<std::size_t, std::size_t> Piece(std::size_t Length) const;
};

// A dial mask read once (with the setup that holds it): CorrectNumberToDial
// without reading the mask's text again for each call.
class tDialMask {
 public:
  explicit tDialMask(std::string_view Mask);
  void Apply(std::string& Number, std::string_view AON, std::string& Info, int32_t& AONIndex) const;

 private:
  enum class tNumberZone : uint8_t { TooShort, Invalid, Valid };
  enum class tAonZone : uint8_t { None, Invalid, Valid };
  tNumberZone FNumberZone = tNumberZone::TooShort;
  tAonZone FAonZone = tAonZone::None;
  int32_t FNumberPlace = 0;
  int32_t FAonType = 0;
  tDialRewriting FNumber;
  tDialRewriting FAon;
  std::string FAonInfo;  // the diagnostic of an invalid calling-number part
};

// Rewrites Number by the first mask of Params and joins AON to it as the
// mask says; AONIndex becomes -1 once Number carries the caller's number.
// Info becomes empty when the whole mask was applied, else the diagnostic;
// a failure leaves Number as far as it had been rewritten. Never fails to
// its caller.
void CorrectNumberToDial(const tATSOutgoingCallParams& Params, std::string& Number,
                         std::string_view AON, std::string& Info, int32_t& AONIndex);
// The same with the group's first mask Mask (none: the group has no mask).
void CorrectNumberToDial(std::optional<std::string_view> Mask, std::string& Number,
                         std::string_view AON, std::string& Info, int32_t& AONIndex);
