/*
 * Turns the TOML text of a scenario into a tScenario, or throws a tScenarioError that names the
 * file and, where it is known, the line. ReadScenarioFile loads the bytes, ReadScenarioText parses
 * them, and Read walks the document from the host through settings and tariffing to the calls,
 * handing sections to their own functions. These take their values through one tReader, which
 * checks type, range and encoding; a missing key mostly leaves the default already in the
 * structure. The scenario's tariffing must be read before the calls, because a call's answers
 * start as a copy of it. An error ends the reading at once, so the caller gets a complete scenario
 * or none.
 */
#include "hostsim/scenario_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "hostsim/describe.h"
#include "hostsim/text_codec.h"
#include "platform/days.h"

namespace hostsim {

// The static table is built on the first call and shared afterwards, so the returned reference
// stays valid. The first text of an entry is a label that tReader::Only looks up by exact spelling
// and also prints in its message. A key newly read through a table that Only checks must be added
// here too, or a scenario using it is rejected as having an unknown key.
const std::vector<tScenarioKeys>& ScenarioFileKeys() {
  static const std::vector<tScenarioKeys> kKeys = {
      {"the scenario file", {"title", "setup", "host", "settings", "tariff", "call"}},
      {"[host]", {"module", "scenario", "open_params", "start_time", "horizon", "params"}},
      {"a parameter set", {"file", "text", "encoding", "error"}},
      {"[settings]", {"plugin", "delay", "sets", "change"}},
      {"[[settings.change]]", {"at", "id", "file", "text", "encoding", "error"}},
      {"a tariff answer",
       {"answer", "delay", "proc_time", "fail", "error", "granted", "fix_period", "term_time",
        "price", "currency", "number_a", "session_data", "prefix", "out_prefix", "tariff_prefix"}},
      {"[tariff]",
       {"delay", "open_session", "authorize", "entrance", "create_service", "start_service",
        "fix_service", "close_service", "close_session"}},
      {"[[call]]",
       {"name",
        "session",
        "at",
        "open_params",
        "node",
        "number",
        "aon",
        "root",
        "digits",
        "digits_at",
        "digit_interval",
        "redirect",
        "params",
        "tariff",
        "out_node",
        "make_call",
        "make_call_error",
        "seize_delay",
        "ready_delay",
        "dialing_delay",
        "connect_delay",
        "ring",
        "answer",
        "busy",
        "busy_cause",
        "talk",
        "hangup",
        "abandon",
        "event",
        "expect"}},
      {"[call.redirect]",
       {"variables", "tar_session", "tar_session_data", "redirect_id", "src_service",
        "src_scenario", "rec_service", "rec_scenario", "batch", "refuse_result"}},
      {"a batch item", {"code", "context_a", "context_b", "node", "value"}},
      {"[[call.event]]", {"at", "kind", "node", "other", "cause", "code", "digit", "digit_kind"}},
      {"[call.expect]",
       {"release_cause", "billed_seconds", "conversation_seconds", "fix_requests", "final_state",
        "closed", "commands", "absent", "log"}},
  };
  return kKeys;
}

namespace {

// Typed access to the parsed document with uniform errors. The getters share one convention: a
// missing key gives an empty optional, a null pointer or an empty list, and a present key with a
// wrong value throws. Callers can therefore supply defaults without hiding a mistyped value.
class tReader {
 public:
  explicit tReader(std::string Path) : FPath(std::move(Path)) {
    // Either kind of slash ends the folder, and FFolder keeps it so that ReadFile can append a
    // name directly: "plays/a.toml" gives "plays/". A path without a slash gives an empty folder,
    // and names then resolve against the current directory.
    const std::size_t Slash = FPath.find_last_of("/\\");
    FFolder = Slash == std::string::npos ? std::string() : FPath.substr(0, Slash + 1);
  }

  // Takes the line from the position the parser stored in the node. Both overloads throw and never
  // return, so code after a failed check may dereference the value it tested.
  [[noreturn]] void Fail(const toml::node& Node, const std::string& What) const {
    Fail(static_cast<int>(Node.source().begin.line), What);
  }
  [[noreturn]] void Fail(int Line, const std::string& What) const {
    // The message has the shape "a.toml:12: reason"; parse errors in ReadScenarioText add a column
    // after the line.
    throw tScenarioError(FPath + ":" + std::to_string(Line) + ": " + What);
  }

  // Every key of Table must be one of the keys of the table Where.
  void Only(const toml::table& Table, const std::string& Where) const {
    // Keys stays null when no entry carries the label Where, and then the first key of the table
    // is reported as unknown. A misspelled label therefore shows up with the first non-empty table
    // of that kind.
    const std::vector<std::string>* Keys = nullptr;
    for (const tScenarioKeys& Set : ScenarioFileKeys())
      if (Set.Where == Where) Keys = &Set.Keys;
    for (auto&& [Key, Node] : Table)
      if (!Keys || std::find(Keys->begin(), Keys->end(), Key.str()) == Keys->end())
        Fail(Node, "unknown key \"" + std::string(Key.str()) + "\" in " + Where);
  }

  // The returned pointer refers into Parent and is valid only as long as the parsed document
  // lives. Null means just that the key is absent; a value that is not a table throws.
  const toml::table* Table(const toml::table& Parent, const char* Key) const {
    const toml::node* Node = Parent.get(Key);
    if (!Node) return nullptr;
    if (!Node->is_table()) Fail(*Node, std::string("\"") + Key + "\" must be a table");
    return Node->as_table();
  }

