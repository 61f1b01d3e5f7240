/*
 * Turns the module's exports into C++ calls that throw a tExportError when the module refuses, so
 * that the caller gets the export's name with its result and detail. Initialize comes first and
 * sets the flag by which Finalize, or else the destructor, ends the module once. Post hands its
 * result back instead of throwing, and QueueLength reads a failure as 0. ModulePath stands apart:
 * it finds the file before a tModuleHost is made from it.
 */
#include "hostsim/module_host.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "hostsim/cli.h"

namespace hostsim {

namespace {

// A negative detail shows as its 32-bit pattern, since %X takes an unsigned value: -1 prints as
// 0xFFFFFFFF.
std::string Codes(int32_t Result, int32_t Detail) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "result %d, detail 0x%X", Result, static_cast<unsigned>(Detail));
  return Text;
}

}  // namespace

tExportError::tExportError(const std::string& Export, int32_t Result, int32_t Detail,
                           const std::string& What)
    : std::runtime_error(Export + " failed (" + Codes(Result, Detail) + ")" +
                         (What.empty() ? std::string() : ": " + What)) {}

tModuleHost::tModuleHost(const std::string& Path) : FPath(Path), FLibrary(Path) {}

// FLibrary is destroyed after this body, so the export can still be called here.
tModuleHost::~tModuleHost() {
  if (FInitialized) Api().Finalize();
}

void tModuleHost::Initialize() {
  Api().Initialize();
  // Set before the check below: if that throws, the destructor still finalises the module.
  FInitialized = true;
  uint32_t Count = 0;
  int32_t Detail = 0;
  const int32_t Result = Api().EnumScenarios(nullptr, &Count, &Detail);
  if (Result != 0)
    throw tExportError("autoEnumScenarios", Result, Detail,
                       "the module did not initialise (autoInitialize)");
}

void tModuleHost::Finalize() {
  if (!FInitialized) return;
  FInitialized = false;
  Api().Finalize();
}

std::vector<std::string> tModuleHost::ScenarioNames() const {
  uint32_t Count = 0;
  int32_t Detail = 0;
  int32_t Result = Api().EnumScenarios(nullptr, &Count, &Detail);
  if (Result != 0) throw tExportError("autoEnumScenarios", Result, Detail);
  // At least one entry even for a count of 0, so that the second call does not pass the null
  // pointer that asks for the count alone.
  std::vector<tScenarioEntry> Entries(Count ? Count : 1);
  Result = Api().EnumScenarios(Entries.data(), &Count, &Detail);
  if (Result != 0) throw tExportError("autoEnumScenarios", Result, Detail);
  std::vector<std::string> Names;
  // The second call may change Count, so the buffer's size bounds the loop as well.
  for (uint32_t I = 0; I < Count && I < Entries.size(); ++I) {
    const char* Name = Entries[I].Name;
    // A name that fills its array has no closing zero; the search then stops at the array's end.
    Names.emplace_back(Name, std::find(Name, Name + sizeof Entries[I].Name, '\0'));
  }
  return Names;
}

std::string tModuleHost::ScenarioDefaults(const std::string& Scenario) const {
  uint32_t Size = 0;
  int32_t Detail = 0;
  std::string Text(4096, '\0');
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    Size = static_cast<uint32_t>(Text.size());
    const int32_t Result = Api().GetScenarioDefaults(Scenario.c_str(), Text.data(), &Size, &Detail);
    if (Result == 0) return Text.c_str();
    // This detail alone earns another try, with 16 times the room: 4096 bytes first, then 65536.
    if (Detail != 0x2000013)
      throw tExportError("autoGetScenarioDefaults", Result, Detail, Scenario);
    Text.assign(Text.size() * 16, '\0');
  }
  throw tExportError("autoGetScenarioDefaults", 1, 0x2000013, Scenario);
}

uint32_t tModuleHost::OpenSession(int32_t SessionACT, const std::string& Scenario,
                                  const std::string& InitText, tHostCallback Callback) const {
  uint32_t Session = 0;
  int32_t Detail = 0;
  const int32_t Result = Api().OpenSession(&Session, SessionACT, Scenario.c_str(), InitText.c_str(),
                                           Callback, &Detail);
  if (Result != 0)
    throw tExportError("autoOpenSession", Result, Detail,
                       "session " + std::to_string(SessionACT) + " of \"" + Scenario + "\"");
  return Session;
}

int32_t tModuleHost::Post(int32_t SessionACT, uint32_t Code, const void* Record, int32_t ContextA,
                          int32_t ContextB, int32_t* Detail) const {
  // Takes the detail when the caller gave no place for it.
  int32_t Local = 0;
  const int32_t Result =
      Api().ProcessMessage(SessionACT, Code, Record, ContextA, ContextB, Detail ? Detail : &Local);
  return Result;
}

uint32_t tModuleHost::QueueLength() const {
  tPerformanceInfo Info{sizeof(tPerformanceInfo), 0};
  if (Api().GetPerformanceInfo(&Info, nullptr) != 0) return 0;
  return Info.QueueLength;
}

std::string Indent(const std::string& Text, const std::string& Prefix) {
  std::string Result;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Result.empty()) Result += '\n';
    Result += Prefix + Line;
    Start = End + 1;
  }
  return Result;
}

std::string ModulePath(const std::string& NameOrPath) {
  if (NameOrPath.find('/') != std::string::npos || NameOrPath.find('\\') != std::string::npos)
    return NameOrPath;
  // A build folder holds the module beside the simulator; the package keeps
  // the simulator in tools/<system>/ and the module in <system>/.
  const std::filesystem::path Beside = testhost::tModuleLibrary::PathOf(NameOrPath);
#if defined(_WIN32)
  const char* const System = "windows-i686";
#else
  const char* const System = "linux-i386";
#endif
  // From root/tools/linux-i386/file three parents up is root, which gives root/linux-i386/file.
  const std::filesystem::path Packed =
      Beside.parent_path().parent_path().parent_path() / System / Beside.filename();
  // With an error code, a path that cannot be examined counts as absent instead of throwing, and
  // the search goes on.
  std::error_code Error;
  if (std::filesystem::is_regular_file(Beside, Error)) return Beside.string();
  if (std::filesystem::is_regular_file(Packed, Error)) return Packed.string();
  throw std::runtime_error("no module " + NameOrPath + " beside the simulator (" + Beside.string() +
                           ") nor where the package keeps it (" + Packed.string() +
                           "); name its file with --module PATH");
}

}  // namespace hostsim
