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