  // The value of Key when it is of type T; a value of another type fails
  // with "<Key> must be <Kind>".
  template <typename T>
  std::optional<T> Typed(const toml::table& Parent, const char* Key, const char* Kind) const {
    // value_exact does no conversion between TOML types, so 5.0 is refused where an integer is
    // wanted, and so is the text "5". Seconds does not use this function because it has to take
    // both integers and fractions.
    const toml::node* Node = Parent.get(Key);
    if (!Node) return std::nullopt;
    std::optional<T> Value = Node->value_exact<T>();
    if (!Value) Fail(*Node, std::string("\"") + Key + "\" must be " + Kind);
    return Value;
  }

  std::optional<std::string> Text(const toml::table& Parent, const char* Key) const {
    return Typed<std::string>(Parent, Key, "a text");
  }

  // A text as the module receives it: code page 1251.
  std::optional<std::string> Text1251(const toml::table& Parent, const char* Key) const {
    auto Value = Text(Parent, Key);
    if (!Value) return std::nullopt;
    // TOML text is UTF-8, and the conversion yields nothing when a character has no place in the
    // code page. That is reported here rather than passing an altered text on to the module.
    auto Converted = Utf8ToCp1251(*Value);
    if (!Converted)
      Fail(*Parent.get(Key), std::string("\"") + Key + "\" has a character code page 1251 lacks");
    return Converted;
  }

  std::optional<int64_t> Integer(const toml::table& Parent, const char* Key) const {
    return Typed<int64_t>(Parent, Key, "an integer");
  }

  std::optional<int32_t> Int32(const toml::table& Parent, const char* Key) const {
    auto Value = Integer(Parent, Key);
    if (!Value) return std::nullopt;
    // The range joins the signed and the unsigned 32-bit ranges, so a code may be written either
    // way. The cast keeps the bit pattern: 4294967295 becomes -1, and -5 stays -5.
    if (*Value < INT32_MIN || *Value > UINT32_MAX)
      Fail(*Parent.get(Key), std::string("\"") + Key + "\" does not fit in 32 bits");
    return static_cast<int32_t>(static_cast<uint32_t>(*Value));
  }

  std::optional<bool> Boolean(const toml::table& Parent, const char* Key) const {
    return Typed<bool>(Parent, Key, "true or false");
  }

  // Seconds (integer or fractional) as milliseconds.
  std::optional<int64_t> Seconds(const toml::table& Parent, const char* Key) const {
    // The type is tested by hand so that both 2 and 2.5 are accepted. Results are whole
    // milliseconds, the unit of the time fields in tScenario and tCall.
    const toml::node* Node = Parent.get(Key);
    if (!Node) return std::nullopt;
    double Value = 0;
    if (Node->is_integer())
      Value = static_cast<double>(*Node->value<int64_t>());
    else if (Node->is_floating_point())
      Value = *Node->value<double>();
    else
      Fail(*Node, std::string("\"") + Key + "\" must be a number of seconds");
    // The virtual clock counts milliseconds in 32 bits.
    if (Value < 0 || Value > 1e6) Fail(*Node, std::string("\"") + Key + "\" is out of range");
    // Adding 0.5 before the cut rounds to the nearest millisecond, which works because negative
    // values were refused above: 0.0126 s gives 12.6, then 13.1, then 13. The upper limit of 1e6 s
    // gives 1000000000 ms, which still fits in 32 bits.
    return static_cast<int64_t>(Value * 1000.0 + 0.5);
  }

  // One item that is not a text fails the whole list, and the message points at that item. The
  // texts stay in UTF-8.
  std::vector<std::string> Texts(const toml::table& Parent, const char* Key) const {
    std::vector<std::string> Result;
    const toml::node* Node = Parent.get(Key);
    if (!Node) return Result;
    const toml::array* Array = Node->as_array();
    if (!Array) Fail(*Node, std::string("\"") + Key + "\" must be a list of texts");
    for (const toml::node& Item : *Array) {
      if (!Item.is_string()) Fail(Item, std::string("\"") + Key + "\" must be a list of texts");
      Result.push_back(*Item.value<std::string>());
    }
    return Result;
  }

