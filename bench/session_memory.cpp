// Memory of open idle sessions, and where its bytes go. The module's layers
// are linked into this program and driven through the module's own exports
// (in-process), so that every allocation the opening makes is seen here:
// Count sessions of the transit scenario are opened with its default open
// text and a host that answers as the load mode's does, and left idle.
//
// Prints the heap bytes each open idle session holds (with the allocator's
// overhead, as the load mode counts them), the blocks an opening leaves
// allocated by size, and the parts of the session object.
//
//   bench_session_memory [COUNT]      (default 100000)
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unordered_map>

#include "boundary/transit_scenario.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "transit/ats_scenario.h"
#include "variables/open_params.h"

// The replaced operator new takes its blocks from malloc and operator delete
// gives them back with free, which the compiler sees through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Blocks allocated while counting and not freed since: their requested
// sizes by address.
bool GCounting = false;
std::unordered_map<void*, std::size_t>* GLive = nullptr;

int64_t HeapInUse() {
  const struct mallinfo2 Info = mallinfo2();
  return static_cast<int64_t>(Info.uordblks + Info.hblkhd);
}

uint32_t GNextTimer = 1;

int32_t TRANSIT_CALL Host(uint32_t, int32_t, uint32_t Command, void* Record, int32_t, int32_t,
                          int32_t*) {
  if (Command == cmd::kStartTimer && Record) {
    static_cast<tTimerRec*>(Record)->TimerId = GNextTimer++;
    return 0;
  }
  if (Command == cmd::kGetParam) return 1;  // the load mode's host knows no parameter
  return 0;
}

}  // namespace

// The counting allocator: the header word glibc keeps in front of a block
// is its overhead beside the usable size.
void* operator new(std::size_t Size) {
  void* Block = std::malloc(Size ? Size : 1);
  if (!Block) throw std::bad_alloc();
  if (GCounting) {
    GCounting = false;
    GLive->emplace(Block, Size);
    GCounting = true;
  }
  return Block;
}
void operator delete(void* Block) noexcept {
  if (Block && GCounting) {
    GCounting = false;
    GLive->erase(Block);
    GCounting = true;
  }
  std::free(Block);
}
void operator delete(void* Block, std::size_t) noexcept { operator delete(Block); }

int main(int argc, char** argv) {
  const int Count = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (Count <= 0) {
    std::fprintf(stderr, "usage: %s [COUNT]\n", argv[0]);
    return 2;
  }
  autoInitialize();
  const std::string Scenario = tAutoAtsScenario::GetScenarioName();
  const std::string OpenText = tAutoAtsScenario::GetScenarioDefaults();
  // The figure: Count sessions opened while nothing else is counted.
  const auto Open = [&](int First, int Many) {
    for (int I = 0; I < Many; ++I) {
      uint32_t Session = 0;
      int32_t Detail = 0;
      if (autoOpenSession(&Session, First + I, Scenario.c_str(), OpenText.c_str(), &Host,
                          &Detail) != 0) {
        std::fprintf(stderr, "autoOpenSession failed (detail %d)\n", Detail);
        std::exit(1);
      }
    }
  };
  const int64_t Before = HeapInUse();
  Open(1000000, Count);
  const int64_t After = HeapInUse();
  const double PerSession = static_cast<double>(After - Before) / Count;
  std::printf(
      "%d idle sessions open hold %.0f heap bytes each (with the allocator's overhead; "
      "target: at most 1024)\n",
      Count, PerSession);
  // The blocks: a further sample of sessions opened with every block noted.
  const int Sample = Count < 10000 ? Count : 10000;
  std::unordered_map<void*, std::size_t> Live;
  Live.reserve(static_cast<std::size_t>(Sample) * 8);
  GLive = &Live;
  GCounting = true;
  Open(3000000, Sample);
  GCounting = false;
  // By requested size: blocks and bytes with the allocator's header word.
  std::map<std::size_t, std::pair<int64_t, int64_t>> BySize;
  for (const auto& [Block, Size] : Live) {
    auto& Entry = BySize[Size];
    ++Entry.first;
    Entry.second += static_cast<int64_t>(malloc_usable_size(Block) + sizeof(std::size_t));
  }
  // The blocks known by their size: the open-parameter block and a name
  // too long to be held in place.
  tVariableContainer Variables;
  tOpenParams Params;
  Params.SetText(OpenText, Variables);
  std::size_t ParamsBlock = 1;  // a text keeps a zero behind its characters
  for (const std::string& Line : Params.Lines()) ParamsBlock += 4 + Line.size();
  const std::size_t PluginName = Params.GetValue("PluginName").size() + 1;
  std::printf("blocks %d more openings left allocated, per session:\n", Sample);
  double Counted = 0;
  for (const auto& [Size, Entry] : BySize) {
    const double Blocks = static_cast<double>(Entry.first) / Sample;
    const double Bytes = static_cast<double>(Entry.second) / Sample;
    Counted += Bytes;
    const char* What = Size == sizeof(tAutoAtsScenario) ? "  the session object"
                       : Size == ParamsBlock            ? "  the open-parameter lines"
                       : Size == PluginName ? "  the plug-in's name (too long to hold in place)"
                       : Blocks < 0.5       ? "  the session list's tables (amortised)"
                                            : "";
    std::printf("  %8zu bytes asked x %6.3f = %7.1f bytes%s\n", Size, Blocks, Bytes, What);
  }
  std::printf("  the rest of the figure (the list's tables as they grew for the first %d): %.1f\n",
              Count, PerSession - Counted);
  std::printf("the session object (%zu bytes):\n", sizeof(tAutoAtsScenario));
  for (const auto& Part : tAutoAtsScenario::MemoryParts())
    std::printf("  %5zu  %s\n", Part.Bytes, Part.Name);
  std::printf("bytes/session: %.0f\n", PerSession);
  autoProcessMessage(-1, msg::kShutdown, nullptr, 0, 0, nullptr);
  autoFinalize();
  return 0;
}
