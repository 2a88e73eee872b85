// PluginState: the plug-in's process-wide state.
//
// One instance exists while the library is loaded (made at load, freed at
// unload). It holds the identity, the data folder, the host API bridge, the
// configuration dictionary, the settings the commands use, the
// broadcasts under way and the scheduled ones.
//
// Thread contract: the host calls the exports from threads of its choosing,
// broadcasts run on host threads and on workers of their own. Every text is
// read as a copy taken under one lock and replaced by a swap under the same
// lock, so no thread ever uses a text that another has freed. The HostApi and
// the ConfigDictionary instances are made at load and never replaced; the
// dictionary's table is touched only under a lock of its own.
#pragma once

#include <functional>
#include <string>

#include "commands/broadcast/registry.h"
#include "commands/command_context.h"
#include "commands/timed/schedule_store.h"
#include "hashtable/hash_table.h"
#include "hostapi/host_api.h"
#include "platform/locks.h"

namespace tovrel {

class PluginState final : public CommandContext {
 public:
  // With the system's INI files, key derivation and services (the Windows build's).
  PluginState();
  // With these; they must outlive the state.
  PluginState(IniFiles& ini, KeyDerivation& keys, Env& system);
  PluginState(const PluginState&) = delete;
  PluginState& operator=(const PluginState&) = delete;

  std::string Name() const;
  std::string Description() const;
  void SetIdentity(const std::string& name, const std::string& description);

  std::string DataFolder() const override;
  std::string RunDirectory() const override;
  // Sets the run directory and the data folder derived from it and the name:
  // run directory + "\插件数据\" + name + "\".
  void SetRunDirectory(const std::string& runDirectory);

  std::string MasterId() const override;
  void SetMasterId(const std::string& id) override;
  std::string TemplateId() const override;
  void SetTemplateId(const std::string& id);
  SendMode CurrentSendMode() const override;
  void SetSendMode(SendMode mode);
  BroadcastLimits Limits() const override;
  void SetLimits(const BroadcastLimits& limits);

  unsigned PathCodePage() const { return pathCodePage_; }

  HostApi& Host() override { return hostApi_; }
  BroadcastRegistry& Broadcasts() override { return broadcasts_; }
  ScheduleStore& Schedules() override { return schedules_; }
  IniFiles& Ini() override { return ini_; }
  KeyDerivation& Keys() override { return keys_; }
  Env& System() override { return system_; }

  // Runs `use` on the configuration dictionary under the dictionary's lock.
  void WithConfigDictionary(const std::function<void(HashTable&)>& use);

 private:
  std::string Read(const std::string& value) const;
  void Replace(std::string& value, const std::string& with);

  mutable Mutex mutex_;
  std::string name_;
  std::string description_;
  std::string runDirectory_;
  std::string dataFolder_;
  std::string masterId_;
  std::string templateId_;
  SendMode sendMode_ = SendMode::kPlainText;
  BroadcastLimits limits_;
  const unsigned pathCodePage_;

  HostApi hostApi_;
  IniFiles& ini_;
  KeyDerivation& keys_;
  Env& system_;
  BroadcastRegistry broadcasts_;
  ScheduleStore schedules_;

  Mutex dictionaryMutex_;
  HashTable configDictionary_;
};

}  // namespace tovrel
