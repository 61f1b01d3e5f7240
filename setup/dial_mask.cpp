#include "setup/dial_mask.h"

#include <limits>

#include "platform/codepage.h"
#include "setup/setup_integer.h"

namespace {

// As a count for TextPiece this means the rest of the text, since a count is cut to what is left.
constexpr int64_t kToTheEnd = std::numeric_limits<int32_t>::max();

// "[Number=\"...\",AON=\"...\",AONIndex=...]", the tail of the failure texts.
std::string CallDetails(std::string_view Number, std::string_view AON, int32_t AONIndex) {
  std::string Text = "[Number=\"";
  Text += Number;
  Text += "\",AON=\"";
  Text += AON;
  Text += "\",AONIndex=";
  Text += std::to_string(AONIndex);
  Text += "]";
  return Text;
}

std::string AonMaskError(const char* Head, std::string_view AonMask) {
  std::string Text = Head;
  Text += AonMask;
  Text += "\"}, применено {MASK=\"[1](1-)\"}"_cp1251;
  return Text;
}

}  // namespace

std::string_view TextPiece(std::string_view Text, int64_t Position, int64_t Count) {
  if (Position < 1) Position = 1;
  const int64_t Length = static_cast<int64_t>(Text.size());
  if (Position > Length || Count <= 0) return {};
  if (Count > Length - Position + 1) Count = Length - Position + 1;
  return Text.substr(static_cast<std::size_t>(Position - 1), static_cast<std::size_t>(Count));
}

bool ApplyDialRange(std::string_view Subject, std::string_view Rewriting, std::string& Result,
                    std::string& ErrorText) {
  tDialRewriting Read = tDialRewriting::Read(Rewriting);
  if (!Read.Valid) {
    ErrorText = std::move(Read.ErrorText);
    return false;
  }
  Read.Apply(Subject, Result);
  return true;
}

tDialRewriting tDialRewriting::Read(std::string_view Rewriting) {
  tDialRewriting Read;
  Read.Present = !Rewriting.empty();
  const std::size_t OpenAt = Rewriting.find('(');
  if (OpenAt == std::string_view::npos) {
    Read.Head.assign(Rewriting);
    return Read;
  }
  // Only the first "(" and the first ")" count.
  Read.Range = true;
  const std::size_t CloseAt = Rewriting.find(')');
  const int64_t Open = static_cast<int64_t>(OpenAt) + 1;
  const int64_t Close = CloseAt == std::string_view::npos ? 0 : static_cast<int64_t>(CloseAt) + 1;
  const std::string_view Inner = TextPiece(Rewriting, Open + 1, Close - Open - 1);
  const std::size_t DashAt = Inner.find('-');
  const int64_t Dash = DashAt == std::string_view::npos ? 0 : static_cast<int64_t>(DashAt) + 1;
  Read.Valid = TryConvertMaskInteger(TextPiece(Inner, 1, Dash - 1), Read.First, Read.ErrorText);
  if (!Read.Valid) return Read;
  // Inner is not empty: its first position converted.
  Read.ToTheEnd = Inner.back() == '-';
  if (!Read.ToTheEnd) {
    Read.Valid =
        TryConvertMaskInteger(TextPiece(Inner, Dash + 1, kToTheEnd), Read.Last, Read.ErrorText);
    if (!Read.Valid) return Read;
  }
  Read.Head.assign(TextPiece(Rewriting, 1, Open - 1));
  Read.Tail.assign(TextPiece(Rewriting, Close + 1, kToTheEnd));
  return Read;
}

std::pair<std::size_t, std::size_t> tDialRewriting::Piece(std::size_t Length) const {
  const int64_t Size = static_cast<int64_t>(Length);
  int64_t From = First;
  int64_t To = ToTheEnd ? Size : Last;
  if (To < From) {  // both count from the end of the subject
    From = Size - From + 1;
    To = Size - To;
  }
  // As TextPiece(Subject, From, To - From + 1).
  int64_t Count = To - From + 1;
  if (From < 1) From = 1;
  if (From > Size || Count <= 0) return {0, 0};
  if (Count > Size - From + 1) Count = Size - From + 1;
  return {static_cast<std::size_t>(From - 1), static_cast<std::size_t>(Count)};
}

void tDialRewriting::ApplyTo(std::string& Subject) const {
  if (!Range) {
    Subject = Head;
    return;
  }
  // "(1-)" alone, the number part of most masks, keeps the whole number.
  if (ToTheEnd && First == 1 && Head.empty() && Tail.empty()) return;
  const auto [At, Count] = Piece(Subject.size());
  Subject.erase(At + Count);
  Subject.erase(0, At);
  Subject.insert(0, Head);
  Subject += Tail;
}

