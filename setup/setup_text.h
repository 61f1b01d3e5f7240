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

// Hashing and comparing setup names without regard to letter case, so that
// a lookup folds nothing into a new string.
struct tSetupNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view Name) const;
};
struct tSetupNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const;
};

// The (folded key, value) pairs of a text, section after section.
using tSetupPairs = std::vector<std::pair<std::string, std::string>>;

// A section: its run of pairs in the order written. A lookup walks them
// from the last, so the last value of a recurring key counts; a long
// section gets an index sorted by key instead.
struct tSetupSection {
  uint32_t Begin = 0, End = 0;  // the run in the text's pairs
  std::vector<uint32_t> ByKey;  // for long sections: one pair per key, sorted

  // The last value of Key (any letter case), or null.
  const std::string* Find(const tSetupPairs& Pairs, std::string_view Key) const;
  void Index(const tSetupPairs& Pairs);
};

class tSetupText {
 public:
  tSetupText() = default;
  // Each element is read as a piece of the text: it may itself hold line
  // breaks, and a zero byte in it ends the whole text.
  explicit tSetupText(const std::vector<std::string>& Lines);
  // The same, telling Observer every line and, later, every key read; the
  // observer must outlive the text and its copies.
  tSetupText(const std::vector<std::string>& Lines, tSetupTextObserver* Observer);

  // One section looked up once, for reading many of its keys; the reads
  // answer (and tell the observer) exactly as the reads of tSetupText
  // naming the section. Holds Name by reference: it must outlive the reader.
  class tSectionReader {
   public:
    bool Exists() const { return FValues != nullptr; }
    const std::string* Find(std::string_view Key) const;
    std::string ReadText(std::string_view Key, std::string_view Default) const;
    int32_t ReadInteger(std::string_view Key, int32_t Default) const;
    bool ReadBoolean(std::string_view Key) const;
    std::vector<int32_t> NumberedKeys(std::string_view Prefix, int32_t Limit) const;

   private:
    friend class tSetupText;
    tSectionReader(const tSetupText& Text, std::string_view Name, const tSetupSection* Values)
        : FText(&Text), FName(Name), FValues(Values) {}
    int32_t ReadIntegerOfKind(std::string_view Key, int32_t Default, tSetupValueKind Kind) const;

    const tSetupText* FText;
    std::string_view FName;
    const tSetupSection* FValues;
  };
  tSectionReader Section(std::string_view Name) const;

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
  using tSection = tSetupSection;

  void AddLine(std::string_view Line, tSection*& Current);
  const tSection* FindSection(std::string_view Section) const;

  std::unordered_map<std::string, tSection, tSetupNameHash, tSetupNameEqual>
      FSections;  // folded names
  tSetupPairs FPairs;
  tSetupTextObserver* FObserver = nullptr;
  int32_t FLineNumber = 0;  // lines read so far, for the observer
};

// Splits a text into lines at CR, LF or CR LF; the text ends at its first
// zero byte. For handing a setup text that arrives in one piece to
// tATSSetupMNGR::LoadFromStrings.
std::vector<std::string> SplitSetupLines(std::string_view Text);
