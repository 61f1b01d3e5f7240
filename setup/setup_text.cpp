#include "setup/setup_text.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/codepage.h"
#include "setup/setup_integer.h"

namespace {

// Cp1251Lower as a table of our own, for the per-byte loops of lookups;
// made on first use, so that a setup read during start-up finds it. A loop
// takes the table once: Fold(Table, C).
using tFoldTable = std::array<char, 256>;

const tFoldTable& FoldTable() {
  static const tFoldTable kTable = [] {
    tFoldTable Table{};
    for (int Byte = 0; Byte < 256; ++Byte)
      Table[Byte] = platform::Cp1251Lower(static_cast<char>(Byte));
    return Table;
  }();
  return kTable;
}

char Fold(const tFoldTable& Table, char C) { return Table[static_cast<unsigned char>(C)]; }

std::string Folded(std::string_view Text) {
  std::string Result(Text);
  const tFoldTable& Table = FoldTable();
  for (char& C : Result) C = Fold(Table, C);
  return Result;
}

bool IsStripped(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view Strip(std::string_view Text) {
  while (!Text.empty() && IsStripped(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsStripped(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Calls Line for every line of Text (up to its first zero byte); returns
// false when a zero byte ended it. One pass: most bytes are above CR, and
// one comparison passes them.
template <typename tLineFn>
bool ForEachLine(std::string_view Text, tLineFn&& Line) {
  const char* P = Text.data();
  const char* const End = P + Text.size();
  const char* Start = P;
  while (true) {
    while (P < End && static_cast<unsigned char>(*P) > '\r') ++P;
    if (P == End || *P == '\0') {
      Line(std::string_view(Start, static_cast<std::size_t>(P - Start)));
      return P == End;
    }
    if (*P != '\r' && *P != '\n') {
      ++P;  // another control character: part of the line
      continue;
    }
    Line(std::string_view(Start, static_cast<std::size_t>(P - Start)));
    P += *P == '\r' && P + 1 < End && P[1] == '\n' ? 2 : 1;
    Start = P;
  }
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
  const std::string FoldedPrefix = Folded(Prefix);
  std::vector<int32_t> Numbers;
  for (const auto& [Name, Unused] : Names) {
    if (Name.size() <= FoldedPrefix.size() || Name.compare(0, FoldedPrefix.size(), FoldedPrefix))
      continue;
    if (const int32_t N = PlainNumber(std::string_view(Name).substr(FoldedPrefix.size()), Limit);
        N > 0)
      Numbers.push_back(N);
  }
  std::sort(Numbers.begin(), Numbers.end());
  return Numbers;
}

}  // namespace

std::size_t tSetupNameHash::operator()(std::string_view Name) const {
  uint32_t Hash = 2166136261u;  // FNV-1a over the folded bytes
  const tFoldTable& Table = FoldTable();
  for (char C : Name) Hash = (Hash ^ static_cast<unsigned char>(Fold(Table, C))) * 16777619u;
  return Hash;
}

bool tSetupNameEqual::operator()(std::string_view A, std::string_view B) const {
  if (A.size() != B.size()) return false;
  const tFoldTable& Table = FoldTable();
  for (std::size_t I = 0; I < A.size(); ++I)
    if (Fold(Table, A[I]) != Fold(Table, B[I])) return false;
  return true;
}

tSetupText::tSetupText(const std::vector<std::string>& Lines) : tSetupText(Lines, nullptr) {}

tSetupText::tSetupText(const std::vector<std::string>& Lines, tSetupTextObserver* Observer)
    : FObserver(Observer) {
  // A setup usually comes one line a piece: room for that many pairs.
  FPairs.reserve(Lines.size());
  tSection* Current = nullptr;
  for (const std::string& Piece : Lines) {
    if (ForEachLine(Piece, [&](std::string_view Line) { AddLine(Line, Current); })) continue;
    if (FObserver) FObserver->OnLine(FLineNumber, tSetupLineKind::TextEnd, {}, {});
    break;
  }
  for (auto& [Name, Values] : FSections) Values.Index(FPairs);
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
    auto Found = FSections.find(Name);
    if (Found == FSections.end()) Found = FSections.emplace(Folded(Name), tSection()).first;
    // A later section of the same name replaces the earlier one: its run of
    // pairs starts anew at the end.
    Found->second.Begin = Found->second.End = static_cast<uint32_t>(FPairs.size());
    Current = &Found->second;
    return Tell(tSetupLineKind::Section, Name);
  }
  if (!Current) return Tell(tSetupLineKind::BeforeSection, Line);
  const std::size_t Equals = Line.find('=');
  if (Equals == std::string_view::npos) return Tell(tSetupLineKind::NoEquals, Line);
  const std::string_view Key = Strip(Line.substr(0, Equals));
  const std::string_view Value = Strip(Line.substr(Equals + 1));
  FPairs.emplace_back(Folded(Key), std::string(Value));
  Current->End = static_cast<uint32_t>(FPairs.size());
  Tell(tSetupLineKind::Key, Key, Value);
}

const tSetupText::tSection* tSetupText::FindSection(std::string_view Section) const {
  const auto It = FSections.find(Section);
  return It == FSections.end() ? nullptr : &It->second;
}

namespace {

// Sections longer than this get an index by key; shorter ones are walked.
constexpr std::size_t kWalkedPairs = 16;

// Key folded into Buffer when it fits (keys are short), else into Long.
std::string_view FoldKey(std::string_view Key, char (&Buffer)[64], std::string& Long) {
  if (Key.size() > sizeof Buffer) {
    Long = Folded(Key);
    return Long;
  }
  const tFoldTable& Table = FoldTable();
  for (std::size_t I = 0; I < Key.size(); ++I) Buffer[I] = Fold(Table, Key[I]);
  return {Buffer, Key.size()};
}

// Whether Key, in any letter case, is the folded key Folded. Numbered keys
// of one section differ at their ends, so the comparison starts there.
bool SameKey(std::string_view Folded, std::string_view Key) {
  if (Folded.size() != Key.size()) return false;
  const tFoldTable& Table = FoldTable();
  for (std::size_t I = Key.size(); I-- > 0;)
    if (Fold(Table, Key[I]) != Folded[I]) return false;
  return true;
}

}  // namespace

void tSetupSection::Index(const tSetupPairs& Pairs) {
  ByKey.clear();
  if (End - Begin <= kWalkedPairs) return;
  for (uint32_t I = Begin; I < End; ++I) ByKey.push_back(I);
  // Equal keys stay in the order written; the last of each run counts.
  std::stable_sort(ByKey.begin(), ByKey.end(),
                   [&](uint32_t A, uint32_t B) { return Pairs[A].first < Pairs[B].first; });
  std::size_t Kept = 0;
  for (std::size_t I = 0; I < ByKey.size(); ++I) {
    if (I + 1 < ByKey.size() && Pairs[ByKey[I + 1]].first == Pairs[ByKey[I]].first) continue;
    ByKey[Kept++] = ByKey[I];
  }
  ByKey.resize(Kept);
}

const std::string* tSetupSection::Find(const tSetupPairs& Pairs, std::string_view Key) const {
  if (ByKey.empty()) {
    // Most keys differ in length or in their last characters.
    for (uint32_t I = End; I-- > Begin;)
      if (SameKey(Pairs[I].first, Key)) return &Pairs[I].second;
    return nullptr;
  }
  char Buffer[64];
  std::string Long;
  const std::string_view FoldedKey = FoldKey(Key, Buffer, Long);
  const auto It = std::lower_bound(ByKey.begin(), ByKey.end(), FoldedKey,
                                   [&](uint32_t I, std::string_view Wanted) {
                                     return std::string_view(Pairs[I].first) < Wanted;
                                   });
  return It != ByKey.end() && Pairs[*It].first == FoldedKey ? &Pairs[*It].second : nullptr;
}

tSetupText::tSectionReader tSetupText::Section(std::string_view Name) const {
  return tSectionReader(*this, Name, FindSection(Name));
}

const std::string* tSetupText::tSectionReader::Find(std::string_view Key) const {
  return FValues ? FValues->Find(FText->FPairs, Key) : nullptr;
}

std::string tSetupText::tSectionReader::ReadText(std::string_view Key,
                                                 std::string_view Default) const {
  const std::string* Value = Find(Key);
  std::string Result = Value ? *Value : std::string(Default);
  if (FText->FObserver)
    FText->FObserver->OnRead(FName, Key, tSetupValueKind::Text, Value, true, Result);
  return Result;
}

int32_t tSetupText::tSectionReader::ReadInteger(std::string_view Key, int32_t Default) const {
  return ReadIntegerOfKind(Key, Default, tSetupValueKind::Integer);
}

bool tSetupText::tSectionReader::ReadBoolean(std::string_view Key) const {
  return ReadIntegerOfKind(Key, 0, tSetupValueKind::Boolean) != 0;
}

int32_t tSetupText::tSectionReader::ReadIntegerOfKind(std::string_view Key, int32_t Default,
                                                      tSetupValueKind Kind) const {
  const std::string* Value = Find(Key);
  int32_t Result;
  const bool Taken = Value && TryReadSetupInteger(*Value, Result);
  if (!Taken) Result = Default;
  if (FText->FObserver) {
    const int32_t Shown = Kind == tSetupValueKind::Boolean ? Result != 0 : Result;
    FText->FObserver->OnRead(FName, Key, Kind, Value, Taken || !Value, std::to_string(Shown));
  }
  return Result;
}

std::vector<int32_t> tSetupText::tSectionReader::NumberedKeys(std::string_view Prefix,
                                                              int32_t Limit) const {
  if (!FValues) return {};
  const std::span<const tSetupPairs::value_type> Pairs(FText->FPairs.data() + FValues->Begin,
                                                       FValues->End - FValues->Begin);
  std::vector<int32_t> Numbers = NumberedNames(Pairs, Prefix, Limit);
  // A key written twice (in any letter case) is one key.
  Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
  return Numbers;
}

const std::string* tSetupText::Find(std::string_view Section, std::string_view Key) const {
  return this->Section(Section).Find(Key);
}

std::string tSetupText::ReadText(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
  return this->Section(Section).ReadText(Key, Default);
}

int32_t tSetupText::ReadInteger(std::string_view Section, std::string_view Key,
                                int32_t Default) const {
  return this->Section(Section).ReadInteger(Key, Default);
}

bool tSetupText::ReadBoolean(std::string_view Section, std::string_view Key) const {
  return this->Section(Section).ReadBoolean(Key);
}

bool tSetupText::HasSection(std::string_view Section) const {
  return FindSection(Section) != nullptr;
}

std::vector<int32_t> tSetupText::NumberedSections(std::string_view Prefix, int32_t Limit) const {
  return NumberedNames(FSections, Prefix, Limit);
}

std::vector<int32_t> tSetupText::NumberedKeys(std::string_view Section, std::string_view Prefix,
                                              int32_t Limit) const {
  return this->Section(Section).NumberedKeys(Prefix, Limit);
}

std::vector<std::string> SplitSetupLines(std::string_view Text) {
  std::vector<std::string> Lines;
  ForEachLine(Text, [&](std::string_view Line) { Lines.emplace_back(Line); });
  return Lines;
}
