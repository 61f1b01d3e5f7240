// Comma text: the list encoding shared by the variable store's packed text,
// code lists (ParseShortList, ChanPlay) and tone lists.
//
// Writing: an empty list gives the empty text; a list of one empty item gives
// two double quotes; otherwise the items are joined by ",", and an item that
// holds a blank, a control character, a double quote or a comma is enclosed
// in double quotes with each quote inside doubled.
//
// Reading: leading blanks and control characters are skipped; a quoted item
// runs to its closing quote (a doubled quote stands for one; without a
// closing quote it runs to the end); any other item runs to the first blank,
// control character or comma; blanks after an item are skipped; a comma ends
// the item, and a comma that is the text's last character adds an empty item.
// A zero byte ends the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string WriteCommaText(const std::vector<std::string>& Items);
std::vector<std::string> ReadCommaText(std::string_view Text);

// Reads Text by the same rules without building the list: calls Item with
// each item in turn, as a view that lasts for the call only, until Item
// returns false.
template <typename tItemFn>
void ForEachCommaItem(std::string_view Text, tItemFn&& Item) {
  if (std::size_t Zero = Text.find('\0'); Zero != std::string_view::npos)
    Text = Text.substr(0, Zero);
  const std::size_t End = Text.size();
  const auto IsBlankOrControl = [&](std::size_t I) {
    return static_cast<unsigned char>(Text[I]) <= ' ';  // no zero byte is left
  };
  std::string Unquoted;  // a quoted item with doubled quotes inside
  std::size_t P = 0;
  while (P < End && IsBlankOrControl(P)) ++P;
  while (P < End) {
    bool GoOn;
    if (Text[P] == '"') {
      const std::size_t Start = ++P;
      bool Doubled = false;
      while (P < End) {
        if (Text[P] != '"') {
          ++P;
        } else if (P + 1 < End && Text[P + 1] == '"') {
          Doubled = true;
          P += 2;
        } else {
          break;
        }
      }
      std::string_view Content = Text.substr(Start, P - Start);
      if (Doubled) {
        // Every quote left inside is the first of a doubled pair.
        Unquoted.clear();
        for (std::size_t I = 0; I < Content.size(); ++I) {
          Unquoted += Content[I];
          if (Content[I] == '"') ++I;
        }
        Content = Unquoted;
      }
      if (P < End) ++P;  // closing quote
      GoOn = Item(Content);
    } else {
      const std::size_t Start = P;
      while (P < End && !IsBlankOrControl(P) && Text[P] != ',') ++P;
      GoOn = Item(Text.substr(Start, P - Start));
    }
    if (!GoOn) return;
    while (P < End && IsBlankOrControl(P)) ++P;
    if (P < End && Text[P] == ',') {
      if (P + 1 == End && !Item(std::string_view())) return;
      do {
        ++P;
      } while (P < End && IsBlankOrControl(P));
    }
  }
}
