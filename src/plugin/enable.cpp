#include "plugin/enable.h"

#include "platform/ini.h"
#include "plugin/config_dictionary.h"
#include "plugin/ensure_folder.h"
#include "plugin/settings_files.h"

namespace tovrel {

void RunEnable(PluginState& state) {
  const std::string folder = state.DataFolder();
  if (folder.empty()) {
    state.WithConfigDictionary([](HashTable& table) { table.Create(kItemText, kItemText); });
    state.SetMasterId("");
    state.SetTemplateId("");
    state.SetSendMode("");
    return;
  }
  EnsureFolder(folder);

  const std::string config = folder + kConfigFile;
  state.WithConfigDictionary([&](HashTable& table) {
    table.Create(kItemText, kItemText);
    LoadConfigDictionary(table, config);
  });

  state.SetMasterId(IniRead(folder + kMasterFile, kMasterSection, kMasterKey, ""));
  state.SetTemplateId(IniRead(config, kTemplateSection, kTemplateKey, ""));
  state.SetSendMode(IniRead(config, kSendModeSection, kSendModeKey, ""));
}

void RunDisable(PluginState& state) {
  state.WithConfigDictionary([](HashTable& table) { table.Detach(); });
}

}  // namespace tovrel
