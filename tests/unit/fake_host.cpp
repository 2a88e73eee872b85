#include "fake_host.h"

#include <cstdlib>
#include <type_traits>

#include "hostapi/host_abi.h"
#include "hostapi/host_stand_ins.h"
#include "platform/clock.h"

namespace fakehost {
namespace {

namespace abi = tovrel::hostabi;

// Each thread's last answer: valid until that thread's next call, which is
// all the plug-in needs (it copies a result at once).
thread_local std::string t_answer;

// Every host function of the list hands its call to the fake host: texts as
// they are, integers and logicals in decimal; a text result is the answer,
// any other the answer read as a number.
struct Handler {
  // A null text is recorded as an empty one, because std::string must not be built from a null
  // pointer.
  static std::string Argument(const char* text) { return text != nullptr ? text : ""; }
  static std::string Argument(abi::Integer value) { return std::to_string(value); }
  static std::string Argument(abi::Logical value) { return std::to_string(static_cast<std::int32_t>(value)); }

  template <typename Result, typename... Arguments>
  static Result Answer(abi::Function function, Arguments... arguments) {
    // The braced list converts the arguments from left to right, so the record keeps their order.
    const char* answer = FakeHost::Instance().Answer(abi::NameOf(function), {Argument(arguments)...});
    if constexpr (std::is_same_v<Result, abi::Text>) {
      return answer;
    } else if constexpr (!std::is_void_v<Result>) {
      // atoi gives 0 for a text that does not start with a number: an empty answer reads as 0, and
      // so does the default send answer, which starts with a brace.
      return static_cast<Result>(std::atoi(answer));
    }
  }
};

}  // namespace

FakeHost& FakeHost::Instance() {
  static FakeHost host;
  return host;
}

void FakeHost::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
  responder_ = nullptr;
  recallResponder_ = nullptr;
  cachedGroups_ = "[]";
  beforeCachedGroups_ = nullptr;
}

void FakeHost::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void FakeHost::SetRecallResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  recallResponder_ = std::move(responder);
}

void FakeHost::SetClock(std::function<std::int64_t()> clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

void FakeHost::SetCachedGroups(const std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  cachedGroups_ = json;
}

void FakeHost::BeforeCachedGroups(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  beforeCachedGroups_ = std::move(hook);
}

std::vector<Call> FakeHost::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<Call> FakeHost::CallsTo(const std::string& function) const {
  std::vector<Call> out;
  // Works on the copy from Calls, which takes mutex_ itself; holding it here as well would lock a
  // non-recursive mutex twice.
  for (const Call& call : Calls()) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

std::vector<std::string> FakeHost::LogLines() const {
  std::vector<std::string> lines;
  for (const Call& call : CallsTo(abi::kLog)) lines.push_back(call.arguments.at(0));
  return lines;
}

std::string FakeHost::ApiTable() { return abi::ApiTableText(abi::StandInAddresses<Handler>()); }

const char* FakeHost::Answer(const char* function, std::vector<std::string> arguments) {
  Call call;
  call.function = function;
  call.arguments = std::move(arguments);
  const bool recall = call.function == abi::kRecallGroupMessage || call.function == abi::kRecallPrivateMessage;
  Responder responder;
  std::string groups;
  std::function<void()> beforeGroups;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    call.microseconds = clock_ ? clock_() : tovrel::MonotonicMicroseconds();
    calls_.push_back(call);
    responder = recall ? recallResponder_ : responder_;
    groups = cachedGroups_;
    beforeGroups = beforeCachedGroups_;
  }
  const bool send = call.function == abi::kSendGroupMessage || call.function == abi::kSendPrivateMessage ||
                    call.function == abi::kSendGroupMarkdown || call.function == abi::kSendPrivateMarkdown;
  if (call.function == abi::kGetCachedGroups) {
    if (beforeGroups) beforeGroups();
    t_answer = groups;
  } else if (recall) {
    t_answer = responder ? responder(call) : std::string("1");
  } else if (!send) {
    t_answer.clear();
  } else {
    t_answer = responder ? responder(call) : std::string("{\"code\":0,\"message\":\"ok\"}");
  }
  return t_answer.c_str();
}

std::string MemoryIniFiles::Read(const std::string& file, const std::string& section, const std::string& key,
                                 const std::string& fallback) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = values_.find({file, section, key});
  // The fallback stands in for a missing entry; a stored empty text comes back empty.
  return it == values_.end() ? fallback : it->second;
}

bool MemoryIniFiles::Write(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failingSection_.empty() && section == failingSection_) return false;
  values_[{file, section, key}] = value;
  return true;
}

void MemoryIniFiles::FailWritesTo(const std::string& section) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingSection_ = section;
}

std::vector<std::string> MemoryIniFiles::Contents(const std::string& file) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines;
  // The map sorts by file, section and key, so the lines come by section and then key, whatever
  // the order of the writes.
  for (const auto& [where, value] : values_) {
    if (std::get<0>(where) == file) lines.push_back(std::get<1>(where) + "." + std::get<2>(where) + "=" + value);
  }
  return lines;
}

bool CountingKeyDerivation::DeriveKey(std::string_view secret, const std::uint8_t* salt, std::size_t saltSize,
                                      std::uint32_t iterations, std::uint8_t* key, std::size_t keySize) {
  ++runs;
  // The round count just alters the start value, so a large count takes no longer than a small
  // one.
  std::uint64_t h = 1469598103934665603ull ^ iterations;  // FNV-1a over secret and salt
  auto mix = [&h](std::uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
  for (char c : secret) mix(static_cast<std::uint8_t>(c));
  for (std::size_t i = 0; i < saltSize; ++i) mix(salt[i]);
  for (std::size_t i = 0; i < keySize; ++i) {
    mix(static_cast<std::uint8_t>(i));
    key[i] = static_cast<std::uint8_t>(h >> 56);
  }
  return true;
}

FakeContext::FakeContext() {
  host_.LoadApiTable(FakeHost::ApiTable());
  FakeHost::Instance().SetClock([this] { return system.NowMicroseconds(); });
}

FakeContext::~FakeContext() { FakeHost::Instance().SetClock(nullptr); }

std::string FakeContext::MasterId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return masterId_;
}

void FakeContext::SetMasterId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  masterId_ = id;
}

std::string FakeContext::DataFolder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataFolder_;
}

std::string FakeContext::TemplateId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return templateId_;
}

tovrel::BroadcastLimits FakeContext::Limits() const {
  // Copied out under the lock, so a caller cannot see a half-finished SetLimits.
  std::lock_guard<std::mutex> lock(mutex_);
  return limits_;
}

std::string FakeContext::RunDirectory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runDirectory_;
}

void FakeContext::SetRunDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  runDirectory_ = directory;
}

void FakeContext::SetDataFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataFolder_ = folder;
}

void FakeContext::SetTemplateId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  templateId_ = id;
}

void FakeContext::SetLimits(const tovrel::BroadcastLimits& limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  limits_ = limits;
}

}  // namespace fakehost
