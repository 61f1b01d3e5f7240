// A setup file loaded into a setup manager the way the module loads it,
// with everything an operator needs to understand the result: where each
// section and key was written, every key the manager read with the value in
// force, and whether the text was accepted, refused or failed part-way.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_mngr.h"
#include "setup/setup_text_observer.h"

namespace setup_tools {

// One key as the manager read it.
struct tKeyRead {
  std::string Section;  // as the manager names it, e.g. Incoming_1
  std::string Key;      // e.g. MasksCount
  tSetupValueKind Kind;
  std::optional<std::string> Written;  // the value as written; none when missing
  bool Taken;                          // false: written value malformed, default used
  std::string InForce;                 // the text, or the integer in decimal
  int32_t Line;                        // line of the written value, 0 when missing
};

// A line the reader passed over, or an earlier section or key that a later
// one of the same name replaced.
struct tLineNote {
  int32_t Line;
  std::string Text;  // 1251
};

enum class tLoadOutcome {
  Accepted,  // the manager took the text and answers from it
  Refused,   // Common/UpdateProcess is not "Off": nothing read
  Failed,    // the parse stopped at a group (a negative MasksCount)
};

class tSetupInspection : private tSetupTextObserver {
 public:
  tSetupInspection() = default;
  // The manager's text refers to this object as its observer.
  tSetupInspection(const tSetupInspection&) = delete;
  tSetupInspection& operator=(const tSetupInspection&) = delete;

  // Reads Path and loads it. False, with Error naming the file, when it
  // cannot be read; the outcome of the load is Outcome().
  bool Load(const std::string& Path, std::string& Error);
  // Loads a text given in one piece (tests).
  void LoadText(std::string_view Text);

  const std::string& Path() const { return FPath; }
  // The text as read, before the module's reader saw it.
  const std::string& Text() const { return FText; }
  tLoadOutcome Outcome() const { return FOutcome; }
  const tATSSetupMNGR& Manager() const { return FManager; }
  const std::vector<tKeyRead>& Reads() const { return FReads; }
  // The read that ended the parse (Failed) or refused the text (Refused).
  const tKeyRead* Culprit() const;

  // Line of the section, or of Key in it, by the reader's rules (letter
  // case ignored, the last occurrence counts); 0 when not written.
  int32_t SectionLine(std::string_view Section) const;
  int32_t KeyLine(std::string_view Section, std::string_view Key) const;

  // The sections of the text that the manager never read, in line order,
  // with their names as written.
  std::vector<std::pair<int32_t, std::string>> UnreadSections() const;
  // The keys written in Section that the manager never read.
  std::vector<std::pair<int32_t, std::string>> UnreadKeys(std::string_view Section) const;
  // Lines passed over (outside sections, without "=", past a zero byte)
  // and earlier sections or keys replaced by later ones.
  const std::vector<tLineNote>& Notes() const { return FNotes; }

 private:
  struct tWrittenKey {
    std::string Name;
    int32_t Line;
  };
  struct tWrittenSection {
    std::string Name;
    int32_t Line;
    std::map<std::string, tWrittenKey> Keys;  // by folded key
  };

  void OnLine(int32_t Line, tSetupLineKind Kind, std::string_view Name,
              std::string_view Value) override;
  void OnRead(std::string_view Section, std::string_view Key, tSetupValueKind Kind,
              const std::string* Written, bool Taken, std::string_view InForce) override;
  void Finish(bool Loaded);
  const tWrittenSection* FindSection(std::string_view Section) const;

  std::string FPath;
  std::string FText;
  tATSSetupMNGR FManager;
  tLoadOutcome FOutcome = tLoadOutcome::Accepted;
  std::vector<tKeyRead> FReads;
  std::map<std::string, tWrittenSection> FSections;  // by folded name
  std::set<std::string> FSectionsRead;  // folded names of the sections the manager read
  std::set<std::string> FKeysRead;      // folded section, line feed, folded key
  tWrittenSection* FCurrent = nullptr;
  bool FLoading = false;  // the manager's text tells this object only while it loads
  std::vector<tLineNote> FNotes;
};

}  // namespace setup_tools
