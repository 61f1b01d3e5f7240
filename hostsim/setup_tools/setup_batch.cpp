// Batches of calls for "setup route --batch" and "setup diff --batch": a CSV
// file with a header line, one call a line; and the report line of a
// routed call, in a fixed column order that stays the same from run to run
// so that two reports can be compared line by line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/text_codec.h"
#include "platform/codepage.h"
#include "setup/setup_integer.h"

namespace setup_tools {

namespace {

std::string Trimmed(std::string_view Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return std::string(Text);
}

// The fields of one CSV line: separated by commas, a field in double quotes
// may hold commas and doubled quotes. False for an unclosed quote.
bool SplitCsv(const std::string& Line, std::vector<std::string>& Fields) {
  Fields.assign(1, std::string());
  bool Quoted = false;
  for (std::size_t I = 0; I < Line.size(); ++I) {
    const char C = Line[I];
    if (Quoted) {
      if (C == '"' && I + 1 < Line.size() && Line[I + 1] == '"') {
        Fields.back() += '"';
        ++I;
      } else if (C == '"') {
        Quoted = false;
      } else {
        Fields.back() += C;
      }
    } else if (C == '"' && Trimmed(Fields.back()).empty()) {
      Fields.back().clear();
      Quoted = true;
    } else if (C == ',') {
      Fields.emplace_back();
    } else {
      Fields.back() += C;
    }
  }
  for (std::string& Field : Fields) Field = Trimmed(Field);
  return !Quoted;
}

std::string CsvField(const std::string& Utf8) {
  if (Utf8.find_first_of(",\"\r\n") == std::string::npos) return Utf8;
  std::string Text = "\"";
  for (char C : Utf8) {
    if (C == '"') Text += '"';
    Text += C;
  }
  return Text + "\"";
}

const char* const kColumns[] = {"in-node", "number", "aon", "aon-index", "out-node"};

}  // namespace

bool ReadRouteBatch(const std::string& Path, std::vector<tRouteQuery>& Calls, std::string& Error) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    Error = Path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::string Line;
  int32_t LineNumber = 0;
  int Column[5] = {-1, -1, -1, -1, -1};
  bool Header = false;
  std::vector<std::string> Fields;
  const auto Fail = [&](const std::string& What) {
    Error = Path + ":" + std::to_string(LineNumber) + ": " + What;
    return false;
  };
  while (std::getline(File, Line)) {
    ++LineNumber;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (LineNumber == 1 && Line.compare(0, 3, "\xEF\xBB\xBF") == 0) Line.erase(0, 3);
    if (Trimmed(Line).empty() || Trimmed(Line)[0] == '#') continue;
    if (!SplitCsv(Line, Fields)) return Fail("a double quote is not closed");
    if (!Header) {
      for (std::size_t I = 0; I < Fields.size(); ++I) {
        const std::string Name = platform::Cp1251Lowered(Fields[I]);
        const auto Known = std::find_if(std::begin(kColumns), std::end(kColumns),
                                        [&](const char* C) { return Name == C; });
        if (Known == std::end(kColumns))
          return Fail("unknown column \"" + Fields[I] +
                      "\": the header names in-node, number, aon, aon-index, out-node");
        Column[Known - std::begin(kColumns)] = static_cast<int>(I);
      }
      if (Column[0] < 0 || Column[1] < 0)
        return Fail("the header line must name the columns in-node and number");
      Header = true;
      continue;
    }
    const auto Field = [&](int Which) -> std::string {
      const int At = Column[Which];
      return At >= 0 && static_cast<std::size_t>(At) < Fields.size() ? Fields[At] : std::string();
    };
    tRouteQuery Query;
    Query.Line = LineNumber;
    const auto Integer = [&](int Which, int32_t& Value) {
      const std::string Text = Field(Which);
      if (!TryReadSetupInteger(Text, Value))
        return Fail(std::string(kColumns[Which]) + " \"" + Text + "\" is no integer");
      return true;
    };
    if (!Integer(0, Query.Call.InNode)) return false;
    if (!Field(3).empty() && !Integer(3, Query.Call.AONIndex)) return false;
    if (Field(4).empty())
      Query.AnyOutNode = true;
    else if (!Integer(4, Query.Call.OutNode))
      return false;
    const std::optional<std::string> Number = hostsim::Utf8ToCp1251(Field(1));
    const std::optional<std::string> AON = hostsim::Utf8ToCp1251(Field(2));
    if (!Number || !AON) return Fail("number and aon must be text that code page 1251 can hold");
    Query.Call.Number = *Number;
    Query.Call.AON = *AON;
    Calls.push_back(std::move(Query));
  }
  if (!Header) {
    LineNumber = 0;
    return Fail("no header line (in-node,number,aon,aon-index,out-node)");
  }
  return true;
}

