// HostApi: the bridge from the plug-in to the host framework's functions.
//
// It keeps the API table that Init hands over (published name -> address,
// host_abi.h) in a JsonDocument, calls any host function of the list through
// Call, and offers each under a name of its own. The address is looked up at
// every call (a table loaded again takes effect at once); address 0 calls
// nothing and gives the empty text, 0 or false. Texts are GBK, never passed
// null; a text result is copied at once, null being empty.
//
// Thread contract: the calls only read the table and run on any number of
// threads at once; LoadApiTable refills it under a writer lock, so a worker of
// an earlier broadcast never reads a table being refilled. A copy shares the
// table and its lock, and sees later loads of the original.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hostapi/host_abi.h"
#include "json/json_document.h"
#include "platform/locks.h"

namespace tovrel {

// How HostApi hands arguments to a host function and keeps its result.
namespace hostcall {

// One argument as the host function takes it: a text as its c_str() (never
// null), an integer as it is, a logical as 0 or 1.
template <typename Parameter, typename Argument>
Parameter ToHost(const Argument& argument) {
  if constexpr (std::is_same_v<Parameter, hostabi::Text>) {
    static_assert(std::is_same_v<Argument, std::string>, "a text argument is a std::string");
    return argument.c_str();
  } else if constexpr (std::is_same_v<Parameter, hostabi::Logical>) {
    static_assert(std::is_same_v<Argument, bool>, "a logical argument is a bool");
    return argument ? hostabi::Logical::kTrue : hostabi::Logical::kFalse;
  } else {
    static_assert(std::is_same_v<Argument, std::int32_t>, "an integer argument is a std::int32_t");
    return argument;
  }
}

template <typename Sig>
struct Invoke;
template <typename Result, typename... Parameters>
struct Invoke<Result(Parameters...)> {
  // The result as the plug-in keeps it: a copied text, a bool, an integer.
  template <typename... Arguments>
  static auto At(std::uintptr_t address, const Arguments&... arguments) {
    static_assert(sizeof...(Arguments) == sizeof...(Parameters), "every argument of the host function, in order");
    const auto function = reinterpret_cast<typename hostabi::HostPointer<Result(Parameters...)>::Type>(address);
    if constexpr (std::is_void_v<Result>) {
      if (address != 0) function(ToHost<Parameters>(arguments)...);
    } else if constexpr (std::is_same_v<Result, hostabi::Text>) {
      if (address == 0) return std::string();
      const hostabi::Text text = function(ToHost<Parameters>(arguments)...);
      return text != nullptr ? std::string(text) : std::string();  // copied before anything else
    } else if constexpr (std::is_same_v<Result, hostabi::Logical>) {
      if (address == 0) return false;
      return static_cast<std::int32_t>(function(ToHost<Parameters>(arguments)...)) != 0;
    } else {
      static_assert(std::is_same_v<Result, hostabi::Integer>, "a result is a text, a logical, an integer or none");
      if (address == 0) return Result{0};
      return function(ToHost<Parameters>(arguments)...);
    }
  }
};

}  // namespace hostcall

class HostApi {
 public:
  using Function = hostabi::Function;

  HostApi() = default;  // no table yet: every operation calls nothing
  HostApi(const HostApi&) = default;
  HostApi& operator=(const HostApi&) = default;

  // Loads the API table text (JsonDocument::Load, no \u decoding): the first
  // load gives the document a root, later ones refill it. True when the text
  // was loaded; an empty text changes nothing and gives true.
  bool LoadApiTable(const std::string& apiTableText);

  // The address that the table gives the function name, or 0. On 32-bit
  // Windows the low 32 bits of the stored integer.
  std::uintptr_t AddressOf(std::string_view functionName) const;

  // Calls host function F with its arguments in the order of its row in
  // host_abi.h: texts as std::string, integers as std::int32_t, logicals as
  // bool (a wrong number or kind of argument does not compile). Returns the
  // copied text, the integer, the logical as a bool, or nothing; at address 0
  // it calls nothing and returns the empty text, 0 or false. The operations
  // below are this call under names of their own, with defaults; a host
  // function without one is reached here.
  template <Function F, typename... Arguments>
  auto Call(const Arguments&... arguments) const {
    return CallAt<F>(AddressOf(hostabi::NameOf(F)), arguments...);
  }

  // The same at an address already looked up.
  template <Function F, typename... Arguments>
  static auto CallAt(std::uintptr_t address, const Arguments&... arguments) {
    return hostcall::Invoke<hostabi::Signature<F>>::At(address, arguments...);
  }

