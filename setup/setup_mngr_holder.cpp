#include "setup/setup_mngr_holder.h"

#include "platform/codepage.h"

tATSSetupMNGR& tATSSetupMNGRHolder::GetSetupMNGR(std::string_view PluginName,
                                                 std::string_view ParamsID) {
  // Every session looks its manager up when it is made: the names are
  // compared piece by piece where they lie, and the key is built only for
  // a new manager.
  constexpr std::string_view kJoin = "->";
  for (auto& [Name, Manager] : FManagers) {
    const std::string_view Key = Name;
    if (Key.size() == PluginName.size() + kJoin.size() + ParamsID.size() &&
        platform::SameTextCp1251(Key.substr(0, PluginName.size()), PluginName) &&
        platform::SameTextCp1251(Key.substr(PluginName.size(), kJoin.size()), kJoin) &&
        platform::SameTextCp1251(Key.substr(PluginName.size() + kJoin.size()), ParamsID))
      return *Manager;
  }
  std::string Key(PluginName);
  Key += kJoin;
  Key += ParamsID;
  FManagers.emplace_back(std::move(Key), std::make_unique<tATSSetupMNGR>());
  return *FManagers.back().second;
}
