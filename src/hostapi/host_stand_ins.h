// Stand-ins for the host functions, for whatever plays the host: the
// substitute host and the tests. For every row of TOVREL_HOST_FUNCTIONS
// (host_abi.h) there is a function with the row's exact signature and calling
// convention that hands the call on to a Handler of the caller's:
//
//   struct Handler {
//     template <typename Result, typename... Arguments>
//     static Result Answer(hostabi::Function function, Arguments... arguments);
//   };
//
// Result is the row's result type (Text, Integer or void) and the arguments
// are the row's, in order. Nothing here is part of the plug-in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "hostapi/host_abi.h"

namespace tovrel::hostabi {

template <Function F, typename Handler, typename Sig = Signature<F>>
struct StandIn;
template <Function F, typename Handler, typename Result, typename... Arguments>
struct StandIn<F, Handler, Result(Arguments...)> {
  static Result TOVREL_HOST_CALL Call(Arguments... arguments) {
    return Handler::template Answer<Result>(F, arguments...);
  }
};

template <typename Handler, int... I>
std::array<std::uintptr_t, kFunctionCount> StandInAddresses(std::integer_sequence<int, I...>) {
  static_assert((std::is_same_v<decltype(&StandIn<FunctionAt(I), Handler>::Call), Pointer<FunctionAt(I)>> && ...),
                "each stand-in has its function's exact type");
  return {reinterpret_cast<std::uintptr_t>(&StandIn<FunctionAt(I), Handler>::Call)...};
}

// The stand-ins' addresses, in the list's order.
template <typename Handler>
std::array<std::uintptr_t, kFunctionCount> StandInAddresses() {
  return StandInAddresses<Handler>(std::make_integer_sequence<int, kFunctionCount>());
}

// An API table as the host hands it to Init: an object of the names in the
// list's order, each with its address as an integer; `leftOut` (an index) is
// not in it.
inline std::string ApiTableText(const std::array<std::uintptr_t, kFunctionCount>& addresses, int leftOut = -1) {
  std::string text = "{";
  for (int i = 0; i < kFunctionCount; ++i) {
    if (i == leftOut) continue;
    if (text.size() > 1) text += ",";
    text += std::string("\"") + kFunctionNames[i] + "\":" + std::to_string(addresses[i]);
  }
  return text + "}";
}

}  // namespace tovrel::hostabi
