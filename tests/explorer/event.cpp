/*
 * Converts events to short texts and back, singly or as sequences separated by semicolons.
 * EventName and ParseEvent share the word tables, in which the position of a word is the number
 * stored in the event, so reordering a table changes what an existing text means. The fixed
 * phrases are written out in both functions and must be changed in both together. ParseEvent
 * reports text it does not recognise as null, while EventName puts "?" for a value outside its
 * tables. SequenceText and ParseSequence apply the two functions item by item.
 */
#include "tests/explorer/event.h"

#include <array>
#include <sstream>
#include <string_view>

namespace explorer {

namespace {

// Ties a kind to the first word of its text. EventName searches these entries by kind and
// ParseEvent by word, so both must be unique in the table.
struct tNamedKind {
  eKind Kind;
  std::string_view Word;
};

// Node events: "<word> <role>", a busy report also carries its cause.
constexpr std::array<tNamedKind, 9> kNodeEvents = {{
    {eKind::Offline, "offline"},
    {eKind::Error, "error"},
    {eKind::Busy, "busy"},
    {eKind::Free, "free"},
    {eKind::Answer, "answer"},
    {eKind::Dialing, "dialing"},
    {eKind::Ready, "ready"},
    {eKind::Holded, "holded"},
    {eKind::Event04, "event04"},
}};

constexpr std::array<std::string_view, 5> kRoleWords = {"call", "out", "foreign", "released",
                                                        "none"};
constexpr std::array<std::string_view, 5> kMakeCallReplies = {"ok", "busy", "nolines", "other",
                                                              "short"};
constexpr std::array<std::string_view, 4> kTariffReplies = {"ok", "zero", "fail", "short"};
constexpr std::array<std::string_view, 6> kPluginReplies = {"setup",   "dberror",   "noparams",
                                                            "foreign", "notparams", "changed"};
constexpr std::array<std::string_view, 3> kParamAnswers = {"negative", "zero", "fail"};
constexpr std::array<std::string_view, 3> kTariffAnswers = {"pending", "refuse", "atonce"};
constexpr std::array<std::string_view, 4> kMakeCallAnswers = {"pending", "refusebusy",
                                                              "refusenolines", "atonce"};

// Low holds the lower 16 bits of a message code. The upper half is left out because TariffName
// accepts two families that share these names.
struct tTariffName {
  uint32_t Low;
  std::string_view Name;
};
constexpr std::array<tTariffName, 8> kTariffNames = {{
    {0x0002, "TarOpenSession"},
    {0x0014, "TarAuthorize"},
    {0x0019, "TarGetEntranceEntry"},
    {0x001E, "TarCreateMTRService"},
    {0x0028, "TarStartService"},
    {0x0032, "TarFixService"},
    {0x003C, "TarCloseService"},
    {0x0063, "TarCloseSession"},
}};

// An index outside the table gives "?" instead of failing, so a name can still be printed. No
// table contains "?", so ParseEvent does not read such a name back.
template <std::size_t N>
std::string Word(const std::array<std::string_view, N>& Words, int32_t Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= N) return "?";
  return std::string(Words[static_cast<std::size_t>(Index)]);
}

// The match is exact and case-sensitive, and the index returned is the value that goes into the
// event's A or B.
template <std::size_t N>
std::optional<int32_t> IndexOf(const std::array<std::string_view, N>& Words,
                               const std::string& Text) {
  for (std::size_t I = 0; I < N; ++I)
    if (Words[I] == Text) return static_cast<int32_t>(I);
  return std::nullopt;
}

// std::stol stops quietly at the first character it cannot use, so the count of characters used
// must equal the length. "34x" uses 2 of 3 and gives null, as does "0x10", which stops after the 0
// in base 10. The catch covers text without digits and values too large for a long, for which
// std::stol throws.
std::optional<int32_t> Integer(const std::string& Text) {
  if (Text.empty()) return std::nullopt;
  std::size_t Used = 0;
  try {
    const long Value = std::stol(Text, &Used, 10);
    if (Used != Text.size()) return std::nullopt;
    return static_cast<int32_t>(Value);
  } catch (...) {
    return std::nullopt;
  }
}

// Splits on whitespace of any kind and length, so extra spaces or line breaks between words do not
// matter. Blank text gives an empty list.
std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  std::string Item;
  while (Stream >> Item) Result.push_back(Item);
  return Result;
}

}  // namespace

// Both families map to the same name: 0x10040014 and 0x20040014 each give "TarAuthorize". Another
// family or an unlisted lower half gives an empty string.
std::string TariffName(uint32_t Code) {
  const uint32_t Family = Code & 0xFFFF0000u;
  if (Family != 0x10040000u && Family != 0x20040000u) return {};
  for (const tTariffName& Entry : kTariffNames)
    if (Entry.Low == (Code & 0xFFFFu)) return std::string(Entry.Name);
  return {};
}

