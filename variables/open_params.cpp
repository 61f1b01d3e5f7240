#include "variables/open_params.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "platform/codepage.h"
#include "variables/name_value.h"

void TakeVariablesFromParams(std::vector<std::string>& Params, tVariableContainer& Variables) {
  for (std::size_t I = Params.size(); I-- > 0;) {
    const auto Entry = SplitNameValue(Params[I]);
    if (!Entry) continue;  // names no variable
    const auto [SectionName, Name] = tVariableContainer::SplitName(Entry->Name);
    tContainer* Section = Variables.FindSection(SectionName, true);
    if (!Section) continue;
    Section->SetValue(Name, Entry->Value);
    // Entry and Name view this line, so erasing it comes last.
    Params.erase(Params.begin() + static_cast<std::ptrdiff_t>(I));
  }
}

namespace {

// Calls Visit(line) for each line of Text, split as tNameValueLines::SetText
// splits it: at CR, LF or CR LF, with no empty line after a last break.
template <typename tVisit>
void ForEachTextLine(std::string_view Text, tVisit&& Visit) {
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Start;
    while (End < Text.size() && Text[End] != '\r' && Text[End] != '\n') ++End;
    Visit(Text.substr(Start, End - Start));
    if (End < Text.size()) {
      const bool CarriageReturn = Text[End] == '\r';
      ++End;
      if (CarriageReturn && End < Text.size() && Text[End] == '\n') ++End;  // CR LF
    }
    Start = End;
  }
}

// The section a line sets a variable of (as TakeVariablesFromParams takes
// them), or null.
const tContainer* VariableSection(std::string_view Line, const tVariableContainer& Variables) {
  const auto Entry = SplitNameValue(Line);
  if (!Entry) return nullptr;
  return Variables.FindSection(tVariableContainer::SplitName(Entry->Name).first, true);
}

}  // namespace

// A block of lines: its header, then the lines' bytes, then (for a block
// that other sessions may share) the text it was split from, which a new
// session's text is compared with.
struct tOpenParams::tBlock {
  std::atomic<uint32_t> Holders;
  uint32_t LinesSize;
  uint32_t TextSize;
  bool Shared;

  char* LinesData() { return reinterpret_cast<char*>(this + 1); }
  const char* LinesData() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view Text() const { return {LinesData() + LinesSize, TextSize}; }

  // A block for one holder, its bytes to be written.
  static tBlock* Make(std::size_t LinesSize, std::string_view SharedText) {
    void* Memory = ::operator new(sizeof(tBlock) + LinesSize + SharedText.size());
    tBlock* Block = new (Memory) tBlock{{1},
                                        static_cast<uint32_t>(LinesSize),
                                        static_cast<uint32_t>(SharedText.size()),
                                        !SharedText.empty()};
    SharedText.copy(Block->LinesData() + LinesSize, SharedText.size());
    return Block;
  }
};

namespace {

using tBlock = tOpenParams::tBlock;

// The blocks that sessions opened lately share, found by their text. The
// table holds no block: a block leaves it when its last holder lets it go
// (and a block whose holders are all gone is never taken from it). The
// lock guards only the table's words and a holder count's first step up,
// so a host thread waits for it no longer than a comparison of texts.
class tSharedBlocks {
 public:
  // A holder more of the live block split from Text, or null.
  tBlock* Take(std::string_view Text) {
    tGuard Guard(FLock);
    for (tBlock* Block : FBlocks) {
      if (!Block || Block->Text() != Text) continue;
      uint32_t Holders = Block->Holders.load(std::memory_order_relaxed);
      while (Holders != 0)
        if (Block->Holders.compare_exchange_weak(Holders, Holders + 1, std::memory_order_relaxed))
          return Block;
      return nullptr;  // its last holder is letting it go
    }
    return nullptr;
  }
  // Block (just made, with its text) is the one to share from now on.
  void Offer(tBlock* Block) {
    tGuard Guard(FLock);
    FBlocks[FNext] = Block;
    FNext = (FNext + 1) % kSlots;
  }
  // Block's last holder let it go: it is no longer to be found.
  void Forget(const tBlock* Block) {
    tGuard Guard(FLock);
    for (tBlock*& Slot : FBlocks)
      if (Slot == Block) Slot = nullptr;
  }

