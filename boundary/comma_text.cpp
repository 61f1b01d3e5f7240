#include "boundary/comma_text.h"

namespace {

bool NeedsQuotes(const std::string& Item) {
  // A zero byte is a control character like any other and the whole item
  // is looked at: where zero bytes are dropped later (the variables'
  // hexadecimal form), a blank or comma behind one must not split the item.
  for (unsigned char C : Item)
    if (C <= ' ' || C == '"' || C == ',') return true;
  return false;
}

std::string Quoted(const std::string& Item) {
  std::string Result = "\"";
  for (char C : Item) {
    if (C == '"') Result += '"';
    Result += C;
  }
  Result += '"';
  return Result;
}

}  // namespace

std::string WriteCommaText(const std::vector<std::string>& Items) {
  if (Items.size() == 1 && Items[0].empty()) return "\"\"";
  std::string Result;
  for (std::size_t I = 0; I < Items.size(); ++I) {
    if (I) Result += ',';
    Result += NeedsQuotes(Items[I]) ? Quoted(Items[I]) : Items[I];
  }
  return Result;
}

std::vector<std::string> ReadCommaText(std::string_view Text) {
  std::vector<std::string> Items;
  ForEachCommaItem(Text, [&](std::string_view Item) {
    Items.emplace_back(Item);
    return true;
  });
  return Items;
}
