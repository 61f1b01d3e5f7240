/*
 * Turns an inspected setup text into a UTF-8 report and an exit status. WriteSetupCheck builds a
 * writer and calls Write once: the passes run first and do nothing but append to FFindings, a
 * stable sort then orders these by line, their severities decide the status, and only then is the
 * report text put together in FText and moved out. The passes read the same inspection: the key
 * reads, the line numbers, the load outcome and the groups the manager built. The free functions
 * ahead of the class are helpers for number suffixes, column layout, spelling guesses, node ranges
 * and encoding.
 */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

#include "boundary/comma_text.h"
#include "hostsim/setup_tools/setup_masks.h"
#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/setup_tools/setup_texts.h"
#include "hostsim/text_codec.h"
#include "platform/codepage.h"
#include "setup/dial_mask.h"
#include "setup/node_list.h"
#include "setup/setup_integer.h"
#include "setup/tone_list.h"
#include "transit/trim.h"

namespace setup_tools {

namespace {

// Both prefixes serve two ways: PlainNumbered matches them with letter case folded, and the passes
// join them with a group number to get the section name under which lines and keys are looked up.
constexpr const char* kIncomingPrefix = "Incoming_";
constexpr const char* kOutgoingPrefix = "Outgoing_";

// Whether Name is Prefix followed by a number n in plain decimal (no sign,
// no leading zero), letter case ignored, as the manager names its sections
// and mask keys; n is cut to the int32 range.
bool PlainNumbered(const std::string& Name, const char* Prefix, int32_t& N) {
  const std::string Folded = platform::Cp1251Lowered(Name);
  const std::string P = platform::Cp1251Lowered(Prefix);
  // A name no longer than the prefix is turned away here, so Digits below holds at least one
  // character and Digits[0] can be read.
  if (Folded.size() <= P.size() || Folded.compare(0, P.size(), P) != 0) return false;
  const std::string Digits = Folded.substr(P.size());
  // Refusing a first '0' also refuses "0" itself, so an accepted number is at least 1. The limit
  // of ten digits keeps std::stoll within its range: "4294967296" passes and is then cut to
  // 2147483647, while eleven digits are not taken as a number at all.
  if (Digits[0] == '0' || Digits.size() > 10 ||
      Digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  N = static_cast<int32_t>(std::min<int64_t>(std::stoll(Digits), INT32_MAX));
  return true;
}

// The group number of a section the manager names Prefix + n; 0 otherwise.
int32_t GroupNumberOf(const std::string& Section, const char* Prefix) {
  // PlainNumbered accepts nothing below 1, which leaves 0 free to mean "no such group section";
  // callers use the result directly as a condition.
  int32_t N = 0;
  return PlainNumbered(Section, Prefix, N) ? N : 0;
}

std::string LineText(int32_t Line) { return "line " + std::to_string(Line); }

// Characters shown, for lining up columns of UTF-8 text.
std::size_t Width(const std::string& Utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a Cyrillic letter of two
  // bytes counts once.
  return static_cast<std::size_t>(std::count_if(Utf8.begin(), Utf8.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

// Pads with blanks until the text shows To characters. A text that is already that wide still gets
// one blank, so the next column never touches it: "Nodes" to 18 gets 13 blanks, a value of 50
// characters to 44 gets one.
std::string Column(std::string Text, std::size_t To) {
  const std::size_t Shown = Width(Text);
  Text.append(Shown < To ? To - Shown : 1, ' ');
  return Text;
}

// Shows the value in force, which may be a default and not what was written. A boolean is false
// only for exactly "0"; integers leave the switch and are shown as they stand.
std::string ValueShown(const tKeyRead& Read) {
  switch (Read.Kind) {
    case tSetupValueKind::Text:
      return Quoted(Read.InForce);
    case tSetupValueKind::Boolean:
      return Read.InForce == "0" ? "false" : "true";
    case tSetupValueKind::Integer:
      break;
  }
  return Read.InForce;
}

// Tells three cases apart: no key written, a key written and taken, and a key written but not
// usable. Written has to be tested first, because the last case reads through it.
std::string SourceShown(const tKeyRead& Read) {
  if (!Read.Written) return "default";
  if (Read.Taken) return LineText(Read.Line);
  const std::string What =
      Read.Written->empty() ? std::string("empty") : Quoted(*Read.Written) + " is no integer";
  return LineText(Read.Line) + ": " + What + ", default used";
}

// The cast to uint16_t shows codes above 32767 as they are meant: a stored -2 appears as 65534,
// not as a negative number.
std::string ToneCodesShown(const std::string& ToneList) {
  const std::vector<int16_t> Codes = ToneCodes(ToneList);
  if (Codes.empty()) return "plays nothing";
  std::string Text = "tones";
  for (std::size_t I = 0; I < Codes.size(); ++I)
    Text += (I ? ", " : " ") + std::to_string(static_cast<uint16_t>(Codes[I]));
  return Text;
}

// The order of the values matters: Write uses them as indexes into its array of counts, with notes
// at 0, findings at 1 and errors at 2.
enum class tSeverity { Note, Finding, Error };

struct tFinding {
  int32_t Line;
  tSeverity Severity;
  const char* Kind;
  std::string Text;  // UTF-8
};

// The keys the module reads, by the kind of section.
const std::vector<std::string>& KnownKeys(const std::string& Section) {
  // The lists are static, so the reference returned stays valid after the call. The numbered
  // Masks_ keys are missing from them on purpose of use: UnreadFindings recognises those by
  // PlainNumbered before it looks for a similar key here.
  static const std::vector<std::string> kCommon = {"UpdateProcess", "Incoming", "Outgoing"};
  static const std::vector<std::string> kIncoming = {
      "Nodes",        "Name",           "MasksCount",   "IncomingTimeOut", "IgnoreMask",
      "UseBridge",    "Prefix",         "Synthez_Buzy", "Synthez_Call",    "Synthez_Dial",
      "Synthez_Free", "Synthez_NoRoot", "Author_type",  "Author_param"};
  static const std::vector<std::string> kOutgoing = {
      "Nodes", "Name", "AlertTimeOut", "DialDelayTimeOut", "UniDeleayTimeOut", "MasksCount"};
  // A section of any other name gets the empty list, for which Meant finds no suggestion.
  static const std::vector<std::string> kNone;
  if (GroupNumberOf(Section, kIncomingPrefix)) return kIncoming;
  if (GroupNumberOf(Section, kOutgoingPrefix)) return kOutgoing;
  if (platform::Cp1251Lowered(Section) == "common") return kCommon;
  return kNone;
}

// Edits that turn A into B (a swap of neighbours is one), letter case ignored.
std::size_t EditDistance(const std::string& A, const std::string& B) {
  const std::string X = platform::Cp1251Lowered(A), Y = platform::Cp1251Lowered(B);
  // Row[J] is the cost of turning the letters of X taken so far into the first J letters of Y.
  // Before any letter of X is taken, that is J insertions.
  std::vector<std::size_t> Row(Y.size() + 1);
  for (std::size_t J = 0; J <= Y.size(); ++J) Row[J] = J;
  // Two rows back for a swap of neighbours, which counts as one edit.
  std::vector<std::size_t> Before(Y.size() + 1), Last(Y.size() + 1);
  for (std::size_t I = 1; I <= X.size(); ++I) {
    // Before must take over Last ahead of Last taking over Row; the other way round the row two
    // back, which the swap test needs, would be lost.
    Before = Last;
    Last = Row;
    Row[0] = I;
    for (std::size_t J = 1; J <= Y.size(); ++J) {
      // The cheapest of dropping a letter of X, inserting one of Y, or going on from both, which
      // costs nothing when the letters agree. The swap case follows: for "Ndoes" and "Nodes" at I
      // = 3, J = 3 the letters cross over, so Before[1] + 1 = 1 replaces the 2 that two separate
      // edits would cost.
      Row[J] = std::min({Last[J] + 1, Row[J - 1] + 1, Last[J - 1] + (X[I - 1] != Y[J - 1])});
      if (I > 1 && J > 1 && X[I - 1] == Y[J - 2] && X[I - 2] == Y[J - 1])
        Row[J] = std::min(Row[J], Before[J - 2] + 1);
    }
  }
  return Row[Y.size()];
}

// The known key a misspelled Key probably meant; empty when none is close.
std::string Meant(const std::string& Section, const std::string& Key) {
  std::string Best;
  // Starting at 3 admits at most two edits, and the second condition below asks for three letters
  // of the known key per edit: "Name" allows one, "Prefix" allows two. On a tie the key earlier in
  // the list stays, since only a smaller distance replaces it.
  std::size_t BestDistance = 3;
  for (const std::string& Known : KnownKeys(Section)) {
    const std::size_t Distance = EditDistance(Key, Known);
    if (Distance < BestDistance && Distance * 3 <= Known.size()) {
      Best = Known;
      BestDistance = Distance;
    }
  }
  return Best;
}

// Why a written integer is none, in the operator's terms.
std::string WhyNoInteger(const std::string& Written) {
  // Expects a value the integer reader has already turned down; it only looks for the likeliest
  // cause. The tests run from the particular to the general, so the first that fits gives the
  // wording: "1 5" is told as a blank inside, "12,5" as a separator, "ten" as having no digits.
  if (Written.empty()) return "is empty";
  const bool Digit = Written.find_first_of("0123456789") != std::string::npos;
  if (Digit && Written.find(' ') != std::string::npos)
    return Quoted(Written) + " is no integer: a blank inside the number";
  if (Digit && Written.find_first_of(",.") != std::string::npos)
    return Quoted(Written) + " is no integer: a separator inside the number";
  if (!Digit) return Quoted(Written) + " is no integer (write it in digits)";
  // Looks past leading signs and then for the first character that is no digit. "99999999999" has
  // none, so its size is to blame; "12a" has one at 2, behind the start at 0, so text follows the
  // number; "a12" has it right at the start and gets the general wording.
  const std::size_t Start = Written.find_first_not_of("+-");
  const std::size_t End = Written.find_first_not_of("0123456789", Start);
  if (Start != std::string::npos && End == std::string::npos)
    return Quoted(Written) + " is no integer: beyond the 32-bit range";
  if (Start != std::string::npos && End > Start)
    return Quoted(Written) + " is no integer: text after the number";
  return Quoted(Written) + " is no integer";
}

// What a default in force means, for the keys where it matters.
std::string DefaultMeaning(const std::string& Key, const std::string& InForce) {
  // Each text begins with ": " because the callers append it straight after the shown value; keys
  // without a special meaning give an empty string, so they can append without asking.
  if (Key == "IncomingTimeOut") return ": no waiting for further digits";
  if (Key == "AlertTimeOut") return ": no alert timer";
  if (Key == "DialDelayTimeOut") return ": no dial delay";
  if (Key == "MasksCount") return ": no mask is read";
  if (Key == "Incoming") return ": no incoming group, every call is refused";
  if (Key == "Outgoing") return ": no outgoing group";
  if (Key == "Author_type") return ": authorised by the caller's number";
  (void)InForce;
  return {};
}

// "15-20, 30" from the nodes held by both lists.
using tRanges = std::vector<std::pair<int32_t, int32_t>>;

// Ranges must arrive in ascending order, since only the last one is compared. 15-17 followed by
// 18-20 becomes 15-20, while 30 after that starts a range of its own. The sum is taken in 64 bits
// because the last node may be INT32_MAX.
void AddRange(tRanges& Ranges, int32_t Low, int32_t High) {
  if (!Ranges.empty() && static_cast<int64_t>(Ranges.back().second) + 1 == Low)
    Ranges.back().second = High;
  else
    Ranges.emplace_back(Low, High);
}

// The text decoded as UTF-8 when it is that (and not code page 1251 text):
// the first line holding a character beyond ASCII, or 0.
int32_t Utf8Line(std::string_view Text) {
  // A single malformed sequence anywhere disproves UTF-8, so the scan runs to the end of the text
  // even after First is known, and every failure returns 0. Plain ASCII also gives 0, as it reads
  // alike in both encodings.
  bool Multibyte = false;
  int32_t Line = 1, First = 0;
  for (std::size_t I = 0; I < Text.size();) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C == '\n') ++Line;
    if (C < 0x80) {
      ++I;
      continue;
    }
    // The lead byte gives the length of the sequence. Continuation bytes and C0, C1 give 0; bytes
    // from F5 up would come out as 3 through the E0 test, which is why the next line turns them
    // away separately.
    const std::size_t Length = C >= 0xF0 && C < 0xF5 ? 4 : C >= 0xE0 ? 3 : C >= 0xC2 ? 2 : 0;
    if (Length == 0 || (C >= 0xF5)) return 0;
    // A sequence cut off by the end of the text is malformed too; the test also keeps the loop
    // below inside the text.
    if (I + Length > Text.size()) return 0;
    for (std::size_t K = 1; K < Length; ++K)
      if ((static_cast<unsigned char>(Text[I + K]) & 0xC0) != 0x80) return 0;
    Multibyte = true;
    if (!First) First = Line;
    I += Length;
  }
  return Multibyte ? First : 0;
}

// Returns line number Line, counted from 1, without its leading blanks and control characters; a
// line past the end of the text gives an empty string.
std::string LineOf(std::string_view Text, int32_t Line) {
  std::size_t Begin = 0;
  for (int32_t L = 1; L < Line && Begin != std::string_view::npos; ++L) {
    Begin = Text.find('\n', Begin);
    if (Begin != std::string_view::npos) ++Begin;
  }
  if (Begin == std::string_view::npos) return {};
  // Stopping at '\r' as well keeps the carriage return of a CRLF text out of the sample. The last
  // line may have no line end, and then runs to the end of the text.
  std::size_t End = Text.find_first_of("\r\n", Begin);
  if (End == std::string_view::npos) End = Text.size();
  std::string_view Piece = Text.substr(Begin, End - Begin);
  while (!Piece.empty() && static_cast<unsigned char>(Piece.front()) <= ' ') Piece.remove_prefix(1);
  return std::string(Piece);
}

// The mark is three bytes long; the offsets of 3 in Encoding and the "tail -c +4" it prints, which
// starts output at the fourth byte, go with that length.
constexpr const char* kBom = "\xEF\xBB\xBF";

// Collects findings first and prints afterwards. It keeps references to the inspection and the
// options, so both must outlive it, and it serves for one Write: the findings are not cleared and
// FText is moved away at the end.
class tCheckWriter {
 public:
  tCheckWriter(const tSetupInspection& Setup, const tCheckOptions& Options)
      : FSetup(Setup), FOptions(Options) {}

  int Write(std::string& Report) {
    // All passes come before the sort and the counts, since the headline mode, the lists and the
    // status rest on the complete set. Their order among themselves shows only where two findings
    // share a line.
    Encoding();
    OutcomeFindings();
    Reachability();
    FallbackFindings();
    MaskFindings();
    UnreadFindings();
    ReaderFindings();
    // A stable sort keeps findings of the same line in the order the passes filed them, so the
    // report comes out the same on each run.
    std::stable_sort(FFindings.begin(), FFindings.end(),
                     [](const tFinding& A, const tFinding& B) { return A.Line < B.Line; });
    std::size_t Counts[3] = {0, 0, 0};
    for (const tFinding& Finding : FFindings) ++Counts[static_cast<int>(Finding.Severity)];
    const std::size_t Notes = Counts[0], Findings = Counts[1], Errors = Counts[2];
    // One error is enough for seNoCall; findings alone give seFindings, or seNoCall as well under
    // Strict. Notes never change the status, so a text with nothing but notes ends with seOK.
    const int Status = Errors     ? seNoCall
                       : Findings ? (FOptions.Strict ? seNoCall : seFindings)
                                  : seOK;
    // Quiet gives one line per finding, in the form path:line: kind: text, and drops the notes.
    // The status was settled above, so it is the same as for the full report.
    if (FOptions.Quiet) {
      for (const tFinding& Finding : FFindings)
        if (Finding.Severity != tSeverity::Note)
          FText += FSetup.Path() + (Finding.Line > 0 ? ":" + std::to_string(Finding.Line) : "") +
                   ": " + Finding.Kind + ": " + Finding.Text + "\n";
      Report = std::move(FText);
      return Status;
    }
    Headline();
    Groups();
    List("errors", tSeverity::Error);
    List("findings", tSeverity::Finding);
    List("notes", tSeverity::Note);
    FText += "\nsummary: " + Count(Errors, "error") + ", " + Count(Findings, "finding") + ", " +
             Count(Notes, "note") + ": exit status " + std::to_string(Status) + "\n";
    Report = std::move(FText);
    return Status;
  }

 private:
  void Add(int32_t Line, tSeverity Severity, const char* Kind, std::string Text) {
    FFindings.push_back({Line, Severity, Kind, std::move(Text)});
  }

  // The heading is held back until the first finding of this severity turns up, so a severity
  // without findings leaves no trace in the report.
  void List(const char* Title, tSeverity Severity) {
    bool Any = false;
    for (const tFinding& Finding : FFindings) {
      if (Finding.Severity != Severity) continue;
      if (!Any) FText += std::string("\n") + Title + ":\n";
      Any = true;
      FText += "  " + (Finding.Line > 0 ? LineText(Finding.Line) + ": " : "") + Finding.Kind +
               ": " + Finding.Text + "\n";
    }
  }

  // "nodes 15-20, 30", "node 5".
  static std::string HeldText(const char* Held, const tRanges& Ranges) {
    // The last letter is dropped when exactly one node is meant: "out nodes" with the single range
    // 5-5 becomes "out node 5". Held must therefore end in its plural s.
    std::string Kind = Held;
    if (Ranges.size() == 1 && Ranges[0].first == Ranges[0].second) Kind.pop_back();
    return Kind + " " + NodesShown(Ranges);
  }

  static std::string GroupName(const char* Kind, int32_t N, const std::string& Name) {
    return std::string(Kind) + " group " + std::to_string(N) + " " + Quoted(Name);
  }

  int32_t NodesLine(const std::string& Section) const {
    const int32_t Line = FSetup.KeyLine(Section, "Nodes");
    return Line ? Line : FSetup.SectionLine(Section);
  }

  // A UTF-8 text and a byte-order mark: the module reads code page 1251.
  void Encoding() {
    const std::string& Text = FSetup.Text();
    const std::string File = FSetup.Path();
    // compare looks at no more than the text holds, so a text shorter than three bytes simply
    // counts as having no mark.
    const bool Bom = Text.compare(0, 3, kBom) == 0;
    const int32_t Line = Utf8Line(Bom ? std::string_view(Text).substr(3) : std::string_view(Text));
    // With a mark, tail removes it ahead of iconv, since code page 1251 has no character for it.
    // The result goes to a file of its own, because the shell would empty the input if the output
    // were redirected onto it.
    const std::string Convert =
        Bom ? "tail -c +4 " + File + " | iconv -f UTF-8 -t CP1251 > " + File + ".cp1251"
            : "iconv -f UTF-8 -t CP1251 " + File + " > " + File + ".cp1251";
    if (Bom) {
      const std::string First = LineOf(std::string_view(Text).substr(3), 1);
      // In code page 1251 the bytes EF BB BF are three ordinary characters. A first line
      // "[Common]" therefore no longer begins with "[" for the module, and the keys under it
      // belong to no section.
      std::string Effect = "the module reads it as the characters \"п»ї\" in front of line 1";
      if (!First.empty() && First.front() == '[')
        Effect += ", so " + Quoted(First) +
                  " opens no section and the lines up to the next section are ignored";
      Add(1, tSeverity::Finding, "encoding",
          "the text begins with a UTF-8 byte-order mark (bytes EF BB BF): " + Effect +
              "; the module reads code page 1251: convert the file: " + Convert);
    }
    if (Line > 0) {
      // The mark holds no line end, so line numbers are the same with and without it. The sample
      // appears twice in the message: as its raw bytes, which are readable in a UTF-8 report, and
      // through Quoted, as the module sees them.
      const std::string Sample = LineOf(std::string_view(Text).substr(Bom ? 3 : 0), Line);
      Add(Line, tSeverity::Finding, "encoding",
          "the text is UTF-8, not code page 1251: the module reads \"" + Sample + "\" as " +
              Quoted(Sample) + "; convert the file: " + Convert);
    }
  }

  void OutcomeFindings() {
    const tKeyRead* Culprit = FSetup.Culprit();
    if (FSetup.Outcome() == tLoadOutcome::Refused)
      Add(Culprit ? Culprit->Line : 0, tSeverity::Error, "refused",
          "UpdateProcess is " + Quoted(Culprit ? Culprit->InForce : "") +
              ", not exactly \"Off\": the module refuses the whole text");
    if (FSetup.Outcome() == tLoadOutcome::Failed)
      Add(Culprit ? Culprit->Line : 0, tSeverity::Error, "failed",
          Culprit ? Culprit->Section + " MasksCount is " + Culprit->InForce +
                        ", below 0: the parse stops at this group and the text is not accepted"
                  : std::string("the parse fails: the text is not accepted"));
  }
  // The opening line of the full report, with one branch for each outcome. After a failed parse
  // without a culprit the general sentence about the manager stands alone.
  void Headline() {
    const tATSSetupMNGR& Manager = FSetup.Manager();
    const tKeyRead* Culprit = FSetup.Culprit();
    FText += FSetup.Path() + ": ";
    switch (FSetup.Outcome()) {
      case tLoadOutcome::Accepted:
        FText += "accepted: " + Count(Manager.IncomingGroups().size(), "incoming group") + ", " +
                 Count(Manager.OutgoingGroups().size(), "outgoing group") + "\n";
        return;
      case tLoadOutcome::Refused:
        FText += "refused: " + LineText(Culprit->Line) + ": UpdateProcess is " +
                 Quoted(Culprit->InForce) +
                 ", not exactly \"Off\": the text is being edited, so the module refuses all of "
                 "it and keeps the setup it had\n";
        return;
      case tLoadOutcome::Failed:
        FText += "not accepted: ";
        if (Culprit)
          FText += LineText(Culprit->Line) + ": " + Culprit->Section + " MasksCount is " +
                   Culprit->InForce + ", below 0: the parse stops at this group. ";
        FText +=
            "A manager without a setup answers no call; one that had a setup now answers from "
            "the groups read before this point, listed below\n";
        return;
    }
  }

  // Searches by the group's own number and not by position in the list. A null result is
  // meaningful: Section takes it as a sign that the parse stopped before the group was stored.
  const tATSIncomingCallParams* IncomingGroup(int32_t N) const {
    for (const auto& Entry : FSetup.Manager().IncomingGroups())
      if (Entry.Group.GroupNumber == N) return &Entry.Group;
    return nullptr;
  }
  const tATSSetupMNGR::tOutgoingEntry* OutgoingEntry(int32_t N) const {
    for (const auto& Entry : FSetup.Manager().OutgoingGroups())
      if (Entry.Group.GroupNumber == N) return &Entry;
    return nullptr;
  }

  // The reads grouped by section, in the order the manager read them.
  void Groups() {
    const std::vector<tKeyRead>& Reads = FSetup.Reads();
    // Each round takes the longest run of reads with the same section name and hands it to
    // Section. The run holds at least the read at Begin, so Begin moves on every time and Section
    // never gets an empty range.
    for (std::size_t Begin = 0; Begin < Reads.size();) {
      std::size_t End = Begin;
      while (End < Reads.size() && Reads[End].Section == Reads[Begin].Section) ++End;
      Section(Reads.begin() + static_cast<std::ptrdiff_t>(Begin),
              Reads.begin() + static_cast<std::ptrdiff_t>(End));
      Begin = End;
    }
  }

  void Section(std::vector<tKeyRead>::const_iterator Begin,
               std::vector<tKeyRead>::const_iterator End) {
    const std::string& Name = Begin->Section;
    const int32_t Line = FSetup.SectionLine(Name);
    // At most one of the two numbers is nonzero, as the prefixes differ; for the Common section
    // both are 0 and no group title is printed.
    const int32_t In = GroupNumberOf(Name, kIncomingPrefix);
    const int32_t Out = GroupNumberOf(Name, kOutgoingPrefix);
    const tATSIncomingCallParams* InGroup = In ? IncomingGroup(In) : nullptr;
    const tATSSetupMNGR::tOutgoingEntry* OutEntry = Out ? OutgoingEntry(Out) : nullptr;

    FText += "\n";
    if (InGroup)
      FText += "incoming group " + std::to_string(In) + " " + Quoted(InGroup->Name) + " ";
    if (OutEntry)
      FText += "outgoing group " + std::to_string(Out) + " " + Quoted(OutEntry->Group.Name) + " ";
    FText += "[" + Name + "] ";
    FText += Line ? LineText(Line) : std::string("not written: every key has its default");
    // The section was read as a group, yet the manager holds no group of that number, so the parse
    // ended inside it.
    if ((In && !InGroup) || (Out && !OutEntry)) FText += " (the parse stops in this group)";
    FText += "\n";

    int32_t MasksCount = 0;
    for (auto Read = Begin; Read != End; ++Read) {
      std::string Value = ValueShown(*Read);
      std::string Source = SourceShown(*Read);
      // Kept for the far masks after the loop. In a section without this key the count stays 0 and
      // none are listed.
      if (Read->Key == "MasksCount") TryReadSetupInteger(Read->InForce, MasksCount);
      // The group holds the corrected type while the read still holds the number from the text,
      // and the report shows the one that counts. For a written 7 the value column says 0 and the
      // source column names the 7 and why it was not used.
      if (InGroup && Read->Key == "Author_type" &&
          std::to_string(InGroup->AuthorType) != Read->InForce) {
        Value = std::to_string(InGroup->AuthorType);
        Source += ": " + Read->InForce + " lies outside 0 to 2, taken as 0";
      }
      if (Read->Key.compare(0, 8, "Synthez_") == 0) Source += "; " + ToneCodesShown(Read->InForce);
      // The inner call lines up the equals signs at 18 characters, the outer one the sources at
      // 44.
      FText += "  " + Column(Column(Read->Key, 18) + "= " + Value, 44) + Source + "\n";
    }
    // Masks up to kLiteralMasks have been listed with the reads above; only a larger count leaves
    // masks that need a listing of their own.
    if ((InGroup || OutEntry) && MasksCount > tATSSetupMNGR::kLiteralMasks)
      FarMasks(Name, MasksCount, Out != 0);
  }

  // Masks numbered past those the manager keeps literally: only the written
  // ones are listed.
  void FarMasks(const std::string& Name, int32_t MasksCount, bool Outgoing) {
    const tSetupText& Text = FSetup.Manager().SetupText();
    // Walking the written keys and not the numbers up to MasksCount keeps the work in line with
    // the text, however large the count is.
    for (int32_t K : Text.NumberedKeys(Name, "Masks_", MasksCount)) {
      if (K <= tATSSetupMNGR::kLiteralMasks) continue;
      const std::string Key = "Masks_" + std::to_string(K);
      FText += "  " + Column(Column(Key, 18) + "= " + Quoted(*Text.Find(Name, Key)), 44) +
               LineText(FSetup.KeyLine(Name, Key)) + "\n";
    }
    // The masks that are not written differ by direction: an outgoing group falls back to the
    // plain dial mask, an incoming one to an empty mask.
    FText += "  (every other mask up to Masks_" + std::to_string(MasksCount) + " is " +
             (Outgoing ? std::string("\"") + kPlainDialMask + "\"" : std::string("empty")) + ")\n";
  }

  // Every node a group holds that an earlier group of its list takes, by
  // the group that takes it; a group none of whose nodes is left is never
  // reached. A group holding "0-2047" catches what the others leave: that
  // it shares their nodes is its purpose.
  template <typename tEntries>
  void Overlaps(const tEntries& Entries, const char* Kind, const char* Prefix, bool Outgoing) {
    // Breaks holds each node number at which some group starts or stops holding nodes. Between two
    // neighbouring breaks no group changes, so one node answers for the whole stretch. With 15-20
    // in the first group and 10-30 in the second the breaks are 10, 15, 21 and 31: the second
    // group keeps 10-14 and 21-30 and loses 15-20.
    std::vector<int32_t> Breaks;
    for (const auto& Entry : Entries)
      for (const tNodeList::tRange& Range : Entry.Nodes.Ranges()) {
        Breaks.push_back(Range.Low);
        // A range that ends at INT32_MAX has no node behind it and adds no closing break; its last
        // stretch gets INT32_MAX as its end further down.
        if (Range.High < INT32_MAX) Breaks.push_back(Range.High + 1);
      }
    std::sort(Breaks.begin(), Breaks.end());
    // std::unique removes equal neighbours only, so the list has to be sorted first.
    Breaks.erase(std::unique(Breaks.begin(), Breaks.end()), Breaks.end());
    const char* const Held = Outgoing ? "out nodes" : "nodes";
    for (std::size_t J = 0; J < Entries.size(); ++J) {
      const auto& Loser = Entries[J];
      const std::string Section = Prefix + std::to_string(Loser.Group.GroupNumber);
      const int32_t Line = NodesLine(Section);
      const std::string LoserName = GroupName(Kind, Loser.Group.GroupNumber, Loser.Group.Name);
      // A group without nodes can neither lose nor share any, so it gets this one finding and
      // skips the comparison.
      if (Loser.Nodes.Empty()) {
        Add(Line, tSeverity::Finding, "no-nodes",
            LoserName + " holds no node: its node list " + Quoted(Loser.Key) + " names no node");
        continue;
      }
      std::map<std::size_t, tRanges> Taken;  // by the index of the group that takes them
      // Set once any stretch of the group has no earlier holder. It decides between separate
      // overlap findings and a single unreached one.
      bool Left = false;
      for (std::size_t K = 0; K < Breaks.size(); ++K) {
        const int32_t Low = Breaks[K];
        if (!Loser.Nodes.Contains(Low)) continue;
        const int32_t High = K + 1 < Breaks.size() ? Breaks[K + 1] - 1 : INT32_MAX;
        // J itself stands for "no earlier group". The search ends at the first earlier group that
        // holds the node, because the order of the list decides who gets it.
        std::size_t Winner = J;
        for (std::size_t I = 0; I < J && Winner == J; ++I)
          if (Entries[I].Nodes.Contains(Low)) Winner = I;
        if (Winner == J)
          Left = true;
        else
          AddRange(Taken[Winner], Low, High);
      }
      // Compared as text, so only a list spelled exactly like kAllNodes is let off; the same nodes
      // written in another way are checked like any other list.
      if (Loser.Key == kAllNodes) continue;
      std::string Winners;
      // The map runs in list order. While the group keeps some node, each winner gets a finding of
      // its own; otherwise the winners are only gathered here, for the one finding after the loop,
      // so the same loss is not told twice.
      for (const auto& [I, Ranges] : Taken) {
        const auto& Winner = Entries[I];
        const std::string WinnerName =
            GroupName(Kind, Winner.Group.GroupNumber, Winner.Group.Name) + " (" +
            LineText(NodesLine(Prefix + std::to_string(Winner.Group.GroupNumber))) + ")";
        if (Left)
          Add(Line, tSeverity::Finding, "overlap",
              LoserName + " and the earlier " + WinnerName + " both hold " +
                  HeldText(Held, Ranges) + ": group " + std::to_string(Winner.Group.GroupNumber) +
                  (Outgoing ? " serves them" : " takes their calls") + ", group " +
                  std::to_string(Loser.Group.GroupNumber) + " never gets them");
        else
          Winners +=
              std::string(Winners.empty() ? "" : "; ") + HeldText(Held, Ranges) + ": " + WinnerName;
      }
      if (!Left)
        Add(Line, tSeverity::Finding, "unreached",
            LoserName + " is never reached: every node it holds belongs to an earlier " + Kind +
                " group (" + Winners + ")");
    }
  }

  // Overlaps are worth telling even after a failed parse, for the groups read up to that point.
  // Whether any call can succeed is judged only for an accepted text, where the list of groups is
  // complete.
  void Reachability() {
    const tATSSetupMNGR& Manager = FSetup.Manager();
    if (FSetup.Outcome() == tLoadOutcome::Refused) return;
    Overlaps(Manager.IncomingGroups(), "incoming", kIncomingPrefix, false);
    Overlaps(Manager.OutgoingGroups(), "outgoing", kOutgoingPrefix, true);
    if (FSetup.Outcome() != tLoadOutcome::Accepted) return;
    bool AnyNode = false, AnyComplete = false;
    for (const auto& Entry : Manager.IncomingGroups()) {
      AnyNode = AnyNode || !Entry.Nodes.Empty();
      AnyComplete = AnyComplete || (!Entry.Nodes.Empty() && CanComplete(Entry.Group));
    }
    // With no incoming groups at all AnyNode also stays false, so that case ends here too. At most
    // one of the two errors is filed, and the lack of nodes goes first, since masks do not matter
    // when no call reaches a group.
    if (!AnyNode)
      Add(0, tSeverity::Error, "no-call",
          "no incoming group holds a node: every call is refused as not served (cause 21, call "
          "rejected)");
    else if (!AnyComplete)
      Add(0, tSeverity::Error, "no-call",
          "no incoming group finds any number complete: every call ends with cause 28 (invalid "
          "number format)");
  }

  // IgnoreMask settles it alone; otherwise one mask without a problem is enough, and a group with
  // no masks can complete nothing.
  static bool CanComplete(const tATSIncomingCallParams& Group) {
    if (Group.IgnoreMask) return true;
    for (const std::string& Mask : Group.Masks)
      if (NumberPlanMaskProblem(Mask).empty()) return true;
    return false;
  }

  // Values that fell back to a default because what was written could not
  // be used, and groups made of defaults for sections the counts name.
  void FallbackFindings() {
    if (FSetup.Outcome() == tLoadOutcome::Refused) return;
    for (const tKeyRead& Read : FSetup.Reads()) {
      // A key that is not written falls back silently, and a value that was taken needs no word;
      // what remains was written and had no effect.
      if (!Read.Written || Read.Taken) continue;
      Add(Read.Line, tSeverity::Finding, "fallback",
          Read.Section + " " + Read.Key + " " + WhyNoInteger(*Read.Written) +
              ": the module uses the default " + ValueShown(Read) +
              DefaultMeaning(Read.Key, Read.InForce));
    }
    for (const auto& Entry : FSetup.Manager().OutgoingGroups())
      NodeListItems(kOutgoingPrefix + std::to_string(Entry.Group.GroupNumber), Entry);
    for (const auto& Entry : FSetup.Manager().IncomingGroups()) {
      const std::string Section = kIncomingPrefix + std::to_string(Entry.Group.GroupNumber);
      NodeListItems(Section, Entry);
      AuthorParamFindings(Section, Entry.Group);
      IgnoredKeys(Section, Entry.Group);
      const tATSIncomingCallParams& Group = Entry.Group;
      for (const auto& [Key, List] :
           {std::pair<const char*, const std::string*>{"Synthez_Call", &Group.SynthezCall},
            {"Synthez_Free", &Group.SynthezFree}})
        ToneListItems(Section, Key, *List);
      const int32_t Line = FSetup.KeyLine(Section, "Author_type");
      const tSetupText& Text = FSetup.Manager().SetupText();
      // The text is read again because the group keeps only the corrected type: a written 7 is
      // told apart from the group's 0. A value that is no integer fails TryReadSetupInteger and is
      // left to the loop above, which has reported it already.
      int32_t Written = 0;
      if (const std::string* Value = Text.Find(Section, "Author_type");
          Value && TryReadSetupInteger(*Value, Written) && Written != Entry.Group.AuthorType)
        Add(Line, tSeverity::Finding, "fallback",
            Section + " Author_type " + std::to_string(Written) +
                " lies outside 0 to 2: the module takes it as 0, authorised by the caller's "
                "number");
      MissingSection(Section, "Incoming", Entry.Group.GroupNumber,
                     "it holds every node 0-2047 no earlier group holds and has no number-plan "
                     "mask, so calls on those nodes end with cause 28 (invalid number format) "
                     "instead of being refused as not served");
    }
    // Called for every group, as for the incoming ones; MissingSection itself passes over those
    // whose section is written.
    for (const auto& Entry : FSetup.Manager().OutgoingGroups())
      MissingSection(kOutgoingPrefix + std::to_string(Entry.Group.GroupNumber), "Outgoing",
                     Entry.Group.GroupNumber,
                     "it holds every out node 0-2047 no earlier group holds, so no later group "
                     "and not the default group serves them");
  }

  // Items of a node list that hold no node, in a list that holds others:
  // the group serves fewer nodes than written. (A list that holds none is
  // told as no-nodes.)
  template <typename tEntry>
  void NodeListItems(const std::string& Section, const tEntry& Entry) {
    if (Entry.Nodes.Empty()) return;
    // The items are collected first because a lone "-" can only be explained by the items on both
    // sides of it.
    std::vector<std::string> Items;
    ForEachCommaItem(Entry.Key, [&](std::string_view Item) {
      Items.emplace_back(Item);
      return true;
    });
    const auto IsNumber = [](const std::string& Item) {
      int32_t Value;
      return TryReadSetupInteger(Item, Value);
    };
    const int32_t Line = NodesLine(Section);
    for (std::size_t I = 0; I < Items.size(); ++I) {
      const std::string& Item = Items[I];
      int32_t Low = 0, High = 0;
      std::string Problem;
      if (Item.empty()) continue;  // between two commas: no item written
      // The index tests come before the neighbours are looked at, so a "-" at either end of the
      // list falls through to the general wording. The items "15", "-" and "20" meet this case:
      // the list holds 15 and 20 and nothing in between.
      if (Item == "-" && I > 0 && I + 1 < Items.size() && IsNumber(Items[I - 1]) &&
          IsNumber(Items[I + 1]))
        Problem = "the \"-\" between " + Items[I - 1] + " and " + Items[I + 1] +
                  " stands alone, so the list holds the nodes " + Items[I - 1] + " and " +
                  Items[I + 1] + " only (write " + Items[I - 1] + "-" + Items[I + 1] +
                  ", without blanks)";
      else if (!ReadNodeRange(Item, Low, High))
        Problem = "the item " + Quoted(Item) + " is no node number or range: it is skipped";
      else if (Low > High)
        Problem =
            "the range " + Quoted(Item) + " holds no node: its first number is above its last";
      // Each faulty item gets a finding of its own, all on the line of the node list.
      if (!Problem.empty())
        Add(Line, tSeverity::Finding, "node-list",
            Section + " Nodes " + Quoted(Entry.Key) + ": " + Problem);
    }
  }

  // Items of a played tone list that play nothing: not a code the list
  // reads (the codes -1, $FFFF and 65535 are skipped by design), or past
  // the 32nd code.
  void ToneListItems(const std::string& Section, const char* Key, const std::string& List) {
    const int32_t Line = FSetup.KeyLine(Section, Key);
    if (Line == 0) return;
    std::size_t Codes = 0;
    ForEachCommaItem(List, [&](std::string_view Item) {
      if (Item.empty()) return true;
      const std::string Text(Item);
      int32_t Value = 0;
      // ToneCodes is asked about one item at a time, since for the whole list it would not tell
      // which item gave no code. An item without a code is still in order when its low 16 bits are
      // all ones: both -1 and 65535 give 0xFFFF and are passed over in silence.
      if (!ToneCodes(Text).empty()) {
        ++Codes;
      } else if (!TryReadSetupInteger(Text, Value) || (Value & 0xFFFF) != 0xFFFF) {
        Add(Line, tSeverity::Finding, "tone-list",
            Section + " " + Key + " " + Quoted(List) + ": the item " + Quoted(Text) +
                " is no tone code (decimal, or hexadecimal after \"$\"): it plays nothing");
      }
      return true;
    });
    if (Codes > 32)
      Add(Line, tSeverity::Finding, "tone-list",
          Section + " " + Key + " holds " + std::to_string(Codes) +
              " codes: those after the 32nd are not played");
  }

  // Keys written for a group that its other values make the module pass
  // over: masks beside IgnoreMask, a free-line tone beside UseBridge.
  void IgnoredKeys(const std::string& Section, const tATSIncomingCallParams& Group) {
    const tSetupText& Text = FSetup.Manager().SetupText();
    // INT32_MAX as the limit takes in every numbered mask of the section, also those beyond
    // MasksCount, since with IgnoreMask on none of them is consulted.
    if (Group.IgnoreMask && !Text.NumberedKeys(Section, "Masks_", INT32_MAX).empty())
      Add(FSetup.KeyLine(Section, "IgnoreMask"), tSeverity::Finding, "ignored",
          Section +
              " IgnoreMask is on: every number counts as complete and the number-plan "
              "masks written for the group are not consulted");
    if (Group.UseBridge && FSetup.KeyLine(Section, "Synthez_Free"))
      Add(FSetup.KeyLine(Section, "Synthez_Free"), tSeverity::Finding, "ignored",
          Section +
              " Synthez_Free is not played: with UseBridge on the host bridges the call and "
              "the scenario plays no free-line tone");
  }

  // Authorization by a number or an account that is not written.
  void AuthorParamFindings(const std::string& Section, const tATSIncomingCallParams& Group) {
    // Blanks alone count as empty. Type 0 goes by the caller's number and needs no parameter, so
    // it never leads to a finding here.
    if (!TrimBlanks(Group.AuthorParam).empty() || Group.AuthorType == 0) return;
    const int32_t Line = FSetup.KeyLine(Section, "Author_type");
    if (Group.AuthorType == 1)
      Add(Line, tSeverity::Finding, "fallback",
          Section +
              " Author_type is 1 (by number), but Author_param is empty: the module "
              "authorises by the caller's number, as for type 0");
    else
      Add(Line, tSeverity::Finding, "fallback",
          Section +
              " Author_type is 2 (by account), but Author_param is empty: the request "
              "carries an empty account");
  }

  void MissingSection(const std::string& Section, const char* Count, int32_t N,
                      const char* Effect) {
    // The group exists because the count in Common asks for it, not because its section does. With
    // Incoming = 3 and only two sections written, group 3 is reported at the line of the Incoming
    // key, where the count can be corrected.
    if (FSetup.SectionLine(Section)) return;
    const tSetupText& Text = FSetup.Manager().SetupText();
    Add(FSetup.KeyLine("Common", Count), tSeverity::Finding, "missing-section",
        std::string("Common ") + Count + " is " +
            std::to_string(Text.ReadInteger("Common", Count, 0)) + ", but [" + Section +
            "] is not written: the module makes group " + std::to_string(N) +
            " of defaults: " + Effect);
  }

  void MaskFindings() {
    for (const auto& Entry : FSetup.Manager().IncomingGroups()) {
      const tATSIncomingCallParams& Group = Entry.Group;
      const std::string Name = kIncomingPrefix + std::to_string(Group.GroupNumber);
      for (std::size_t K = 1; K <= Group.Masks.size(); ++K) {
        const std::string Key = "Masks_" + std::to_string(K);
        const int32_t Line = K <= static_cast<std::size_t>(tATSSetupMNGR::kLiteralMasks)
                                 ? FSetup.KeyLine(Name, Key)
                                 : 0;
        if (Group.IgnoreMask) break;  // the masks are not consulted
        const std::string Problem = NumberPlanMaskProblem(Group.Masks[K - 1]);
        if (Problem.empty()) continue;
        // A literal mask without a line is not written; UnwrittenMasks tells of all those in one
        // finding, so it is passed over here.
        if (Line > 0 || K > static_cast<std::size_t>(tATSSetupMNGR::kLiteralMasks))
          Add(Line, tSeverity::Finding, "mask",
              Name + " " + Key + " " + Quoted(Group.Masks[K - 1]) + ": " + Problem);
      }
      if (!Group.IgnoreMask) UnwrittenMasks(Name, "the masks are empty and match no number");
      // A group without nodes gets no calls and has its own finding from Overlaps, so it is not
      // reported again for its masks.
      if (!CanComplete(Group) && !Entry.Nodes.Empty())
        Add(FSetup.SectionLine(Name), tSeverity::Finding, "never-complete",
            GroupName("incoming", Group.GroupNumber, Group.Name) +
                " finds no number complete: it has no usable number-plan mask and IgnoreMask "
                "is off, so its calls end with cause 28 (invalid number format)");
    }
    for (const auto& Entry : FSetup.Manager().OutgoingGroups()) {
      const std::string Name = kOutgoingPrefix + std::to_string(Entry.Group.GroupNumber);
      // Brings the masks held by position and the far ones, which carry their number with them,
      // into one list of number and mask, so that both go through the same check.
      std::vector<std::pair<int32_t, std::string>> Masks;
      for (std::size_t K = 1; K <= Entry.Group.Masks.size(); ++K)
        Masks.emplace_back(static_cast<int32_t>(K), Entry.Group.Masks[K - 1]);
      Masks.insert(Masks.end(), Entry.FarMasks.begin(), Entry.FarMasks.end());
      for (const auto& [K, Mask] : Masks) DialMaskFinding(Entry.Group, Name, K, Mask);
      UnwrittenMasks(Name,
                     "the calls of those incoming groups take the mask \"[1](1-)\" and "
                     "leave with the number as received");
    }
  }

  // The keys Masks_k up to MasksCount that the group does not write, as one
  // finding for the group.
  void UnwrittenMasks(const std::string& Section, const char* Effect) {
    const tSetupText& Text = FSetup.Manager().SetupText();
    const int32_t Count = Text.ReadInteger(Section, "MasksCount", 0);
    if (Count <= 0) return;
    tRanges Missing;
    // Next is the lowest number not yet accounted for, and Gap files everything from there up to
    // just below its argument. With a count of 5 and Masks_2 and Masks_4 written, the gaps are 1,
    // 3 and 5. This relies on the numbers coming in ascending order; 64 bits are needed because
    // the count plus one may pass INT32_MAX.
    int64_t Next = 1;
    const auto Gap = [&](int64_t Upto) {
      if (Next < Upto)
        Missing.emplace_back(static_cast<int32_t>(Next), static_cast<int32_t>(Upto - 1));
    };
    for (int32_t K : Text.NumberedKeys(Section, "Masks_", Count)) {
      Gap(K);
      Next = static_cast<int64_t>(K) + 1;
    }
    // The number just past the count acts as a closing key, so masks missing at the end are filed
    // as well.
    Gap(static_cast<int64_t>(Count) + 1);
    if (Missing.empty()) return;
    const bool One = Missing.size() == 1 && Missing[0].first == Missing[0].second;
    Add(FSetup.KeyLine(Section, "MasksCount"), tSeverity::Finding, "fallback",
        Section + " MasksCount is " + std::to_string(Count) + ", but " +
            (One ? "Masks_" : "masks ") + NodesShown(Missing) + (One ? " is" : " are") +
            " not written: " + Effect);
  }

  void DialMaskFinding(const tATSOutgoingCallParams& Group, const std::string& Name, int32_t K,
                       const std::string& Mask) {
    const std::string Key = "Masks_" + std::to_string(K);
    const int32_t Line = FSetup.KeyLine(Name, Key);
    const std::string Group_ = GroupName("outgoing", Group.GroupNumber, Group.Name);
    if (Line == 0) return;  // not written: told once for the group
    // A disabled mask is a legitimate setting, so it is a note, which leaves the exit status
    // alone; the return keeps it from being tested as a dial mask.
    if (Mask == kDisabledDialMask) {
      Add(Line, tSeverity::Note, "disabled",
          Name + " " + Key + " is DISABLED: calls that arrived through incoming group " +
              std::to_string(K) + " may not leave through " + Group_ +
              " (cause 3, no route to destination)");
      return;
    }
    // The module's own diagnostic, on a sample call: it depends on the
    // mask's form, not on the digits.
    tATSOutgoingCallParams Trial;
    // Trial carries this one mask and nothing else of the group, so whatever the call logs can
    // only come from it. The number and the log text are locals, and the inspected setup is not
    // touched.
    Trial.Masks.assign(1, Mask);
    std::string Number = "71234", Info;
    int32_t AONIndex = 0;
    CorrectNumberToDial(Trial, Number, "495", Info, AONIndex);
    std::string Problem = DialMaskProblem(Mask);
    // Two sources are asked, the check of the mask's form and the log of the sample call, and both
    // must be silent for the mask to pass. If only the log speaks, the general wording below
    // introduces it.
    if (Problem.empty() && Info.empty()) return;
    if (Problem.empty()) Problem = "the module does not apply it in full";
    if (!Info.empty())
      Problem += " (for the number 71234 and the caller 495 the call's log says: " +
                 hostsim::Cp1251ToUtf8(Info) + ")";
    Add(Line, tSeverity::Finding, "mask", Name + " " + Key + " " + Quoted(Mask) + ": " + Problem);
  }

  // Picks the first reason that applies, from the plain to the guessed: the count in Common is too
  // low, the parse stopped earlier, a group holding all nodes ended the reading, and last a
  // misspelled name. With Incoming = 3 a section [Incoming_5] is answered by the count alone.
  static std::string UnreadSectionReason(const std::string& Name, int32_t IncomingCount,
                                         int32_t OutgoingCount, const std::string& AllGroup,
                                         tLoadOutcome Outcome) {
    const auto Numbered = [&](const char* Prefix, int32_t& N) {
      return PlainNumbered(Name, Prefix, N);
    };
    int32_t N = 0;
    // Numbered fills N before the comparison reads it, as && works from left to right; when it
    // fails, N keeps its former value and is not looked at.
    if (Numbered(kIncomingPrefix, N) && N > IncomingCount)
      return "Common Incoming is " + std::to_string(IncomingCount);
    if (Numbered(kOutgoingPrefix, N) && N > OutgoingCount)
      return "Common Outgoing is " + std::to_string(OutgoingCount);
    if (Outcome == tLoadOutcome::Failed &&
        (Numbered(kIncomingPrefix, N) || Numbered(kOutgoingPrefix, N)))
      return "the parse stopped before it";
    if (Numbered(kIncomingPrefix, N) && !AllGroup.empty())
      return AllGroup + ": the groups after it are not read";
    // A misspelled section: the name it probably meant.
    const std::size_t Digits = Name.find_last_not_of("0123456789") + 1;
    const std::string Number = Name.substr(Digits);
    std::vector<std::string> Names = {"Common"};
    if (!Number.empty()) {
      // Going through a number drops leading zeros, and nine digits stay within the range of
      // std::stoll. "Incoming_05" is no plain number, so it gets this far; its "05" becomes 5, and
      // "Incoming_5" is one edit away and is offered.
      const std::string Plain = std::to_string(std::stoll("0" + Number.substr(0, 9)));
      for (const char* Prefix : {kIncomingPrefix, kOutgoingPrefix}) Names.push_back(Prefix + Plain);
    }
    for (const std::string& Meant : Names)
      if (const std::size_t Distance = EditDistance(Name, Meant); Distance > 0 && Distance <= 2)
        return "the setup reads no section of this name; did you mean [" + Meant + "]?";
    return "the setup reads no section of this name (group sections are Incoming_1, "
           "Outgoing_1, ... with the number in plain decimal)";
  }

  void UnreadFindings() {
    // Of a refused text nothing is used, and its error says so; listing each section as unread
    // would only bury it.
    if (FSetup.Outcome() == tLoadOutcome::Refused) return;
    const tSetupText& Text = FSetup.Manager().SetupText();
    const int32_t IncomingCount = Text.ReadInteger("Common", "Incoming", 0);
    const int32_t OutgoingCount = Text.ReadInteger("Common", "Outgoing", 0);
    const auto& Incoming = FSetup.Manager().IncomingGroups();
    std::string AllGroup;
    // Only the last incoming group needs a look, because reading ends with a group that holds all
    // nodes. Its name then explains why the incoming sections after it were passed over.
    if (!Incoming.empty() && Incoming.back().Key == kAllNodes) {
      const int32_t N = Incoming.back().Group.GroupNumber;
      const std::string Section = kIncomingPrefix + std::to_string(N);
      AllGroup = "incoming group " + std::to_string(N) + " holds \"0-2047\"" +
                 (FSetup.KeyLine(Section, "Nodes") ? std::string()
                                                   : std::string(" by default (no Nodes key)"));
    }
    for (const auto& [Line, Name] : FSetup.UnreadSections())
      Add(Line, tSeverity::Finding, "unread-section",
          "section [" + hostsim::Cp1251ToUtf8(Name) + "] is never read: " +
              UnreadSectionReason(Name, IncomingCount, OutgoingCount, AllGroup, FSetup.Outcome()));

    // Keys of the sections read in full.
    const tKeyRead* Culprit = FSetup.Culprit();
    std::vector<std::string> Sections;
    // The reads of a section follow one another, so comparing with the last name is enough to list
    // it once. The culprit's section is left out: the parse stopped inside it, and its remaining
    // keys are unread for that reason.
    for (const tKeyRead& Read : FSetup.Reads())
      if ((Sections.empty() || Sections.back() != Read.Section) &&
          !(Culprit && Culprit->Section == Read.Section))
        Sections.push_back(Read.Section);
    for (const std::string& Name : Sections) {
      const int32_t MasksCount = Text.ReadInteger(Name, "MasksCount", 0);
      for (const auto& [Line, Key] : FSetup.UnreadKeys(Name)) {
        int32_t K = 0;
        const bool IsMask = PlainNumbered(Key, "Masks_", K);
        if (IsMask && K >= 1 && K <= MasksCount) continue;  // kept past the literal masks
        std::string Reason;
        if (IsMask) {
          // A mask numbered above the count is spelled correctly, so the count is named as the
          // reason and no similar key is looked for.
          Reason = "MasksCount of the group is " + std::to_string(MasksCount);
        } else if (const std::string Known = Meant(Name, Key); !Known.empty()) {
          Reason = "the section has no such key; did you mean " + Known + "?";
          // The effect of the default is added only when the suggested key is not written
          // elsewhere in the section. With "Ndoes" and no "Nodes", the reader learns both the
          // likely spelling and which nodes the group holds meanwhile.
          if (!FSetup.KeyLine(Name, Known)) Reason += KeyDefaultEffect(Name, Known);
        } else {
          Reason = "the section has no such key";
        }
        Add(Line, tSeverity::Finding, "unread-key",
            "key " + hostsim::Cp1251ToUtf8(Key) + " of [" + Name + "] is never read: " + Reason);
      }
    }
  }

  // What the default of a key that is not written does to its group.
  std::string KeyDefaultEffect(const std::string& Section, const std::string& Key) const {
    // The default is taken from the recorded read, so the text shows what the module really used.
    // A key that was not read gives an empty string, which the caller can append as it is.
    for (const tKeyRead& Read : FSetup.Reads())
      if (Read.Section == Section && Read.Key == Key) {
        std::string Effect = " " + Key + " is not written, so the module uses the default " +
                             ValueShown(Read) + DefaultMeaning(Key, Read.InForce);
        // Without Nodes the group takes all nodes, and the two directions differ in what follows:
        // later incoming groups are not even read, later outgoing ones are read but get nothing.
        if (Key == "Nodes" && GroupNumberOf(Section, kIncomingPrefix))
          Effect +=
              ": the group takes every node not held before it, and no incoming group "
              "after it is read";
        else if (Key == "Nodes")
          Effect +=
              ": the group serves every out node not held before it, and no later group "
              "is reached";
        return Effect;
      }
    return {};
  }

  void ReaderFindings() {
    const bool Bom = FSetup.Text().compare(0, 3, kBom) == 0;
    for (const tLineNote& Note : FSetup.Notes()) {
      // The line the byte-order mark spoils is told with the mark.
      if (Bom && Note.Line == 1 && Note.Text.find("before any section") != std::string::npos)
        continue;
      // The reader's notes are in code page 1251, while every finding must be UTF-8 before it
      // enters the report.
      Add(Note.Line, tSeverity::Finding, "reader", hostsim::Cp1251ToUtf8(Note.Text));
    }
  }

  // Both references belong to the caller; the writer changes neither and keeps no copy.
  const tSetupInspection& FSetup;
  const tCheckOptions& FOptions;
  // Stays empty until the findings are sorted and counted; from then on the printing steps append
  // to it in the order of the report.
  std::string FText;
  std::vector<tFinding> FFindings;
};

}  // namespace

// The writer is a temporary that lives for this one call, so its references cannot outlast the
// arguments. Report is replaced, not appended to, and the result is the exit status.
int WriteSetupCheck(const tSetupInspection& Setup, const tCheckOptions& Options,
                    std::string& Report) {
  return tCheckWriter(Setup, Options).Write(Report);
}

}  // namespace setup_tools
