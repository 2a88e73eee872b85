// HostApi: the bridge from the plug-in to the host framework's functions.
//
// The host hands the plug-in an API table at Init: a JSON object mapping each
// published function name (hostapi/host_abi.h) to the function's address.
// HostApi keeps that table in a JsonDocument and offers one operation per host
// function. Every operation looks its address up by name at the moment of the
// call (nothing is cached, so a table loaded again takes effect at once),
// calls nothing when the address is 0 (no table, no such member, or a value
// that is not a number) and then returns the empty text, 0 or false, and
// otherwise calls the host with the calling contract of host_abi.h.
//
// Texts are GBK. Text arguments are never passed as null pointers: a left-out
// or empty text is a pointer to an empty text. A text result is copied before
// anything else happens; a null result is the empty text.
//
// Thread contract: the operations only read the table and may run on any
// number of threads at once (host message threads and broadcast workers).
// LoadApiTable refills the table under a writer lock that the lookups take as
// readers: a host that calls Init again while broadcast workers of an earlier
// broadcast still send never lets a worker read a table being refilled.
// Copying an instance shares the table's root and its lock, so a copy sees
// later loads of the original.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "platform/locks.h"

namespace tovrel {

class HostApi {
 public:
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

  // The host operations, in the table's order. Optional texts default to the
  // empty text, the optional logical to false.
  std::string Log(const std::string& text) const;
  bool IsLoggedIn() const;
  std::string GetBotId() const;
  std::string GetBotName() const;
  std::string GetBotAppId() const;
  std::string SendGroupMessage(const std::string& groupId, const std::string& text, const std::string& third = {},
                               const std::string& replyToMessageId = {}) const;
  std::string SendGroupArkThumbnail(const std::string& a1, const std::string& a2, const std::string& a3,
                                    const std::string& a4, const std::string& a5, const std::string& a6,
                                    const std::string& a7, const std::string& a8) const;
  std::string SendGroupVoice(const std::string& a1, const std::string& a2 = {}, const std::string& a3 = {}) const;
  std::string SendGroupVideo(const std::string& a1, const std::string& a2 = {}, const std::string& a3 = {}) const;
  std::string SendGroupRichMedia(const std::string& a1, const std::string& a2 = {},
                                 const std::string& a3 = {}) const;
  // keyValues: key, value, key, value, ... turned into the parameter text of
  // MarkdownParameterText before the call.
  std::string SendGroupMarkdown(const std::string& groupId, const std::string& second = {},
                                const std::string& templateId = {}, const std::vector<std::string>& keyValues = {},
                                const std::string& keyboard = {}, const std::string& sixth = {}) const;
  std::string SendPrivateMessage(const std::string& userId, const std::string& text, const std::string& third = {},
                                 const std::string& replyToMessageId = {}) const;
  std::string SendPrivateVoice(const std::string& a1, const std::string& a2 = {},
                               const std::string& a3 = {}) const;
  std::string SendPrivateVideo(const std::string& a1, const std::string& a2 = {},
                               const std::string& a3 = {}) const;
  std::string SendPrivateRichMedia(const std::string& a1, const std::string& a2 = {},
                                   const std::string& a3 = {}) const;
  std::string SendPrivateMarkdown(const std::string& userId, const std::string& second = {},
                                  const std::string& templateId = {},
                                  const std::vector<std::string>& keyValues = {}, const std::string& keyboard = {},
                                  const std::string& sixth = {}) const;
  std::string SendChannelMessage(const std::string& a1, const std::string& a2, const std::string& a3 = {},
                                 const std::string& a4 = {}) const;
  std::string GetLatestMessageId() const;
  void SetLatestMessageId(const std::string& id) const;
  std::string RespondInteraction(const std::string& text, std::int32_t value) const;
  std::string GetFrameworkOnlineInfo() const;
  std::string GetCachedGroups() const;
  std::int32_t RecallPrivateMessage(const std::string& a1, const std::string& a2) const;
  std::int32_t RecallGroupMessage(const std::string& a1, const std::string& a2) const;
  std::int32_t RecallChannelMessage(const std::string& a1, const std::string& a2, bool logical = false) const;

 private:
  JsonDocument apiTable_;
  std::shared_ptr<SharedMutex> tableLock_ = std::make_shared<SharedMutex>();
};

// The parameter text of the Markdown sends: for an even, non-zero number of
// items, a JSON array with one object per pair, {"key":item,"value":next item},
// compact and escaped; for none or an odd number, the empty text.
std::string MarkdownParameterText(const std::vector<std::string>& keyValues);

}  // namespace tovrel
