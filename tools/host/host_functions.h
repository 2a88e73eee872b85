// The substitute host's 25 functions, and the API table that publishes them.
//
// Each function has the exact signature and calling convention of its entry
// in hostapi/host_abi.h, records the call in HostRecord and answers from its
// script. Thread-safe as HostRecord is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The address of the host's function with that published name; 0 for a name
// the host does not have.
std::uintptr_t HostFunctionAddress(std::string_view name);

// The API table text (GBK JSON) as the host framework hands it to Init: an
// object of all 25 names, in the published order, each with its function's
// address as an integer.
std::string ApiTableText();

}  // namespace host
