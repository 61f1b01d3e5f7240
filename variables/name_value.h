// One line of a name=value list: the name is the text before the first "=",
// the value the rest. A line without "=" names nothing.
#pragma once

#include <optional>
#include <string_view>

struct tNameValue {
  std::string_view Name;
  std::string_view Value;
};

inline std::optional<tNameValue> SplitNameValue(std::string_view Line) {
  const std::size_t Equals = Line.find('=');
  if (Equals == std::string_view::npos) return std::nullopt;
  return tNameValue{Line.substr(0, Equals), Line.substr(Equals + 1)};
}
