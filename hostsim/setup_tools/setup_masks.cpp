/*
 * Finds the first cause that keeps a mask from working as written and returns it as text, or an
 * empty string when there is none. A dial mask is split at its first semicolon: the number part is
 * checked before the calling-number part, because a fault in the first leaves the number as
 * received, while one in the second only drops the caller's number. Both parts share the checks of
 * the parenthesised range. Number-plan masks have their own, separate rules.
 */
#include "hostsim/setup_tools/setup_masks.h"

#include <algorithm>
#include <string_view>

#include "hostsim/setup_tools/setup_texts.h"
#include "platform/codepage.h"
#include "setup/outgoing_params.h"
#include "setup/setup_integer.h"
#include "transit/trim.h"

namespace setup_tools {

namespace {

// Only the success of the conversion matters; the value and the error text are dropped because the
// callers word the problem themselves.
bool IsMaskInteger(std::string_view Text) {
  int32_t Value;
  std::string Error;
  return TryConvertMaskInteger(Text, Value, Error);
}

// What keeps the range of a rewriting text from being applied; empty when
// nothing does.
std::string RangeProblem(std::string_view Rewriting) {
  const std::size_t Open = Rewriting.find('(');
  // Without "(" the text is purely literal, which is no problem.
  if (Open == std::string_view::npos) return {};
  const std::size_t Close = Rewriting.find(')');
  if (Close == std::string_view::npos)
    return "the range " + Quoted(Rewriting.substr(Open)) + " lacks its closing parenthesis \")\"";
  if (Close < Open) return "its \")\" comes before its \"(\"";
  // For "(2-5)" Inner is "2-5" and Dash is 1, so "2" and "5" are checked. "(5)" has no dash and is
  // reported.
  const std::string_view Inner = Rewriting.substr(Open + 1, Close - Open - 1);
  const std::size_t Dash = Inner.find('-');
  if (Dash == std::string_view::npos)
    return "the range " + Quoted(Rewriting.substr(Open, Close - Open + 1)) +
           " has no \"-\": write (first-) for the digits from first to the end, or (first-last)";
  if (!IsMaskInteger(Inner.substr(0, Dash)))
    return "the range's first position " + Quoted(Inner.substr(0, Dash)) + " is no number";
  // Inner holds at least the dash here, so back() is valid. A final dash, as in "(2-)", means up
  // to the end and leaves no last position to check.
  if (Inner.back() != '-' && !IsMaskInteger(Inner.substr(Dash + 1)))
    return "the range's last position " + Quoted(Inner.substr(Dash + 1)) + " is no number";
  return {};
}

std::string SecondRange(std::string_view Rewriting, const char* Subject) {
  // Callers run RangeProblem first, so the first range is known to be usable when this text is
  // given.
  if (std::count(Rewriting.begin(), Rewriting.end(), '(') < 2) return {};
  return std::string("it holds a second \"(\": only the first range takes digits of ") + Subject +
         ", the rest is sent as literal text";
}

}  // namespace

std::string DialMaskProblem(const std::string& Mask) {
  if (Mask == kDisabledDialMask) return {};
  // Near misses such as "Disabled" or " DISABLED" are caught before the checks of form, which
  // would otherwise name a less helpful cause.
  if (platform::Cp1251Lowered(TrimBlanks(Mask)) == "disabled")
    return "it is not \"DISABLED\" exactly (upper case, nothing around it): the module reads it as "
           "a rewriting rule, so these calls are not forbidden; the number is sent as received";
  const std::size_t Semicolon = Mask.find(';');
  // Without a semicolon the count is npos, and the whole mask is the number part.
  const std::string_view Number = std::string_view(Mask).substr(0, Semicolon);
  const std::string_view Caller = Semicolon == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(Mask).substr(Semicolon + 1);
  const char* const AsReceived = ": the module sends the number as received";
  // Must come first: the checks below index Number[1] and cut at position 3.
  if (Number.size() < 3)
    return "its number part " + Quoted(Number) + " is shorter than \"[d]\"" + AsReceived;
  if (Number[1] < '0' || Number[1] > '9')
    return "the number's place " + Quoted(Number.substr(1, 1)) + " in " +
           Quoted(Number.substr(0, 3)) + " is no digit (write [1])" + AsReceived;
  if (std::string Problem = RangeProblem(Number.substr(3)); !Problem.empty())
    return Problem + AsReceived;
  // AsReceived is not added here, since the first range still applies.
  if (std::string Problem = SecondRange(Number.substr(3), "the number"); !Problem.empty())
    return Problem;

  // A mask that ends in a semicolon goes on with an empty caller part and is reported as too
  // short.
  if (Semicolon == std::string::npos) return {};
  const char* const Dropped =
      ": the module applies the number part and leaves the caller's number out";
  // Guards the access to Caller[0] to Caller[2] below.
  if (Caller.size() < 3)
    return "its calling-number part " + Quoted(Caller) + " is shorter than \"[t]\"" + Dropped;
  if (Caller[0] != '[' || Caller[2] != ']')
    return "its calling-number part " + Quoted(Caller) + " does not begin with \"[t]\"" + Dropped;
  const char Type = Caller[1];
  if (Type != '!' && Type != '0' && Type != '1' && Type != '2')
    return "the calling-number type " + Quoted(Caller.substr(1, 1)) +
           " is none of \"!\", \"0\" (coded digits), \"1\", \"2\" (place of the caller's "
           "number)" +
           Dropped;
  if (std::string Problem = RangeProblem(Caller.substr(3)); !Problem.empty())
    return "in the calling-number part, " + Problem + Dropped;
  return SecondRange(Caller.substr(3), "the caller's number");
}

std::string NumberPlanMaskProblem(const std::string& Mask) {
  if (Mask.empty()) return "it is empty: it matches no number";
  if (Mask.find('-') != std::string::npos) return "it holds \"-\": it is never matched";
  const std::size_t FirstFree = Mask.find('x');
  // In "81xx5" FirstFree is 2 and Fixed is 4, so "5" is reported; "81xx" passes.
  if (FirstFree != std::string::npos) {
    const std::size_t Fixed = Mask.find_first_not_of('x', FirstFree);
    if (Fixed != std::string::npos)
      return "it has the fixed character " + Quoted(Mask.substr(Fixed, 1)) +
             " after a free position \"x\": free positions must come last, so it never matches";
  }
  // An "X" after an "x" was already reported above as a fixed character, so this meets masks such
  // as "8X" or "8Xx".
  if (Mask.find('X') != std::string::npos)
    return "it holds \"X\": only a lower-case \"x\" is a free position, \"X\" must be received as "
           "it stands";
  return {};
}

}  // namespace setup_tools