// The result is in the 0x1004 family whichever family the name was made from, so "TarAuthorize"
// gives 0x10040014. Zero can mean "unknown name" because a found code has its upper half set.
uint32_t TariffReplyCode(const std::string& Name) {
  for (const tTariffName& Entry : kTariffNames)
    if (Entry.Name == Name) return 0x10040000u | Entry.Low;
  return 0;
}

// Kinds in kNodeEvents are handled by the loop, the rest by the switch. A text made here should
// differ for events that differ, since ParseEvent has only the text to rebuild the event from.
std::string EventName(const tEvent& Event) {
  for (const tNamedKind& Node : kNodeEvents) {
    if (Node.Kind != Event.Kind) continue;
    std::string Name = std::string(Node.Word) + " " + Word(kRoleWords, Event.A);
    // The cause is written even when it is 0, because ParseEvent accepts a busy text only with
    // three words: "busy out 0", not "busy out".
    if (Event.Kind == eKind::Busy) Name += " " + std::to_string(Event.B);
    return Name;
  }
  switch (Event.Kind) {
    case eKind::CallingNumber:
      return "calling number";
    case eKind::IncomingCall:
      return "incoming call";
    case eKind::Digit:
      return "digit";
    case eKind::Connected:
      return "connected " + Word(kRoleWords, Event.A) + " " + Word(kRoleWords, Event.B);
    case eKind::Bridged:
      return "bridged " + Word(kRoleWords, Event.A) + " " + Word(kRoleWords, Event.B);
    case eKind::MakeCallReply:
      return "makecall " + Word(kMakeCallReplies, Event.A);
    case eKind::TariffReply:
      return "reply " + TariffName(static_cast<uint32_t>(Event.A)) + " " +
             Word(kTariffReplies, Event.B);
    case eKind::PluginReply:
      return "plugin " + Word(kPluginReplies, Event.A);
    case eKind::Timer:
      // Any nonzero A reads as periodic, and ParseEvent gives back exactly 1. An event with A 0
      // and B 5000 is written "timer oneshot 5000".
      return std::string("timer ") + (Event.A ? "periodic " : "oneshot ") + std::to_string(Event.B);
    case eKind::UnknownTimer:
      return "timer unknown";
    case eKind::StaleTimer:
      return "timer stale";
    case eKind::Again:
      // A holds either an eAgain value or a tariff message code, so the two eAgain values are
      // tested before A is looked up as a code.
      if (Event.A == static_cast<int32_t>(eAgain::MakeCall)) return "again makecall";
      if (Event.A == static_cast<int32_t>(eAgain::Plugin)) return "again plugin";
      return "again " + TariffName(static_cast<uint32_t>(Event.A));
    case eKind::ParamAnswer:
      return "host param13 " + Word(kParamAnswers, Event.A);
    case eKind::CloseRequest:
      return "close request";
    case eKind::Shutdown:
      return "shutdown";
    case eKind::InfoRequest:
      return "info request";
    case eKind::Redirect:
      return "redirect " + std::to_string(Event.A);
    case eKind::MessageBatch:
      return "batch";
    case eKind::TariffAnswers:
      return "host tariff " + Word(kTariffAnswers, Event.A);
    case eKind::MakeCallAnswer:
      return "host makecall " + Word(kMakeCallAnswers, Event.A);
    case eKind::PluginRefuses:
      return "host plugin refuse";
    case eKind::RedirectResultRefuses:
      return "host redirectresult refuse";
    default:
      return "?";
  }
}

