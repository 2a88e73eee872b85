// The host framework's side of the plug-in boundary: the functions the host
// publishes in its API table, their names and their exact signatures.
//
// Conventions of every host function:
//   - Calling convention: stdcall on 32-bit Windows (arguments pushed right to
//     left, the callee removes them). Native builds call native function
//     pointers with the platform's default convention, which is what the
//     native tests provide.
//   - Integers are 32-bit signed; a logical is the 32-bit value 0 or 1.
//   - Texts are zero-terminated GBK (code page 936) byte strings.
//   - Text arguments are owned by the plug-in, valid only during the call, and
//     never null: an absent or empty text is a pointer to an empty text.
//   - Text results are owned by the host; the plug-in copies them before
//     anything else and never writes or frees them. A null result is the
//     empty text.
//   - Threads: the plug-in calls the host from the host's message threads and
//     from its broadcast worker threads, possibly at the same time.
//   - Addresses: the API table maps each name below to the function's address
//     as a JSON integer; a missing name, or a value that is not a number, is
//     address 0 and the function is not called. Addresses are std::uintptr_t
//     (32 bits in the product).
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define TOVREL_HOST_CALL __stdcall
#else
#define TOVREL_HOST_CALL
#endif

namespace tovrel::hostabi {

using Text = const char*;
using Integer = std::int32_t;
using Logical = std::int32_t;

// Function shapes, by result and arguments.
using TextFn0 = Text(TOVREL_HOST_CALL*)();
using TextFn1 = Text(TOVREL_HOST_CALL*)(Text);
using TextFn3 = Text(TOVREL_HOST_CALL*)(Text, Text, Text);
using TextFn4 = Text(TOVREL_HOST_CALL*)(Text, Text, Text, Text);
using TextFn6 = Text(TOVREL_HOST_CALL*)(Text, Text, Text, Text, Text, Text);
using TextFn8 = Text(TOVREL_HOST_CALL*)(Text, Text, Text, Text, Text, Text, Text, Text);
using TextTextIntegerFn = Text(TOVREL_HOST_CALL*)(Text, Integer);
using LogicalFn0 = Logical(TOVREL_HOST_CALL*)();
using VoidFn1 = void(TOVREL_HOST_CALL*)(Text);
using IntegerFn2 = Integer(TOVREL_HOST_CALL*)(Text, Text);
using IntegerFn2Logical = Integer(TOVREL_HOST_CALL*)(Text, Text, Logical);

// The published names (GBK in the plug-in's build), in the table's order, with
// the shape each function has.
inline constexpr const char* kLog = "输出日志";                            // TextFn1
inline constexpr const char* kIsLoggedIn = "是否登录";                     // LogicalFn0
inline constexpr const char* kGetBotId = "取机器人id";                     // TextFn0
inline constexpr const char* kGetBotName = "取机器人名";                   // TextFn0
inline constexpr const char* kGetBotAppId = "取机器人appid";               // TextFn0
inline constexpr const char* kSendGroupMessage = "发送群消息";             // TextFn4
inline constexpr const char* kSendGroupArkThumbnail = "发送群缩略图ark";   // TextFn8
inline constexpr const char* kSendGroupVoice = "发送群语音";               // TextFn3
inline constexpr const char* kSendGroupVideo = "发送群视频";               // TextFn3
inline constexpr const char* kSendGroupRichMedia = "发送群富媒体";         // TextFn3
inline constexpr const char* kSendGroupMarkdown = "发送群markdown";        // TextFn6
inline constexpr const char* kSendPrivateMessage = "发送单聊消息";         // TextFn4
inline constexpr const char* kSendPrivateVoice = "发送单聊语音";           // TextFn3
inline constexpr const char* kSendPrivateVideo = "发送单聊视频";           // TextFn3
inline constexpr const char* kSendPrivateRichMedia = "发送单聊富媒体";     // TextFn3
inline constexpr const char* kSendPrivateMarkdown = "发送单聊markdown";    // TextFn6
inline constexpr const char* kSendChannelMessage = "发送频道消息";         // TextFn4
inline constexpr const char* kGetLatestMessageId = "取最新消息id";         // TextFn0
inline constexpr const char* kSetLatestMessageId = "置最新消息id";         // VoidFn1
inline constexpr const char* kRespondInteraction = "回应互动事件";         // TextTextIntegerFn
inline constexpr const char* kGetFrameworkOnlineInfo = "取框架在线信息";   // TextFn0
inline constexpr const char* kGetCachedGroups = "取缓存全部群";            // TextFn0
inline constexpr const char* kRecallPrivateMessage = "撤回单聊消息";       // IntegerFn2
inline constexpr const char* kRecallGroupMessage = "撤回群聊消息";         // IntegerFn2
inline constexpr const char* kRecallChannelMessage = "撤回子频道聊消息";   // IntegerFn2Logical

inline constexpr int kFunctionCount = 25;

inline constexpr const char* kFunctionNames[kFunctionCount] = {
    kLog,
    kIsLoggedIn,
    kGetBotId,
    kGetBotName,
    kGetBotAppId,
    kSendGroupMessage,
    kSendGroupArkThumbnail,
    kSendGroupVoice,
    kSendGroupVideo,
    kSendGroupRichMedia,
    kSendGroupMarkdown,
    kSendPrivateMessage,
    kSendPrivateVoice,
    kSendPrivateVideo,
    kSendPrivateRichMedia,
    kSendPrivateMarkdown,
    kSendChannelMessage,
    kGetLatestMessageId,
    kSetLatestMessageId,
    kRespondInteraction,
    kGetFrameworkOnlineInfo,
    kGetCachedGroups,
    kRecallPrivateMessage,
    kRecallGroupMessage,
    kRecallChannelMessage,
};

}  // namespace tovrel::hostabi
