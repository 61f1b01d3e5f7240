/*
 * Stores name=value pairs as plain text lines and splits them anew on each lookup. GetValue,
 * SetValue and HasValue rest on IndexOfName, so of several lines with one name only the first is
 * seen until it is deleted.
 */
#include "variables/name_value_lines.h"

#include "platform/codepage.h"
#include "variables/name_value.h"

void tNameValueLines::SetText(std::string_view Text) {
  // Text must not view this list's own lines, which are gone from here on.
  FLines.clear();
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Start;
    while (End < Text.size() && Text[End] != '\r' && Text[End] != '\n') ++End;
    FLines.emplace_back(Text.substr(Start, End - Start));
    if (End < Text.size()) {
      const bool CarriageReturn = Text[End] == '\r';
      ++End;
      if (CarriageReturn && End < Text.size() && Text[End] == '\n') ++End;  // CR LF
    }
    Start = End;
  }
}

std::string tNameValueLines::JoinedText() const {
  std::string Text;
  for (const std::string& Line : FLines) (Text += Line) += "\r\n";
  while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
  return Text;
}

std::ptrdiff_t tNameValueLines::IndexOfName(std::string_view Name) const {
  for (std::size_t I = 0; I < FLines.size(); ++I) {
    const auto Entry = SplitNameValue(FLines[I]);
    if (Entry && platform::SameTextCp1251(Entry->Name, Name)) return static_cast<std::ptrdiff_t>(I);
  }
  return -1;
}

std::string tNameValueLines::GetValue(std::string_view Name) const {
  const std::ptrdiff_t Index = IndexOfName(Name);
  if (Index < 0) return {};
  // IndexOfName finds only lines with "=", so the optional holds a value here.
  return std::string(SplitNameValue(FLines[static_cast<std::size_t>(Index)])->Value);
}

void tNameValueLines::SetValue(std::string_view Name, std::string_view Value) {
  const std::ptrdiff_t Index = IndexOfName(Name);
  if (Value.empty()) {
    if (Index >= 0) FLines.erase(FLines.begin() + Index);
    return;
  }
  // Built in full before the list changes, so Name and Value may view one of its lines.
  std::string Line;
  ((Line += Name) += "=") += Value;
  if (Index >= 0)
    FLines[static_cast<std::size_t>(Index)] = std::move(Line);
  else
    FLines.push_back(std::move(Line));
}
