#include "variables/open_params.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "variables/name_value.h"
#include "variables/name_value_lines.h"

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

void tOpenParams::SetText(std::string_view Text, tVariableContainer& Variables) {
  tNameValueLines Lines;
  Lines.SetText(Text);
  TakeVariablesFromParams(Lines.Lines(), Variables);
  Keep(Lines.Lines());
}

void tOpenParams::Keep(const std::vector<std::string>& Lines) {
  std::size_t Total = 0;
  for (const std::string& Line : Lines) Total += sizeof(uint32_t) + Line.size();
  std::string Block;
  Block.reserve(Total);
  for (const std::string& Line : Lines) {
    const auto Length = static_cast<uint32_t>(Line.size());
    Block.append(reinterpret_cast<const char*>(&Length), sizeof Length).append(Line);
  }
  FBlock = std::move(Block);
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

std::string_view tOpenParams::Find(std::string_view Name) const {
  std::string_view Value;
  ForEachLine([&](std::string_view Line) {
    const auto Entry = SplitNameValue(Line);
    if (!Entry || !platform::SameTextCp1251(Entry->Name, Name)) return false;
    Value = Entry->Value;
    return true;
  });
  return Value;
}

void tOpenParams::SetValue(std::string_view Name, std::string_view Value) {
  // The first line with that name: where its length word begins and how
  // many bytes it takes with it.
  std::size_t At = 0, Taken = 0;
  bool Found = false;
  ForEachLine([&](std::string_view Line) {
    const auto Entry = SplitNameValue(Line);
    if (!Entry || !platform::SameTextCp1251(Entry->Name, Name)) return false;
    Taken = sizeof(uint32_t) + Line.size();
    At = static_cast<std::size_t>(Line.data() - FBlock.data()) - sizeof(uint32_t);
    Found = true;
    return true;
  });
  if (Value.empty()) {
    if (Found) FBlock.erase(At, Taken);
    return;
  }
  const auto Length = static_cast<uint32_t>(Name.size() + 1 + Value.size());
  std::string Line;
  Line.reserve(sizeof Length + Length);
  Line.append(reinterpret_cast<const char*>(&Length), sizeof Length)
      .append(Name)
      .append(1, '=')
      .append(Value);
  if (Found)
    FBlock.replace(At, Taken, Line);
  else
    FBlock += Line;
}

std::vector<std::string> tOpenParams::Lines() const {
  std::vector<std::string> Lines;
  ForEachLine([&](std::string_view Line) {
    Lines.emplace_back(Line);
    return false;
  });
  return Lines;
}
