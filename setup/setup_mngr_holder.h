// The process-wide holder of the setup managers: one manager for each pair
// of settings plug-in name and parameters id, shared by every session opened
// with that pair. Touched only while sessions are constructed (under the
// session table's lock) and at module start and stop; takes no lock itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/setup_mngr.h"

class tATSSetupMNGRHolder {
 public:
  tATSSetupMNGRHolder() = default;
  tATSSetupMNGRHolder(const tATSSetupMNGRHolder&) = delete;
  tATSSetupMNGRHolder& operator=(const tATSSetupMNGRHolder&) = delete;

  // The manager keyed PluginName + "->" + ParamsID (letter case ignored),
  // made empty and kept when there is none yet. The reference stays valid
  // until the holder is destroyed.
  tATSSetupMNGR& GetSetupMNGR(std::string_view PluginName, std::string_view ParamsID);

  std::size_t Count() const { return FManagers.size(); }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<tATSSetupMNGR>>> FManagers;
};