const char* const kBatchReportHeader =
    "in-node,number,aon,aon-index,out-node,in-group,out-group,mask,outcome,dialled,"
    "aon-index-after,cause,auth-kind,pin,diagnostic";

std::string BatchLine(const tRoutedCall& Routed) {
  const tCall& Call = Routed.Call;
  std::string Line =
      std::to_string(Call.InNode) + "," + CsvField(hostsim::Cp1251ToUtf8(Call.Number)) + "," +
      CsvField(hostsim::Cp1251ToUtf8(Call.AON)) + "," + std::to_string(Call.AONIndex) + ",";
  Line += (Routed.OutLooked ? std::to_string(Call.OutNode) : std::string()) + ",";
  Line +=
      (Routed.InStatus == ipsFound ? std::to_string(Routed.In.GroupNumber) : std::string()) + ",";
  Line += Routed.OutLooked ? (Routed.Out.GroupNumber < 0 ? std::string("default")
                                                         : std::to_string(Routed.Out.GroupNumber)) +
                                 "," + CsvField(hostsim::Cp1251ToUtf8(Routed.Out.Masks.front()))
                           : std::string(",");
  switch (Routed.Outcome) {
    case tCallOutcome::Dialled:
      Line += ",dialled,";
      break;
    case tCallOutcome::Bridged:
      Line += ",bridged,";
      break;
    case tCallOutcome::Ended:
      Line += ",ended,";
      break;
  }
  if (Routed.Outcome != tCallOutcome::Ended)
    Line += CsvField(hostsim::Cp1251ToUtf8(Routed.Dialled)) + "," +
            std::to_string(Routed.AONIndex) + ",,";
  else
    Line += ",," + CsvField(CauseText(Routed.Cause)) + ",";
  // The TarAuthorize request, once the call has its incoming group.
  if (Routed.InStatus == ipsFound)
    Line += std::to_string(Routed.AuthorizeKind) + "," +
            CsvField(hostsim::Cp1251ToUtf8(Routed.Pin)) + ",";
  else
    Line += ",,";
  Line += CsvField(hostsim::Cp1251ToUtf8(Routed.Info));
  return Line;
}

int WriteSetupBatch(const tSetupInspection& Setup, const std::vector<tRouteQuery>& Calls,
                    std::string& Report) {
  const tATSSetupMNGR& Manager = Setup.Manager();
  std::string Text = std::string(kBatchReportHeader) + "\n";
  bool AllSent = true;
  const std::vector<tDirection> Every = Directions(Manager);
  for (const tRouteQuery& Query : Calls) {
    std::vector<int32_t> OutNodes;
    if (!Query.AnyOutNode)
      OutNodes.push_back(Query.Call.OutNode);
    else
      for (const tDirection& Direction : Every)
        if (Direction.OutNode) OutNodes.push_back(*Direction.OutNode);
    for (int32_t OutNode : OutNodes) {
      tCall Call = Query.Call;
      Call.OutNode = OutNode;
      const tRoutedCall Routed = RouteCall(Manager, Call);
      if (Routed.Outcome == tCallOutcome::Ended) AllSent = false;
      Text += BatchLine(Routed) + "\n";
      if (!Routed.OutLooked) break;  // ended before any out node
    }
  }
  Report = std::move(Text);
  return AllSent ? seOK : seFindings;
}

}  // namespace setup_tools
