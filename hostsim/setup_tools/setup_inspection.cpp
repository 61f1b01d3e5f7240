/*
 * Loads a setup text into the manager while listening as its observer, then answers from what it
 * heard. During LoadText the manager's reader reports lines to OnLine, which builds the map of
 * written sections and keys, and reads to OnRead, which logs the values in force. FLoading gates
 * both callbacks, and Finish turns the load's result into an outcome once they have stopped. The
 * look-ups and unread lists afterwards compare what was written with what was read.
 */
#include "hostsim/setup_tools/setup_inspection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace setup_tools {

namespace {

// The maps and sets of names below are keyed by this folded form. A look-up with an unfolded name
// would miss entries that the reader treats as the same.
std::string Folded(std::string_view Name) { return platform::Cp1251Lowered(Name); }

}  // namespace

bool tSetupInspection::Load(const std::string& Path, std::string& Error) {
  FPath = Path;
  std::FILE* File = std::fopen(Path.c_str(), "rb");
  if (!File) {
    Error = Path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::string Text;
  char Buffer[65536];
  // fread gives 0 both at the end of the file and on an error, so ferror must tell them apart
  // after the loop.
  std::size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Text.append(Buffer, Got);
  const bool Failed = std::ferror(File) != 0;
  // Saved before fclose, which may set errno itself and so hide the cause of the failed read.
  const int ReadErrno = errno;
  std::fclose(File);
  if (Failed) {
    Error = Path + ": cannot read: " + std::strerror(ReadErrno);
    return false;
  }
  LoadText(Text);
  return true;
}

void tSetupInspection::LoadText(std::string_view Text) {
  // One piece per line, as the module hands the plug-in's text to the
  // manager; the reader counts the pieces as lines.
  FText.assign(Text);
  FLoading = true;
  const std::vector<std::string> Lines = SplitSetupLines(Text);
  const bool Loaded = FManager.LoadFromStrings(Lines, this);
  FLoading = false;
  // The split ends the text at its first zero byte, on its last line.
  if (Text.find('\0') != std::string_view::npos)
    FNotes.push_back({static_cast<int32_t>(Lines.size()),
                      "a zero byte ends the text here: the rest is not read"});
  Finish(Loaded);
}

void tSetupInspection::Finish(bool Loaded) {
  // The pointer leads into FSections and has a meaning only while lines arrive.
  FCurrent = nullptr;
  if (Loaded) {
    FOutcome = tLoadOutcome::Accepted;
    return;
  }
  // The manager returns only true or false, so the cause is inferred from the first read.
  // UpdateProcess in force as "On" gives Refused; "Off", another first key or no read at all gives
  // Failed. The comparison is exact, so "off" also counts as a refusal.
  const bool Refused =
      !FReads.empty() && FReads.front().Key == "UpdateProcess" && FReads.front().InForce != "Off";
  FOutcome = Refused ? tLoadOutcome::Refused : tLoadOutcome::Failed;
}

const tKeyRead* tSetupInspection::Culprit() const {
  if (FOutcome == tLoadOutcome::Accepted || FReads.empty()) return nullptr;
  if (FOutcome == tLoadOutcome::Refused) return &FReads.front();
  // Searched from the end, since the read that stopped the parse is the latest one. InForce holds
  // the integer in decimal, so a leading "-" means negative, e.g. "-1". A failure without such a
  // read has no culprit. The pointer returned leads into FReads and is valid until that vector
  // changes.
  for (auto It = FReads.rbegin(); It != FReads.rend(); ++It)
    if (It->Key == "MasksCount" && !It->InForce.empty() && It->InForce[0] == '-') return &*It;
  return nullptr;
}

void tSetupInspection::OnLine(int32_t Line, tSetupLineKind Kind, std::string_view Name,
                              std::string_view Value) {
  if (!FLoading) return;
  switch (Kind) {
    case tSetupLineKind::Skipped:
      return;
    case tSetupLineKind::Section: {
      tWrittenSection& Section = FSections[Folded(Name)];
      if (Section.Line > 0)
        FNotes.push_back({Section.Line, "section [" + Section.Name +
                                            "] is replaced by the one at line " +
                                            std::to_string(Line)});
      // The whole record is replaced, keys included: keys of the earlier section must not be found
      // under the later one.
      Section = tWrittenSection{std::string(Name), Line, {}};
      // Entries of a std::map keep their address when others are added, so the pointer stays good
      // while further sections arrive.
      FCurrent = &Section;
      return;
    }
    case tSetupLineKind::Key: {
      if (!FCurrent) return;
      tWrittenKey& Key = FCurrent->Keys[Folded(Name)];
      if (Key.Line > 0)
        FNotes.push_back({Key.Line, "key " + Key.Name + " is written again at line " +
                                        std::to_string(Line) + ", which counts"});
      Key = tWrittenKey{std::string(Name), Line};
      return;
    }
    case tSetupLineKind::NoEquals:
      FNotes.push_back({Line, "\"" + std::string(Name) + "\" has no \"=\": it is no key"});
      return;
    case tSetupLineKind::BeforeSection:
      FNotes.push_back({Line, "\"" + std::string(Name) + "\" stands before any section: ignored"});
      return;
    case tSetupLineKind::TextEnd:
      FNotes.push_back({Line, "a zero byte ends the text here: the rest is not read"});
      return;
  }
  (void)Value;
}

void tSetupInspection::OnRead(std::string_view Section, std::string_view Key, tSetupValueKind Kind,
                              const std::string* Written, bool Taken, std::string_view InForce) {
  // Reads after the load (the reports' own look-ups) are no part of it.
  if (!FLoading) return;
  FSectionsRead.insert(Folded(Section));
  // The line feed keeps the two names apart: without it, section "ab" with key "c" and section "a"
  // with key "bc" would give the same entry.
  FKeysRead.insert(Folded(Section) + '\n' + Folded(Key));
  tKeyRead Read{
      std::string(Section), std::string(Key), Kind, std::nullopt, Taken, std::string(InForce), 0};
  // A null Written means the key is missing, and Line stays 0. KeyLine knows only what OnLine has
  // recorded, so a key's line must be reported before its read.
  if (Written) {
    Read.Written = *Written;
    Read.Line = KeyLine(Section, Key);
  }
  FReads.push_back(std::move(Read));
}

const tSetupInspection::tWrittenSection* tSetupInspection::FindSection(
    std::string_view Section) const {
  const auto It = FSections.find(Folded(Section));
  return It == FSections.end() ? nullptr : &It->second;
}

int32_t tSetupInspection::SectionLine(std::string_view Section) const {
  const tWrittenSection* Found = FindSection(Section);
  return Found ? Found->Line : 0;
}

int32_t tSetupInspection::KeyLine(std::string_view Section, std::string_view Key) const {
  const tWrittenSection* Found = FindSection(Section);
  if (!Found) return 0;
  const auto It = Found->Keys.find(Folded(Key));
  return It == Found->Keys.end() ? 0 : It->second.Line;
}

std::vector<std::pair<int32_t, std::string>> tSetupInspection::UnreadSections() const {
  std::vector<std::pair<int32_t, std::string>> Unread;
  for (const auto& [Name, Section] : FSections)
    if (!FSectionsRead.count(Name)) Unread.emplace_back(Section.Line, Section.Name);
  // The map runs in the order of folded names; sorting the pairs puts the line number first.
  std::sort(Unread.begin(), Unread.end());
  return Unread;
}

std::vector<std::pair<int32_t, std::string>> tSetupInspection::UnreadKeys(
    std::string_view Section) const {
  std::vector<std::pair<int32_t, std::string>> Unread;
  const tWrittenSection* Found = FindSection(Section);
  if (!Found) return Unread;
  // Must be composed exactly as OnRead composes its entries, or every key would seem unread.
  const std::string FoldedSection = Folded(Section) + '\n';
  for (const auto& [Name, Key] : Found->Keys)
    if (!FKeysRead.count(FoldedSection + Name)) Unread.emplace_back(Key.Line, Key.Name);
  std::sort(Unread.begin(), Unread.end());
  return Unread;
}

}  // namespace setup_tools
