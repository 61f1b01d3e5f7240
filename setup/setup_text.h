// The exchange setup text read as an INI layout: sections of key=value
// lines, looked up by section name and key without regard to letter case.
//
// Reading: the text ends at its first zero byte and is split into lines at
// CR, LF or CR LF; each line is stripped of leading and trailing characters
// with codes 0 to 32; empty lines and lines beginning with ";" are skipped.
// A line "[name]" opens section name (stripped again); lines before the first
// section are ignored. Any other line with "=" gives the key before the
// first "=" and the value after it, both stripped; a line without "=" never
// matches a key. When a section name recurs, only its last section counts
// (sections are not merged); when a key recurs in a section, its last value
// counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "setup/setup_text_observer.h"

class tSetupText {
 public:
  tSetupText() = default;
  // Each element is read as a piece of the text: it may itself hold line
  // breaks, and a zero byte in it ends the whole text.
  explicit tSetupText(const std::vector<std::string>& Lines);
  // The same, telling Observer every line and, later, every key read; the
  // observer must outlive the text and its copies.
  tSetupText(const std::vector<std::string>& Lines, tSetupTextObserver* Observer);

  // The value of Key in Section, or null when the section or the key is
  // missing. A key written with nothing after "=" has the empty value.
  const std::string* Find(std::string_view Section, std::string_view Key) const;

  // Text kind: the value as written, Default only when the key is missing.
  std::string ReadText(std::string_view Section, std::string_view Key,
                       std::string_view Default) const;
  // Integer kind: Default when the key is missing, empty or no integer
  // (TryReadSetupInteger).
  int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
  // Boolean kind: an integer with default 0; non-zero is true.
  bool ReadBoolean(std::string_view Section, std::string_view Key) const;

  bool HasSection(std::string_view Section) const;
  std::size_t SectionCount() const { return FSections.size(); }

  // The numbers n in 1..Limit, ascending, for which a section named Prefix
  // followed by n in decimal exists.
  std::vector<int32_t> NumberedSections(std::string_view Prefix, int32_t Limit) const;
  // The same for the keys Prefix followed by n of one section.
  std::vector<int32_t> NumberedKeys(std::string_view Section, std::string_view Prefix,
                                    int32_t Limit) const;

 private:
  using tSection = std::unordered_map<std::string, std::string>;  // folded key -> value

  void AddLine(std::string_view Line, tSection*& Current);
  const tSection* FindSection(std::string_view Section) const;
  int32_t ReadIntegerOfKind(std::string_view Section, std::string_view Key, int32_t Default,
                            tSetupValueKind Kind) const;

  std::unordered_map<std::string, tSection> FSections;  // by folded name
  tSetupTextObserver* FObserver = nullptr;
  int32_t FLineNumber = 0;  // lines read so far, for the observer
};

// Splits a text into lines at CR, LF or CR LF; the text ends at its first
// zero byte. For handing a setup text that arrives in one piece to
// tATSSetupMNGR::LoadFromStrings.
std::vector<std::string> SplitSetupLines(std::string_view Text);
