// The substitute host's record as the Windows tests read it, and the chat
// IDs they share: the group the master speaks in and the master.
#pragma once

#include <string_view>
#include <vector>

#include "host_record.h"

namespace testsupport {

inline constexpr const char* kGroup = "10001";
inline constexpr const char* kOwner = "20001";

host::HostRecord& Record();

// The calls of one host function, in order.
std::vector<host::HostCall> Only(const std::vector<host::HostCall>& calls, std::string_view function);

}  // namespace testsupport
