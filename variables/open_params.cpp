#include "variables/open_params.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "variables/name_value.h"

void TakeVariablesFromParams(std::vector<std::string>& Params, tVariableContainer& Variables) {
  for (std::size_t I = Params.size(); I-- > 0;) {
    const auto Entry = SplitNameValue(Params[I]);
    if (!Entry) continue;  // names no variable
    const auto [SectionName, Name] = tVariableContainer::SplitName(Entry->Name);
    tContainer* Section = Variables.FindSection(SectionName, true);
    if (!Section) continue;
    Section->SetValue(Name, Entry->Value);
    Params.erase(Params.begin() + static_cast<std::ptrdiff_t>(I));
  }
}

namespace {

// Calls Visit(line) for each line of Text, split as tNameValueLines::SetText
// splits it: at CR, LF or CR LF, with no empty line after a last break.
template <typename tVisit>
void ForEachTextLine(std::string_view Text, tVisit&& Visit) {
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Start;
    while (End < Text.size() && Text[End] != '\r' && Text[End] != '\n') ++End;
    Visit(Text.substr(Start, End - Start));
    if (End < Text.size()) {
      const bool CarriageReturn = Text[End] == '\r';
      ++End;
      if (CarriageReturn && End < Text.size() && Text[End] == '\n') ++End;  // CR LF
    }
    Start = End;
  }
}

// The section a line sets a variable of (as TakeVariablesFromParams takes
// them), or null.
const tContainer* VariableSection(std::string_view Line, const tVariableContainer& Variables) {
  const auto Entry = SplitNameValue(Line);
  if (!Entry) return nullptr;
  return Variables.FindSection(tVariableContainer::SplitName(Entry->Name).first, true);
}

}  // namespace

void tOpenParams::SetText(std::string_view Text, tVariableContainer& Variables) {
  // The lines are read where they lie, once: the others go into the block,
  // the variable lines into the store, last to first as
  // TakeVariablesFromParams takes them (the earliest of several lines for a
  // variable decides).
  struct tLine {
    std::string_view Text;
    bool Variable;
  };
  std::vector<tLine> Lines;
  Lines.reserve(8);
  std::size_t Total = 0;
  ForEachTextLine(Text, [&](std::string_view Line) {
    const bool Variable = VariableSection(Line, Variables) != nullptr;
    Lines.push_back({Line, Variable});
    if (!Variable) Total += sizeof(uint32_t) + Line.size();
  });
  std::string Block;
  Block.reserve(Total);
  for (const tLine& Line : Lines) {
    if (Line.Variable) continue;
    const auto Length = static_cast<uint32_t>(Line.Text.size());
    Block.append(reinterpret_cast<const char*>(&Length), sizeof Length).append(Line.Text);
  }
  FBlock = std::move(Block);
  for (auto Line = Lines.rbegin(); Line != Lines.rend(); ++Line) {
    if (!Line->Variable) continue;
    const auto Entry = SplitNameValue(Line->Text);
    const auto [SectionName, Name] = tVariableContainer::SplitName(Entry->Name);
    Variables.FindSection(SectionName, true)->SetValue(Name, Entry->Value);
  }
}

template <typename tVisit>
void tOpenParams::ForEachLine(tVisit&& Visit) const {
  std::size_t At = 0;
  while (At + sizeof(uint32_t) <= FBlock.size()) {
    uint32_t Length = 0;
    std::memcpy(&Length, FBlock.data() + At, sizeof Length);
    At += sizeof Length;
    if (Visit(std::string_view(FBlock).substr(At, Length))) return;
    At += Length;
  }
}

namespace {

// Whether Line's name (the text before its first "=") is Name, letter case
// aside: the lengths are compared first (a code page 1251 letter is one
// byte in either case), so most lines are passed over at once.
bool NameIs(std::string_view Line, std::string_view Name) {
  const std::size_t Length = Name.size();
  if (Line.size() <= Length || Line[Length] != '=') return false;
  const std::string_view Head = Line.substr(0, Length);
  return Head.find('=') == std::string_view::npos && platform::SameTextCp1251(Head, Name);
}

}  // namespace

std::size_t tOpenParams::FindLine(std::string_view Name, std::size_t& Taken) const {
  std::size_t Found = std::string::npos;
  ForEachLine([&](std::string_view Line) {
    if (!NameIs(Line, Name)) return false;
    Taken = sizeof(uint32_t) + Line.size();
    Found = static_cast<std::size_t>(Line.data() - FBlock.data()) - sizeof(uint32_t);
    return true;
  });
  return Found;
}

std::string_view tOpenParams::Find(std::string_view Name) const {
  std::size_t Taken = 0;
  const std::size_t At = FindLine(Name, Taken);
  if (At == std::string::npos) return {};
  const std::size_t ValueAt = At + sizeof(uint32_t) + Name.size() + 1;
  return std::string_view(FBlock).substr(ValueAt, At + Taken - ValueAt);
}

void tOpenParams::SetValue(std::string_view Name, std::string_view Value) {
  std::size_t Taken = 0;
  const std::size_t At = FindLine(Name, Taken);
  if (Value.empty()) {
    if (At != std::string::npos) FBlock.erase(At, Taken);
    return;
  }
  const auto Length = static_cast<uint32_t>(Name.size() + 1 + Value.size());
  char Word[sizeof Length];
  std::memcpy(Word, &Length, sizeof Length);
  if (At != std::string::npos) {
    // The line keeps its place; the name is written as given now, as the
    // list of lines does.
    FBlock.replace(At, Taken, sizeof Word + Length, '\0');
    char* Out = FBlock.data() + At;
    std::memcpy(Out, Word, sizeof Word);
    Out += sizeof Word;
    Name.copy(Out, Name.size());
    Out[Name.size()] = '=';
    Value.copy(Out + Name.size() + 1, Value.size());
    return;
  }
  // A new line: the block grows to its exact size.
  std::string Block;
  Block.reserve(FBlock.size() + sizeof Word + Length);
  Block.append(FBlock).append(Word, sizeof Word).append(Name).append(1, '=').append(Value);
  FBlock = std::move(Block);
}

std::vector<std::string> tOpenParams::Lines() const {
  std::vector<std::string> Lines;
  ForEachLine([&](std::string_view Line) {
    Lines.emplace_back(Line);
    return false;
  });
  return Lines;
}
