// A host for the native tests of the commands: the host functions that the
// broadcasts call, as native functions in an API table, recording every call
// and answering through a responder the test sets; and a CommandContext over
// it whose settings the test sets.
//
// Thread-safe: the plug-in calls from the dispatching thread and its workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commands/broadcast_registry.h"
#include "commands/command_context.h"
#include "hostapi/host_api.h"

namespace fakehost {

struct Call {
  std::string function;  // the published name
  std::vector<std::string> arguments;
  std::int64_t microseconds = 0;  // arrival, monotonic
};

// The answer of one call; runs on the caller's thread, outside the record's lock.
using Responder = std::function<std::string(const Call&)>;

class FakeHost {
 public:
  static FakeHost& Instance();

  void Reset();  // forgets the calls; answers "{\"code\":0,\"message\":\"ok\"}", groups "[]"
  void SetResponder(Responder responder);
  void SetCachedGroups(const std::string& json);

  std::vector<Call> Calls() const;
  std::vector<Call> CallsTo(const std::string& function) const;
  // The texts of the lines written to the log.
  std::vector<std::string> LogLines() const;

  // The API table text with this host's functions.
  static std::string ApiTable();

  // For the host functions.
  const char* Answer(const char* function, std::initializer_list<const char*> arguments);

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  Responder responder_;
  std::string cachedGroups_ = "[]";
};

class FakeContext final : public tovrel::CommandContext {
 public:
  FakeContext();
  std::string DataFolder() const override;
  std::string RunDirectory() const override { return {}; }
  std::string MasterId() const override { return "master"; }
  void SetMasterId(const std::string&) override {}
  std::string TemplateId() const override;
  tovrel::SendMode CurrentSendMode() const override { return mode.load(); }
  tovrel::BroadcastLimits Limits() const override;
  tovrel::HostApi& Host() override { return host_; }
  tovrel::BroadcastRegistry& Broadcasts() override { return broadcasts_; }

  void SetDataFolder(const std::string& folder);
  void SetTemplateId(const std::string& id);
  void SetLimits(const tovrel::BroadcastLimits& limits);

  std::atomic<tovrel::SendMode> mode{tovrel::SendMode::kPlainText};

 private:
  mutable std::mutex mutex_;
  std::string dataFolder_;
  std::string templateId_ = "tpl";
  tovrel::BroadcastLimits limits_;
  tovrel::HostApi host_;
  tovrel::BroadcastRegistry broadcasts_;
};

}  // namespace fakehost
