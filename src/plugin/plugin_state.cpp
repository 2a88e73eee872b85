#include "plugin/plugin_state.h"

#include <mutex>

#include "commands/data_folder.h"
#include "platform/codepage.h"

namespace tovrel {

PluginState::PluginState(IniFiles& ini, KeyDerivation& keys, Env& system)
    : pathCodePage_(kGbkCodePage), ini_(ini), keys_(keys), system_(system) {}

// `value` refers to a member, so the copy must be made before the lock is released; the return
// does that.
std::string PluginState::Read(const std::string& value) const {
  std::lock_guard<Mutex> lock(mutex_);
  return value;
}

void PluginState::Replace(std::string& value, const std::string& with) {
  std::string fresh = with;  // copied outside the lock
  std::lock_guard<Mutex> lock(mutex_);
  value.swap(fresh);
}  // the old text is freed here, after the lock is released

std::string PluginState::Name() const { return Read(name_); }
std::string PluginState::Description() const { return Read(description_); }

void PluginState::SetIdentity(const std::string& name, const std::string& description) {
  Replace(name_, name);
  Replace(description_, description);
}

std::string PluginState::DataFolder() const { return Read(dataFolder_); }
std::string PluginState::RunDirectory() const { return Read(runDirectory_); }

void PluginState::SetRunDirectory(const std::string& runDirectory) {
  Replace(runDirectory_, runDirectory);
  // Uses the name stored at this moment, so SetIdentity has to come first. "D:\bot" and "Tovrel"
  // give "D:\bot\插件数据\Tovrel\".
  Replace(dataFolder_, runDirectory + "\\" + kPluginDataFolder + "\\" + Name() + "\\");
}

std::string PluginState::MasterId() const { return Read(masterId_); }
void PluginState::SetMasterId(const std::string& id) { Replace(masterId_, id); }
std::string PluginState::TemplateId() const { return Read(templateId_); }
void PluginState::SetTemplateId(const std::string& id) { Replace(templateId_, id); }
SendMode PluginState::CurrentSendMode() const {
  std::lock_guard<Mutex> lock(mutex_);
  return sendMode_;
}

void PluginState::SetSendMode(SendMode mode) {
  std::lock_guard<Mutex> lock(mutex_);
  sendMode_ = mode;
}

BroadcastLimits PluginState::Limits() const {
  std::lock_guard<Mutex> lock(mutex_);
  return limits_;
}

void PluginState::SetLimits(const BroadcastLimits& limits) {
  std::lock_guard<Mutex> lock(mutex_);
  limits_ = limits;
}

void PluginState::WithConfigDictionary(const std::function<void(HashTable&)>& use) {
  std::lock_guard<Mutex> lock(dictionaryMutex_);
  // The callback runs with the dictionary lock held and must not keep the reference after it
  // returns.
  use(configDictionary_);
}

}  // namespace tovrel