void tDialRewriting::Apply(std::string_view Subject, std::string& Result) const {
  Result = Head;
  if (!Range) return;
  const auto [At, Count] = Piece(Subject.size());
  Result += Subject.substr(At, Count);
  Result += Tail;
}

std::string CodedDigit(char C) {
  std::string Text;
  AppendCodedDigit(Text, C);
  return Text;
}

void AppendCodedDigit(std::string& Text, char C) {
  int Value = 0;
  if (C >= '0' && C <= '9') Value = C - '0';
  if (C >= 'a' && C <= 'f') Value = C - 'a' + 10;
  if (C >= 'A' && C <= 'F') Value = C - 'A' + 10;
  const char Coded[] = {'/', 'A', "0123456789ABCDEF"[Value]};
  Text.append(Coded, sizeof Coded);
}

void CorrectNumberToDial(const tATSOutgoingCallParams& Params, std::string& Number,
                         std::string_view AON, std::string& Info, int32_t& AONIndex) {
  CorrectNumberToDial(
      Params.Masks.empty() ? std::nullopt : std::optional<std::string_view>(Params.Masks.front()),
      Number, AON, Info, AONIndex);
}

void CorrectNumberToDial(std::optional<std::string_view> GroupMask, std::string& Number,
                         std::string_view AON, std::string& Info, int32_t& AONIndex) {
  if (!GroupMask) {
    Info = "Fail in CorrectNumberToDial (Length(Masks)<=0) " + CallDetails(Number, AON, AONIndex);
    return;
  }
  tDialMask(*GroupMask).Apply(Number, AON, Info, AONIndex);
}

tDialMask::tDialMask(std::string_view Mask) {
  const std::size_t Semicolon = Mask.find(';');
  const std::string_view NumberZone = Mask.substr(0, Semicolon);
  const std::string_view AonZone =
      Semicolon == std::string_view::npos ? std::string_view() : Mask.substr(Semicolon + 1);
  if (NumberZone.size() < 3) return;  // FNumberZone TooShort

  // Number part: the number's place, then the rewriting of the number.
  std::string ErrorText;
  FNumber = tDialRewriting::Read(NumberZone.substr(3));
  FNumberZone =
      TryConvertMaskInteger(NumberZone.substr(1, 1), FNumberPlace, ErrorText) && FNumber.Valid
          ? tNumberZone::Valid
          : tNumberZone::Invalid;
  if (FNumberZone != tNumberZone::Valid) return;

  // Calling-number part.
  if (AonZone.size() < 3) return;  // FAonZone None
  FAonZone = tAonZone::Invalid;
  if (AonZone[0] != '[' || AonZone[2] != ']') {
    FAonInfo = AonMaskError("ERROR: Неверный формат маски АОН {aonMASK=\""_cp1251, AonZone);
    return;
  }
  const char TypeChar = AonZone[1];
  FAonType = TypeChar == '!' ? 0 : TypeChar >= '0' && TypeChar <= '9' ? TypeChar - '0' : -1;
  if (FAonType < 0 || FAonType > 2) {
    FAonInfo = AonMaskError("ERROR: Неверный тип маски АОН {aonMASK=\""_cp1251, AonZone);
    return;
  }
  FAon = tDialRewriting::Read(AonZone.substr(3));
  if (!FAon.Valid) {
    FAonInfo = "EXCEPTION <" + FAon.ErrorText + ">";
    return;
  }
  FAonZone = tAonZone::Valid;
}

void tDialMask::Apply(std::string& Number, std::string_view AON, std::string& Info,
                      int32_t& AONIndex) const {
  Info.clear();
  switch (FNumberZone) {
    case tNumberZone::TooShort:
      Info = "Fail in CorrectNumberToDial (length(numberZoneDSC)<3)" +
             CallDetails(Number, AON, AONIndex);
      return;
    case tNumberZone::Invalid:
      Info = "Except in CorrectNumberToDial " + CallDetails(Number, AON, AONIndex);
      return;
    case tNumberZone::Valid:
      break;
  }
  if (FNumber.Present) FNumber.ApplyTo(Number);

  switch (FAonZone) {
    case tAonZone::None:
      return;
    case tAonZone::Invalid:
      Info = FAonInfo;
      return;
    case tAonZone::Valid:
      break;
  }
  // The caller's number as the mask rewrites it (as it is without a
  // rewriting text).
  std::string_view Caller = AON;
  std::string CallerRewritten;
  if (FAon.Present) {
    FAon.Apply(AON, CallerRewritten);
    Caller = CallerRewritten;
  }
  AONIndex = -1;
  if (FAonType == 0) {
    for (char C : Caller) AppendCodedDigit(Number, C);
  } else if (FAonType <= FNumberPlace) {
    Number.insert(0, Caller);
  } else {
    Number += Caller;
  }
}
