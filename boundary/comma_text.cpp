#include "boundary/comma_text.h"

namespace {

bool IsBlankOrControl(unsigned char C) { return C >= 1 && C <= ' '; }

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
  if (std::size_t Zero = Text.find('\0'); Zero != std::string_view::npos)
    Text = Text.substr(0, Zero);
  std::vector<std::string> Items;
  std::size_t P = 0;
  const std::size_t End = Text.size();
  const auto At = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  while (P < End && IsBlankOrControl(At(P))) ++P;
  while (P < End) {
    std::string Item;
    if (Text[P] == '"') {
      ++P;
      while (P < End) {
        if (Text[P] == '"') {
          if (P + 1 < End && Text[P + 1] == '"') {
            Item += '"';
            P += 2;
            continue;
          }
          ++P;  // closing quote
          break;
        }
        Item += Text[P++];
      }
    } else {
      const std::size_t Start = P;
      while (P < End && At(P) > ' ' && Text[P] != ',') ++P;
      Item.assign(Text.substr(Start, P - Start));
    }
    Items.push_back(std::move(Item));
    while (P < End && IsBlankOrControl(At(P))) ++P;
    if (P < End && Text[P] == ',') {
      if (P + 1 == End) Items.emplace_back();
      do {
        ++P;
      } while (P < End && IsBlankOrControl(At(P)));
    }
  }
  return Items;
}
