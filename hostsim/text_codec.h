// Code page 1251 (the module's texts) to and from UTF-8 (the terminal's and
// the scenario files'), by the system's converter: iconv, or the Windows
// code-page functions in the Windows build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostsim {

// Bytes that the code page has no character for are shown as "?".
std::string Cp1251ToUtf8(std::string_view Text);
// Nothing when the text holds a character that code page 1251 lacks or is
// not UTF-8.
std::optional<std::string> Utf8ToCp1251(std::string_view Text);

}  // namespace hostsim
