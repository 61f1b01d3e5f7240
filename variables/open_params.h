// Taking session variables out of the open-parameter lines.
//
// A line "<section>.<name>=<value>" whose section is one of the store's
// (matched exactly) sets that variable and leaves the list; every other
// line stays, in its order. The lines are taken from the last to the
// first, so the earliest of several lines for one variable decides its
// value, and an empty value removes what a later line had set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "variables/variable_container.h"

void TakeVariablesFromParams(std::vector<std::string>& Params, tVariableContainer& Variables);

// A session's open-parameter lines once the variables are taken out: the
// lines of a tNameValueLines, read and changed by its rules, kept in one
// block of their exact size (every line behind its length) instead of a
// list of strings. A session keeps them from its opening to its end and
// reads a few of them; they change at most once or twice a call.
//
// A host opens its sessions with one text, the same for each call: the
// sessions opened with one text (one that sets no variable) share its
// block, read only, and the text is split once while any of them lives. A
// session that changes its lines takes a block of its own.
class tOpenParams {
 public:
  tOpenParams() = default;
  tOpenParams(const tOpenParams&) = delete;
  tOpenParams& operator=(const tOpenParams&) = delete;
  ~tOpenParams();

  // The lines of Text (split as tNameValueLines::SetText splits them)
  // with the variable lines taken into Variables.
  void SetText(std::string_view Text, tVariableContainer& Variables);

  // The value of the first line with that name (names match without
  // regard to letter case), or the empty text; the view lasts until the
  // next change.
  std::string_view Find(std::string_view Name) const;
  std::string GetValue(std::string_view Name) const { return std::string(Find(Name)); }
  // As tNameValueLines::SetValue.
  void SetValue(std::string_view Name, std::string_view Value);

  std::vector<std::string> Lines() const;

  // Holds the lines Other holds now, without copying them: a block of
  // lines is never changed once written, so the views Find gave for
  // either stay good while this one holds it.
  void Share(const tOpenParams& Other);

  struct tBlock;

 private:
  // The lines' bytes (none without a block).
  std::string_view Bytes() const;
  // Where the first line with that name begins (its length word) and the
  // bytes it takes with it; npos when there is none.
  std::size_t FindLine(std::string_view Name, std::size_t& Taken) const;
  // Calls Visit(line) for each line until it returns true.
  template <typename tVisit>
  void ForEachLine(tVisit&& Visit) const;
  // Takes Block in place of the block held now (either may be null).
  void Hold(tBlock* Block);

  tBlock* FBlock = nullptr;
};
