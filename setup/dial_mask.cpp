#include "setup/dial_mask.h"

#include <limits>

#include "platform/codepage.h"
#include "setup/setup_integer.h"

namespace {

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

// The rewriting text applied to Subject: the text itself when it holds no
// range, the range rule otherwise.
bool Rewrite(std::string_view Subject, std::string_view Rewriting, std::string& Result,
             std::string& ErrorText) {
  if (Rewriting.find('(') == std::string_view::npos) {
    Result.assign(Rewriting);
    return true;
  }
  return ApplyDialRange(Subject, Rewriting, Result, ErrorText);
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
  const std::size_t OpenAt = Rewriting.find('(');
  const std::size_t CloseAt = Rewriting.find(')');
  const int64_t Open = OpenAt == std::string_view::npos ? 0 : static_cast<int64_t>(OpenAt) + 1;
  const int64_t Close = CloseAt == std::string_view::npos ? 0 : static_cast<int64_t>(CloseAt) + 1;
  const std::string_view Inner = TextPiece(Rewriting, Open + 1, Close - Open - 1);
  const std::size_t DashAt = Inner.find('-');
  const int64_t Dash = DashAt == std::string_view::npos ? 0 : static_cast<int64_t>(DashAt) + 1;

  int32_t FirstValue, LastValue;
  if (!TryConvertMaskInteger(TextPiece(Inner, 1, Dash - 1), FirstValue, ErrorText)) return false;
  const int64_t Length = static_cast<int64_t>(Subject.size());
  int64_t First = FirstValue, Last;
  if (Inner.back() == '-') {  // Inner is not empty: its first position converted
    Last = Length;
  } else {
    if (!TryConvertMaskInteger(TextPiece(Inner, Dash + 1, kToTheEnd), LastValue, ErrorText))
      return false;
    Last = LastValue;
  }
  if (Last < First) {  // both count from the end of the subject
    First = Length - First + 1;
    Last = Length - Last;
  }
  Result.assign(TextPiece(Rewriting, 1, Open - 1));
  Result += TextPiece(Subject, First, Last - First + 1);
  Result += TextPiece(Rewriting, Close + 1, kToTheEnd);
  return true;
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
  Info.clear();
  if (!GroupMask) {
    Info = "Fail in CorrectNumberToDial (Length(Masks)<=0) " + CallDetails(Number, AON, AONIndex);
    return;
  }
  const std::string_view Mask = *GroupMask;
  const std::size_t Semicolon = Mask.find(';');
  const std::string_view NumberZone = Mask.substr(0, Semicolon);
  const std::string_view AonZone =
      Semicolon == std::string_view::npos ? std::string_view() : Mask.substr(Semicolon + 1);

  if (NumberZone.size() < 3) {
    Info = "Fail in CorrectNumberToDial (length(numberZoneDSC)<3)" +
           CallDetails(Number, AON, AONIndex);
    return;
  }

  // Number part: the number's place, then the rewriting of the number.
  int32_t NumberPlace;
  std::string ErrorText, Rewritten;
  const std::string_view NumberRewriting = NumberZone.substr(3);
  if (!TryConvertMaskInteger(NumberZone.substr(1, 1), NumberPlace, ErrorText) ||
      (!NumberRewriting.empty() && !Rewrite(Number, NumberRewriting, Rewritten, ErrorText))) {
    Info = "Except in CorrectNumberToDial " + CallDetails(Number, AON, AONIndex);
    return;
  }
  if (!NumberRewriting.empty()) Number = std::move(Rewritten);

  // Calling-number part.
  if (AonZone.size() < 3) return;
  if (AonZone[0] != '[' || AonZone[2] != ']') {
    Info = AonMaskError("ERROR: Неверный формат маски АОН {aonMASK=\""_cp1251, AonZone);
    return;
  }
  const char TypeChar = AonZone[1];
  const int Type = TypeChar == '!' ? 0 : TypeChar >= '0' && TypeChar <= '9' ? TypeChar - '0' : -1;
  if (Type < 0 || Type > 2) {
    Info = AonMaskError("ERROR: Неверный тип маски АОН {aonMASK=\""_cp1251, AonZone);
    return;
  }
  // The caller's number as the mask rewrites it (as it is without a
  // rewriting text).
  std::string_view Caller = AON;
  std::string CallerRewritten;
  const std::string_view AonRewriting = AonZone.substr(3);
  if (!AonRewriting.empty()) {
    if (!Rewrite(AON, AonRewriting, CallerRewritten, ErrorText)) {
      Info = "EXCEPTION <" + ErrorText + ">";
      return;
    }
    Caller = CallerRewritten;
  }
  AONIndex = -1;
  if (Type == 0) {
    for (char C : Caller) AppendCodedDigit(Number, C);
  } else if (Type <= NumberPlace) {
    Number.insert(0, Caller);
  } else {
    Number += Caller;
  }
}
