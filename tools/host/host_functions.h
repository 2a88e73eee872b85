// The substitute host's functions, and the API table that publishes them.
//
// There is one function for each host function of hostapi/host_abi.h, with
// its exact signature and calling convention; each records the call in
// HostRecord and answers from its script. Thread-safe as HostRecord is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The address of the host's function with that published name; 0 for a name
// the host does not have.
std::uintptr_t HostFunctionAddress(std::string_view name);

// The API table text (GBK JSON) as the host framework hands it to Init: an
// object of every published name, in the published order, each with its
// function's address as an integer.
std::string ApiTableText();

}  // namespace host
