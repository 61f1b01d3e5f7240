#include "setup/node_list.h"

#include <algorithm>
#include <string>

#include "boundary/comma_text.h"
#include "setup/setup_integer.h"

bool ReadNodeRange(std::string_view Item, int32_t& Low, int32_t& High) {
  const std::size_t Dash = Item.find('-');
  if (Dash == std::string_view::npos) {
    if (!TryReadSetupInteger(Item, Low)) return false;
    High = Low;
    return true;
  }
  return TryReadSetupInteger(Item.substr(0, Dash), Low) &&
         TryReadSetupInteger(Item.substr(Dash + 1), High);
}

bool IsNodeInRanges(std::string_view NodesText, int32_t Node) {
  bool Holds = false;
  ForEachCommaItem(NodesText, [&](std::string_view Item) {
    int32_t Low, High;
    Holds = ReadNodeRange(Item, Low, High) && Low <= Node && Node <= High;
    return !Holds;
  });
  return Holds;
}

uint64_t NodesInRanges(std::string_view NodesText, std::span<const int32_t> Nodes) {
  const std::size_t Count = std::min<std::size_t>(Nodes.size(), 64);
  const uint64_t All = Count == 64 ? ~uint64_t{0} : (uint64_t{1} << Count) - 1;
  uint64_t Held = 0;
  ForEachCommaItem(NodesText, [&](std::string_view Item) {
    int32_t Low, High;
    if (ReadNodeRange(Item, Low, High))
      for (std::size_t I = 0; I < Count; ++I)
        if (Low <= Nodes[I] && Nodes[I] <= High) Held |= uint64_t{1} << I;
    return Held != All;
  });
  return Held;
}

tNodeList::tNodeList(std::string_view NodesText) {
  FRanges.reserve(4);  // most lists hold a few items: one allocation
  ForEachCommaItem(NodesText, [&](std::string_view Item) {
    tRange Range{0, 0};
    if (ReadNodeRange(Item, Range.Low, Range.High) && Range.Low <= Range.High)
      FRanges.push_back(Range);
    return true;
  });
  std::sort(FRanges.begin(), FRanges.end(),
            [](const tRange& A, const tRange& B) { return A.Low < B.Low; });
  // Merge overlapping and adjacent ranges so that one binary search answers.
  std::size_t Kept = 0;
  for (const tRange& Range : FRanges) {
    if (Kept > 0 &&
        static_cast<int64_t>(Range.Low) <= static_cast<int64_t>(FRanges[Kept - 1].High) + 1) {
      FRanges[Kept - 1].High = std::max(FRanges[Kept - 1].High, Range.High);
    } else {
      FRanges[Kept++] = Range;
    }
  }
  FRanges.resize(Kept);
}

bool tNodeList::Contains(int32_t Node) const {
  // The last range that starts at or below Node is the only one that can hold it.
  const auto After = std::upper_bound(FRanges.begin(), FRanges.end(), Node,
                                      [](int32_t Value, const tRange& R) { return Value < R.Low; });
  return After != FRanges.begin() && Node <= std::prev(After)->High;
}
