#include "host_functions.h"

#include "host_record.h"
#include "hostapi/host_abi.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;
using abi::Integer;
using abi::Logical;
using abi::Text;

HostRecord& R() { return HostRecord::Instance(); }

Text TOVREL_HOST_CALL Log(Text text) { return R().AnswerText(abi::kLog, {text}); }
Logical TOVREL_HOST_CALL IsLoggedIn() { return R().AnswerInteger(abi::kIsLoggedIn, {}); }
Text TOVREL_HOST_CALL GetBotId() { return R().AnswerText(abi::kGetBotId, {}); }
Text TOVREL_HOST_CALL GetBotName() { return R().AnswerText(abi::kGetBotName, {}); }
Text TOVREL_HOST_CALL GetBotAppId() { return R().AnswerText(abi::kGetBotAppId, {}); }
Text TOVREL_HOST_CALL SendGroupMessage(Text a1, Text a2, Text a3, Text a4) {
  return R().AnswerText(abi::kSendGroupMessage, {a1, a2, a3, a4});
}
Text TOVREL_HOST_CALL SendGroupArkThumbnail(Text a1, Text a2, Text a3, Text a4, Text a5, Text a6, Text a7, Text a8) {
  return R().AnswerText(abi::kSendGroupArkThumbnail, {a1, a2, a3, a4, a5, a6, a7, a8});
}
Text TOVREL_HOST_CALL SendGroupVoice(Text a1, Text a2, Text a3) {
  return R().AnswerText(abi::kSendGroupVoice, {a1, a2, a3});
}
Text TOVREL_HOST_CALL SendGroupVideo(Text a1, Text a2, Text a3) {
  return R().AnswerText(abi::kSendGroupVideo, {a1, a2, a3});
}
Text TOVREL_HOST_CALL SendGroupRichMedia(Text a1, Text a2, Text a3) {
  return R().AnswerText(abi::kSendGroupRichMedia, {a1, a2, a3});
}
Text TOVREL_HOST_CALL SendGroupMarkdown(Text a1, Text a2, Text a3, Text a4, Text a5, Text a6) {
  return R().AnswerText(abi::kSendGroupMarkdown, {a1, a2, a3, a4, a5, a6});
}
Text TOVREL_HOST_CALL SendPrivateMessage(Text a1, Text a2, Text a3, Text a4) {
  return R().AnswerText(abi::kSendPrivateMessage, {a1, a2, a3, a4});
}
Text TOVREL_HOST_CALL SendPrivateVoice(Text a1, Text a2, Text a3) {
  return R().AnswerText(abi::kSendPrivateVoice, {a1, a2, a3});
}
Text TOVREL_HOST_CALL SendPrivateVideo(Text a1, Text a2, Text a3) {
  return R().AnswerText(abi::kSendPrivateVideo, {a1, a2, a3});
}
Text TOVREL_HOST_CALL SendPrivateRichMedia(Text a1, Text a2, Text a3) {
  return R().AnswerText(abi::kSendPrivateRichMedia, {a1, a2, a3});
}
Text TOVREL_HOST_CALL SendPrivateMarkdown(Text a1, Text a2, Text a3, Text a4, Text a5, Text a6) {
  return R().AnswerText(abi::kSendPrivateMarkdown, {a1, a2, a3, a4, a5, a6});
}
Text TOVREL_HOST_CALL SendChannelMessage(Text a1, Text a2, Text a3, Text a4) {
  return R().AnswerText(abi::kSendChannelMessage, {a1, a2, a3, a4});
}
Text TOVREL_HOST_CALL GetLatestMessageId() { return R().AnswerText(abi::kGetLatestMessageId, {}); }
void TOVREL_HOST_CALL SetLatestMessageId(Text a1) { R().AnswerText(abi::kSetLatestMessageId, {a1}); }
Text TOVREL_HOST_CALL RespondInteraction(Text a1, Integer a2) {
  return R().AnswerText(abi::kRespondInteraction, {a1, a2});
}
Text TOVREL_HOST_CALL GetFrameworkOnlineInfo() { return R().AnswerText(abi::kGetFrameworkOnlineInfo, {}); }
Text TOVREL_HOST_CALL GetCachedGroups() { return R().AnswerText(abi::kGetCachedGroups, {}); }
Integer TOVREL_HOST_CALL RecallPrivateMessage(Text a1, Text a2) {
  return R().AnswerInteger(abi::kRecallPrivateMessage, {a1, a2});
}
Integer TOVREL_HOST_CALL RecallGroupMessage(Text a1, Text a2) {
  return R().AnswerInteger(abi::kRecallGroupMessage, {a1, a2});
}
Integer TOVREL_HOST_CALL RecallChannelMessage(Text a1, Text a2, Logical a3) {
  return R().AnswerInteger(abi::kRecallChannelMessage, {a1, a2, a3});
}

