/*
 * Gives tests a short name for the process-wide call record and filters call lists by exact
 * function name.
 */
#include "support/host_calls.h"

namespace testsupport {

host::HostRecord& Record() { return host::HostRecord::Instance(); }

std::vector<host::HostCall> Only(const std::vector<host::HostCall>& calls, std::string_view function) {
  std::vector<host::HostCall> out;
  for (const host::HostCall& call : calls) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

}  // namespace testsupport
