// The host framework's side of the plug-in boundary: the functions the host
// publishes in its API table, their names and their exact signatures.
//
// Conventions of every host function:
//   - stdcall on 32-bit Windows (the native tests' function pointers use the
//     platform's default);
//   - integers are 32-bit signed, a logical is 0 or 1;
//   - texts are zero-terminated GBK; text arguments belong to the plug-in, last
//     for the call and are never null (an absent text is an empty one); text
//     results belong to the host and are copied at once, null being empty;
//   - the host is called from its message threads and from broadcast workers,
//     possibly at once;
//   - the API table maps each name to its address as a JSON integer; a missing
//     or non-numeric one is address 0, and that function is not called.
//
// TOVREL_HOST_FUNCTIONS is the one list of the host functions; the names
// (k<Id>, kFunctionNames, in the order the substitute host publishes them),
// their number, the Function identifiers and each Signature and Pointer type
// are made from it. A new host function is one more row
// X(Id, published name, signature), the arguments named after what they carry
// (or, where the plug-in never fills them, what the host makes of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#if defined(_WIN32) && !defined(_WIN64)
#define TOVREL_HOST_CALL __stdcall
#else
#define TOVREL_HOST_CALL
#endif

namespace tovrel::hostabi {

using Text = const char*;
using Integer = std::int32_t;
// The 32-bit value 0 or 1, passed and returned exactly as an Integer; a type of
// its own so that a row tells a logical from an integer.
enum class Logical : std::int32_t { kFalse = 0, kTrue = 1 };

// clang-format off
#define TOVREL_HOST_FUNCTIONS(X)                                                                                  \
  X(Log, "输出日志", Text(Text text))                                                                             \
  X(IsLoggedIn, "是否登录", Logical())                                                                            \
  X(GetBotId, "取机器人id", Text())                                                                               \
  X(GetBotName, "取机器人名", Text())                                                                             \
  X(GetBotAppId, "取机器人appid", Text())                                                                         \
  X(SendGroupMessage, "发送群消息", Text(Text groupId, Text text, Text imageUrl, Text replyToMessageId))          \
  X(SendGroupArkThumbnail, "发送群缩略图ark", Text(Text groupId, Text description, Text prompt, Text title,       \
                                                  Text summary, Text imageUrl, Text link, Text replyToMessageId)) \
  X(SendGroupVoice, "发送群语音", Text(Text groupId, Text voiceUrl, Text replyToMessageId))                       \
  X(SendGroupVideo, "发送群视频", Text(Text groupId, Text videoUrl, Text replyToMessageId))                       \
  X(SendGroupRichMedia, "发送群富媒体", Text(Text groupId, Text mediaUrl, Text replyToMessageId))                 \
  X(SendGroupMarkdown, "发送群markdown", Text(Text groupId, Text content, Text templateId, Text parameters,       \
                                              Text keyboard, Text replyToMessageId))                              \
  X(SendPrivateMessage, "发送单聊消息", Text(Text userId, Text text, Text imageUrl, Text replyToMessageId))       \
  X(SendPrivateVoice, "发送单聊语音", Text(Text userId, Text voiceUrl, Text replyToMessageId))                    \
  X(SendPrivateVideo, "发送单聊视频", Text(Text userId, Text videoUrl, Text replyToMessageId))                    \
  X(SendPrivateRichMedia, "发送单聊富媒体", Text(Text userId, Text mediaUrl, Text replyToMessageId))              \
  X(SendPrivateMarkdown, "发送单聊markdown", Text(Text userId, Text content, Text templateId, Text parameters,    \
                                                  Text keyboard, Text replyToMessageId))                          \
  X(SendChannelMessage, "发送频道消息", Text(Text channelId, Text text, Text imageUrl, Text replyToMessageId))    \
  X(GetLatestMessageId, "取最新消息id", Text())                                                                   \
  X(SetLatestMessageId, "置最新消息id", void(Text messageId))                                                     \
  X(RespondInteraction, "回应互动事件", Text(Text interactionId, Integer code))                                   \
  X(GetFrameworkOnlineInfo, "取框架在线信息", Text())                                                             \
  X(GetCachedGroups, "取缓存全部群", Text())                                                                      \
  X(RecallPrivateMessage, "撤回单聊消息", Integer(Text userId, Text messageId))                                   \
  X(RecallGroupMessage, "撤回群聊消息", Integer(Text groupId, Text messageId))                                    \
  X(RecallChannelMessage, "撤回子频道聊消息", Integer(Text channelId, Text messageId, Logical hideNotice))        \
  /* every row ends in a backslash: a new row is one line */
// clang-format on
//
// What the rows mean where the names alone do not say it:
//   - Every send returns the platform's reply as JSON text; its member
//     "message" carries "接口调用超过频率限制" when the platform asks for the
//     same send again.
//   - The Markdown sends: content is Markdown text of the message's own (the
//     plug-in sends templates and leaves it empty); parameters is the
//     template's parameter JSON text (an array of {"key":..,"value":..}
//     objects); keyboard is the button keyboard JSON text.
//   - 取缓存全部群 returns the cached group IDs as a JSON array of strings.
//   - The recalls return the platform's result code.

// The functions, by identifier, in the list's order.
enum class Function : int {
#define TOVREL_HOST_ID(id, name, signature) id,
  TOVREL_HOST_FUNCTIONS(TOVREL_HOST_ID)
#undef TOVREL_HOST_ID
};

// The published names (GBK in the plug-in's build): kLog, kIsLoggedIn, ...
#define TOVREL_HOST_NAME(id, name, signature) inline constexpr const char* k##id = name;
TOVREL_HOST_FUNCTIONS(TOVREL_HOST_NAME)
#undef TOVREL_HOST_NAME

inline constexpr const char* kFunctionNames[] = {
#define TOVREL_HOST_NAME_ITEM(id, name, signature) k##id,
    TOVREL_HOST_FUNCTIONS(TOVREL_HOST_NAME_ITEM)
#undef TOVREL_HOST_NAME_ITEM
};

inline constexpr int kFunctionCount = static_cast<int>(std::size(kFunctionNames));

constexpr int IndexOf(Function function) { return static_cast<int>(function); }
constexpr Function FunctionAt(int index) { return static_cast<Function>(index); }
constexpr const char* NameOf(Function function) { return kFunctionNames[IndexOf(function)]; }

// Signature<F>: the row's plain function type, e.g. Text(Text text).
template <Function F>
struct Row;
#define TOVREL_HOST_ROW(id, name, signature) \
  template <>                                \
  struct Row<Function::id> {                 \
    using Signature = signature;             \
  };
TOVREL_HOST_FUNCTIONS(TOVREL_HOST_ROW)
#undef TOVREL_HOST_ROW

template <Function F>
using Signature = typename Row<F>::Signature;

// Pointer<F>: the type of the function's address, with the host's calling
// convention.
template <typename Sig>
struct HostPointer;
template <typename Result, typename... Arguments>
struct HostPointer<Result(Arguments...)> {
  using Type = Result(TOVREL_HOST_CALL*)(Arguments...);
};
template <Function F>
using Pointer = typename HostPointer<Signature<F>>::Type;

// Every name is published once, and each is one member name of the API table:
// HostApi looks it up as a path, in which '.' separates members, and the
// substitute host writes it into JSON unescaped, where '"' would end it. (Both
// bytes lie below GBK's second bytes, so a two-byte character never holds them.)
constexpr bool NamesArePublishable() {
  for (int i = 0; i < kFunctionCount; ++i) {
    const std::string_view name = kFunctionNames[i];
    if (name.empty() || name.find_first_of(".\"") != std::string_view::npos) return false;
    for (int j = 0; j < i; ++j) {
      if (name == kFunctionNames[j]) return false;
    }
  }
  return true;
}
static_assert(NamesArePublishable(), "each host function needs a name of its own, usable as one path step");

}  // namespace tovrel::hostabi