// Each entry is checked against the published shape at compile time.
template <typename Fn>
std::uintptr_t Address(Fn fn) {
  return reinterpret_cast<std::uintptr_t>(fn);
}

struct Entry {
  const char* name;
  std::uintptr_t address;
};

const Entry* Entries() {
  static const Entry entries[abi::kFunctionCount] = {
      {abi::kLog, Address<abi::TextFn1>(&Log)},
      {abi::kIsLoggedIn, Address<abi::LogicalFn0>(&IsLoggedIn)},
      {abi::kGetBotId, Address<abi::TextFn0>(&GetBotId)},
      {abi::kGetBotName, Address<abi::TextFn0>(&GetBotName)},
      {abi::kGetBotAppId, Address<abi::TextFn0>(&GetBotAppId)},
      {abi::kSendGroupMessage, Address<abi::TextFn4>(&SendGroupMessage)},
      {abi::kSendGroupArkThumbnail, Address<abi::TextFn8>(&SendGroupArkThumbnail)},
      {abi::kSendGroupVoice, Address<abi::TextFn3>(&SendGroupVoice)},
      {abi::kSendGroupVideo, Address<abi::TextFn3>(&SendGroupVideo)},
      {abi::kSendGroupRichMedia, Address<abi::TextFn3>(&SendGroupRichMedia)},
      {abi::kSendGroupMarkdown, Address<abi::TextFn6>(&SendGroupMarkdown)},
      {abi::kSendPrivateMessage, Address<abi::TextFn4>(&SendPrivateMessage)},
      {abi::kSendPrivateVoice, Address<abi::TextFn3>(&SendPrivateVoice)},
      {abi::kSendPrivateVideo, Address<abi::TextFn3>(&SendPrivateVideo)},
      {abi::kSendPrivateRichMedia, Address<abi::TextFn3>(&SendPrivateRichMedia)},
      {abi::kSendPrivateMarkdown, Address<abi::TextFn6>(&SendPrivateMarkdown)},
      {abi::kSendChannelMessage, Address<abi::TextFn4>(&SendChannelMessage)},
      {abi::kGetLatestMessageId, Address<abi::TextFn0>(&GetLatestMessageId)},
      {abi::kSetLatestMessageId, Address<abi::VoidFn1>(&SetLatestMessageId)},
      {abi::kRespondInteraction, Address<abi::TextTextIntegerFn>(&RespondInteraction)},
      {abi::kGetFrameworkOnlineInfo, Address<abi::TextFn0>(&GetFrameworkOnlineInfo)},
      {abi::kGetCachedGroups, Address<abi::TextFn0>(&GetCachedGroups)},
      {abi::kRecallPrivateMessage, Address<abi::IntegerFn2>(&RecallPrivateMessage)},
      {abi::kRecallGroupMessage, Address<abi::IntegerFn2>(&RecallGroupMessage)},
      {abi::kRecallChannelMessage, Address<abi::IntegerFn2Logical>(&RecallChannelMessage)},
  };
  return entries;
}

}  // namespace

std::uintptr_t HostFunctionAddress(std::string_view name) {
  const Entry* entries = Entries();
  for (int i = 0; i < abi::kFunctionCount; ++i) {
    if (name == entries[i].name) return entries[i].address;
  }
  return 0;
}

std::string ApiTableText() {
  const Entry* entries = Entries();
  std::string text = "{";
  for (int i = 0; i < abi::kFunctionCount; ++i) {
    if (i > 0) text += ",";
    text += "\"" + std::string(entries[i].name) + "\":" + std::to_string(entries[i].address);
  }
  return text + "}";
}

}  // namespace host
