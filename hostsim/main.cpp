// The host simulator: loads the module the way the exchange's call
// processing server does, through its ten exports only, and drives it.
// For now it shows the module's face to a host: initialisation, the
// scenarios it offers with their default open parameters, a session opened
// for each, a few messages delivered, the commands that came back, and
// the shutdown.
//
//   hostsim [module name or path]   (default: the transit_scenario module)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testhost/module_library.h"

namespace {

std::mutex GPrintMutex;
int GCommands = 0;

int32_t TRANSIT_CALL HostCallback(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                  void* Record, int32_t ContextA, int32_t ContextB,
                                  int32_t* Detail) {
  uint32_t Size = 0;
  if (Record) std::memcpy(&Size, Record, sizeof Size);
  std::lock_guard<std::mutex> Guard(GPrintMutex);
  ++GCommands;
  std::printf(
      "  <- command 0x%08X from session %d (handle 0x%08X), record %u bytes, context %d/%d\n",
      Command, SessionACT, Session, Size, ContextA, ContextB);
  if (Detail) *Detail = 0;
  return 0;
}

std::string Defaults(const testhost::tModuleExports& Api, const char* Name) {
  uint32_t Size = 4096;
  std::string Text(Size, '\0');
  if (Api.GetScenarioDefaults(Name, Text.data(), &Size, nullptr) != 0) return "(none)";
  return Text.c_str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string Module = argc > 1 ? argv[1] : "transit_scenario";
  if (Module.find('/') == std::string::npos && Module.find('\\') == std::string::npos)
    Module = testhost::tModuleLibrary::PathOf(Module);
  try {
    testhost::tModuleLibrary Library(Module);
    const testhost::tModuleExports& Api = Library.Exports();
    std::printf("Loaded %s\n", Module.c_str());
    Api.Initialize();

    uint32_t Count = 0;
    Api.EnumScenarios(nullptr, &Count, nullptr);
    std::vector<tScenarioEntry> Entries(Count ? Count : 1);
    Api.EnumScenarios(Entries.data(), &Count, nullptr);
    std::printf("The module offers %u scenario(s)\n", Count);

    int32_t SessionACT = 100;
    for (uint32_t I = 0; I < Count; ++I) {
      const char* Name = Entries[I].Name;
      std::printf("\nScenario \"%s\"\n  defaults: %s\n", Name, Defaults(Api, Name).c_str());
      uint32_t Session = 0;
      int32_t Detail = 0;
      const int32_t Opened =
          Api.OpenSession(&Session, ++SessionACT, Name, "", &HostCallback, &Detail);
      std::printf("  open session %d: result %d, detail 0x%X, handle 0x%08X\n", SessionACT, Opened,
                  Detail, Session);
      if (Opened != 0) continue;
      uint32_t InfoSize = 2048;
      std::string Info(InfoSize, '\0');
      if (Api.GetSessionInfo(SessionACT, Info.data(), &InfoSize, nullptr) == 0)
        std::printf("  session information:\n    %s\n", Info.c_str());
      const uint32_t Codes[] = {0x10010002, 0x10060001, 0x10010001};
      for (uint32_t Code : Codes) {
        const int32_t Result = Api.ProcessMessage(SessionACT, Code, nullptr, 1, 2, &Detail);
        std::printf("  -> message 0x%08X: result %d, detail 0x%X\n", Code, Result, Detail);
      }
    }
    // Let the worker deliver what was queued before shutting down.
    for (int Wait = 0; Wait < 100; ++Wait) {
      tPerformanceInfo Performance{sizeof(tPerformanceInfo), 0};
      Api.GetPerformanceInfo(&Performance, nullptr);
      if (Performance.QueueLength == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Api.Finalize();
    std::printf("\nFinalised; %d command(s) received from the module\n", GCommands);
    return 0;
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "hostsim: %s\n", Error.what());
    return 1;
  }
}
