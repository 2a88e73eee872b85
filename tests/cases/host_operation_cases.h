// Calls into the host through HostApi, and what the host must receive: the
// native tests run them against native stand-ins, the Windows tests against
// the substitute host's stdcall functions.
//
//   - kOperationCases: the named operations, some with optional arguments
//     left out (they arrive as empty texts) and some with every one given.
//   - CallEveryFunction: every function of the host's list through
//     HostApi::Call, with sample arguments, so that a function added to the
//     list is covered without a line here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"

namespace hostcases {

namespace abi = tovrel::hostabi;
using abi::Function;
using tovrel::HostApi;
using Texts = std::vector<std::string>;

// A result as text: texts as they are, integers in decimal, logicals 1 or 0.
inline std::string Shown(const std::string& text) { return text; }
inline std::string Shown(std::int32_t value) { return std::to_string(value); }
inline std::string Shown(bool value) { return value ? "1" : "0"; }

struct OperationCase {
  Function function;
  std::function<std::string(const HostApi&)> call;  // the operation, its result shown
  Texts arguments;                                  // as the host receives them (integers in decimal)
};

inline const OperationCase kOperationCases[] = {
    {Function::Log, [](const HostApi& h) { return Shown(h.Log("日志")); }, {"日志"}},
    {Function::IsLoggedIn, [](const HostApi& h) { return Shown(h.IsLoggedIn()); }, {}},
    {Function::GetBotId, [](const HostApi& h) { return Shown(h.GetBotId()); }, {}},
    {Function::GetBotName, [](const HostApi& h) { return Shown(h.GetBotName()); }, {}},
    {Function::GetBotAppId, [](const HostApi& h) { return Shown(h.GetBotAppId()); }, {}},
    {Function::SendGroupMessage,
     [](const HostApi& h) { return Shown(h.SendGroupMessage("g", "文本")); },
     {"g", "文本", "", ""}},
    {Function::SendGroupMessage,
     [](const HostApi& h) { return Shown(h.SendGroupMessage("g", "t", "", "m")); },
     {"g", "t", "", "m"}},
    {Function::SendGroupArkThumbnail,
     [](const HostApi& h) { return Shown(h.SendGroupArkThumbnail("1", "2", "3", "4", "5", "6", "7", "8")); },
     {"1", "2", "3", "4", "5", "6", "7", "8"}},
    {Function::SendGroupVoice, [](const HostApi& h) { return Shown(h.SendGroupVoice("a")); }, {"a", "", ""}},
    {Function::SendGroupVideo, [](const HostApi& h) { return Shown(h.SendGroupVideo("a", "b")); }, {"a", "b", ""}},
    {Function::SendGroupRichMedia,
     [](const HostApi& h) { return Shown(h.SendGroupRichMedia("a", "b", "c")); },
     {"a", "b", "c"}},
    {Function::SendGroupMarkdown,
     [](const HostApi& h) { return Shown(h.SendGroupMarkdown("g")); },
     {"g", "", "", "", "", ""}},
    {Function::SendPrivateMessage,
     [](const HostApi& h) { return Shown(h.SendPrivateMessage("u", "t")); },
     {"u", "t", "", ""}},
    {Function::SendPrivateVoice, [](const HostApi& h) { return Shown(h.SendPrivateVoice("a")); }, {"a", "", ""}},
    {Function::SendPrivateVideo, [](const HostApi& h) { return Shown(h.SendPrivateVideo("a")); }, {"a", "", ""}},
    {Function::SendPrivateRichMedia,
     [](const HostApi& h) { return Shown(h.SendPrivateRichMedia("a")); },
     {"a", "", ""}},
    {Function::SendPrivateMarkdown,
     [](const HostApi& h) { return Shown(h.SendPrivateMarkdown("u", "", "tpl")); },
     {"u", "", "tpl", "", "", ""}},
    {Function::SendChannelMessage,
     [](const HostApi& h) { return Shown(h.SendChannelMessage("c", "t")); },
     {"c", "t", "", ""}},
    {Function::GetLatestMessageId, [](const HostApi& h) { return Shown(h.GetLatestMessageId()); }, {}},
    {Function::SetLatestMessageId,
     [](const HostApi& h) {
       h.SetLatestMessageId("最新");
       return std::string();
     },
     {"最新"}},
    {Function::RespondInteraction, [](const HostApi& h) { return Shown(h.RespondInteraction("e", -5)); }, {"e", "-5"}},
    {Function::GetFrameworkOnlineInfo, [](const HostApi& h) { return Shown(h.GetFrameworkOnlineInfo()); }, {}},
    {Function::GetCachedGroups, [](const HostApi& h) { return Shown(h.GetCachedGroups()); }, {}},
    {Function::RecallPrivateMessage,
     [](const HostApi& h) { return Shown(h.RecallPrivateMessage("u", "m")); },
     {"u", "m"}},
    {Function::RecallGroupMessage, [](const HostApi& h) { return Shown(h.RecallGroupMessage("g", "m")); }, {"g", "m"}},
    {Function::RecallChannelMessage,
     [](const HostApi& h) { return Shown(h.RecallChannelMessage("c", "m")); },
     {"c", "m", "0"}},
    {Function::RecallChannelMessage,
     [](const HostApi& h) { return Shown(h.RecallChannelMessage("c", "m", true)); },
     {"c", "m", "1"}},
};

// One function called through HostApi::Call.
struct FunctionCall {
  Function function;
  Texts arguments;     // as the host must receive them
  std::string result;  // shown; empty for a function without a result
};

// The sample for the argument at `position` (1, 2, ...): the text "1", "2",
// ..., the integer -1, -2, ..., or the logical true.
template <typename Parameter>
auto Sample(int position) {
  if constexpr (std::is_same_v<Parameter, abi::Text>) {
    return std::to_string(position);
  } else if constexpr (std::is_same_v<Parameter, abi::Logical>) {
    return true;
  } else {
    return static_cast<std::int32_t>(-position);
  }
}

template <Function F, typename Sig = abi::Signature<F>>
struct SampleCall;
template <Function F, typename Result, typename... Parameters>
struct SampleCall<F, Result(Parameters...)> {
  static FunctionCall Run(const HostApi& api) { return RunWith(api, std::index_sequence_for<Parameters...>()); }
  template <std::size_t... I>
  static FunctionCall RunWith(const HostApi& api, std::index_sequence<I...>) {
    const auto arguments = std::make_tuple(Sample<Parameters>(static_cast<int>(I) + 1)...);
    FunctionCall call{F, {Shown(std::get<I>(arguments))...}, {}};
    std::apply(
        [&](const auto&... given) {
          if constexpr (std::is_void_v<Result>) {
            api.Call<F>(given...);
          } else {
            call.result = Shown(api.Call<F>(given...));
          }
        },
        arguments);
    return call;
  }
};

template <int... I>
std::vector<FunctionCall> CallEveryFunction(const HostApi& api, std::integer_sequence<int, I...>) {
  return {SampleCall<abi::FunctionAt(I)>::Run(api)...};  // in order: a braced list is evaluated left to right
}

// Calls every function of the list, in its order, through HostApi::Call.
inline std::vector<FunctionCall> CallEveryFunction(const HostApi& api) {
  return CallEveryFunction(api, std::make_integer_sequence<int, abi::kFunctionCount>());
}

}  // namespace hostcases
