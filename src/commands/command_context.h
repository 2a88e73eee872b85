// What the chat commands need of the plug-in's state.
//
// The plug-in frame implements this interface; the commands never see the
// frame itself, so they can be read and tested alone.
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
class HostApi;
class IniFiles;
class KeyDerivation;

class CommandContext {
 public:
  virtual ~CommandContext() = default;

  // The plug-in's data folder, ending with a backslash; empty before Init.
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

  // The platform services the commands use beside the host: INI files (the
  // master file) and the key derivation that seals verification codes. The
  // system's in the plug-in, stand-ins in native tests (platform/ini.h,
  // platform/key_derivation.h).
  virtual IniFiles& Ini() = 0;
  virtual KeyDerivation& Keys() = 0;
};

}  // namespace tovrel
