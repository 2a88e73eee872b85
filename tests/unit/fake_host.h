// A host for the native tests of the commands: the host functions that the
// commands call, as native functions in an API table, recording every call
// (at the calling thread's time on the context's clock) and answering
// through a responder the test sets; INI files in memory; a fast stand-in
// for the key derivation that counts its runs; the system's services on a
// clock of the test's own (fake_env.h); and a CommandContext over them whose
// settings the test sets.
//
// Every function of the host's list is there (hostapi/host_stand_ins.h).
//
// Thread-safe: the plug-in calls from the dispatching thread and its workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "commands/broadcast/registry.h"
#include "commands/command_context.h"
#include "fake_env.h"
#include "hostapi/host_api.h"
#include "platform/ini.h"
#include "platform/key_derivation.h"

namespace fakehost {

struct Call {
  std::string function;  // the published name
  std::vector<std::string> arguments;
  std::int64_t microseconds = 0;  // arrival, on the clock of the context (else the monotonic clock)
};

// The answer of one call; runs on the caller's thread, outside the record's lock.
using Responder = std::function<std::string(const Call&)>;

class FakeHost {
 public:
  static FakeHost& Instance();

  void Reset();  // forgets the calls; answers "{\"code\":0,\"message\":\"ok\"}", groups "[]", recalls "1"
  void SetResponder(Responder responder);        // the four sends the commands make
  void SetRecallResponder(Responder responder);  // 撤回群聊消息 and 撤回单聊消息
  // What the calls' times are read from; null: the monotonic clock.
  void SetClock(std::function<std::int64_t()> clock);
  void SetCachedGroups(const std::string& json);
  // Runs on the caller's thread before "取缓存全部群" is answered (a slow host).
  void BeforeCachedGroups(std::function<void()> hook);

  std::vector<Call> Calls() const;
  std::vector<Call> CallsTo(const std::string& function) const;
  // The texts of the lines written to the log.
  std::vector<std::string> LogLines() const;

  // The API table text with this host's functions.
  static std::string ApiTable();

  // For the host functions: records the call and gives its answer (the four
  // sends the commands make get the responder's, the two recalls the recall
  // responder's, "取缓存全部群" the cached groups, the rest an empty text).
  const char* Answer(const char* function, std::vector<std::string> arguments);

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  Responder responder_;
  Responder recallResponder_;
  std::function<std::int64_t()> clock_;
  std::string cachedGroups_ = "[]";
  std::function<void()> beforeCachedGroups_;
};

// INI files as a map, with the private-profile functions' fallback rule.
class MemoryIniFiles final : public tovrel::IniFiles {
 public:
  std::string Read(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& fallback) override;
  bool Write(const std::string& file, const std::string& section, const std::string& key,
             const std::string& value) override;
  // The keys of one file, "section.key=value" in order.
  std::vector<std::string> Contents(const std::string& file) const;
  // Writes to this section fail from now on, and change nothing (empty: none fail).
  void FailWritesTo(const std::string& section);

 private:
  mutable std::mutex mutex_;
  std::string failingSection_;
  std::map<std::tuple<std::string, std::string, std::string>, std::string> values_;
};

// Derives a key by mixing the secret, the salt and the round count (no
// cryptography: the logic around it is what the tests look at), and counts
// its runs.
class CountingKeyDerivation final : public tovrel::KeyDerivation {
 public:
  bool DeriveKey(std::string_view secret, const std::uint8_t* salt, std::size_t saltSize, std::uint32_t iterations,
                 std::uint8_t* key, std::size_t keySize) override;
  std::atomic<int> runs{0};
};

class FakeContext final : public tovrel::CommandContext {
 public:
  FakeContext();  // the host's clock is this context's while it lives
  ~FakeContext() override;
  std::string DataFolder() const override;
  std::string RunDirectory() const override;
  std::string TemplateId() const override;
  tovrel::SendMode CurrentSendMode() const override { return mode.load(); }
  tovrel::BroadcastLimits Limits() const override;
  tovrel::HostApi& Host() override { return host_; }
  tovrel::BroadcastRegistry& Broadcasts() override { return broadcasts_; }
  tovrel::IniFiles& Ini() override { return ini; }
  tovrel::KeyDerivation& Keys() override { return keys; }
  tovrel::Env& System() override { return system; }
  std::string MasterId() const override;
  void SetMasterId(const std::string& id) override;

  void SetDataFolder(const std::string& folder);
  // The host's directory (the friend file lies under it); empty at first.
  void SetRunDirectory(const std::string& directory);
  void SetTemplateId(const std::string& id);
  void SetLimits(const tovrel::BroadcastLimits& limits);

  std::atomic<tovrel::SendMode> mode{tovrel::SendMode::kPlainText};
  MemoryIniFiles ini;
  CountingKeyDerivation keys;
  FakeEnv system;

 private:
  mutable std::mutex mutex_;
  std::string masterId_ = "master";
  std::string dataFolder_;
  std::string runDirectory_;
  std::string templateId_ = "tpl";
  tovrel::BroadcastLimits limits_;
  tovrel::HostApi host_;
  tovrel::BroadcastRegistry broadcasts_;
};

}  // namespace fakehost
