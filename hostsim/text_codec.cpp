/*
 * Converts text between code page 1251 and UTF-8, with the implementation chosen at build time. On
 * Windows a conversion goes through UTF-16: Widen decodes the source and Narrow encodes the
 * result, each asking the system first for the length and then for the data. Elsewhere Convert
 * runs one iconv loop for both directions. Towards UTF-8 a failed conversion falls back to the
 * input bytes unchanged, while towards 1251 it yields nothing.
 */
#include "hostsim/text_codec.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

#include <vector>

namespace hostsim {

#if defined(_WIN32)

namespace {

std::optional<std::wstring> Widen(std::string_view Text, UINT CodePage, DWORD Flags) {
  // MultiByteToWideChar fails on a zero length, so without this an empty text would count as a
  // conversion error.
  if (Text.empty()) return std::wstring();
  const int Length =
      MultiByteToWideChar(CodePage, Flags, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  if (Length <= 0) return std::nullopt;
  std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
  MultiByteToWideChar(CodePage, Flags, Text.data(), static_cast<int>(Text.size()), Wide.data(),
                      Length);
  return Wide;
}

std::optional<std::string> Narrow(const std::wstring& Wide, UINT CodePage, bool Strict) {
  if (Wide.empty()) return std::string();
  BOOL Lost = FALSE;
  // For CP_UTF8 the system call rejects a non-null pointer here, so Lost then stays FALSE.
  BOOL* LostFlag = CodePage == CP_UTF8 ? nullptr : &Lost;
  const int Length = WideCharToMultiByte(CodePage, 0, Wide.data(), static_cast<int>(Wide.size()),
                                         nullptr, 0, nullptr, LostFlag);
  if (Length <= 0) return std::nullopt;
  std::string Text(static_cast<std::size_t>(Length), '\0');
  WideCharToMultiByte(CodePage, 0, Wide.data(), static_cast<int>(Wide.size()), Text.data(), Length,
                      nullptr, LostFlag);
  if (Strict && Lost) return std::nullopt;
  return Text;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view Text) {
  const auto Wide = Widen(Text, 1251, 0);
  if (!Wide) return std::string(Text);
  return Narrow(*Wide, CP_UTF8, false).value_or(std::string(Text));
}

std::optional<std::string> Utf8ToCp1251(std::string_view Text) {
  const auto Wide = Widen(Text, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!Wide) return std::nullopt;
  return Narrow(*Wide, 1251, true);
}

#else

namespace {

// One conversion with iconv; Lenient replaces what cannot be converted by
// "?" and goes on, otherwise the conversion fails.
std::optional<std::string> Convert(const char* To, const char* From, std::string_view Text,
                                   bool Lenient) {
  iconv_t Converter = iconv_open(To, From);
  if (Converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string Result;
  std::vector<char> Buffer(Text.size() * 4 + 16);
  char* In = const_cast<char*>(Text.data());
  std::size_t InLeft = Text.size();
  bool Ok = true;
  while (InLeft > 0) {
    char* Out = Buffer.data();
    std::size_t OutLeft = Buffer.size();
    const std::size_t Done = iconv(Converter, &In, &InLeft, &Out, &OutLeft);
    Result.append(Buffer.data(), static_cast<std::size_t>(Out - Buffer.data()));
    if (Done != static_cast<std::size_t>(-1)) break;
    // A full buffer is no error: iconv has advanced In and InLeft, and the output is already
    // appended, so the next pass resumes with an empty buffer.
    if (errno == E2BIG) continue;
    if (!Lenient) {
      // Leaves the loop rather than returning, so that iconv_close still runs.
      Ok = false;
      break;
    }
    Result += '?';
    // iconv stops at the offending byte without consuming it; stepping over it keeps the loop
    // moving.
    ++In;
    --InLeft;
  }
  iconv_close(Converter);
  if (!Ok) return std::nullopt;
  return Result;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view Text) {
  return Convert("UTF-8", "CP1251", Text, true).value_or(std::string(Text));
}

std::optional<std::string> Utf8ToCp1251(std::string_view Text) {
  return Convert("CP1251", "UTF-8", Text, false);
}

#endif

}  // namespace hostsim
