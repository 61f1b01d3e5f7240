#include "setup/setup_text.h"

#include <algorithm>

#include "platform/codepage.h"
#include "setup/setup_integer.h"

namespace {

bool IsStripped(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view Strip(std::string_view Text) {
  while (!Text.empty() && IsStripped(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsStripped(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Calls Line for every line of Text (up to its first zero byte); returns
// false when a zero byte ended it.
template <typename tLineFn>
bool ForEachLine(std::string_view Text, tLineFn&& Line) {
  const std::size_t Zero = Text.find('\0');
  const bool Ended = Zero != std::string_view::npos;
  if (Ended) Text = Text.substr(0, Zero);
  std::size_t Start = 0;
  for (std::size_t I = 0; I <= Text.size(); ++I) {
    if (I < Text.size() && Text[I] != '\r' && Text[I] != '\n') continue;
    Line(Text.substr(Start, I - Start));
    if (I + 1 < Text.size() && Text[I] == '\r' && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  return !Ended;
}

// n when Text is n in plain decimal (no sign, no leading zero) with
// 1 <= n <= Limit, else 0.
int32_t PlainNumber(std::string_view Text, int32_t Limit) {
  if (Text.empty() || Text.size() > 10 || Text[0] == '0') return 0;
  int64_t Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return 0;
    Value = Value * 10 + (C - '0');
  }
  return Value <= Limit ? static_cast<int32_t>(Value) : 0;
}

template <typename tMap>
std::vector<int32_t> NumberedNames(const tMap& Names, std::string_view Prefix, int32_t Limit) {
  const std::string Folded = platform::Cp1251Lowered(Prefix);
  std::vector<int32_t> Numbers;
  for (const auto& [Name, Unused] : Names) {
    if (Name.size() <= Folded.size() || Name.compare(0, Folded.size(), Folded) != 0) continue;
    if (const int32_t N = PlainNumber(std::string_view(Name).substr(Folded.size()), Limit); N > 0)
      Numbers.push_back(N);
  }
  std::sort(Numbers.begin(), Numbers.end());
  return Numbers;
}

}  // namespace

tSetupText::tSetupText(const std::vector<std::string>& Lines) : tSetupText(Lines, nullptr) {}

tSetupText::tSetupText(const std::vector<std::string>& Lines, tSetupTextObserver* Observer)
    : FObserver(Observer) {
  tSection* Current = nullptr;
  for (const std::string& Piece : Lines) {
    if (ForEachLine(Piece, [&](std::string_view Line) { AddLine(Line, Current); })) continue;
    if (FObserver) FObserver->OnLine(FLineNumber, tSetupLineKind::TextEnd, {}, {});
    break;
  }
}

void tSetupText::AddLine(std::string_view Line, tSection*& Current) {
  ++FLineNumber;
  const auto Tell = [&](tSetupLineKind Kind, std::string_view Name, std::string_view Value = {}) {
    if (FObserver) FObserver->OnLine(FLineNumber, Kind, Name, Value);
  };
  Line = Strip(Line);
  if (Line.empty() || Line.front() == ';') return Tell(tSetupLineKind::Skipped, Line);
  if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
    const std::string_view Name = Strip(Line.substr(1, Line.size() - 2));
    tSection& Section = FSections[platform::Cp1251Lowered(Name)];
    Section.clear();  // a later section of the same name replaces the earlier one
    Current = &Section;
    return Tell(tSetupLineKind::Section, Name);
  }
  if (!Current) return Tell(tSetupLineKind::BeforeSection, Line);
  const std::size_t Equals = Line.find('=');
  if (Equals == std::string_view::npos) return Tell(tSetupLineKind::NoEquals, Line);
  const std::string_view Key = Strip(Line.substr(0, Equals));
  const std::string_view Value = Strip(Line.substr(Equals + 1));
  (*Current)[platform::Cp1251Lowered(Key)] = std::string(Value);
  Tell(tSetupLineKind::Key, Key, Value);
}

const tSetupText::tSection* tSetupText::FindSection(std::string_view Section) const {
  const auto It = FSections.find(platform::Cp1251Lowered(Section));
  return It == FSections.end() ? nullptr : &It->second;
}

const std::string* tSetupText::Find(std::string_view Section, std::string_view Key) const {
  const tSection* Values = FindSection(Section);
  if (!Values) return nullptr;
  const auto It = Values->find(platform::Cp1251Lowered(Key));
  return It == Values->end() ? nullptr : &It->second;
}

std::string tSetupText::ReadText(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
  const std::string* Value = Find(Section, Key);
  std::string Result = Value ? *Value : std::string(Default);
  if (FObserver) FObserver->OnRead(Section, Key, tSetupValueKind::Text, Value, true, Result);
  return Result;
}

int32_t tSetupText::ReadInteger(std::string_view Section, std::string_view Key,
                                int32_t Default) const {
  return ReadIntegerOfKind(Section, Key, Default, tSetupValueKind::Integer);
}

bool tSetupText::ReadBoolean(std::string_view Section, std::string_view Key) const {
  return ReadIntegerOfKind(Section, Key, 0, tSetupValueKind::Boolean) != 0;
}

int32_t tSetupText::ReadIntegerOfKind(std::string_view Section, std::string_view Key,
                                      int32_t Default, tSetupValueKind Kind) const {
  const std::string* Value = Find(Section, Key);
  int32_t Result;
  const bool Taken = Value && TryReadSetupInteger(*Value, Result);
  if (!Taken) Result = Default;
  if (FObserver) {
    const int32_t Shown = Kind == tSetupValueKind::Boolean ? Result != 0 : Result;
    FObserver->OnRead(Section, Key, Kind, Value, Taken || !Value, std::to_string(Shown));
  }
  return Result;
}

bool tSetupText::HasSection(std::string_view Section) const {
  return FindSection(Section) != nullptr;
}

std::vector<int32_t> tSetupText::NumberedSections(std::string_view Prefix, int32_t Limit) const {
  return NumberedNames(FSections, Prefix, Limit);
}

std::vector<int32_t> tSetupText::NumberedKeys(std::string_view Section, std::string_view Prefix,
                                              int32_t Limit) const {
  const tSection* Values = FindSection(Section);
  return Values ? NumberedNames(*Values, Prefix, Limit) : std::vector<int32_t>();
}

std::vector<std::string> SplitSetupLines(std::string_view Text) {
  std::vector<std::string> Lines;
  ForEachLine(Text, [&](std::string_view Line) { Lines.emplace_back(Line); });
  return Lines;
}
