// What the chat commands need of the plug-in's state and of the system.
//
// The plug-in frame implements this interface; the commands never see the
// frame itself, so they can be read and tested alone. Everything outside the
// commands is reached through it: the settings, the host, the broadcasts
// under way and scheduled, INI files, the key derivation, and the system's clock, threads
// and files (platform/env.h). The system's services in the plug-in,
// stand-ins in native tests (a fake clock, INI files in memory, a fast
// derivation).
//
// Thread-safe: every method may be called from any thread at any time. Texts
// are returned as copies taken under the state's lock, so a caller never holds
// a text that another thread replaces.
#pragma once

#include <string>

#include "commands/broadcast_limits.h"
#include "commands/send_mode.h"

namespace tovrel {

class BroadcastRegistry;
class Env;
class HostApi;
class IniFiles;
class KeyDerivation;
class ScheduleStore;

class CommandContext {
 public:
  virtual ~CommandContext() = default;

  // The plug-in's data folder, ending with a backslash; empty before Init
  // (data_folder.h).
  virtual std::string DataFolder() const = 0;
  // The host program's directory, without a trailing backslash.
  virtual std::string RunDirectory() const = 0;

  virtual std::string MasterId() const = 0;
  virtual void SetMasterId(const std::string& id) = 0;
  virtual std::string TemplateId() const = 0;
  virtual SendMode CurrentSendMode() const = 0;
  // The broadcasts' retry limit and worker limit, as Enable read them.
  virtual BroadcastLimits Limits() const = 0;

  // The one host API bridge; only read after Init.
  virtual HostApi& Host() = 0;
  // The broadcasts under way; lives as long as the context.
  virtual BroadcastRegistry& Broadcasts() = 0;
  // The scheduled broadcasts ("定时群发"); lives as long as the context.
  virtual ScheduleStore& Schedules() = 0;

  // INI files (the master file) and the key derivation that seals
  // verification codes (platform/ini.h, platform/key_derivation.h).
  virtual IniFiles& Ini() = 0;
  virtual KeyDerivation& Keys() = 0;
  // The clock, pauses, thread starts, the module pin and files.
  virtual Env& System() = 0;
};

}  // namespace tovrel
