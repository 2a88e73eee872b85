/*
 * Guards the name-to-address table and carries out the two sends that need more than a forwarded
 * call. A load holds the lock exclusively, while a lookup shares it just long enough to copy one
 * integer out. Both Markdown sends go through one template that looks up the address, builds the
 * parameter text and then calls.
 */
#include "hostapi/host_api.h"

#include <mutex>
#include <shared_mutex>

#include "hostapi/host_abi.h"

namespace tovrel {
namespace {

using hostabi::Function;

// The two Markdown sends: the parameter text is made only when there is a
// function to hand it to.
template <Function F>
std::string SendMarkdown(const HostApi& api, const std::string& targetId, const std::string& content,
                         const std::string& templateId, const std::vector<std::string>& keyValues,
                         const std::string& keyboard, const std::string& replyToMessageId) {
  // Looked up once for both the test and the call; Call would search again and could meet a table
  // reloaded in between.
  const std::uintptr_t address = api.AddressOf(hostabi::NameOf(F));
  if (address == 0) return {};
  // An odd number of items gives an empty text, and the send still goes out.
  const std::string parameters = MarkdownParameterText(keyValues);
  return HostApi::CallAt<F>(address, targetId, content, templateId, parameters, keyboard, replyToMessageId);
}

}  // namespace

bool HostApi::LoadApiTable(const std::string& apiTableText) {
  std::unique_lock<SharedMutex> lock(*tableLock_);
  return apiTable_.Load(apiTableText);
}

std::uintptr_t HostApi::AddressOf(std::string_view functionName) const {
  // In a 32-bit build a stored -4096 and a stored 4294963200 both give 0xFFFFF000.
  std::int64_t address = 0;
  {
    // Released before the host is called, so a host function that reloads the table during a call
    // does not wait on its own caller.
    std::shared_lock<SharedMutex> lock(*tableLock_);
    address = apiTable_.GetInteger(functionName);
  }
  // Through the unsigned 64-bit form, so a 32-bit build keeps the low 32 bits.
  return static_cast<std::uintptr_t>(static_cast<std::uint64_t>(address));
}

std::string HostApi::SendGroupMarkdown(const std::string& groupId, const std::string& content,
                                       const std::string& templateId, const std::vector<std::string>& keyValues,
                                       const std::string& keyboard, const std::string& replyToMessageId) const {
  return SendMarkdown<Function::SendGroupMarkdown>(*this, groupId, content, templateId, keyValues, keyboard,
                                                   replyToMessageId);
}

std::string HostApi::SendPrivateMarkdown(const std::string& userId, const std::string& content,
                                         const std::string& templateId, const std::vector<std::string>& keyValues,
                                         const std::string& keyboard, const std::string& replyToMessageId) const {
  return SendMarkdown<Function::SendPrivateMarkdown>(*this, userId, content, templateId, keyValues, keyboard,
                                                     replyToMessageId);
}

}  // namespace tovrel
