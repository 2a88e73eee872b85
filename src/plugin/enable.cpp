#include "plugin/enable.h"

#include "commands/broadcast/control.h"
#include "commands/broadcast/registry.h"
#include "commands/broadcast_limits.h"
#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "commands/send_mode.h"
#include "hostapi/host_api.h"
#include "platform/ini.h"
#include "plugin/config_dictionary.h"
#include "plugin/ensure_folder.h"
#include "plugin/settings_files.h"

namespace tovrel {

void RunEnable(PluginState& state) {
  state.Broadcasts().Open();  // Disable and Uninit close it
  const std::string folder = state.DataFolder();
  if (folder.empty()) {
    state.WithConfigDictionary([](HashTable& table) { table.Create(kItemText, kItemText); });
    state.SetMasterId("");
    state.SetTemplateId("");
    state.SetSendMode(SendMode::kPlainText);
    state.SetLimits({});
    return;
  }
  EnsureFolder(folder);

  const std::string config = DataFilePath(folder, kConfigFile);
  state.WithConfigDictionary([&](HashTable& table) {
    table.Create(kItemText, kItemText);
    LoadConfigDictionary(table, config);
  });

  state.SetMasterId(IniRead(DataFilePath(folder, kMasterFile), kMasterSection, kMasterKey, ""));
  state.SetTemplateId(IniRead(config, kTemplateSection, kTemplateKey, ""));
  const std::string mode = IniRead(config, kSendModeSection, kSendModeKey, "");
  state.SetSendMode(ParseSendMode(mode));
  if (!IsKnownSendModeText(mode)) {
    state.Host().Log(UnknownSendModeLine(mode));
  }
  BroadcastLimits limits;
  limits.retryLimitSeconds =
      PositiveSetting(IniRead(config, kBroadcastSection, kRetryLimitKey, ""), kDefaultRetryLimitSeconds);
  limits.maxWorkers = PositiveSetting(IniRead(config, kBroadcastSection, kMaxWorkersKey, ""), kDefaultMaxWorkers);
  limits.recallWindowSeconds =
      PositiveSetting(IniRead(config, kBroadcastSection, kRecallWindowKey, ""), kDefaultRecallWindowSeconds);
  state.SetLimits(limits);
}

void RunDisable(PluginState& state) {
  EndAllBroadcasts(state, StopReason::kPluginDisabled);
  state.WithConfigDictionary([](HashTable& table) { table.Detach(); });
}

void RunUninit(PluginState& state) { EndAllBroadcasts(state, StopReason::kPluginUninit); }

}  // namespace tovrel
