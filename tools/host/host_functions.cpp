#include "host_functions.h"

#include <type_traits>

#include "host_record.h"
#include "hostapi/host_stand_ins.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

// Every host function records its call in HostRecord and answers from its
// script: a text, or a number for the functions whose result is one.
struct Recorder {
  static Argument Recorded(abi::Text text) { return text; }
  static Argument Recorded(abi::Integer value) { return value; }
  static Argument Recorded(abi::Logical value) { return static_cast<std::int32_t>(value); }

  template <typename Result, typename... Arguments>
  static Result Answer(abi::Function function, Arguments... arguments) {
    HostRecord& record = HostRecord::Instance();
    const char* name = abi::NameOf(function);
    // A call without a result is recorded too, and still uses up a queued reply.
    if constexpr (std::is_void_v<Result>) {
      record.AnswerText(name, {Recorded(arguments)...});
    } else if constexpr (std::is_same_v<Result, abi::Text>) {
      return record.AnswerText(name, {Recorded(arguments)...});
    } else {
      return static_cast<Result>(record.AnswerInteger(name, {Recorded(arguments)...}));
    }
  }
};

const std::array<std::uintptr_t, abi::kFunctionCount>& Addresses() {
  // Built once on first use; C++ makes this initialization thread-safe.
  static const std::array<std::uintptr_t, abi::kFunctionCount> addresses = abi::StandInAddresses<Recorder>();
  return addresses;
}

}  // namespace

std::uintptr_t HostFunctionAddress(std::string_view name) {
  // The index links name and address, so both arrays must keep the same order.
  for (int i = 0; i < abi::kFunctionCount; ++i) {
    if (name == abi::kFunctionNames[i]) return Addresses()[i];
  }
  return 0;
}

std::string ApiTableText() { return abi::ApiTableText(Addresses()); }

}  // namespace host