  // A file named in the scenario, read as bytes.
  std::string ReadFile(const toml::node& Node, const std::string& Name) const {
    // A name counts as absolute when it starts with a slash or has a colon as its second
    // character, as in "C:/sets/a.txt". Other names are taken relative to the scenario file's
    // folder, so a scenario and its files can be moved together.
    const bool Absolute = !Name.empty() && (Name[0] == '/' || Name.find(':') == 1);
    const std::string Path = Absolute ? Name : FFolder + Name;
    // Binary mode keeps line ends and code page bytes exactly as stored; the caller decides
    // whether they need converting.
    std::ifstream In(Path, std::ios::binary);
    if (!In) Fail(Node, "cannot read \"" + Path + "\"");
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }

  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  std::string FFolder;
};

// The TOML type alone decides the kind of the parameter: 5 becomes an integer and "5" a text.
// Fractions, booleans and tables are refused.
tParamValue ParamValue(const tReader& Reader, const toml::node& Node) {
  tParamValue Value;
  if (Node.is_integer()) {
    Value.Integer = static_cast<int32_t>(*Node.value<int64_t>());
  } else if (Node.is_string()) {
    auto Converted = Utf8ToCp1251(*Node.value<std::string>());
    if (!Converted) Reader.Fail(Node, "the parameter has a character code page 1251 lacks");
    Value.IsText = true;
    Value.Text = *Converted;
  } else {
    Reader.Fail(Node, "a session parameter must be an integer or a text");
  }
  return Value;
}

// Adds to Params and replaces an entry of the same number. A null Table is allowed and changes
// nothing, so callers can pass the result of tReader::Table without testing it.
void ReadParams(const tReader& Reader, const toml::table* Table, tParams& Params) {
  if (!Table) return;
  for (auto&& [Key, Node] : *Table) {
    int32_t Number = 0;
    try {
      // TOML keys are text, so the number has to be parsed. stoi stops at the first character that
      // is no digit; comparing Used with the key's length rejects "12a", where Used is 2 and the
      // length 3. The handler below also catches what stoi throws for a key without digits or a
      // number too large.
      std::size_t Used = 0;
      Number = std::stoi(std::string(Key.str()), &Used);
      if (Used != Key.str().size()) throw std::invalid_argument("number");
    } catch (const std::exception&) {
      Reader.Fail(Node, "session parameters are keyed by their number, not \"" +
                            std::string(Key.str()) + "\"");
    }
    Params[Number] = ParamValue(Reader, Node);
  }
}

// Builds one "key=value" line per entry, ended by CR LF, in code page 1251. toml++ keeps table
// keys sorted, so the lines come in key order and not in the order of the file. An empty table
// gives an empty text, which is why callers record the table's presence separately in HasOpenText.
std::string OpenText(const tReader& Reader, const toml::table& Table) {
  std::string Text;
  for (auto&& [Key, Node] : Table) {
    std::string Value;
    if (Node.is_string())
      Value = *Node.value<std::string>();
    else if (Node.is_integer())
      Value = std::to_string(*Node.value<int64_t>());
    else
      Reader.Fail(Node, "an open parameter must be a text or an integer");
    auto Line = Utf8ToCp1251(std::string(Key.str()) + "=" + Value);
    if (!Line) Reader.Fail(Node, "the open parameter has a character code page 1251 lacks");
    Text += *Line + "\r\n";
  }
  return Text;
}

// A missing key means pending, though ReadTariffAnswer calls this only when the key exists.
tAnswerMode Mode(const tReader& Reader, const toml::table& Table) {
  const auto Text = Reader.Text(Table, "answer");
  if (!Text || *Text == "pending") return tAnswerMode::Pending;
  if (*Text == "immediate") return tAnswerMode::Immediate;
  if (*Text == "refuse") return tAnswerMode::Refuse;
  Reader.Fail(*Table.get("answer"), "\"answer\" is pending, immediate or refuse");
}

// Overwrites only the fields whose keys are present, so Answer may already hold inherited values.
// This is what lets a call change one field, such as "granted", and keep the rest of the
// scenario's answer.
void ReadTariffAnswer(const tReader& Reader, const toml::table& Table, tTariffAnswer& Answer) {
  Reader.Only(Table, "a tariff answer");
  // Without this test, a table lacking "answer" would reset an inherited immediate or refuse mode
  // to pending.
  if (Table.get("answer")) Answer.Mode = Mode(Reader, Table);
  if (auto V = Reader.Seconds(Table, "delay")) Answer.DelayMs = *V;
  if (auto V = Reader.Int32(Table, "proc_time")) Answer.ProcTime = *V;
  if (auto V = Reader.Boolean(Table, "fail")) Answer.Fail = *V;
  if (auto V = Reader.Int32(Table, "error")) Answer.Error = *V;
  if (auto V = Reader.Int32(Table, "granted")) Answer.Granted = *V;
  if (auto V = Reader.Int32(Table, "fix_period")) Answer.FixPeriod = *V;
  if (auto V = Reader.Seconds(Table, "term_time")) Answer.TermAfterMs = *V;
  if (auto V = Reader.Integer(Table, "price")) Answer.Price = *V;
  if (auto V = Reader.Int32(Table, "currency")) Answer.Currency = *V;
  if (auto V = Reader.Text1251(Table, "number_a")) Answer.NumberA = *V;
  if (auto V = Reader.Int32(Table, "session_data")) Answer.SessionData = *V;
  if (auto V = Reader.Text1251(Table, "prefix")) Answer.EntrancePrefix = *V;
  if (auto V = Reader.Text1251(Table, "out_prefix")) Answer.OutPrefix = *V;
  if (auto V = Reader.Text1251(Table, "tariff_prefix")) Answer.TariffPrefix = *V;
}

// Serves both the scenario's table and a call's own one; Config is changed in place. The names are
// checked against kTariffKinds and not through Only, so a kind added to that list passes here,
// while the error text and the key table have to be extended by hand.
void ReadTariff(const tReader& Reader, const toml::table* Table, tTariffConfig& Config) {
  if (!Table) return;
  for (auto&& [Key, Node] : *Table) {
    // "delay" is a common value for the request kinds and not a kind itself, so the name check
    // passes over it.
    if (Key.str() == "delay") continue;
    if (std::find(std::begin(kTariffKinds), std::end(kTariffKinds), Key.str()) ==
        std::end(kTariffKinds))
      Reader.Fail(Node, "unknown tariff request \"" + std::string(Key.str()) +
                            "\" (open_session, authorize, entrance, create_service, "
                            "start_service, fix_service, close_service, close_session)");
  }
  // The common delay has to be applied before the tables of the single kinds, so that a kind's own
  // delay wins. With delay = 0.1 and authorize.delay = 0.5, authorize ends at 500 ms and the
  // others at 100. In a call's table the common delay also replaces delays inherited from the
  // scenario.
  if (auto Delay = Reader.Seconds(*Table, "delay"))
    for (const char* Kind : kTariffKinds) Config[Kind].DelayMs = *Delay;
  for (const char* Kind : kTariffKinds)
    if (const toml::table* Answer = Reader.Table(*Table, Kind))
      ReadTariffAnswer(Reader, *Answer, Config[Kind]);
}

tSettingsSet ReadSetTable(const tReader& Reader, const toml::table* Table, const toml::node& Node);

// A plain text is short for a file whose bytes are used as they are, so that file must already be
// in code page 1251. A UTF-8 file needs the table form with its "encoding" key.
tSettingsSet ReadSet(const tReader& Reader, const toml::node& Node) {
  if (Node.is_string()) {
    tSettingsSet Set;
    Set.Source = *Node.value<std::string>();
    Set.Text = Reader.ReadFile(Node, Set.Source);
    return Set;
  }
  const toml::table* Table = Node.as_table();
  if (!Table) Reader.Fail(Node, "a parameter set is a file name or a table");
  return ReadSetTable(Reader, Table, Node);
}

// Node is where messages point.
tSettingsSet ReadSetTable(const tReader& Reader, const toml::table* Table, const toml::node& Node) {
  tSettingsSet Set;
  Reader.Only(*Table, "a parameter set");
  const auto Encoding = Reader.Text(*Table, "encoding").value_or("cp1251");
  if (Encoding != "cp1251" && Encoding != "utf-8")
    Reader.Fail(*Table->get("encoding"), "\"encoding\" is cp1251 or utf-8");
  // An error may stand alone, since the set then needs no text, or beside "file" or "text", in
  // which case both Error and Text are filled.
  if (auto Error = Reader.Text(*Table, "error")) {
    if (*Error != "sql" && *Error != "none")
      Reader.Fail(*Table->get("error"),
                  "\"error\" is sql (a database failure) or none (no parameters)");
    Set.Error = *Error;
  }
  bool Utf8 = Encoding == "utf-8";
  // "file" takes precedence when both sources are given. Source keeps the name as written, without
  // the folder that ReadFile puts in front.
  if (auto File = Reader.Text(*Table, "file")) {
    Set.Source = *File;
    Set.Text = Reader.ReadFile(*Table->get("file"), *File);
  } else if (auto Text = Reader.Text(*Table, "text")) {
    Set.Source = "(inline text)";
    Set.Text = *Text;
    // Inline text comes out of the TOML document and is therefore UTF-8 whatever "encoding" says;
    // the key matters only for a file.
    Utf8 = true;
  } else if (Set.Error.empty()) {
    Reader.Fail(Node, "a parameter set needs \"file\", \"text\" or \"error\"");
  }
  if (Utf8) {
    auto Converted = Utf8ToCp1251(Set.Text);
    if (!Converted) Reader.Fail(Node, "the setup text has a character code page 1251 lacks");
    Set.Text = *Converted;
  }
  return Set;
}

// Fills the parameter sets, the plug-in's name and delay, and the later changes. Without a
// [settings] table the defaults of tSettingsConfig remain.
void ReadSettings(const tReader& Reader, const toml::table& Root, tScenario& Scenario) {
  tSettingsConfig& Settings = Scenario.Settings;
  // The top-level "setup" is a short form for the set "TransitDef". It is stored first, so an
  // entry of that name under [settings.sets] replaces it.
  if (const toml::node* Setup = Root.get("setup"))
    Settings.Sets["TransitDef"] = ReadSet(Reader, *Setup);
  const toml::table* Table = Reader.Table(Root, "settings");
  if (!Table) return;
  Reader.Only(*Table, "[settings]");
  if (auto V = Reader.Text1251(*Table, "plugin")) Settings.Plugin = *V;
  if (auto V = Reader.Seconds(*Table, "delay")) Settings.DelayMs = *V;
  if (const toml::table* Sets = Reader.Table(*Table, "sets"))
    for (auto&& [Key, Node] : *Sets) {
      auto Id = Utf8ToCp1251(Key.str());
      if (!Id) Reader.Fail(Node, "the parameters id has a character code page 1251 lacks");
      Settings.Sets[*Id] = ReadSet(Reader, Node);
    }
  // Changes are stored in the order of the file and are not sorted by their time.
  if (const toml::node* Changes = Table->get("change")) {
    const toml::array* Array = Changes->as_array();
    if (!Array) Reader.Fail(*Changes, "[[settings.change]] is a list of tables");
    for (const toml::node& Item : *Array) {
      const toml::table* Change = Item.as_table();
      if (!Change) Reader.Fail(Item, "[[settings.change]] is a list of tables");
      Reader.Only(*Change, "[[settings.change]]");
      tSettingsChange Entry;
      Entry.At = Reader.Seconds(*Change, "at").value_or(0);
      Entry.Id = Reader.Text1251(*Change, "id").value_or("TransitDef");
      // ReadSetTable accepts only the keys of a parameter set and would reject "at" and "id". The
      // parsed document is const, so they are removed from a copy, and Item is passed along as the
      // place for messages.
      toml::table Set = *Change;
      Set.erase("at");
      Set.erase("id");
      Entry.Set = ReadSetTable(Reader, &Set, Item);
      Settings.Changes.push_back(std::move(Entry));
    }
  }
}

std::string Joined(const std::vector<std::string>& Items) {
  std::string Text;
  for (const std::string& Item : Items) Text += (Text.empty() ? "" : ", ") + Item;
  return Text;
}

// "ChanDial number=85551234 aon_index=1": a command name, then fields the
// trace prints for it, a value with blanks in double quotes.
tCommandPattern Pattern(const tReader& Reader, const toml::node& Item, const std::string& List) {
  const std::string Text = *Item.value<std::string>();
  tCommandPattern Result;
  Result.Text = Text;
  // Leading blanks are skipped and the command name runs to the next blank. The search gives npos
  // when nothing follows, and min turns that into the end of the text. Only the space character
  // separates words.
  std::size_t At = Text.find_first_not_of(' ');
  if (At == std::string::npos) Reader.Fail(Item, "\"" + List + "\" holds an empty command");
  std::size_t End = std::min(Text.find(' ', At), Text.size());
  Result.Name = Text.substr(At, End - At);
  // Names and field keys are checked while loading. A misspelled one would otherwise be an
  // expectation that can never match, and in the "absent" list it would pass unnoticed.
  const std::optional<uint32_t> Code = CommandCode(Result.Name);
  if (!Code)
    Reader.Fail(Item, "\"" + List + "\" names no command of the host: \"" + Result.Name +
                          "\"; the commands are " + Joined(CommandNames()));
  const std::vector<std::string> Keys = CommandKeys(*Code);
  At = End;
  for (;;) {
    // Each round consumes one key=value field and leaves At just behind it. Trailing blanks end
    // the loop here, since no other character is found.
    At = Text.find_first_not_of(' ', At);
    if (At == std::string::npos) break;
    const std::size_t Equals = Text.find('=', At);
    const std::size_t Blank = Text.find(' ', At);
    // A blank before the equals sign means the current word has none of its own: in "foo bar=1"
    // the blank is at 3 and the sign at 7, so "foo" is reported. With no blank left, npos is the
    // largest value and the comparison is false.
    if (Equals == std::string::npos || Equals == At || Blank < Equals)
      Reader.Fail(Item, "\"" + Text.substr(At, Blank == std::string::npos ? Blank : Blank - At) +
                            "\" in \"" + Text + "\" is not key=value");
    const std::string Key = Text.substr(At, Equals - At);
    if (std::find(Keys.begin(), Keys.end(), Key) == Keys.end())
      Reader.Fail(Item,
                  "the trace shows no field \"" + Key + "\" of " + Result.Name +
                      (Keys.empty() ? " (it shows none)" : " (it shows " + Joined(Keys) + ")"));
    std::string Value;
    // A quoted value runs to the next double quote, and there is no escape for a quote inside it.
    // In X key="a b" the equals sign is at 5 and the closing quote at 10, so three characters from
    // 7 are taken and the scan goes on at 11.
    if (Equals + 1 < Text.size() && Text[Equals + 1] == '"') {
      const std::size_t Close = Text.find('"', Equals + 2);
      if (Close == std::string::npos)
        Reader.Fail(Item,
                    "the value of \"" + Key + "\" in \"" + Text + "\" lacks its closing quote");
      Value = Text.substr(Equals + 2, Close - Equals - 2);
      At = Close + 1;
    } else {
      // An unquoted value ends at the next blank or at the end of the text. "key=" is allowed and
      // gives an empty value.
      const std::size_t Stop = std::min(Text.find(' ', Equals), Text.size());
      Value = Text.substr(Equals + 1, Stop - Equals - 1);
      At = Stop;
    }
    Result.Fields.emplace_back(Key, Value);
  }
  return Result;
}

// Key is both the list to read and the name used in messages, so a fault in a pattern says whether
// it came from "commands" or "absent". The order of the file is kept, which matters for
// tExpect::Commands.
std::vector<tCommandPattern> Patterns(const tReader& Reader, const toml::table& Table,
                                      const char* Key) {
  std::vector<tCommandPattern> Result;
  const toml::node* Node = Table.get(Key);
  if (!Node) return Result;
  const toml::array* Array = Node->as_array();
  if (!Array) Reader.Fail(*Node, std::string("\"") + Key + "\" must be a list of texts");
  for (const toml::node& Item : *Array) {
    if (!Item.is_string())
      Reader.Fail(Item, std::string("\"") + Key + "\" must be a list of texts");
    Result.push_back(Pattern(Reader, Item, Key));
  }
  return Result;
}

// A missing key leaves its optional empty, which differs from expecting 0 or false. The final
// state and the log texts stay in UTF-8, the form in which tExpect holds them.
void ReadExpect(const tReader& Reader, const toml::table& Table, tExpect& Expect) {
  Reader.Only(Table, "[call.expect]");
  Expect.SourceLine = static_cast<int>(Table.source().begin.line);
  if (auto V = Reader.Int32(Table, "release_cause")) Expect.ReleaseCause = *V;
  if (auto V = Reader.Int32(Table, "billed_seconds")) Expect.BilledSeconds = *V;
  if (auto V = Reader.Int32(Table, "conversation_seconds")) Expect.ConversationSeconds = *V;
  if (auto V = Reader.Int32(Table, "fix_requests")) Expect.FixRequests = *V;
  if (auto V = Reader.Text(Table, "final_state")) Expect.FinalState = *V;
  if (auto V = Reader.Boolean(Table, "closed")) Expect.Closed = *V;
  Expect.Commands = Patterns(Reader, Table, "commands");
  Expect.Absent = Patterns(Reader, Table, "absent");
  Expect.Log = Reader.Texts(Table, "log");
}

// The kinds ReadEvents accepts. Its error message repeats them by hand, so a new kind has to be
// added in both places.
const std::set<std::string> kEventKinds = {"offline", "error",   "busy",  "free",      "answer",
                                           "holded",  "dialing", "ready", "connected", "bridged",
                                           "digit",   "close",   "info",  "shutdown",  "event04"};

// Appends the events in the order of the file without sorting them by time. A missing "at" means
// 0.
void ReadEvents(const tReader& Reader, const toml::node& Node, tCall& Call) {
  const toml::array* Array = Node.as_array();
  if (!Array) Reader.Fail(Node, "[[call.event]] is a list of tables");
  for (const toml::node& Item : *Array) {
    const toml::table* Table = Item.as_table();
    if (!Table) Reader.Fail(Item, "[[call.event]] is a list of tables");
    Reader.Only(*Table, "[[call.event]]");
    tScriptedEvent Event;
    Event.SourceLine = static_cast<int>(Table->source().begin.line);
    Event.At = Reader.Seconds(*Table, "at").value_or(0);
    const auto Kind = Reader.Text(*Table, "kind");
    // The message points at the "kind" value when there is one and at the event's table when the
    // key is missing.
    if (!Kind || !kEventKinds.count(*Kind))
      Reader.Fail(Kind ? *Table->get("kind") : Item,
                  "\"kind\" is one of offline, error, busy, free, answer, holded, dialing, ready, "
                  "connected, bridged, digit, close, info, shutdown, event04");
    Event.Kind = *Kind;
    // Both keys follow one rule and end up as text: node 7 becomes "7", while "call" and "out"
    // stay words. A quoted number such as "7" is refused. A missing key keeps the default, "call"
    // for node and "out" for other.
    for (const char* Key : {"node", "other"}) {
      const toml::node* NodeValue = Table->get(Key);
      if (!NodeValue) continue;
      std::string Text;
      if (NodeValue->is_integer())
        Text = std::to_string(*NodeValue->value<int64_t>());
      else if (NodeValue->is_string() && (*NodeValue->value<std::string>() == "call" ||
                                          *NodeValue->value<std::string>() == "out"))
        Text = *NodeValue->value<std::string>();
      else
        Reader.Fail(*NodeValue,
                    std::string("\"") + Key + "\" is \"call\", \"out\" or a node number");
      (std::string(Key) == "node" ? Event.Node : Event.Other) = Text;
    }
    // "cause", "code" and "digit" share the one field Value. If several are given, the last one
    // read wins, so digit overrides code and code overrides cause.
    if (auto V = Reader.Int32(*Table, "cause")) Event.Value = *V;
    if (auto V = Reader.Int32(*Table, "code")) Event.Value = *V;
    if (const toml::node* Digit = Table->get("digit")) {
      if (Digit->is_integer()) {
        Event.Value = static_cast<int32_t>(*Digit->value<int64_t>());
      } else if (Digit->is_string() && Digit->value<std::string>()->size() == 1) {
        // The position in this text is the digit's code: "D" is 0, "1" is 1, "0" is 10 and "#" is
        // 12. An integer is taken as the code itself, so digit = 0 and digit = "0" differ, giving
        // 0 and 10.
        static const std::string Table16 = "D1234567890*#ABC";
        const std::size_t Code = Table16.find((*Digit->value<std::string>())[0]);
        if (Code == std::string::npos) Reader.Fail(*Digit, "\"digit\" is one of D1234567890*#ABC");
        Event.Value = static_cast<int32_t>(Code);
      } else {
        Reader.Fail(*Digit, "\"digit\" is one character or a number");
      }
    }
    if (auto V = Reader.Int32(*Table, "digit_kind")) Event.DigitKind = *V;
    Call.Events.push_back(Event);
  }
}

// Collects into a local tRedirect that is moved into the call at the end. An empty table still
// sets Call.Redirect, with the defaults of tRedirect, and so marks the call as redirected.
void ReadRedirect(const tReader& Reader, const toml::table& Table, tCall& Call) {
  Reader.Only(Table, "[call.redirect]");
  tRedirect Redirect;
  // A dotted name must be quoted in the file. Written bare, a.b = 1 is a nested table in TOML, and
  // the entry "a" would fail here as neither a text nor an integer. The variables arrive in sorted
  // key order.
  if (const toml::table* Variables = Reader.Table(Table, "variables"))
    for (auto&& [Key, Node] : *Variables) {
      std::string Value;
      if (Node.is_string())
        Value = *Node.value<std::string>();
      else if (Node.is_integer())
        Value = std::to_string(*Node.value<int64_t>());
      else
        Reader.Fail(Node, "a variable is a text or an integer");
      auto Name = Utf8ToCp1251(Key.str());
      auto Converted = Utf8ToCp1251(Value);
      if (!Name || !Converted)
        Reader.Fail(Node, "the variable has a character code page 1251 lacks");
      Redirect.Variables.emplace_back(*Name, *Converted);
    }
  if (auto V = Reader.Integer(Table, "tar_session")) Redirect.TarSessionId = *V;
  if (auto V = Reader.Int32(Table, "tar_session_data")) Redirect.TarSessionData = *V;
  if (auto V = Reader.Int32(Table, "redirect_id")) Redirect.RedirectId = *V;
  if (auto V = Reader.Int32(Table, "src_service")) Redirect.SrcService = *V;
  if (auto V = Reader.Int32(Table, "src_scenario")) Redirect.SrcScenario = *V;
  if (auto V = Reader.Int32(Table, "rec_service")) Redirect.RecService = *V;
  if (auto V = Reader.Int32(Table, "rec_scenario")) Redirect.RecScenario = *V;
  if (auto V = Reader.Boolean(Table, "refuse_result")) Redirect.RefuseResult = *V;
  // The word "never" and a list exclude each other. Any other text is no array either and ends in
  // the error below. Without the key, Batch stays empty and BatchNever false.
  if (const toml::node* Batch = Table.get("batch")) {
    if (Batch->is_string() && *Batch->value<std::string>() == "never") {
      Redirect.BatchNever = true;
    } else if (const toml::array* Items = Batch->as_array()) {
      for (const toml::node& Item : *Items) {
        const toml::table* Entry = Item.as_table();
        if (!Entry) Reader.Fail(Item, "a batch item is a table");
        Reader.Only(*Entry, "a batch item");
        tBatchItem Message;
        const auto Code = Reader.Integer(*Entry, "code");
        if (!Code) Reader.Fail(Item, "a batch item needs \"code\"");
        Message.Code = static_cast<uint32_t>(*Code);
        Message.ContextA = Reader.Int32(*Entry, "context_a").value_or(0);
        Message.ContextB = Reader.Int32(*Entry, "context_b").value_or(-1);
        // "value" is read only together with "node". Without a node Record stays empty, which
        // means a message without a record.
        if (auto Node = Reader.Int32(*Entry, "node")) {
          // A one-node channel record: size 13, node, value, flag.
          Message.Record.assign(13, 0);
          const uint32_t Size = 13;
          const int32_t Value = Reader.Int32(*Entry, "value").value_or(0);
          // The fields are copied in the machine's byte order at offsets 0, 4 and 8. The byte at
          // 12 keeps the zero from assign.
          std::copy_n(reinterpret_cast<const uint8_t*>(&Size), 4, Message.Record.begin());
          std::copy_n(reinterpret_cast<const uint8_t*>(&*Node), 4, Message.Record.begin() + 4);
          std::copy_n(reinterpret_cast<const uint8_t*>(&Value), 4, Message.Record.begin() + 8);
        }
        Redirect.Batch.push_back(std::move(Message));
      }
    } else {
      Reader.Fail(*Batch, "\"batch\" is a list of messages or \"never\"");
    }
  }
  Call.Redirect = std::move(Redirect);
}

// Spreads the digits evenly in time. With the defaults, "12" gives "1" at 1000 ms and "2" at 1500
// ms. The two timing keys are looked at only when "digits" is present.
void ReadDigits(const tReader& Reader, const toml::table& Table, tCall& Call) {
  const toml::node* Node = Table.get("digits");
  if (!Node) return;
  const int64_t Start = Reader.Seconds(Table, "digits_at").value_or(1000);
  const int64_t Interval = Reader.Seconds(Table, "digit_interval").value_or(500);
  if (!Node->is_string()) Reader.Fail(*Node, "\"digits\" is a text of digits");
  const std::string Digits = *Node->value<std::string>();
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (std::string("D1234567890*#ABC").find(Digits[I]) == std::string::npos)
      Reader.Fail(*Node, "\"digits\" holds only D1234567890*#ABC");
    Call.Digits.emplace_back(Start + static_cast<int64_t>(I) * Interval, std::string(1, Digits[I]));
  }
}

// Index counts from 0 and gives the defaults for name, session and node: the first call is "call
// 1" with session 1 on node 1. The call's "tariff" table is accepted here but read by Read, which
// has the scenario's answers to merge it with.
tCall ReadCall(const tReader& Reader, const toml::table& Table, std::size_t Index) {
  Reader.Only(Table, "[[call]]");
  tCall Call;
  Call.SourceLine = static_cast<int>(Table.source().begin.line);
  Call.Name = Reader.Text(Table, "name").value_or("call " + std::to_string(Index + 1));
  Call.SessionACT = Reader.Int32(Table, "session").value_or(static_cast<int32_t>(Index + 1));
  Call.At = Reader.Seconds(Table, "at").value_or(0);
  if (const toml::table* Open = Reader.Table(Table, "open_params")) {
    Call.OpenText = OpenText(Reader, *Open);
    // Tells an empty open_params table from a missing one, since OpenText is empty in both cases.
    Call.HasOpenText = true;
  }
  Call.Node = Reader.Int32(Table, "node").value_or(static_cast<int32_t>(Index + 1));
  Call.Number = Reader.Text1251(Table, "number").value_or("");
  Call.Aon = Reader.Text1251(Table, "aon").value_or("");
  Call.Root = Reader.Text1251(Table, "root").value_or("");
  ReadDigits(Reader, Table, Call);
  if (const toml::table* Redirect = Reader.Table(Table, "redirect"))
    ReadRedirect(Reader, *Redirect, Call);
  ReadParams(Reader, Reader.Table(Table, "params"), Call.Params);
  // Stays empty without the key, so that the host chooses the node. Ring, Answer, BusyAfter, Talk
  // and Abandon below are likewise left unset, which is not the same as a time of 0.
  Call.OutNode = Reader.Int32(Table, "out_node");
  if (auto MakeCall = Reader.Text(Table, "make_call")) {
    static const std::map<std::string, tMakeCall> kModes = {{"seized", tMakeCall::Seized},
                                                            {"busy", tMakeCall::Busy},
                                                            {"no_lines", tMakeCall::NoLines},
                                                            {"error", tMakeCall::Error},
                                                            {"refused", tMakeCall::Refused}};
    auto Found = kModes.find(*MakeCall);
    if (Found == kModes.end())
      Reader.Fail(*Table.get("make_call"),
                  "\"make_call\" is seized, busy, no_lines, error or refused");
    Call.MakeCall = Found->second;
  }
  Call.MakeCallError = Reader.Int32(Table, "make_call_error").value_or(0x4000040);
  if (auto V = Reader.Seconds(Table, "seize_delay")) Call.SeizeDelay = *V;
  if (auto V = Reader.Seconds(Table, "ready_delay")) Call.ReadyDelay = *V;
  if (auto V = Reader.Seconds(Table, "dialing_delay")) Call.DialingDelay = *V;
  if (auto V = Reader.Seconds(Table, "connect_delay")) Call.ConnectDelay = *V;
  Call.Ring = Reader.Seconds(Table, "ring");
  Call.Answer = Reader.Seconds(Table, "answer");
  Call.BusyAfter = Reader.Seconds(Table, "busy");
  if (auto V = Reader.Int32(Table, "busy_cause")) Call.BusyCause = *V;
  Call.Talk = Reader.Seconds(Table, "talk");
  if (auto HangUp = Reader.Text(Table, "hangup")) {
    if (*HangUp != "caller" && *HangUp != "callee")
      Reader.Fail(*Table.get("hangup"), "\"hangup\" is caller or callee");
    Call.HangUp = *HangUp;
  }
  Call.Abandon = Reader.Seconds(Table, "abandon");
  if (const toml::node* Events = Table.get("event")) ReadEvents(Reader, *Events, Call);
  if (const toml::table* Expect = Reader.Table(Table, "expect"))
    ReadExpect(Reader, *Expect, Call.Expect);
  return Call;
}

// Accepts only a date with a time and no zone offset; a date alone or a time with an offset fails.
// Fractions are cut to whole milliseconds, so 123456789 ns gives 123.
double StartDateTime(const tReader& Reader, const toml::node& Node) {
  const auto Value = Node.value<toml::date_time>();
  if (!Value || Value->offset)
    Reader.Fail(Node, "\"start_time\" is a local date-time such as 2026-12-23T10:00:00");
  return platform::DateTimeFromParts(Value->date.year, Value->date.month, Value->date.day,
                                     Value->time.hour, Value->time.minute, Value->time.second,
                                     static_cast<int>(Value->time.nanosecond / 1000000));
}

tScenario Read(const toml::table& Root, const tReader& Reader) {
  Reader.Only(Root, "the scenario file");
  tScenario Scenario;
  Scenario.File = Reader.Path();
  // A fixed default makes runs without "start_time" repeatable, independent of the real clock. It
  // is set before [host] is read so that the key can replace it.
  Scenario.StartDateTime = platform::DateTimeFromParts(2026, 12, 23, 10, 0, 0, 0);
  Scenario.Title = Reader.Text(Root, "title").value_or("");
  if (const toml::table* Host = Reader.Table(Root, "host")) {
    Reader.Only(*Host, "[host]");
    Scenario.Module = Reader.Text(*Host, "module").value_or("");
    if (auto V = Reader.Text1251(*Host, "scenario")) Scenario.ScenarioName = *V;
    if (const toml::table* Open = Reader.Table(*Host, "open_params")) {
      Scenario.OpenText = OpenText(Reader, *Open);
      Scenario.HasOpenText = true;
    }
    if (const toml::node* Start = Host->get("start_time"))
      Scenario.StartDateTime = StartDateTime(Reader, *Start);
    if (auto V = Reader.Seconds(*Host, "horizon")) Scenario.HorizonMs = *V;
    ReadParams(Reader, Reader.Table(*Host, "params"), Scenario.Params);
  }
  ReadSettings(Reader, Root, Scenario);
  ReadTariff(Reader, Reader.Table(Root, "tariff"), Scenario.Tariff);
  // Indexing the map creates the missing entries with default answers. Since calls copy this map,
  // a lookup by any kind in kTariffKinds finds an entry there as well.
  for (const char* Kind : kTariffKinds) Scenario.Tariff[Kind];
  const toml::node* Calls = Root.get("call");
  if (!Calls) Reader.Fail(1, "the scenario has no [[call]]");
  const toml::array* Array = Calls->as_array();
  if (!Array) Reader.Fail(*Calls, "[[call]] is a list of tables");
  std::set<int32_t> Sessions;
  for (std::size_t I = 0; I < Array->size(); ++I) {
    const toml::table* Table = (*Array)[I].as_table();
    if (!Table) Reader.Fail((*Array)[I], "[[call]] is a list of tables");
    tCall Call = ReadCall(Reader, *Table, I);
    // A call's tariff answers start from the scenario's and take the
    // call's own on top.
    tTariffConfig Merged = Scenario.Tariff;
    if (const toml::table* Own = Reader.Table(*Table, "tariff")) ReadTariff(Reader, Own, Merged);
    Call.Tariff = Merged;
    // The check covers default numbers as well: if the first call sets session = 2 and the second
    // sets none, the second also gets 2 and is refused.
    if (!Sessions.insert(Call.SessionACT).second)
      Reader.Fail(*Table, "session " + std::to_string(Call.SessionACT) + " is used twice");
    Scenario.Calls.push_back(std::move(Call));
  }
  return Scenario;
}

}  // namespace

// Path does not have to be readable here; it appears in messages and gives the folder for files
// the scenario names. Only syntax errors are caught and rewritten; errors raised by the reader
// already carry file and line and pass through.
tScenario ReadScenarioText(const std::string& Text, const std::string& Path) {
  tReader Reader(Path);
  try {
    const toml::table Root = toml::parse(Text, Path);
    return Read(Root, Reader);
  } catch (const toml::parse_error& Error) {
    throw tScenarioError(Path + ":" + std::to_string(Error.source().begin.line) + ":" +
                         std::to_string(Error.source().begin.column) + ": " +
                         std::string(Error.description()));
  }
}

// A file that cannot be opened is reported without a line number. The bytes go to the parser
// unchanged because of the binary mode.
tScenario ReadScenarioFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw tScenarioError(Path + ": cannot read the file");
  std::ostringstream Text;
  Text << In.rdbuf();
  return ReadScenarioText(Text.str(), Path);
}

}  // namespace hostsim
