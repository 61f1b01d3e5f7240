/*
 * Moves variables from the parameter lines into the store, with a strict section lookup so that
 * unmatched lines stay.
 */
#include "variables/open_params.h"

#include "variables/name_value.h"

void TakeVariablesFromParams(std::vector<std::string>& Params, tVariableContainer& Variables) {
  for (std::size_t I = Params.size(); I-- > 0;) {
    const auto Entry = SplitNameValue(Params[I]);
    if (!Entry) continue;  // names no variable
    const auto [SectionName, Name] = tVariableContainer::SplitName(Entry->Name);
    tContainer* Section = Variables.FindSection(SectionName, true);
    if (!Section) continue;
    Section->SetValue(Name, Entry->Value);
    // Entry and Name view this line, so erasing it comes last.
    Params.erase(Params.begin() + static_cast<std::ptrdiff_t>(I));
  }
}
