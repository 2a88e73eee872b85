#include "hostapi/host_api.h"

#include <mutex>
#include <shared_mutex>

#include "hostapi/host_abi.h"

namespace tovrel {
namespace {

namespace abi = hostabi;

// The host's text, copied at once; null is the empty text.
std::string CopyHostText(abi::Text text) { return text != nullptr ? std::string(text) : std::string(); }

// One call into the host: nothing at address 0, else the function at the
// address with the shape Fn, called with the given arguments (texts as
// c_str() pointers, never null). A text result is copied at once.
template <typename Fn, typename... Args>
std::string TextCall(std::uintptr_t address, Args... args) {
  if (address == 0) return {};
  return CopyHostText(reinterpret_cast<Fn>(address)(args...));
}

template <typename Fn, typename... Args>
std::int32_t IntegerCall(std::uintptr_t address, Args... args) {
  if (address == 0) return 0;
  return reinterpret_cast<Fn>(address)(args...);
}

}  // namespace

bool HostApi::LoadApiTable(const std::string& apiTableText) {
  std::unique_lock<SharedMutex> lock(*tableLock_);
  return apiTable_.Load(apiTableText);
}

std::uintptr_t HostApi::AddressOf(std::string_view functionName) const {
  std::int64_t address = 0;
  {
    std::shared_lock<SharedMutex> lock(*tableLock_);
    address = apiTable_.GetInteger(functionName);
  }
  // Through the unsigned 64-bit form, so a 32-bit build keeps the low 32 bits.
  return static_cast<std::uintptr_t>(static_cast<std::uint64_t>(address));
}

std::string HostApi::Log(const std::string& text) const {
  return TextCall<abi::TextFn1>(AddressOf(abi::kLog), text.c_str());
}

bool HostApi::IsLoggedIn() const { return IntegerCall<abi::LogicalFn0>(AddressOf(abi::kIsLoggedIn)) != 0; }

std::string HostApi::GetBotId() const { return TextCall<abi::TextFn0>(AddressOf(abi::kGetBotId)); }

std::string HostApi::GetBotName() const { return TextCall<abi::TextFn0>(AddressOf(abi::kGetBotName)); }

std::string HostApi::GetBotAppId() const { return TextCall<abi::TextFn0>(AddressOf(abi::kGetBotAppId)); }

std::string HostApi::SendGroupMessage(const std::string& groupId, const std::string& text, const std::string& third,
                                      const std::string& replyToMessageId) const {
  return TextCall<abi::TextFn4>(AddressOf(abi::kSendGroupMessage), groupId.c_str(), text.c_str(), third.c_str(),
                                replyToMessageId.c_str());
}

std::string HostApi::SendGroupArkThumbnail(const std::string& a1, const std::string& a2, const std::string& a3,
                                           const std::string& a4, const std::string& a5, const std::string& a6,
                                           const std::string& a7, const std::string& a8) const {
  return TextCall<abi::TextFn8>(AddressOf(abi::kSendGroupArkThumbnail), a1.c_str(), a2.c_str(), a3.c_str(),
                                a4.c_str(), a5.c_str(), a6.c_str(), a7.c_str(), a8.c_str());
}

std::string HostApi::SendGroupVoice(const std::string& a1, const std::string& a2, const std::string& a3) const {
  return TextCall<abi::TextFn3>(AddressOf(abi::kSendGroupVoice), a1.c_str(), a2.c_str(), a3.c_str());
}

std::string HostApi::SendGroupVideo(const std::string& a1, const std::string& a2, const std::string& a3) const {
  return TextCall<abi::TextFn3>(AddressOf(abi::kSendGroupVideo), a1.c_str(), a2.c_str(), a3.c_str());
}

std::string HostApi::SendGroupRichMedia(const std::string& a1, const std::string& a2, const std::string& a3) const {
  return TextCall<abi::TextFn3>(AddressOf(abi::kSendGroupRichMedia), a1.c_str(), a2.c_str(), a3.c_str());
}

std::string HostApi::SendGroupMarkdown(const std::string& groupId, const std::string& second,
                                       const std::string& templateId, const std::vector<std::string>& keyValues,
                                       const std::string& keyboard, const std::string& sixth) const {
  const std::uintptr_t address = AddressOf(abi::kSendGroupMarkdown);
  if (address == 0) return {};
  const std::string parameters = MarkdownParameterText(keyValues);
  return TextCall<abi::TextFn6>(address, groupId.c_str(), second.c_str(), templateId.c_str(), parameters.c_str(),
                                keyboard.c_str(), sixth.c_str());
}

std::string HostApi::SendPrivateMessage(const std::string& userId, const std::string& text, const std::string& third,
                                        const std::string& replyToMessageId) const {
  return TextCall<abi::TextFn4>(AddressOf(abi::kSendPrivateMessage), userId.c_str(), text.c_str(), third.c_str(),
                                replyToMessageId.c_str());
}

std::string HostApi::SendPrivateVoice(const std::string& a1, const std::string& a2, const std::string& a3) const {
  return TextCall<abi::TextFn3>(AddressOf(abi::kSendPrivateVoice), a1.c_str(), a2.c_str(), a3.c_str());
}

std::string HostApi::SendPrivateVideo(const std::string& a1, const std::string& a2, const std::string& a3) const {
  return TextCall<abi::TextFn3>(AddressOf(abi::kSendPrivateVideo), a1.c_str(), a2.c_str(), a3.c_str());
}

std::string HostApi::SendPrivateRichMedia(const std::string& a1, const std::string& a2,
                                          const std::string& a3) const {
  return TextCall<abi::TextFn3>(AddressOf(abi::kSendPrivateRichMedia), a1.c_str(), a2.c_str(), a3.c_str());
}

std::string HostApi::SendPrivateMarkdown(const std::string& userId, const std::string& second,
                                         const std::string& templateId, const std::vector<std::string>& keyValues,
                                         const std::string& keyboard, const std::string& sixth) const {
  const std::uintptr_t address = AddressOf(abi::kSendPrivateMarkdown);
  if (address == 0) return {};
  const std::string parameters = MarkdownParameterText(keyValues);
  return TextCall<abi::TextFn6>(address, userId.c_str(), second.c_str(), templateId.c_str(), parameters.c_str(),
                                keyboard.c_str(), sixth.c_str());
}

std::string HostApi::SendChannelMessage(const std::string& a1, const std::string& a2, const std::string& a3,
                                        const std::string& a4) const {
  return TextCall<abi::TextFn4>(AddressOf(abi::kSendChannelMessage), a1.c_str(), a2.c_str(), a3.c_str(),
                                a4.c_str());
}

std::string HostApi::GetLatestMessageId() const {
  return TextCall<abi::TextFn0>(AddressOf(abi::kGetLatestMessageId));
}

void HostApi::SetLatestMessageId(const std::string& id) const {
  const std::uintptr_t address = AddressOf(abi::kSetLatestMessageId);
  if (address != 0) reinterpret_cast<abi::VoidFn1>(address)(id.c_str());
}

std::string HostApi::RespondInteraction(const std::string& text, std::int32_t value) const {
  return TextCall<abi::TextTextIntegerFn>(AddressOf(abi::kRespondInteraction), text.c_str(), value);
}

std::string HostApi::GetFrameworkOnlineInfo() const {
  return TextCall<abi::TextFn0>(AddressOf(abi::kGetFrameworkOnlineInfo));
}

std::string HostApi::GetCachedGroups() const { return TextCall<abi::TextFn0>(AddressOf(abi::kGetCachedGroups)); }

std::int32_t HostApi::RecallPrivateMessage(const std::string& a1, const std::string& a2) const {
  return IntegerCall<abi::IntegerFn2>(AddressOf(abi::kRecallPrivateMessage), a1.c_str(), a2.c_str());
}

std::int32_t HostApi::RecallGroupMessage(const std::string& a1, const std::string& a2) const {
  return IntegerCall<abi::IntegerFn2>(AddressOf(abi::kRecallGroupMessage), a1.c_str(), a2.c_str());
}

std::int32_t HostApi::RecallChannelMessage(const std::string& a1, const std::string& a2, bool logical) const {
  return IntegerCall<abi::IntegerFn2Logical>(AddressOf(abi::kRecallChannelMessage), a1.c_str(), a2.c_str(),
                                             logical ? 1 : 0);
}

}  // namespace tovrel
