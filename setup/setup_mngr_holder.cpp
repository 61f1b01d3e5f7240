#include "setup/setup_mngr_holder.h"

#include "platform/codepage.h"

tATSSetupMNGR& tATSSetupMNGRHolder::GetSetupMNGR(std::string_view PluginName,
                                                 std::string_view ParamsID) {
  std::string Key(PluginName);
  Key += "->";
  Key += ParamsID;
  for (auto& [Name, Manager] : FManagers)
    if (platform::SameTextCp1251(Name, Key)) return *Manager;
  FManagers.emplace_back(std::move(Key), std::make_unique<tATSSetupMNGR>());
  return *FManagers.back().second;
}