 private:
  // A few texts at once: a module serves a few hosts, each with its own.
  static constexpr std::size_t kSlots = 4;
  // Constant-initialised and never destroyed work: the table is in use
  // from the first session to the last, whatever order the module's
  // objects go in when it is unloaded.
  struct tGuard {
    std::atomic<bool>& Lock;
    explicit tGuard(std::atomic<bool>& Held) : Lock(Held) {
      while (Lock.exchange(true, std::memory_order_acquire))
        while (Lock.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    ~tGuard() { Lock.store(false, std::memory_order_release); }
  };
  std::atomic<bool> FLock{false};
  tBlock* FBlocks[kSlots] = {};
  std::size_t FNext = 0;
};

constinit tSharedBlocks GSharedBlocks;

void Release(tBlock* Block) {
  if (!Block || Block->Holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (Block->Shared) GSharedBlocks.Forget(Block);
  Block->~tBlock();
  ::operator delete(Block);
}

}  // namespace

tOpenParams::~tOpenParams() { Release(FBlock); }

void tOpenParams::Share(const tOpenParams& Other) {
  if (Other.FBlock == FBlock) return;
  if (Other.FBlock) Other.FBlock->Holders.fetch_add(1, std::memory_order_relaxed);
  Hold(Other.FBlock);
}

void tOpenParams::Hold(tBlock* Block) {
  Release(FBlock);
  FBlock = Block;
}

std::string_view tOpenParams::Bytes() const {
  return FBlock ? std::string_view(FBlock->LinesData(), FBlock->LinesSize) : std::string_view();
}

void tOpenParams::SetText(std::string_view Text, tVariableContainer& Variables) {
  if (tBlock* Shared = GSharedBlocks.Take(Text)) {
    Hold(Shared);
    return;
  }
  // The lines are read where they lie, once: the others go into the block,
  // the variable lines into the store, last to first as
  // TakeVariablesFromParams takes them (the earliest of several lines for a
  // variable decides). An open text has a handful of lines: they are noted
  // on the stack, and a list is taken only past that.
  struct tLine {
    std::string_view Text;
    bool Variable;
  };
  constexpr std::size_t kNoted = 16;
  tLine Noted[kNoted];
  std::vector<tLine> More;
  std::size_t Count = 0;
  std::size_t Total = 0;
  bool AnyVariable = false;
  ForEachTextLine(Text, [&](std::string_view Line) {
    const bool Variable = VariableSection(Line, Variables) != nullptr;
    if (Count < kNoted)
      Noted[Count] = {Line, Variable};
    else
      More.push_back({Line, Variable});
    ++Count;
    AnyVariable |= Variable;
    if (!Variable) Total += sizeof(uint32_t) + Line.size();
  });
  const auto LineAt = [&](std::size_t I) -> const tLine& {
    return I < kNoted ? Noted[I] : More[I - kNoted];
  };
  // A text that sets variables sets them in each session: its block is
  // the session's own. So is the empty one's (no block at all).
  const bool Share = !AnyVariable && Total > 0;
  tBlock* Block = Total > 0 ? tBlock::Make(Total, Share ? Text : std::string_view()) : nullptr;
  char* Out = Block ? Block->LinesData() : nullptr;
  for (std::size_t I = 0; I < Count; ++I) {
    const tLine& Line = LineAt(I);
    if (Line.Variable) continue;
    const auto Length = static_cast<uint32_t>(Line.Text.size());
    std::memcpy(Out, &Length, sizeof Length);
    Line.Text.copy(Out + sizeof Length, Length);
    Out += sizeof Length + Length;
  }
  Hold(Block);
  if (Share) GSharedBlocks.Offer(Block);
  if (!AnyVariable) return;
  for (std::size_t I = Count; I-- > 0;) {
    const tLine& Line = LineAt(I);
    if (!Line.Variable) continue;
    const auto Entry = SplitNameValue(Line.Text);
    const auto [SectionName, Name] = tVariableContainer::SplitName(Entry->Name);
    Variables.FindSection(SectionName, true)->SetValue(Name, Entry->Value);
  }
}

template <typename tVisit>
void tOpenParams::ForEachLine(tVisit&& Visit) const {
  const std::string_view All = Bytes();
  std::size_t At = 0;
  while (At + sizeof(uint32_t) <= All.size()) {
    uint32_t Length = 0;
    std::memcpy(&Length, All.data() + At, sizeof Length);
    At += sizeof Length;
    if (Visit(All.substr(At, Length))) return;
    At += Length;
  }
}

namespace {

// Whether Line's name (the text before its first "=") is Name, letter case
// aside: the lengths are compared first (a code page 1251 letter is one
// byte in either case), so most lines are passed over at once. Names are
// mostly written as they are asked for: a byte that matches as it stands
// needs no case folding.
inline bool NameIs(std::string_view Line, std::string_view Name) {
  const std::size_t Length = Name.size();
  if (Line.size() <= Length || Line[Length] != '=') return false;
  for (std::size_t I = 0; I < Length; ++I) {
    const char C = Line[I];
    if (C == '=') return false;
    if (C != Name[I] && platform::Cp1251Lower(C) != platform::Cp1251Lower(Name[I])) return false;
  }
  return true;
}

}  // namespace

std::size_t tOpenParams::FindLine(std::string_view Name, std::size_t& Taken) const {
  // Read on every look-up: the lines are walked where they lie, a line
  // passed over by its length word and one byte at most.
  const std::string_view All = Bytes();
  std::size_t At = 0;
  while (At + sizeof(uint32_t) <= All.size()) {
    uint32_t Length = 0;
    std::memcpy(&Length, All.data() + At, sizeof Length);
    if (NameIs(All.substr(At + sizeof Length, Length), Name)) {
      Taken = sizeof Length + Length;
      return At;
    }
    At += sizeof Length + Length;
  }
  return std::string::npos;
}

std::string_view tOpenParams::Find(std::string_view Name) const {
  std::size_t Taken = 0;
  const std::size_t At = FindLine(Name, Taken);
  if (At == std::string::npos) return {};
  const std::size_t ValueAt = At + sizeof(uint32_t) + Name.size() + 1;
  return Bytes().substr(ValueAt, At + Taken - ValueAt);
}

void tOpenParams::SetValue(std::string_view Name, std::string_view Value) {
  // The block may be shared: a change writes a block of the session's own,
  // of its exact size, the lines before the changed one, the line as it
  // is now (none when removed, the name as given now when kept in its
  // place, a new one last) and those after it.
  std::size_t Taken = 0;
  const std::size_t Found = FindLine(Name, Taken);
  if (Value.empty() && Found == std::string::npos) return;
  const std::string_view Old = Bytes();
  const std::size_t At = Found == std::string::npos ? Old.size() : Found;
  if (Found == std::string::npos) Taken = 0;
  const std::size_t Length = Value.empty() ? 0 : Name.size() + 1 + Value.size();
  const std::size_t Written = Value.empty() ? 0 : sizeof(uint32_t) + Length;
  const std::size_t Size = Old.size() - Taken + Written;
  tBlock* Block = Size > 0 ? tBlock::Make(Size, {}) : nullptr;
  if (Block) {
    char* Out = Block->LinesData();
    Old.copy(Out, At);
    Out += At;
    if (Written > 0) {
      const auto Word = static_cast<uint32_t>(Length);
      std::memcpy(Out, &Word, sizeof Word);
      Out += sizeof Word;
      Name.copy(Out, Name.size());
      Out[Name.size()] = '=';
      Value.copy(Out + Name.size() + 1, Value.size());
      Out += Length;
    }
    Old.substr(At + Taken).copy(Out, Old.size() - At - Taken);
  }
  Hold(Block);
}

std::vector<std::string> tOpenParams::Lines() const {
  std::vector<std::string> Lines;
  ForEachLine([&](std::string_view Line) {
    Lines.emplace_back(Line);
    return false;
  });
  return Lines;
}
