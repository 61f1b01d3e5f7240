// Node lists (key Nodes of a group section): which nodes a group holds.
//
// Items are separated by commas, blanks or both, and may be enclosed in
// double quotes. An item is a node number or a range "first-last" (both ends
// included, ends read as setup integers). Items that are no whole number, a
// range with an end that is no whole number, and a lone "-" hold nothing; a
// range whose first number is above its last holds nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The range one item of a node list stands for: a number, or "first-last"
// split at the first "-". False for an item that holds nothing readable; a
// range whose first number is above its last reads but holds no node.
bool ReadNodeRange(std::string_view Item, int32_t& Low, int32_t& High);

// The test read straight from the text, item by item, stopping at the first
// item that holds Node.
bool IsNodeInRanges(std::string_view NodesText, int32_t Node);

// IsNodeInRanges for several nodes in one reading of the text: bit I of the
// result is set when Nodes[I] is held. Nodes past the 64th are not looked at.
uint64_t NodesInRanges(std::string_view NodesText, std::span<const int32_t> Nodes);

// A node list parsed once, for lookups that must not read the text again.
// Answers exactly as IsNodeInRanges on the text it was made from.
class tNodeList {
 public:
  tNodeList() = default;
  explicit tNodeList(std::string_view NodesText);

  struct tRange {
    int32_t Low;
    int32_t High;
  };

  bool Contains(int32_t Node) const;
  bool Empty() const { return FRanges.empty(); }
  // The nodes held, as ranges sorted by Low, disjoint and not adjacent.
  const std::vector<tRange>& Ranges() const { return FRanges; }

 private:
  std::vector<tRange> FRanges;
};