  // The host operations, in the list's order. Optional texts default to the
  // empty text, the optional logical to false.
  std::string Log(const std::string& text) const { return Call<Function::Log>(text); }
  bool IsLoggedIn() const { return Call<Function::IsLoggedIn>(); }
  std::string GetBotId() const { return Call<Function::GetBotId>(); }
  std::string GetBotName() const { return Call<Function::GetBotName>(); }
  std::string GetBotAppId() const { return Call<Function::GetBotAppId>(); }
  std::string SendGroupMessage(const std::string& groupId, const std::string& text, const std::string& imageUrl = {},
                               const std::string& replyToMessageId = {}) const {
    return Call<Function::SendGroupMessage>(groupId, text, imageUrl, replyToMessageId);
  }
  std::string SendGroupArkThumbnail(const std::string& groupId, const std::string& description,
                                    const std::string& prompt, const std::string& title, const std::string& summary,
                                    const std::string& imageUrl, const std::string& link,
                                    const std::string& replyToMessageId) const {
    return Call<Function::SendGroupArkThumbnail>(groupId, description, prompt, title, summary, imageUrl, link,
                                                 replyToMessageId);
  }
  std::string SendGroupVoice(const std::string& groupId, const std::string& voiceUrl = {},
                             const std::string& replyToMessageId = {}) const {
    return Call<Function::SendGroupVoice>(groupId, voiceUrl, replyToMessageId);
  }
  std::string SendGroupVideo(const std::string& groupId, const std::string& videoUrl = {},
                             const std::string& replyToMessageId = {}) const {
    return Call<Function::SendGroupVideo>(groupId, videoUrl, replyToMessageId);
  }
  std::string SendGroupRichMedia(const std::string& groupId, const std::string& mediaUrl = {},
                                 const std::string& replyToMessageId = {}) const {
    return Call<Function::SendGroupRichMedia>(groupId, mediaUrl, replyToMessageId);
  }
  // keyValues: key, value, key, value, ... handed to the host as the
  // parameter text of MarkdownParameterText.
  std::string SendGroupMarkdown(const std::string& groupId, const std::string& content = {},
                                const std::string& templateId = {}, const std::vector<std::string>& keyValues = {},
                                const std::string& keyboard = {}, const std::string& replyToMessageId = {}) const;
  std::string SendPrivateMessage(const std::string& userId, const std::string& text, const std::string& imageUrl = {},
                                 const std::string& replyToMessageId = {}) const {
    return Call<Function::SendPrivateMessage>(userId, text, imageUrl, replyToMessageId);
  }
  std::string SendPrivateVoice(const std::string& userId, const std::string& voiceUrl = {},
                               const std::string& replyToMessageId = {}) const {
    return Call<Function::SendPrivateVoice>(userId, voiceUrl, replyToMessageId);
  }
  std::string SendPrivateVideo(const std::string& userId, const std::string& videoUrl = {},
                               const std::string& replyToMessageId = {}) const {
    return Call<Function::SendPrivateVideo>(userId, videoUrl, replyToMessageId);
  }
  std::string SendPrivateRichMedia(const std::string& userId, const std::string& mediaUrl = {},
                                   const std::string& replyToMessageId = {}) const {
    return Call<Function::SendPrivateRichMedia>(userId, mediaUrl, replyToMessageId);
  }
  std::string SendPrivateMarkdown(const std::string& userId, const std::string& content = {},
                                  const std::string& templateId = {}, const std::vector<std::string>& keyValues = {},
                                  const std::string& keyboard = {}, const std::string& replyToMessageId = {}) const;
  std::string SendChannelMessage(const std::string& channelId, const std::string& text,
                                 const std::string& imageUrl = {}, const std::string& replyToMessageId = {}) const {
    return Call<Function::SendChannelMessage>(channelId, text, imageUrl, replyToMessageId);
  }
  std::string GetLatestMessageId() const { return Call<Function::GetLatestMessageId>(); }
  void SetLatestMessageId(const std::string& messageId) const { Call<Function::SetLatestMessageId>(messageId); }
  std::string RespondInteraction(const std::string& interactionId, std::int32_t code) const {
    return Call<Function::RespondInteraction>(interactionId, code);
  }
  std::string GetFrameworkOnlineInfo() const { return Call<Function::GetFrameworkOnlineInfo>(); }
  std::string GetCachedGroups() const { return Call<Function::GetCachedGroups>(); }
  std::int32_t RecallPrivateMessage(const std::string& userId, const std::string& messageId) const {
    return Call<Function::RecallPrivateMessage>(userId, messageId);
  }
  std::int32_t RecallGroupMessage(const std::string& groupId, const std::string& messageId) const {
    return Call<Function::RecallGroupMessage>(groupId, messageId);
  }
  std::int32_t RecallChannelMessage(const std::string& channelId, const std::string& messageId,
                                    bool hideNotice = false) const {
    return Call<Function::RecallChannelMessage>(channelId, messageId, hideNotice);
  }

 private:
  JsonDocument apiTable_;
  std::shared_ptr<SharedMutex> tableLock_ = std::make_shared<SharedMutex>();
};

// The parameter text of the Markdown sends: for an even, non-zero number of
// items, a JSON array with one object per pair, {"key":item,"value":next item},
// compact and escaped; for none or an odd number, the empty text.
std::string MarkdownParameterText(const std::vector<std::string>& keyValues);

}  // namespace tovrel
