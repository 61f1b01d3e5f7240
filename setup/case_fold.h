// Letter case in setup texts and setup-manager keys. Section names, keys and
// the managers' plug-in/parameters keys are compared without regard to
// letter case. The texts are code page 1251, so Cyrillic capitals fold to
// their small letters just as Latin ones do; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

// The small letter of C, or C itself when it is no capital.
char FoldLetterCase(char C);

// Text with every capital replaced by its small letter.
std::string FoldedText(std::string_view Text);

// True when A and B differ at most in letter case.
bool SameTextIgnoringCase(std::string_view A, std::string_view B);
