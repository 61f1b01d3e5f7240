#include "setup/node_list.h"

#include <algorithm>
#include <string>

#include "boundary/comma_text.h"
#include "setup/setup_integer.h"

bool IsNodeInRanges(std::string_view NodesText, int32_t Node) {
  for (const std::string& Item : ReadCommaText(NodesText)) {
    const std::size_t Dash = Item.find('-');
    int32_t Low, High;
    if (Dash == std::string::npos) {
      if (TryReadSetupInteger(Item, Low) && Low == Node) return true;
    } else if (TryReadSetupInteger(std::string_view(Item).substr(0, Dash), Low) &&
               TryReadSetupInteger(std::string_view(Item).substr(Dash + 1), High) && Low <= Node &&
               Node <= High) {
      return true;
    }
  }
  return false;
}

tNodeList::tNodeList(std::string_view NodesText) {
  for (const std::string& Item : ReadCommaText(NodesText)) {
    const std::string_view Text = Item;
    const std::size_t Dash = Text.find('-');
    tRange Range{0, 0};
    bool Valid;
    if (Dash == std::string_view::npos) {
      Valid = TryReadSetupInteger(Text, Range.Low);
      Range.High = Range.Low;
    } else {
      Valid = TryReadSetupInteger(Text.substr(0, Dash), Range.Low) &&
              TryReadSetupInteger(Text.substr(Dash + 1), Range.High);
    }
    if (Valid && Range.Low <= Range.High) FRanges.push_back(Range);
  }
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
  FRanges.shrink_to_fit();
}

bool tNodeList::Contains(int32_t Node) const {
  // The last range that starts at or below Node is the only one that can hold it.
  const auto After = std::upper_bound(FRanges.begin(), FRanges.end(), Node,
                                      [](int32_t Value, const tRange& R) { return Value < R.Low; });
  return After != FRanges.begin() && Node <= std::prev(After)->High;
}