// Tries the forms one after another. Some branches return null at once when a later word is wrong;
// the others fall through, and such text reaches the null at the end because no later form accepts
// it.
std::optional<tEvent> ParseEvent(const std::string& Name) {
  const std::vector<std::string> W = Words(Name);
  if (W.empty()) return std::nullopt;
  // Gives null both for a word that is missing and for one that is not a role, so callers need no
  // length check before asking.
  const auto Role = [&](std::size_t I) -> std::optional<int32_t> {
    return I < W.size() ? IndexOf(kRoleWords, W[I]) : std::nullopt;
  };
  // A first word from the node table settles the matter here: the text is either a complete node
  // event or rejected, and the forms below are not tried.
  for (const tNamedKind& Node : kNodeEvents) {
    if (W[0] != Node.Word) continue;
    const auto R = Role(1);
    if (!R) return std::nullopt;
    if (Node.Kind == eKind::Busy) {
      // The word count is checked before W[2] is read. "busy out -5" gives a cause of -5; a
      // missing, extra or non-numeric word rejects the event.
      const auto Cause = W.size() == 3 ? Integer(W[2]) : std::nullopt;
      if (!Cause) return std::nullopt;
      return tEvent{Node.Kind, *R, *Cause};
    }
    if (W.size() != 2) return std::nullopt;
    return tEvent{Node.Kind, *R, 0};
  }
  // Rebuilds the text with single spaces, so the comparisons with fixed phrases below hold however
  // the input was spaced: "close   request" still matches.
  const std::string Joined = [&] {
    std::string Text;
    for (const std::string& Item : W) Text += (Text.empty() ? "" : " ") + Item;
    return Text;
  }();
  if (Joined == "calling number") return tEvent{eKind::CallingNumber};
  if (Joined == "incoming call") return tEvent{eKind::IncomingCall};
  if (Joined == "digit") return tEvent{eKind::Digit};
  if (Joined == "timer unknown") return tEvent{eKind::UnknownTimer};
  if (Joined == "timer stale") return tEvent{eKind::StaleTimer};
  if (Joined == "again makecall")
    return tEvent{eKind::Again, static_cast<int32_t>(eAgain::MakeCall)};
  if (Joined == "again plugin") return tEvent{eKind::Again, static_cast<int32_t>(eAgain::Plugin)};
  // Reached only for names other than makecall and plugin, which were taken above. An unknown name
  // gives code 0 and falls through to null.
  if (W[0] == "again" && W.size() == 2) {
    const uint32_t Code = TariffReplyCode(W[1]);
    if (Code) return tEvent{eKind::Again, static_cast<int32_t>(Code)};
  }
  if (W[0] == "host" && W.size() == 3 && W[1] == "param13") {
    const auto V = IndexOf(kParamAnswers, W[2]);
    if (V) return tEvent{eKind::ParamAnswer, *V};
  }
  if (Joined == "close request") return tEvent{eKind::CloseRequest};
  if (Joined == "shutdown") return tEvent{eKind::Shutdown};
  if (Joined == "info request") return tEvent{eKind::InfoRequest};
  if (Joined == "batch") return tEvent{eKind::MessageBatch};
  if (Joined == "host plugin refuse") return tEvent{eKind::PluginRefuses};
  if (Joined == "host redirectresult refuse") return tEvent{eKind::RedirectResultRefuses};
  if ((W[0] == "connected" || W[0] == "bridged") && W.size() == 3) {
    const auto A = Role(1);
    const auto B = Role(2);
    if (!A || !B) return std::nullopt;
    return tEvent{W[0] == "connected" ? eKind::Connected : eKind::Bridged, *A, *B};
  }
  if (W[0] == "makecall" && W.size() == 2) {
    const auto V = IndexOf(kMakeCallReplies, W[1]);
    if (V) return tEvent{eKind::MakeCallReply, *V};
  }
  if (W[0] == "reply" && W.size() == 3) {
    const uint32_t Code = TariffReplyCode(W[1]);
    const auto V = IndexOf(kTariffReplies, W[2]);
    // Both parts must be known: a Code of 0 would otherwise make a reply event that belongs to no
    // request. The variant is not checked against the request, so "reply TarAuthorize zero" parses
    // although Catalogue does not list it.
    if (Code && V) return tEvent{eKind::TariffReply, static_cast<int32_t>(Code), *V};
  }
  if (W[0] == "plugin" && W.size() == 2) {
    const auto V = IndexOf(kPluginReplies, W[1]);
    if (V) return tEvent{eKind::PluginReply, *V};
  }
  if (W[0] == "timer" && W.size() == 3 && (W[1] == "periodic" || W[1] == "oneshot")) {
    const auto Interval = Integer(W[2]);
    if (Interval) return tEvent{eKind::Timer, W[1] == "periodic" ? 1 : 0, *Interval};
  }
  if (W[0] == "redirect" && W.size() == 2) {
    const auto Id = Integer(W[1]);
    if (Id) return tEvent{eKind::Redirect, *Id};
  }
  if (W[0] == "host" && W.size() == 3 && W[1] == "tariff") {
    const auto V = IndexOf(kTariffAnswers, W[2]);
    if (V) return tEvent{eKind::TariffAnswers, *V};
  }
  if (W[0] == "host" && W.size() == 3 && W[1] == "makecall") {
    const auto V = IndexOf(kMakeCallAnswers, W[2]);
    if (V) return tEvent{eKind::MakeCallAnswer, *V};
  }
  return std::nullopt;
}

// No event name contains a semicolon, which is what lets ParseSequence split the text again. An
// empty list gives an empty string.
std::string SequenceText(const std::vector<tEvent>& Events) {
  std::string Text;
  for (const tEvent& Event : Events) {
    if (!Text.empty()) Text += "; ";
    Text += EventName(Event);
  }
  return Text;
}

// One item that does not parse rejects the whole sequence, so a caller never gets a shortened one.
// Empty text is a valid sequence of no events and gives an empty list, not null.
std::optional<std::vector<tEvent>> ParseSequence(const std::string& Text) {
  std::vector<tEvent> Events;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find(';', Start);
    // The last item needs no semicolon after it. End is then the text's length, and Start becomes
    // one more than that, which ends the loop.
    if (End == std::string::npos) End = Text.size();
    const std::string Item = Text.substr(Start, End - Start);
    // Blank items are skipped before ParseEvent, which would return null for them. So "digit;;
    // batch;" gives two events.
    if (Item.find_first_not_of(" \t\r\n") != std::string::npos) {
      const auto Event = ParseEvent(Item);
      if (!Event) return std::nullopt;
      Events.push_back(*Event);
    }
    Start = End + 1;
  }
  return Events;
}

}  // namespace explorer
